// The edit box and hot-key box behaviours, their creators, and the creator steps of kinds that adopt a window.
#include <windows.h>
#include <commctrl.h>

#include "NativeKinds.h"

#include <cstring>
#include <new>
#include <vector>

#include "../common/ObjectFactory.h"
#include "../common/RefCounted.h"

HWND SkinWindowHwnd(ISkinWindow* window)
{
    if (!window) {
        return nullptr;
    }
    IWindow* qv = window->GetQvWnd();
    return qv ? qv->GetHwnd() : nullptr;
}

IGuiControl* AdoptWindowIntoControl(IGuiManager* manager, ISkinWindow* parent, int kind, IWindow* window,
                                    KindBehaviour* behaviour)
{
    IGuiControl* control = manager->CreateControl(window, parent, nullptr, kind);
    if (!control) {
        window->Release();
        behaviour->Release();
        return nullptr;
    }
    control->SetBehaviour(behaviour);
    behaviour->Attach(control);
    window->SetHandler(control);
    window->Release();  // the control keeps its own reference
    behaviour->Release();
    return control;
}

// ---- edit box ----

EditBox::~EditBox()
{
    // The popup reports choices to this control: it must not outlive it.
    DropPopup();
    if (list_) {
        list_->Release();
    }
}

void EditBox::DropPopup()
{
    ISkinWindow* popup = popup_;
    popup_ = nullptr;
    hasLastText_ = false;
    lastText_.clear();
    if (popup) {
        popup->Hide();
    }
}

void EditBox::Paint(HDC dc)
{
    if (control_->GetStyle() & ControlStyle::Border) {
        return;
    }
    const RECT content = ContentRect();
    if (HBRUSH brush = manager_->GetBrush(0)) {
        FrameRect(dc, &content, brush);
    }
}

// The native control paints its inside; the outer ring of pixels keeps the frame the control drew.
void EditBox::PaintNative()
{
    HWND hwnd = Hwnd();
    ValidateRect(hwnd, nullptr);
    RECT inside;
    ::GetClientRect(hwnd, &inside);
    InflateRect(&inside, -1, -1);
    InvalidateRect(hwnd, &inside, FALSE);
    control_->GetQvWnd()->CallOldProc(WM_PAINT, 0, 0);
}

void EditBox::HighlightChanged()
{
    control_->RedrawNow();
}

void EditBox::LButtonDblClk(int, int)
{
    if (!popup_) {
        ShowCurrentSuggestions();
    }
}

void EditBox::KillFocus(HWND gets)
{
    HWND popup = SkinWindowHwnd(popup_);
    if (!popup || gets == popup || IsChild(popup, gets)) {
        return;
    }
    DropPopup();
}

void EditBox::Notify(int code, int id)
{
    if (id != 0) {
        return;
    }
    if (code < 0) {
        NotifyParent(control_, 0);  // Enter in the popup with nothing highlighted confirms the text
        return;
    }
    if (!list_) {
        return;
    }
    // The item's place counted from the end; a list that shrank meanwhile may no longer have it.
    const int index = list_->Count() - code - 1;
    IListNode* node = index >= 0 ? list_->NodeAt(index) : nullptr;
    if (!node || !node->GetItem()) {
        return;
    }
    const char* text = static_cast<ITextItem*>(node->GetItem())->GetText();
    SetText(text ? text : "");
    control_->GetQvWnd()->CallOldProc(WM_KEYDOWN, VK_END, 0);
    // The menu closes itself after a choice.
    popup_ = nullptr;
    hasLastText_ = false;
    lastText_.clear();
}

int EditBox::KeyDown(WPARAM key)
{
    if (key != VK_RETURN && key != VK_ESCAPE && key != VK_UP && key != VK_DOWN) {
        return -1;
    }
    if (!popup_) {
        if (key == VK_RETURN) {
            NotifyParent(control_, 0);
        }
        return 0;
    }
    HWND menu = GetWindow(SkinWindowHwnd(popup_), GW_CHILD);
    if (menu) {
        SendMessageA(menu, WM_KEYDOWN, key, 0);
    }
    if (key == VK_ESCAPE) {
        popup_ = nullptr;
        hasLastText_ = false;
        lastText_.clear();
    }
    return 0;
}

int EditBox::KeyUp(WPARAM key)
{
    if (key == VK_RETURN || key == VK_ESCAPE) {
        return 0;
    }
    if ((key == VK_UP || key == VK_DOWN) && popup_) {
        return 0;
    }
    ShowCurrentSuggestions();
    return 0;
}

void EditBox::ShowCurrentSuggestions()
{
    char text[kTextBytes] = "";
    GetWindowTextA(Hwnd(), text, sizeof text);
    ShowSuggestions(text);
}

int EditBox::ShowSuggestions(const char* text)
{
    // Nothing may escape into the window procedure that called us.
    try {
        return Suggest(text);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int EditBox::Suggest(const char* text)
{
    if (!list_) {
        return -1;
    }
    if (popup_ && hasLastText_ && _strnicmp(lastText_.c_str(), text, kTextBytes) == 0) {
        return -1;
    }
    // The matches nearest the end of the list first; an empty text matches every item.
    struct Match {
        int position;
        const char* text;
    };
    std::vector<Match> matches;
    const size_t length = strlen(text);
    int position = 0;
    for (IListNode* node = list_->Last(); node && matches.size() < kMaxSuggestions;
         node = node->Prev(), ++position) {
        const char* itemText = node->GetItem() ? static_cast<ITextItem*>(node->GetItem())->GetText() : nullptr;
        if (itemText && _strnicmp(itemText, text, length) == 0) {
            matches.push_back({position, itemText});
        }
    }
    if (matches.empty()) {
        DropPopup();
        return 0;
    }
    // The menu is made only when there is something to offer, and given back when no popup takes it.
    HMENU menu = CreatePopupMenu();
    if (!menu) {
        return -1;
    }
    for (const Match& match : matches) {
        AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(match.position), match.text);
    }
    ISkinWindow* parent = control_->GetWindow();
    RECT rect = {};
    control_->GetRect(&rect);
    POINT corner = {rect.left, rect.bottom};
    ClientToScreen(SkinWindowHwnd(parent), &corner);
    RECT client = {};
    control_->GetClientRect(&client);
    MenuStyle style = {};
    style.fontId = control_->GetFontId();
    style.minWidth = client.right - client.left;
    style.itemHeight = 16;
    style.showEffect = popup_ ? ShowEffect::None : ShowEffect::Fade;
    style.spareColor = manager_->GetColor(13);
    style.backColor = manager_->GetColor(13);
    style.hotFillColor = manager_->GetColor(15);
    style.frameColor = manager_->GetColor(16);
    style.textColor = manager_->GetColor(14);
    style.flags = kMenuDefaultWidth;

    ISkinWindow* previous = popup_;
    popup_ = nullptr;
    ISkinWindow* popup = manager_->ShowPopupMenu(menu, parent, control_, corner.x, corner.y, &style);
    if (!popup) {
        DestroyMenu(menu);
    }
    popup_ = popup;
    if (previous) {
        previous->Hide();
    }
    hasLastText_ = popup != nullptr;
    lastText_ = popup ? text : "";
    offered_.clear();
    for (const Match& match : matches) {
        offered_.push_back(match.text);
    }
    // Nothing left to complete.
    if (popup && matches.size() == 1 && _stricmp(matches[0].text, text) == 0) {
        DropPopup();
    }
    return 0;
}

int EditBox::Command(int cmd, intptr_t, intptr_t)
{
    if (cmd == EditBoxCommand::ShowSuggestions) {
        ShowCurrentSuggestions();
    }
    return 0;
}

int EditBox::SetText(const char* text)
{
    SetWindowTextA(Hwnd(), text);
    return 0;
}

int EditBox::GetText(char* buffer, int size)
{
    if (!buffer || size < 1) {
        return -1;
    }
    buffer[0] = '\0';
    GetWindowTextA(Hwnd(), buffer, size);
    return 0;
}

int EditBox::SetProperty(int id, intptr_t value)
{
    if (id != ControlProperty::Suggestions) {
        return -1;
    }
    KeepObject(list_, reinterpret_cast<IObjectList*>(value));
    return 0;
}

int EditBox::GetProperty(int id, int* out)
{
    if (id != ControlProperty::Suggestions || !out) {
        return -1;
    }
    *out = static_cast<int>(reinterpret_cast<intptr_t>(list_));
    return 0;
}

// ---- hot-key box ----

// The box draws nothing of its own; its control shows it by leaving WM_PAINT to the native control. Without that
// the update region is still emptied, or the window would be sent WM_PAINT without end.
void HotKeyBox::PaintNative()
{
    ValidateRect(Hwnd(), nullptr);
}

int HotKeyBox::KeyDown(WPARAM)
{
    NotifyParent(control_, 0);
    return -1;
}

int HotKeyBox::SysKeyDown(WPARAM, LPARAM)
{
    NotifyParent(control_, 0);
    return -1;
}

int HotKeyBox::Command(int cmd, intptr_t a, intptr_t b)
{
    if (cmd == HotKeyBoxCommand::SetRules) {
        SendMessageA(Hwnd(), HKM_SETRULES, static_cast<WPARAM>(a), MAKELPARAM(static_cast<WORD>(b), 0));
    }
    return 0;
}

int HotKeyBox::SetProperty(int id, intptr_t value)
{
    if (id != ControlProperty::HotKey) {
        return -1;
    }
    SendMessageA(Hwnd(), HKM_SETHOTKEY, static_cast<WPARAM>(value), 0);
    return 0;
}

int HotKeyBox::GetProperty(int id, int* out)
{
    if (id != ControlProperty::HotKey || !out) {
        return -1;
    }
    *out = static_cast<int>(SendMessageA(Hwnd(), HKM_GETHOTKEY, 0, 0) & 0xFFFF);
    return 0;
}

// ---- creators ----

namespace {

IGuiControl* CreateNativeKind(IGuiManager* manager, ISkinWindow* parent, const char* className, DWORD style,
                              int kind, KindBehaviour* behaviour)
{
    HWND parentHwnd = SkinWindowHwnd(parent);
    if (!behaviour) {
        return nullptr;
    }
    if (!manager || !parentHwnd) {
        behaviour->Release();
        return nullptr;
    }
    HWND hwnd = CreateWindowExA(0, className, "", style, 0, 0, 0, 0, parentHwnd, nullptr, GetModuleHandleA(nullptr),
                                nullptr);
    if (!hwnd) {
        behaviour->Release();
        return nullptr;
    }
    // Before the window is subclassed: once it is, it answers nothing until the control is its handler.
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(manager->GetFont(0)), FALSE);
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    if (!window || window->Subclass(hwnd) != 0) {
        if (window) {
            window->Release();
        }
        ::DestroyWindow(hwnd);
        behaviour->Release();
        return nullptr;
    }
    return AdoptWindowIntoControl(manager, parent, kind, window, behaviour);
}

}  // namespace

IGuiControl* CreateEditBox(IGuiManager* manager, ISkinWindow* parent)
{
    IGuiControl* control = CreateNativeKind(manager, parent, "Edit", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL,
                                            ControlKind::EditBox, new (std::nothrow) EditBox(manager));
    if (control) {
        control->SetCursor(nullptr);  // the native control's own cursor shows
    }
    return control;
}

IGuiControl* CreateHotKeyBox(IGuiManager* manager, ISkinWindow* parent)
{
    IGuiControl* control = CreateNativeKind(manager, parent, HOTKEY_CLASSA, WS_CHILD, ControlKind::HotKeyBox,
                                            new (std::nothrow) HotKeyBox(manager));
    if (control) {
        control->SetCursor(nullptr);
    }
    return control;
}

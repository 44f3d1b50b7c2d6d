#include <windows.h>

#include "PopupMenu.h"

#include <new>

#include "ControlHelpers.h"

namespace {

constexpr int kItemBufferSize = 1024;
constexpr int kDefaultItemWidth = 80;
constexpr int kDefaultItemHeight = 20;
constexpr int kSeparatorHeight = 2 * 3 + 1;
constexpr int kWidthSpare = 20;
constexpr int kSeparatorInset = 4;

HWND HwndOf(IGuiControl* control) { return control && control->GetQvWnd() ? control->GetQvWnd()->GetHwnd() : nullptr; }

// Ties a popup window to its owner and ends itself once the popup has hidden (or was destroyed from elsewhere).
class PopupMenu : public HeldObject<DefaultWindowListener> {
public:
    PopupMenu(IGuiManager* manager, ISkinWindow* owner, IGuiControl* ownerControl)
        : manager_(manager), owner_(owner), ownerControl_(ownerControl), ownerHwnd_(HwndOf(ownerControl))
    {
    }

    void SetPopup(ISkinWindow* popup) { popup_ = popup; }
    void SetMenuBox(MenuBox* box)
    {
        box->AddRef();
        menuBox_ = box;
    }

    void OnCommand(int, int code) override
    {
        // Closing may finish at once and end the popup; this object and what it forwards to stay valid.
        ScopedHold<PopupMenu> hold(this);
        // An owner control destroyed while the popup still fades is gone: nothing hears the choice.
        const bool ownerGone = ownerControl_ && !IsWindow(ownerHwnd_);
        IGuiControl* ownerControl = ownerGone ? nullptr : ownerControl_;
        ISkinWindow* owner = owner_;
        if (menuBox_) {
            menuBox_->Close();
        }
        if (ownerControl) {
            ownerControl->OnCommand(code, 0, nullptr);
        } else if (owner && !ownerGone) {
            owner->OnCommand(code, 0, nullptr);
        }
    }

    void OnHidden() override
    {
        ISkinWindow* popup = popup_;
        if (!popup) {
            return;
        }
        popup_ = nullptr;
        manager_->DestroyWindow(popup);
        End();
    }

    void OnDestroy() override
    {
        // The popup went without hiding first (its owner or the manager went).
        if (popup_) {
            popup_ = nullptr;
            End();
        }
    }

private:
    ~PopupMenu() override = default;

    void End()
    {
        if (menuBox_) {
            menuBox_->Release();
            menuBox_ = nullptr;
        }
        Release();  // the creator's hold
    }

    IGuiManager* manager_;
    ISkinWindow* popup_ = nullptr;
    ISkinWindow* owner_;
    IGuiControl* ownerControl_;
    HWND ownerHwnd_;
    MenuBox* menuBox_ = nullptr;
};

}  // namespace

int LivePopupMenus() { return PopupMenu::Live(); }


MenuBox::~MenuBox()
{
    if (menu_) {
        DestroyMenu(menu_);
    }
}

void MenuBox::Setup(HMENU menu, IGuiControl* ownerControl, const MenuStyle* style)
{
    menu_ = menu;
    ownerControl_ = ownerControl;
    ownerHwnd_ = HwndOf(ownerControl);
    if (style) {
        style_ = *style;
        control_->SetFont(style->fontId);
        return;
    }
    style_.fontId = control_->GetFontId();
    style_.minWidth = 0;
    style_.itemHeight = kDefaultItemHeight;
    style_.showEffect = ShowEffect::Fade;
    style_.spareColor = manager_->GetColor(10);
    style_.backColor = manager_->GetColor(9);
    style_.hotFillColor = manager_->GetColor(11);
    style_.frameColor = manager_->GetColor(2);
    style_.textColor = manager_->GetColor(1);
    style_.flags = kMenuHotText;
}

int MenuBox::ItemCount()
{
    int count = menu_ ? GetMenuItemCount(menu_) : 0;
    return count > 0 ? count : 0;
}

int MenuBox::ItemId(int index)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
    if (!menu_ || !GetMenuItemInfoA(menu_, static_cast<UINT>(index), TRUE, &info)) {
        return -1;
    }
    // The system gives a separator the id 0; here it has none. A submenu item is shown but never opened, and
    // its id field holds no command: it has none either.
    return (info.fType & MFT_SEPARATOR) || info.hSubMenu ? -1 : static_cast<int>(info.wID);
}

SIZE MenuBox::ItemSize(HDC dc, int index)
{
    TEXTMETRICA metrics = {};
    GetTextMetricsA(dc, &metrics);
    SIZE size = {kDefaultItemWidth, style_.itemHeight > 0 ? style_.itemHeight : metrics.tmHeight + 2 * marginY_};
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    if (!GetMenuItemInfoA(menu_, static_cast<UINT>(index), TRUE, &info)) {
        return size;
    }
    if (info.fType & MFT_SEPARATOR) {
        size.cy = kSeparatorHeight;
        return size;
    }
    if (info.fType & (MFT_BITMAP | MFT_OWNERDRAW)) {
        return size;
    }
    char text[kItemBufferSize] = "";
    int length = GetMenuStringA(menu_, static_cast<UINT>(index), text, sizeof text, MF_BYPOSITION);
    if (length <= 0) {
        return size;
    }
    if (!(style_.flags & kMenuDefaultWidth)) {
        SIZE extent = {};
        GetTextExtentPoint32A(dc, text, length, &extent);
        size.cx = extent.cx + 2 * marginX_;
    }
    // The minimum holds with the default width too, so that a popup can be exactly as wide as its owner.
    if (size.cx < style_.minWidth) {
        size.cx = style_.minWidth;
    }
    return size;
}

std::vector<RECT> MenuBox::ItemRects()
{
    std::vector<RECT> rects;
    RECT content = {};
    if (!control_ || control_->GetContentRect(&content) != 0) {
        return rects;
    }
    HWND hwnd = HwndOf(control_);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = control_->GetFontHandle() ? SelectObject(dc, control_->GetFontHandle()) : nullptr;
    int top = content.top;
    int count = ItemCount();
    for (int index = 0; index < count; ++index) {
        int height = ItemSize(dc, index).cy;
        rects.push_back(RECT{content.left, top, content.right, top + height});
        top += height;
    }
    if (old) {
        SelectObject(dc, old);
    }
    ReleaseDC(hwnd, dc);
    return rects;
}

RECT MenuBox::ItemRect(int index)
{
    std::vector<RECT> rects = ItemRects();
    return index >= 0 && index < static_cast<int>(rects.size()) ? rects[index] : RECT{};
}

int MenuBox::ItemAt(int x, int y)
{
    std::vector<RECT> rects = ItemRects();
    POINT point = {x, y};
    for (size_t index = 0; index < rects.size(); ++index) {
        if (PtInRect(&rects[index], point)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

SIZE MenuBox::MeasureMenu()
{
    HWND hwnd = HwndOf(control_);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = control_->GetFontHandle() ? SelectObject(dc, control_->GetFontHandle()) : nullptr;
    SIZE total = {0, 0};
    int count = ItemCount();
    for (int index = 0; index < count; ++index) {
        SIZE item = ItemSize(dc, index);
        if (item.cx > total.cx) {
            total.cx = item.cx;
        }
        total.cy += item.cy;
    }
    if (old) {
        SelectObject(dc, old);
    }
    ReleaseDC(hwnd, dc);
    if (style_.minWidth < total.cx) {
        total.cx += kWidthSpare;
    }
    if (style_.minWidth <= 0) {
        if (total.cy < kDefaultItemHeight) {
            total.cy = kDefaultItemHeight;
        }
        if (total.cx < kDefaultItemWidth) {
            total.cx = kDefaultItemWidth;
        }
    }
    return total;
}

void MenuBox::SetHot(int index)
{
    if (index == hot_) {
        return;
    }
    std::vector<RECT> rects = ItemRects();
    int count = static_cast<int>(rects.size());
    if (hot_ >= 0 && hot_ < count) {
        control_->Invalidate(&rects[hot_]);
    }
    hot_ = index;
    if (hot_ >= 0 && hot_ < count) {
        control_->Invalidate(&rects[hot_]);
    }
}

void MenuBox::MouseLeave() { SetHot(-1); }

void MenuBox::MouseMove(int x, int y) { SetHot(ItemAt(x, y)); }

void MenuBox::Paint(HDC dc)
{
    RECT content = {};
    control_->GetContentRect(&content);
    manager_->FillAlpha(dc, &content, style_.backColor, 1.0f);
    std::vector<RECT> rects = ItemRects();
    for (int index = 0; index < static_cast<int>(rects.size()); ++index) {
        RECT item = rects[index];
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        if (!GetMenuItemInfoA(menu_, static_cast<UINT>(index), TRUE, &info)) {
            continue;
        }
        if (info.fType & MFT_SEPARATOR) {
            HPEN pen = CreatePen(PS_SOLID, 1, style_.frameColor);
            HGDIOBJ old = SelectObject(dc, pen);
            int middle = (item.top + item.bottom) / 2;
            MoveToEx(dc, item.left + kSeparatorInset, middle, nullptr);
            LineTo(dc, item.right - kSeparatorInset, middle);
            SelectObject(dc, old);
            DeleteObject(pen);
            continue;
        }
        if (info.fType & (MFT_BITMAP | MFT_OWNERDRAW)) {
            continue;
        }
        COLORREF color = style_.textColor;
        if (index == hot_) {
            if (style_.flags & kMenuHotText) {
                color = manager_->GetColor(4);
            } else {
                manager_->FillAlpha(dc, &item, style_.hotFillColor, 0.5f);
                HBRUSH frame = CreateSolidBrush(style_.frameColor);
                FrameRect(dc, &item, frame);
                DeleteObject(frame);
            }
        }
        char text[kItemBufferSize] = "";
        int length = GetMenuStringA(menu_, static_cast<UINT>(index), text, sizeof text, MF_BYPOSITION);
        RECT textRect = {item.left + marginX_, item.top, item.right - marginX_, item.bottom};
        // Item texts are data (window titles, file names): an "&" in them is shown, not taken as a mnemonic.
        manager_->DrawText(dc, text, length > 0 ? length : 0, &textRect, color, control_->GetFontId(),
                           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | kDrawTextEllipsis);
    }
}

void MenuBox::Choose()
{
    // The menu stays on the screen while it fades out: a second click or Enter then chooses nothing.
    if (closed_) {
        return;
    }
    if (hot_ >= 0 && ItemId(hot_) != -1) {
        NotifyParent(control_, ItemId(hot_));
    }
}

void MenuBox::LButtonUp(int, int) { Choose(); }

void MenuBox::HighlightChanged() { control_->Invalidate(nullptr); }

IGuiControl* MenuBox::LiveOwner() const
{
    // The owner control's window goes with it, before the object: a window that is gone means a freed owner.
    return ownerControl_ && IsWindow(ownerHwnd_) ? ownerControl_ : nullptr;
}

void MenuBox::SetFocus(HWND)
{
    if (HWND owner = HwndOf(LiveOwner())) {
        ::SetFocus(owner);
    }
}

void MenuBox::KillFocus(HWND)
{
    if (!ownerControl_) {
        Close();
    }
}

int MenuBox::KeyDown(WPARAM key)
{
    switch (key) {
    case VK_RETURN: {
        if (closed_) {
            break;
        }
        int value = hot_ >= 0 ? ItemId(hot_) : -1;
        if (ownerControl_) {
            // The owner control hears the item here, once; the menu then only closes.
            if (IGuiControl* owner = LiveOwner()) {
                owner->OnCommand(value, 0, nullptr);
            }
            if (value != -1) {
                Close();
            }
        } else if (value != -1) {
            Choose();
        }
        break;
    }
    case VK_ESCAPE:
        Close();
        break;
    case VK_UP:
    case VK_DOWN: {
        int count = ItemCount();
        if (count == 0) {
            break;
        }
        int index = hot_;
        for (int step = 0; step < count; ++step) {
            if (key == VK_DOWN) {
                index = (index + 1) % count;
            } else {
                index = index <= 0 ? count - 1 : index - 1;
            }
            if (ItemId(index) >= 0) {
                break;
            }
        }
        SetHot(index);
        break;
    }
    default:
        break;
    }
    return 0;
}

void MenuBox::Close()
{
    if (closed_) {
        return;
    }
    closed_ = true;
    if (HWND owner = HwndOf(LiveOwner())) {
        ::SetFocus(owner);
    }
    control_->SetStyle(control_->GetStyle() | ControlStyle::NoPaint);
    if (ISkinWindow* popup = control_->GetWindow()) {
        popup->Hide();
    }
}

IGuiControl* CreateMenuBox(IGuiManager* manager, ISkinWindow* parent)
{
    IGuiControl* control = MakeBareControl(manager, parent, ControlKind::MenuBox, WS_CHILD);
    MenuBox* box = control ? new (std::nothrow) MenuBox(manager) : nullptr;
    if (!box) {
        DiscardControl(control);
        return nullptr;
    }
    box->Attach(control);
    control->SetBehaviour(box);
    box->Release();
    return control;
}

ISkinWindow* ShowPopupMenu(IGuiManager* manager, HMENU menu, ISkinWindow* owner, IGuiControl* ownerControl, int x,
                           int y, MenuStyle* style)
{
    if (!menu || !owner) {
        return nullptr;
    }
    PopupMenu* listener = new (std::nothrow) PopupMenu(manager, owner, ownerControl);
    if (!listener) {
        return nullptr;
    }
    int flags = (!style || (style->flags & kMenuShadow)) ? SkinWindowStyle::DropShadow : 0;
    RECT start = {0, 0, 100, 100};
    ISkinWindow* popup = manager->CreateWindow(flags, &start, owner, listener, nullptr);
    if (!popup) {
        listener->Release();
        return nullptr;
    }
    listener->SetPopup(popup);
    HWND popupHwnd = popup->GetQvWnd()->GetHwnd();
    if (ownerControl) {
        // The focus stays with the owner control for the whole life of the menu, so the popup never takes the
        // activation: handing the focus into it and back would activate the owner's window again, and the X11
        // driver raises the window it gives the focus to above everything, its own owned popups included.
        SetWindowLongA(popupHwnd, GWL_EXSTYLE, GetWindowLongA(popupHwnd, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
    }
    popup->SetShowEffect(style ? style->showEffect : ShowEffect::Fade);
    IGuiControl* control = popup->CreateControl(ControlKind::MenuBox, "", 0, &start, 0);
    MenuBox* box = control ? dynamic_cast<MenuBox*>(control->GetBehaviour()) : nullptr;
    if (!box) {
        manager->DestroyWindow(popup);  // the listener ends with it
        return nullptr;
    }
    // The menu control always fills the popup.
    control->SetAnchor(2, popup->GetQvWnd(), 2);
    control->SetAnchor(3, popup->GetQvWnd(), 3);
    listener->SetMenuBox(box);
    box->Setup(menu, ownerControl, style);
    SIZE size = box->MeasureMenu();
    RECT place = {x, y, x + size.cx, y + size.cy};
    popup->SetRect(&place);
    control->GetQvWnd()->Show(SW_SHOW);
    HWND ownerHwnd = HwndOf(ownerControl);
    if (ownerHwnd && GetFocus() != ownerHwnd) {
        // Where the focus would have come back to; given before the popup shows, so that activating the owner's
        // window (when it was not active) cannot raise it over the popup.
        ::SetFocus(ownerHwnd);
    }
    popup->Show();
    if (!ownerControl) {
        if (HWND hwnd = HwndOf(control)) {
            ::SetFocus(hwnd);
        }
    }
    return popup;
}

// Windows built from layouts, and pages shown in HTML views: both go through the GUI manager.
#include <windows.h>

#include "ResourceManager.h"

#include <cstdlib>
#include <vector>

#include "../common/IWebBrowserHost.h"
#include "../gui/IGuiManager.h"
#include "LayoutText.h"

namespace {

constexpr int kTextBuffer = 1024;

// The nine background cells, in cell order.
const wchar_t* const kBackgroundCells[9] = {L"bgImgTL", L"bgImgTC", L"bgImgTR", L"bgImgL", L"bgImgC",
                                            L"bgImgR",  L"bgImgBL", L"bgImgBC", L"bgImgBR"};

// The first name is the child that holds the number of the target's edge, the second the child
// that holds the target control's id.
struct EdgeNames {
    const wchar_t* edge;
    const wchar_t* target;
};
// Left, top, right, bottom: the order in which anchors are set.
const EdgeNames kEdges[4] = {{L"attachleftEdge", L"attachleftWnd"},
                             {L"attachtopEdge", L"attachtopWnd"},
                             {L"attachrightEdge", L"attachrightWnd"},
                             {L"attachbottomEdge", L"attachbottomWnd"}};

// Optional children are read by setting the default first and ignoring the result; required ones
// are tested by it.
bool ReadInt(IXmlElement* element, const wchar_t* name, int* out)
{
    return element->GetChildInt(name, out) == 0;
}

// The four numbers are left, top, right and bottom, not a width and height: 10, 20, 110, 60 is a
// rectangle of 100 by 40. With fewer than four, out is left as it was.
bool ReadRect(IXmlElement* element, RECT* out)
{
    char text[kTextBuffer];
    int numbers[4];
    if (element->GetChildText(L"location", text, sizeof text) != 0 || layout::ParseNumbers(text, numbers, 4) != 4) {
        return false;
    }
    *out = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return true;
}

void ApplyWindowLooks(ISkinWindow* window, IXmlElement* layout)
{
    int value = 0;
    if (ReadInt(layout, L"opacity", &value)) {
        // The layout counts from 0 to 255, the window from 0 to 1: 51 becomes 0.2.
        window->SetOpacity(value / 255.0f);
    }
    if (ReadInt(layout, L"colorkey", &value)) {
        window->SetColorKey(true, static_cast<COLORREF>(value));
    }
    if (ReadInt(layout, L"sheffect", &value)) {
        window->SetShowEffect(value);
    }
    for (int cell = 0; cell < 9; ++cell) {
        // A cell the layout does not name is not set at all, so it keeps what the new window has.
        if (ReadInt(layout, kBackgroundCells[cell], &value)) {
            window->SetBackgroundImage(cell, value);
        }
    }
    char text[kTextBuffer];
    int sizing[9];
    // All nine numbers or none: a shorter list leaves every sizing edge alone. Only the value 1
    // turns an edge on.
    if (layout->GetChildText(L"sizing", text, sizeof text) == 0 && layout::ParseNumbers(text, sizing, 9) == 9) {
        for (int cell = 0; cell < 9; ++cell) {
            window->SetSizingEdge(cell, sizing[cell] == 1);
        }
    }
    // The limits are set in one call even when the layout names none; a missing minimum then goes
    // in as 0 and a missing maximum as -1.
    int minWidth = 0, maxWidth = -1, minHeight = 0, maxHeight = -1;
    ReadInt(layout, L"minwidth", &minWidth);
    ReadInt(layout, L"maxwidth", &maxWidth);
    ReadInt(layout, L"minheight", &minHeight);
    ReadInt(layout, L"maxheight", &maxHeight);
    window->SetSizeLimits(minWidth, maxWidth, minHeight, maxHeight);
    window->SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

// First pass over one control element: null when it is left out.
IGuiControl* BuildControl(ISkinWindow* window, IXmlElement* element)
{
    int kind = 0, id = 0, style = 0, value = 0;
    RECT rect;
    // Kind, id and rectangle are required. Without any one of them the control is left out, and
    // BuildLayout goes on with the next element.
    if (!ReadInt(element, L"cid", &kind) || !ReadInt(element, L"id", &id) || !ReadRect(element, &rect)) {
        return nullptr;
    }
    ReadInt(element, L"style", &style);
    IGuiControl* control = window->CreateControl(kind, nullptr, style, &rect, id);
    if (!control) {
        return nullptr;
    }
    char text[kTextBuffer];
    if (element->GetChildText(L"text", text, sizeof text) == 0) {
        control->SetText(text);
    }
    if (element->GetChildText(L"tooltip", text, sizeof text) == 0) {
        control->SetTooltip(text);
    }
    if (ReadInt(element, L"gid", &value)) {
        control->SetGroup(value);
    }
    if (ReadInt(element, L"font", &value)) {
        control->SetFont(value);
    }
    // Without a hidden child the control keeps the show state its kind gave it.
    int hidden = 0;
    IWindow* own = control->GetQvWnd();
    // The value 1 hides the control, and any other value shows it explicitly. A control without a
    // window of its own is passed over.
    if (ReadInt(element, L"hidden", &hidden) && own) {
        ShowWindow(own->GetHwnd(), hidden == 1 ? SW_HIDE : SW_SHOW);
    }
    // The buddy must be made already: a later control is not there yet and gives none.
    if (ReadInt(element, L"owner", &value)) {
        IGuiControl* buddy = window->FindControlById(value);
        // A control that names itself as owner gets no buddy.
        if (buddy && buddy != control) {
            control->SetBuddy(buddy);
        }
    }
    if (element->GetChildText(L"tag", text, sizeof text) == 0) {
        control->SetTag(text);
    }
    Ref<IXmlElement> properties(element->FindChild(L"properties"));
    int n = properties ? properties->GetChildCount() : 0;
    for (int i = 0; i < n; ++i) {
        Ref<IXmlElement> property(properties->GetChild(i));
        int propertyId = 0;
        // A property needs both its id and its value; one that lacks either is skipped and the
        // rest are still set.
        if (property && ReadInt(property.Get(), L"id", &propertyId) && ReadInt(property.Get(), L"value", &value)) {
            control->SetProperty(propertyId, value);
        }
    }
    return control;
}

// The second pass over a control. Each edge stands alone, so a missing or unusable entry leaves
// just that edge without an anchor.
void AnchorControl(ISkinWindow* window, IGuiControl* control, IXmlElement* element)
{
    for (int edge = 0; edge < 4; ++edge) {
        int targetEdge = 0, targetId = -1;
        if (!ReadInt(element, kEdges[edge].edge, &targetEdge) || targetEdge < 0 || targetEdge > 3) {
            continue;
        }
        // The window itself is the target when the id is missing or negative: attachrightEdge 2
        // without attachrightWnd anchors edge 2 to edge 2 of the window. An id that no control has
        // gives no anchor and does not fall back to the window.
        IWindow* target = window->GetQvWnd();
        if (ReadInt(element, kEdges[edge].target, &targetId) && targetId >= 0) {
            IGuiControl* other = window->FindControlById(targetId);
            target = other ? other->GetQvWnd() : nullptr;
        }
        if (target) {
            control->SetAnchor(edge, target, targetEdge);
        }
    }
}

}  // namespace

ISkinWindow* ResourceManager::BuildLayout(int id, ISkinWindow* owner, IWindowListener* listener, IWindow* parent)
{
    const ResourceRecord* record = FindRecord(id);
    // SetGui must have been called before, because the GUI manager creates the window.
    if (!record || !record->data || !gui_) {
        return nullptr;
    }
    IXmlElement* layout = record->data;
    int style = 0;
    RECT rect;
    ReadInt(layout, L"style", &style);
    // The rectangle is checked before the window exists, so a layout without one leaves nothing to
    // undo.
    if (!ReadRect(layout, &rect)) {
        return nullptr;
    }
    // From here on no path gives up: controls that cannot be made are dropped and the window is
    // still returned.
    ISkinWindow* window = gui_->CreateWindow(style, &rect, owner, listener, parent);
    if (!window) {
        return nullptr;
    }
    ApplyWindowLooks(window, layout);
    Ref<IXmlElement> controls(layout->FindChild(L"controls"));
    if (!controls) {
        return window;
    }
    // Keeps each control together with its element. Elements whose control was left out are
    // absent, so the second pass cannot pair by child index. The control pointer is borrowed from
    // the window.
    struct Made {
        IGuiControl* control;
        Ref<IXmlElement> element;
    };
    std::vector<Made> made;
    int n = controls->GetChildCount();
    for (int i = 0; i < n; ++i) {
        Ref<IXmlElement> element(controls->GetChild(i));
        IGuiControl* control = element ? BuildControl(window, element.Get()) : nullptr;
        if (control) {
            made.push_back({control, element});
        }
    }
    // Anchors come after every control exists, so a control may be anchored to one laid out after it.
    for (Made& m : made) {
        AnchorControl(window, m.control, m.element.Get());
    }
    return window;
}

int ResourceManager::ShowInHtmlView(int id, IGuiControl* view)
{
    // The address property and the browser command used below belong to HTML views, so other kinds
    // of control are refused first.
    if (!view || view->GetKind() != ControlKind::HtmlView) {
        return -1;
    }
    // The file never expires by time, since the view may still read it after this call returns.
    Ref<IExtractedFile> file(GetFile(id, -1, nullptr, 0));
    char path[MAX_PATH];
    if (!file || file->GetPath(path, sizeof path) != 0 ||
        view->SetProperty(ControlProperty::Address, reinterpret_cast<intptr_t>(path)) != 0) {
        return -1;
    }
    // Pages that never finish (no HTML engine, a broken page) must not hold the caller's thread: the wait has a
    // limit, and the browser host's wait leaves the thread's command records queued.
    IWebBrowserHost* browser =
        reinterpret_cast<IWebBrowserHost*>(static_cast<intptr_t>(view->Command(HtmlViewCommand::GetBrowser, 0, 0)));
    // Without a browser there is nothing to wait for. The wait's result is not looked at either: 0
    // means the view took the address, not that the page finished loading.
    if (browser) {
        browser->WaitComplete(settings_.pageWaitMs);
    }
    return 0;
}

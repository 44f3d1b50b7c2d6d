// The image box, label and HTML view behaviours and their creators.
#include <windows.h>

#include "DisplayKinds.h"

#include <cstring>

#include "../common/ObjectFactory.h"
#include "../common/RefCounted.h"

// The box owns the reference that GetImage gave it in SetProperty.
ImageBox::~ImageBox()
{
    if (image_) {
        image_->Release();
    }
}

void ImageBox::Paint(HDC dc)
{
    if (!image_) {
        return;
    }
    HBITMAP bitmap = image_->GetBitmap();
    BITMAP info = {};
    // GetObject fills in the bitmap's format and returns 0 for an invalid handle, in which case
    // nothing is drawn. Its bits pointer is set only for a DIB section, which the alpha test below
    // relies on.
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        return;
    }
    // Only a 32-bit section carries per-pixel alpha (holes through which the window background shows); any
    // other bitmap covers its rectangle.
    const bool sourceAlpha = info.bmBits != nullptr && info.bmBitsPixel == 32;
    const RECT content = ContentRect();
    manager_->DrawBitmap(dc, content.left, content.top, content.right - content.left, content.bottom - content.top,
                         bitmap, 0, 0, -1, -1, 1.0f, sourceAlpha);
}

int ImageBox::SetProperty(int id, intptr_t value)
{
    if (id != ControlProperty::Image) {
        return -1;
    }
    ISkinImage* image = manager_->GetImage(static_cast<int>(value));
    // An id without an image is refused and the current picture stays, unlike the push button,
    // whose slot is emptied. The old image is released only once the new one is in hand.
    if (!image) {
        return -1;
    }
    if (image_) {
        image_->Release();
    }
    image_ = image;
    control_->Invalidate(nullptr);
    return 0;
}

int ImageBox::GetProperty(int id, int* out)
{
    if (id != ControlProperty::Image || !out) {
        return -1;
    }
    if (!image_) {
        *out = -1;
        return -1;
    }
    *out = image_->GetId();
    return 0;
}

// The colour is looked up here and kept, so Paint does not ask the manager again; setting
// TextColor looks it up anew.
Label::Label(IGuiManager* manager) : KindBehaviour(manager), color_(manager->GetColor(1)) {}

void Label::Paint(HDC dc)
{
    char text[1024] = "";
    control_->GetText(text, sizeof text);
    RECT content = ContentRect();
    manager_->DrawText(dc, text, static_cast<int>(strlen(text)), &content, color_, control_->GetFontId(), format_);
}

// Goes through screen coordinates, so the label's position need not be known. If the label's
// client area starts at (40, 10) in the parent, a click at (5, 3) becomes (45, 13).
POINT Label::ToParent(int x, int y) const
{
    POINT point = {x, y};
    ClientToScreen(Hwnd(), &point);
    ScreenToClient(SkinWindowHwnd(control_->GetWindow()), &point);
    return point;
}

// A click on a label is a click on the window underneath: the window's listener hears it.
void Label::LButtonDown(int x, int y)
{
    const POINT point = ToParent(x, y);
    control_->GetWindow()->OnLButtonDown(point.x, point.y);
}

// The release takes the same way as the press, so the window underneath gets both halves of the
// click.
void Label::LButtonUp(int x, int y)
{
    const POINT point = ToParent(x, y);
    control_->GetWindow()->OnLButtonUp(point.x, point.y);
}

int Label::SetProperty(int id, intptr_t value)
{
    switch (id) {
    case ControlProperty::TextFormat:
        format_ = static_cast<unsigned>(value);
        return 0;
    case ControlProperty::TextColor:
        // The id is kept for GetProperty and the colour it stands for is kept for Paint, so both
        // must change together.
        colorId_ = static_cast<int>(value);
        color_ = manager_->GetColor(colorId_);
        return 0;
    default:
        return -1;
    }
}

int Label::GetProperty(int id, int* out)
{
    if (!out) {
        return -1;
    }
    switch (id) {
    case ControlProperty::TextFormat:
        *out = static_cast<int>(format_);
        return 0;
    case ControlProperty::TextColor:
        *out = colorId_;
        return 0;
    default:
        return -1;
    }
}

// Takes over the caller's reference to the browser without adding one. The flag records whether
// this view owes an OleUninitialize call.
HtmlView::HtmlView(IGuiManager* manager, IWebBrowserHost* browser, bool oleInitialized)
    : KindBehaviour(manager), browser_(browser), oleInitialized_(oleInitialized)
{
}

// The browser must be released while OLE is still initialised, so the order of these two steps
// matters.
HtmlView::~HtmlView()
{
    browser_->Release();
    if (oleInitialized_) {
        OleUninitialize();
    }
}

// The browser fills the whole client area and has to be told of each new size.
void HtmlView::Size(int width, int height)
{
    RECT rect = {0, 0, width, height};
    browser_->SetRect(&rect);
}

int HtmlView::Command(int cmd, intptr_t, intptr_t)
{
    if (cmd != HtmlViewCommand::GetBrowser) {
        return -1;
    }
    return static_cast<int>(reinterpret_cast<intptr_t>(browser_));
}

int HtmlView::SetProperty(int id, intptr_t value)
{
    if (id != ControlProperty::Address) {
        return -1;
    }
    const char* address = reinterpret_cast<const char*>(value);
    // A null address is refused before it reaches the browser; any nonzero result of Navigate is
    // reported as -1.
    if (!address) {
        return -1;
    }
    return browser_->Navigate(address) == 0 ? 0 : -1;
}

// For the address, out is really the start of a character buffer of kAddressBufferSize bytes, not
// an int. Passing a plain int's address would let the text overwrite what follows it.
int HtmlView::GetProperty(int id, int* out)
{
    if (id != ControlProperty::Address || !out) {
        return -1;
    }
    // The address comes from whatever page the browser ended up on: never more than the caller's buffer holds.
    return browser_->GetLocationURL(reinterpret_cast<char*>(out), kAddressBufferSize) == 0 ? 0 : -1;
}

// The sibling clipping style keeps the picture from painting over controls that overlap it.
IGuiControl* CreateImageBox(IGuiManager* manager, ISkinWindow* parent)
{
    return CreateDrawnKind(new (std::nothrow) ImageBox(manager), manager, parent, ControlKind::ImageBox,
                           WS_CHILD | WS_CLIPSIBLINGS);
}

IGuiControl* CreateLabel(IGuiManager* manager, ISkinWindow* parent)
{
    return CreateDrawnKind(new (std::nothrow) Label(manager), manager, parent, ControlKind::Label, WS_CHILD);
}

// Builds from the outside in: the child window first, since the browser needs its handle, then the
// browser, the view and finally the control. Until they are detached, the Ref objects release the
// window and browser on an early return.
IGuiControl* CreateHtmlView(IGuiManager* manager, ISkinWindow* parent)
{
    HWND parentHwnd = SkinWindowHwnd(parent);
    if (!manager || !parentHwnd) {
        return nullptr;
    }
    Ref<IWindow> window(NewObject<IWindow>(ObjectTypeWindow));
    if (!window || window->Create("", WS_CHILD, 0, 0, 0, 0, 0, parentHwnd, nullptr, GetModuleHandleA(nullptr),
                                  nullptr) != 0) {
        return nullptr;
    }
    Ref<IWebBrowserHost> browser(NewObject<IWebBrowserHost>(ObjectTypeWebBrowserHost));
    if (!browser) {
        return nullptr;
    }
    // OleInitialize also succeeds when the thread was already initialised, and that success needs
    // its own OleUninitialize as well. If it fails, creation goes on and no such call is owed.
    const bool oleInitialized = SUCCEEDED(OleInitialize(nullptr));
    if (browser->Create(static_cast<int>(reinterpret_cast<intptr_t>(GetModuleHandleA(nullptr))),
                        window->GetHwnd(), nullptr, nullptr) != 0) {
        // The browser is released by hand here because the Ref would otherwise do it on return,
        // after OLE had been shut down.
        browser.Reset();
        if (oleInitialized) {
            OleUninitialize();
        }
        return nullptr;
    }
    HtmlView* view = new (std::nothrow) HtmlView(manager, browser.Get(), oleInitialized);
    if (!view) {
        browser.Reset();
        if (oleInitialized) {
            OleUninitialize();
        }
        return nullptr;
    }
    browser.Detach();  // the view holds the creation reference now
    // The window reference and the view are both handed over in this call; nothing is released
    // here afterwards.
    return AdoptWindowIntoControl(manager, parent, ControlKind::HtmlView, window.Detach(), view);
}

// The dial window and its hover popup: size and place from the work area, the looks, the hover timing.
#include <windows.h>

#include "dial/DialWindow.h"

#include <new>

#include "common/ObjectFactory.h"
#include "gui/IGuiManager.h"
#include "host/Commands.h"
#include "host/IHost.h"
#include "host/IWindowServices.h"
#include "resources/IResourceManager.h"
#include "strip/IStrip.h"

namespace {

// Builds a layered topmost picture window and a second one that opens over it once the cursor has
// rested there. DialWindow derives its size from the work area, rescales the picture of the
// current look to that size and hands it to the GUI manager. A timer that runs from Show to Hide
// drives Tick and HoverCheck, which open, move and close the DialPopup by comparing two time
// stamps. The nested Events classes receive the window messages and call back into their owner. A
// popup click reaches the dial as WM_COMMAND, and the dial then posts a command to the host.
constexpr char kTitle[] = "Marrowins Dial";
constexpr DWORD kExStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
constexpr DWORD kDialFlags = MarrowinsFlagOnVeve | MarrowinsFlagCaptureByPrint | MarrowinsFlagMakeRoom;
constexpr int kFirstLookImage = 205;  // look n is picture 205 + n
constexpr int kPopupImage = 212;
constexpr int kLoadFlags = kImageDibSection | kImagePremultiply;

// GetTickCount has the WINAPI calling convention, which on 32-bit x86 does not match the plain
// function pointer in DialSystem, hence the wrapper.
DWORD SystemTick() { return GetTickCount(); }

HWND SystemWindowUnderCursor()
{
    POINT cursor = {};
    // When the cursor position cannot be read the result is null, which HoverCheck counts as the
    // cursor being away.
    return ::GetCursorPos(&cursor) ? WindowFromPoint(cursor) : nullptr;
}

// A 32-bit top-down DIB section of the size.
HBITMAP MakeSection(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The caller owns the bitmap and must delete it; null means it could not be made.
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace

DialSystem& DialSystemCalls()
{
    static DialSystem calls = {SystemTick, SystemWindowUnderCursor};
    return calls;
}

SIZE DialSizeFor(int workAreaHeight)
{
    // Both casts drop the fraction, and the width is taken from the height already cut. A work
    // area 738 high gives 693.72, so 693, then (693 - 700) * 0.12 + 84 = 83.16, so 83.
    int height = static_cast<int>(workAreaHeight * 0.94);
    int width = static_cast<int>((height - 700) * 0.12 + 84);
    return SIZE{width, height};
}

// ---- popup ----

DialPopup::DialPopup(DialWindow* dial) : dial_(dial), events_(this) {}

DialPopup::~DialPopup()
{
    if (window_) {
        // events_ is a member of this object, so the window is detached from it before it is
        // destroyed and released.
        window_->SetHandler(nullptr);
        window_->Destroy();
        window_->Release();
    }
    if (image_) {
        DeleteObject(image_);
    }
}

int DialPopup::Create()
{
    if (window_) {
        return 0;
    }
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    if (!window) {
        return -1;
    }
    if (window->Create("", WS_POPUP, kExStyle, 0, 0, kWidth, kHeight, dial_->Hwnd(), nullptr,
                       GetModuleHandleA(nullptr), &events_) != 0) {
        window->Release();
        return -1;
    }
    // Set only once the window exists, so IsCreated stays false after a failure and the next
    // HoverCheck that wants the popup tries again.
    window_ = window;
    cursor_ = LoadCursorA(nullptr, IDC_HAND);
    IResourceManager* resources = dial_->Host() ? dial_->Host()->GetResources() : nullptr;
    image_ = resources ? resources->LoadImage(kPopupImage, kLoadFlags) : nullptr;
    return 0;
}

void DialPopup::Place()
{
    RECT dial = {};
    if (!window_ || !dial_->Hwnd() || !GetWindowRect(dial_->Hwnd(), &dial)) {
        return;
    }
    // Centred on the dial, with 126 being half of kHeight rounded down. On a dial of 83 x 693 the
    // popup starts 41 - 99 = 58 pixels left of the dial's edge and 346 - 126 = 220 below its top.
    int left = dial.left + dial_->Width() / 2 - kWidth / 2;
    int top = dial.top + dial_->Height() / 2 - 126;
    RECT rect = {left, top, left + kWidth, top + kHeight};
    window_->SetRect(&rect);
}

void DialPopup::Show()
{
    if (!window_) {
        return;
    }
    Place();
    window_->Show(SW_SHOWNOACTIVATE);
    IGuiManager* gui = dial_->Host() ? dial_->Host()->GetGui() : nullptr;
    if (gui && image_) {
        gui->UpdateLayered(window_->GetHwnd(), image_, 1.0f, nullptr, nullptr, nullptr);
    }
}

void DialPopup::Hide()
{
    if (window_) {
        window_->Show(SW_HIDE);
    }
}

bool DialPopup::IsVisible() const { return window_ && IsWindowVisible(window_->GetHwnd()); }

int DialPopup::Events::OnSetCursor()
{
    ::SetCursor(popup_->cursor_);
    return TRUE;
}

int DialPopup::Events::OnLButtonDown(int, int)
{
    // The popup's handle in lParam is how the dial's OnCommand recognises the click. SendMessage
    // returns only after PopupClicked has run.
    SendMessageA(popup_->dial_->Hwnd(), WM_COMMAND, 0, reinterpret_cast<LPARAM>(popup_->Hwnd()));
    return 0;
}

// ---- dial ----

DialWindow::DialWindow(IHost* host) : host_(host), events_(this) {}

DialWindow::~DialWindow()
{
    // The popup's window is owned by the dial's, and destroying an owner destroys what it owns, so
    // the popup goes first.
    DestroyPopup();
    if (window_) {
        // The handle is needed for the flags and the timer, so both are dealt with before Destroy.
        HWND hwnd = window_->GetHwnd();
        if (hwnd && host_ && host_->GetWindowServices()) {
            host_->GetWindowServices()->RemoveWindowFlags(hwnd);
        }
        if (hwnd && IsWindow(hwnd)) {
            KillTimer(hwnd, kTimer);
        }
        window_->SetHandler(nullptr);
        window_->Destroy();
        window_->Release();
    }
    if (image_) {
        DeleteObject(image_);
    }
}

int DialWindow::Create()
{
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    if (!window) {
        return -1;
    }
    if (window->Create(kTitle, WS_POPUP, kExStyle, 0, 0, width_, height_, nullptr, nullptr,
                       GetModuleHandleA(nullptr), &events_) != 0) {
        window->Release();
        return -1;
    }
    window_ = window;
    cursor_ = LoadCursorA(nullptr, IDC_ARROW);
    opacity_ = 0.0f;
    moving_ = false;
    if (host_ && host_->GetWindowServices()) {
        host_->GetWindowServices()->SetWindowFlags(window_->GetHwnd(), kDialFlags);
    }
    ComputeSize();
    return 0;
}

void DialWindow::ComputeSize()
{
    RECT work = {};
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    if (!services || services->GetWorkArea(&work) != 0) {
        return;
    }
    SIZE size = DialSizeFor(work.bottom - work.top);
    // An unchanged size keeps the present image, so a plain Hide and Show neither loads the
    // picture nor posts a capture again.
    if (size.cx == width_ && size.cy == height_) {
        return;
    }
    width_ = size.cx;
    height_ = size.cy;
    RebuildImage();
}

void DialWindow::Place()
{
    RECT work = {};
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    if (!window_ || !services || services->GetWorkArea(&work) != 0) {
        return;
    }
    int left = work.left + width_;
    int top = (work.top + work.bottom) / 2 - height_ / 2;
    RECT rect = {left, top, left + width_, top + height_};
    window_->SetRect(&rect);
}

void DialWindow::PushImage()
{
    IGuiManager* gui = host_ ? host_->GetGui() : nullptr;
    if (gui && image_ && Hwnd()) {
        gui->UpdateLayered(Hwnd(), image_, opacity_, nullptr, nullptr, nullptr);
    }
}

void DialWindow::RebuildImage()
{
    // The looks are pictures 206 to 211. Without this check look 7 would load 212, the popup's
    // picture.
    if (look_ < 1 || look_ > 6) {
        return;
    }
    IResourceManager* resources = host_ ? host_->GetResources() : nullptr;
    HBITMAP loaded = resources ? resources->LoadImage(kFirstLookImage + look_, kLoadFlags) : nullptr;
    if (!loaded) {
        return;
    }
    HBITMAP section = MakeSection(width_, height_);
    // The new bitmap is finished before image_ is touched, so a failed load, allocation or rescale
    // leaves the old image in use.
    if (!section || resources->RescaleInto(loaded, section) != 0) {
        if (section) {
            DeleteObject(section);
        }
        DeleteObject(loaded);
        return;
    }
    DeleteObject(loaded);
    if (image_) {
        DeleteObject(image_);
    }
    image_ = section;
    PushImage();
    if (Hwnd()) {
        // A loaded picture can only have come through host_, so the pointer is not null here.
        host_->Post(CmdCaptureWindow, reinterpret_cast<intptr_t>(Hwnd()));
    }
}

int DialWindow::SetType(int look)
{
    if (look != look_) {
        // Stored even when it is out of range or its picture fails to load; image_ then still
        // holds the earlier look.
        look_ = look;
        RebuildImage();
    }
    return 0;
}

int DialWindow::Show()
{
    if (!window_) {
        return -1;
    }
    ComputeSize();
    Place();
    // Until the first Show the opacity is 0, so an image pushed by an earlier SetType is pushed
    // fully transparent.
    opacity_ = 1.0f;
    window_->Show(SW_SHOWNOACTIVATE);
    // Without a look (none set yet, or one outside 1 to 6) the window shows nothing until a look comes.
    PushImage();
    SetTimer(Hwnd(), kTimer, kTimerPeriod, nullptr);
    // Both stamps restart here. With a stamp left from before a Hide, a cursor already on the dial
    // would open the popup at the first tick instead of after a full rest.
    hoverTick_ = awayTick_ = DialSystemCalls().tickCount();
    return 0;
}

int DialWindow::Hide()
{
    if (!window_) {
        return -1;
    }
    DestroyPopup();
    window_->Show(SW_HIDE);
    KillTimer(Hwnd(), kTimer);
    return 0;
}

int DialWindow::IsVisible() { return Hwnd() && IsWindowVisible(Hwnd()) ? 1 : 0; }

int DialWindow::Toggle()
{
    if (!IsVisible()) {
        return Show() == 0 ? 0 : -1;
    }
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    if (services && services->GetMonitorCoverage(Hwnd()) > 0.0f) {
        Hide();
        return 0;
    }
    // Scrolled away with the Veve: the Veve scrolls back to it.
    host_->Post(CmdMoveToWindow, reinterpret_cast<intptr_t>(Hwnd()));
    return 0;
}

void DialWindow::DestroyPopup()
{
    delete popup_;
    // Cleared so that HoverCheck makes a new popup when one is next due.
    popup_ = nullptr;
}

void DialWindow::Tick()
{
    if (IsVisible() && host_ && host_->GetMode() != HostModeNormal) {
        DestroyPopup();
        return;
    }
    HoverCheck();
}

void DialWindow::HoverCheck()
{
    IStrip* strip = host_ ? host_->GetStrip() : nullptr;
    // Returning before the stamps are touched freezes them while that window shows. An open popup
    // is neither moved nor hidden meanwhile.
    if (strip && strip->IsFriendWindowVisible()) {
        return;
    }
    DWORD now = DialSystemCalls().tickCount();
    HWND under = DialSystemCalls().windowUnderCursor();
    // The popup is owned by the dial, so the cursor on either has the dial as its root owner.
    if (under && GetAncestor(under, GA_ROOTOWNER) == Hwnd()) {
        // hoverTick_ is the last time the cursor was seen on the dial or popup, awayTick_ the last
        // time it was seen elsewhere. Each tick moves just one, so the distance to the other is
        // how long the cursor has stayed or been gone.
        hoverTick_ = now;
    } else {
        awayTick_ = now;
    }
    if (popup_ && popup_->IsVisible()) {
        popup_->Place();
        // Unsigned subtraction stays right when the tick count wraps: 0x10 - 0xFFFFFFF0 is 0x20,
        // or 32 ms.
        if (now - hoverTick_ >= kRestMs) {
            popup_->Hide();
        }
        return;
    }
    if (moving_ || now - awayTick_ < kRestMs) {
        return;
    }
    if (!popup_) {
        popup_ = new (std::nothrow) DialPopup(this);
        if (!popup_) {
            return;
        }
    }
    if (!popup_->IsCreated() && popup_->Create() != 0) {
        return;
    }
    popup_->Show();
}

void DialWindow::Print(HDC dc)
{
    RECT client = {};
    GetClientRect(Hwnd(), &client);
    // Black goes down first, so see-through parts of the image, or a missing image, come out
    // black.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    IGuiManager* gui = host_ ? host_->GetGui() : nullptr;
    if (gui && image_) {
        gui->DrawBitmap(dc, 0, 0, width_, height_, image_, 0, 0, -1, -1, 1.0f, true);
    }
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, 0);
}

void DialWindow::PopupClicked()
{
    if (popup_) {
        // Hidden, not deleted: the popup's own OnLButtonDown is still waiting for this call to
        // return.
        popup_->Hide();
    }
    host_->Post(CmdShowFriendWindow, 0);
}

// ---- dial messages ----

int DialWindow::Events::OnKeyDown(WPARAM key)
{
    if (key == VK_ESCAPE) {
        dial_->Hide();
        return 0;
    }
    return -1;
}

int DialWindow::Events::OnSetCursor()
{
    ::SetCursor(dial_->cursor_);
    return TRUE;
}

int DialWindow::Events::OnTimer(WPARAM id)
{
    if (id != kTimer) {
        return -1;
    }
    dial_->Tick();
    return 0;
}

int DialWindow::Events::OnLButtonDown(int, int)
{
    // Any point of the dial drags it, as its caption would. The move starts from where the cursor is.
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    // WM_NCLBUTTONDOWN takes screen coordinates, which is why the client coordinates passed to
    // this handler are not used. The system's move loop runs inside this call until the drag ends.
    SendMessageA(dial_->Hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
    return 0;
}

int DialWindow::Events::OnEnterSizeMove()
{
    dial_->moving_ = true;
    return -1;
}

int DialWindow::Events::OnExitSizeMove()
{
    dial_->moving_ = false;
    // The time spent dragging does not count as rest: the popup needs another kRestMs from here.
    dial_->hoverTick_ = dial_->awayTick_ = DialSystemCalls().tickCount();
    return -1;
}

int DialWindow::Events::OnMove(int, int)
{
    if (dial_->popup_) {
        dial_->popup_->Place();
    }
    return -1;
}

int DialWindow::Events::OnPrint(HDC dc)
{
    if (!dc) {
        return -1;
    }
    dial_->Print(dc);
    return 0;
}

int DialWindow::Events::OnCommand(int, int, HWND control)
{
    if (dial_->popup_ && control && control == dial_->popup_->Hwnd()) {
        dial_->PopupClicked();
        return 0;
    }
    return -1;
}

int DialWindow::Events::OnDisplayChange(int, int, int)
{
    // The size comes first, because Place computes the position from width_ and height_.
    dial_->ComputeSize();
    dial_->Place();
    return -1;
}

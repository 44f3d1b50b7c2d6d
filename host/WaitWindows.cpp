// The splash window of the start-up and the busy window of host mode 3.
#include <windows.h>

#include "WaitWindows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/Raii.h"
#include "gui/IGuiManager.h"
#include "resources/IResourceManager.h"
#include "resources/ResourceIds.h"

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMs = 30;
constexpr int kBusyIcon = resource_ids::kBusyIcon;
constexpr int kBusyFont = 146;
constexpr const char kDefaultBusyText[] = "Marrowins Processing...";

IWindow* NewWindow(CreateObjectFn createObject)
{
    IObject* object = nullptr;
    if (!createObject || createObject(ObjectTypeWindow, &object) != 0 || !object) {
        return nullptr;
    }
    return static_cast<IWindow*>(object);
}

// Sleeps what is left of the minimum time since `shownAt`.
void WaitOutMinimum(const WaitWindowServices& services, DWORD shownAt)
{
    DWORD passed = services.now() - shownAt;
    if (passed < kWaitWindowMinimumMs) {
        services.sleep(kWaitWindowMinimumMs - passed);
    }
}

}  // namespace

SplashWindow::SplashWindow(IResourceManager* resources, IGuiManager* gui, CreateObjectFn createObject,
                           const WaitWindowServices& services)
    : resources_(resources), gui_(gui), createObject_(createObject), services_(services)
{
}

int SplashWindow::Create(int imageId)
{
    if (window_ || !resources_ || !gui_) {
        return -1;
    }
    picture_ = resources_->LoadImage(imageId, kImageDibSection | kImagePremultiply);
    BITMAP bm;
    if (!picture_ || GetObject(picture_, sizeof bm, &bm) == 0) {
        Destroy();
        return -1;
    }
    width_ = bm.bmWidth;
    height_ = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    window_ = NewWindow(createObject_);
    if (!window_ || window_->Create("Marrowins Splash Window", WS_POPUP, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), this) != 0) {
        Destroy();
        return -1;
    }
    return 0;
}

int SplashWindow::Show()
{
    if (!window_) {
        return -1;
    }
    SIZE screen = services_.screen();
    HWND hwnd = window_->GetHwnd();
    SetWindowPos(hwnd, HWND_TOPMOST, screen.cx / 2 - width_ / 2, screen.cy / 2 - height_ / 2, width_, height_,
                 SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    gui_->UpdateLayered(hwnd, picture_, 1.0f, nullptr, nullptr, nullptr);
    shownAt_ = services_.now();
    shown_ = true;
    return 0;
}

int SplashWindow::Hide()
{
    if (!window_ || !shown_) {
        return -1;
    }
    WaitOutMinimum(services_, shownAt_);
    ShowWindow(window_->GetHwnd(), SW_HIDE);
    shown_ = false;
    shownAt_ = 0;
    return 0;
}

void SplashWindow::Destroy()
{
    if (shown_) {
        Hide();
    }
    if (picture_) {
        DeleteObject(picture_);
        picture_ = nullptr;
    }
    if (window_) {
        window_->SetHandler(nullptr);
        window_->Release();
        window_ = nullptr;
    }
}

LoadingWindow::LoadingWindow(IResourceManager* resources, IGuiManager* gui, CreateObjectFn createObject,
                             const WaitWindowServices& services)
    : resources_(resources), gui_(gui), createObject_(createObject), services_(services)
{
}

LoadingWindow::~LoadingWindow()
{
    Hide();
    if (window_) {
        window_->SetHandler(nullptr);
        window_->Release();
        window_ = nullptr;
    }
    text_.Set(nullptr);
}

int LoadingWindow::Create()
{
    if (window_) {
        return -1;
    }
    window_ = NewWindow(createObject_);
    if (!window_ || window_->Create("Marrowins Loading Window", WS_POPUP | WS_DISABLED, WS_EX_TOPMOST | WS_EX_TOOLWINDOW,
                                    0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), this) != 0) {
        if (window_) {
            window_->Release();
            window_ = nullptr;
        }
        return -1;
    }
    return 0;
}

int LoadingWindow::Show()
{
    if (!window_ || !gui_) {
        return -1;
    }
    frame_ = 0;
    SIZE screen = services_.screen();
    box_ = {screen.cx / 2 - 150, screen.cy / 2 - 32, screen.cx / 2 + 150, screen.cy / 2 + 32};
    if (snapshot_) {
        return -1;
    }
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = screen.cx;
        info.bmiHeader.biHeight = screen.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        WindowDc screenDc(nullptr);
        UniqueBitmap snapshot(screenDc ? CreateDIBSection(screenDc.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                                       : nullptr);
        MemoryDc dc(screenDc.Get());
        if (!snapshot || !dc) {
            return -1;
        }
        SelectedObject selected(dc.Get(), snapshot.Get());
        if (!BitBlt(dc.Get(), 0, 0, screen.cx, screen.cy, screenDc.Get(), 0, 0, SRCCOPY)) {
            return -1;
        }
        snapshot_ = snapshot.Release();
    }
    if (!icon_ && resources_) {
        icon_ = resources_->LoadImage(kBusyIcon, kImageDibSection | kImagePremultiply);
    }
    Render();
    HWND hwnd = window_->GetHwnd();
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, screen.cx, screen.cy, SWP_NOACTIVATE);
    ShowWindow(hwnd, SW_SHOWNA);
    // Painted before the caller goes on: a window is painted only once no posted message waits, and the task
    // that follows posts its end here, so a short task would show and hide the window without it ever drawn.
    UpdateWindow(hwnd);
    ::SetTimer(hwnd, kFrameTimer, kFrameMs, nullptr);
    shownAt_ = services_.now();
    return 0;
}

int LoadingWindow::Hide()
{
    if (!snapshot_) {
        text_.Set(nullptr);
        return 0;
    }
    // The rest of the minimum time is spent drawing frames, not asleep: a window that stops drawing stops
    // pulsing, and stays under whatever the display raises over it meanwhile (the strip hides at once, and the
    // activation it hands on raises another window).
    for (DWORD passed = services_.now() - shownAt_; passed < kWaitWindowMinimumMs;
         passed = services_.now() - shownAt_) {
        NextFrame();
        if (window_) {
            UpdateWindow(window_->GetHwnd());
        }
        services_.sleep(std::min<DWORD>(kWaitWindowMinimumMs - passed, kFrameMs));
    }
    if (window_) {
        ::KillTimer(window_->GetHwnd(), kFrameTimer);
        ShowWindow(window_->GetHwnd(), SW_HIDE);
    }
    DeleteObject(snapshot_);
    snapshot_ = nullptr;
    if (icon_) {
        DeleteObject(icon_);
        icon_ = nullptr;
    }
    text_.Set(nullptr);
    return 0;
}

int LoadingWindow::SetText(const char* text)
{
    text_.Set(text);
    if (snapshot_ && window_) {
        InvalidateRect(window_->GetHwnd(), &box_, FALSE);
    }
    return 0;
}

float LoadingWindow::IconOpacity(int frame)
{
    return (std::cos(frame * 0.071428575f) + 1.0f) * 0.5f * 0.7f + 0.3f;
}

void LoadingWindow::Render()
{
    if (!snapshot_ || !gui_) {
        return;
    }
    WindowDc screenDc(nullptr);
    MemoryDc dc(screenDc.Get());
    if (!dc) {
        return;
    }
    SelectedObject selected(dc.Get(), snapshot_);
    gui_->GradientRect(dc.Get(), &box_, gui_->GetColor(0), gui_->GetColor(2), 1);
    if (icon_) {
        gui_->DrawBitmap(dc.Get(), box_.left + 16, box_.top + 16, 32, 32, icon_, 0, 0, -1, -1, IconOpacity(frame_),
                         true);
    }
    const char* text = text_.Get() ? text_.Get() : kDefaultBusyText;
    RECT line = {box_.left + 60, box_.top + 16, box_.right, box_.top + 49};
    gui_->DrawText(dc.Get(), text, static_cast<int>(strlen(text)), &line, gui_->GetColor(1), kBusyFont,
                   DT_SINGLELINE | DT_VCENTER);
}

int LoadingWindow::OnTimer(WPARAM id)
{
    if (id != kFrameTimer) {
        return -1;
    }
    if ((services_.keyState(VK_ESCAPE) & 0x8000) && (services_.keyState(VK_CONTROL) & 0x8000)) {
        Hide();
        return 0;
    }
    NextFrame();
    return 0;
}

void LoadingWindow::NextFrame()
{
    // Wine's X11 driver raises a window that takes the focus above every other on the display, whatever the
    // z-order says, and does so when that window's own thread gets to it (the strip hiding behind this window
    // hands the activation on): at every frame the window leaves the topmost band and comes back, which stacks
    // it anew on top of the display. The program's own windows that come up meanwhile (a question, the tray
    // menu) stay above it: they are what the user has to answer.
    if (window_ && services_.othersActive()) {
        const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        SetWindowPos(window_->GetHwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, keep);
        SetWindowPos(window_->GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0, keep);
    }
    Render();
    ++frame_;
    if (window_) {
        InvalidateRect(window_->GetHwnd(), &box_, FALSE);
    }
}

int LoadingWindow::OnPaint()
{
    if (!window_) {
        return -1;
    }
    HWND hwnd = window_->GetHwnd();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc && snapshot_ && gui_) {
        BITMAP bm;
        GetObject(snapshot_, sizeof bm, &bm);
        gui_->DrawBitmap(dc, 0, 0, bm.bmWidth, bm.bmHeight, snapshot_, 0, 0, -1, -1, 1.0f, false);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

int LoadingWindow::OnSetCursor()
{
    ::SetCursor(cursor_);
    return TRUE;
}

int LoadingWindow::OnClose()
{
    Hide();
    return 0;
}

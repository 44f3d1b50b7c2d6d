#pragma once
#include <windows.h>

#include "common/Clock.h"
#include "common/IWindow.h"
#include "common/IWindowEvents.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/StringHolder.h"

struct IGuiManager;
struct IResourceManager;

// What the splash and loading windows read of the world; tests give their own.
struct WaitWindowServices {
    TickClock now = GetTickCount;
    void(WINAPI* sleep)(DWORD ms) = Sleep;
    SHORT(WINAPI* keyState)(int key) = GetAsyncKeyState;
    // The primary screen's width and height.
    SIZE (*screen)() = [] { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; };
    // Whether the active window is another application's (one the display may raise over the busy window).
    bool (*othersActive)() = [] {
        DWORD process = 0;
        HWND active = GetForegroundWindow();
        return active && GetWindowThreadProcessId(active, &process) && process != GetCurrentProcessId();
    };
};

// Both windows stay up at least this long once shown, so that they are seen rather than flash.
constexpr DWORD kWaitWindowMinimumMs = 500;

// The picture shown while the program starts: a layered, topmost, non-activating window centred on the primary
// screen, which the user cannot close. Lives on the main thread, in the frame of the start-up.
class SplashWindow final : public NotCounted<DefaultWindowEvents<IWindowEvents>> {
public:
    SplashWindow(IResourceManager* resources, IGuiManager* gui, CreateObjectFn createObject,
                 const WaitWindowServices& services = WaitWindowServices());
    SplashWindow(const SplashWindow&) = delete;
    SplashWindow& operator=(const SplashWindow&) = delete;
    ~SplashWindow() { Destroy(); }

    // -1 when a window exists or the picture cannot be loaded.
    int Create(int imageId);
    int Show();
    // Waits out the rest of the minimum time; -1 when there is no window or it is not shown.
    int Hide();
    void Destroy();
    HWND GetHwnd() { return window_ ? window_->GetHwnd() : nullptr; }

    int OnClose() override { return 0; }

private:
    IResourceManager* resources_;
    IGuiManager* gui_;
    CreateObjectFn createObject_;
    WaitWindowServices services_;
    IWindow* window_ = nullptr;
    DWORD shownAt_ = 0;
    bool shown_ = false;
    HBITMAP picture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// The busy window of host mode 3: a frozen picture of the whole screen with a box in its middle that holds a
// pulsing icon and the busy text. It takes no input; Ctrl+Esc hides it. Main thread only; the host owns it.
class LoadingWindow final : public NotCounted<DefaultWindowEvents<IWindowEvents>> {
public:
    LoadingWindow(IResourceManager* resources, IGuiManager* gui, CreateObjectFn createObject,
                  const WaitWindowServices& services = WaitWindowServices());
    LoadingWindow(const LoadingWindow&) = delete;
    LoadingWindow& operator=(const LoadingWindow&) = delete;
    ~LoadingWindow();

    // The hidden window; -1 when one exists or it cannot be made.
    int Create();
    // -1 when it is shown already or the screen cannot be copied (it then stays hidden).
    int Show();
    // Draws frames for the rest of the minimum time, then hides; 0.
    int Hide();
    int SetText(const char* text);

    HWND GetHwnd() { return window_ ? window_->GetHwnd() : nullptr; }
    bool IsShown() const { return snapshot_ != nullptr; }
    int GetFrame() const { return frame_; }
    const RECT& GetBox() const { return box_; }
    const char* GetText() { return text_.Get(); }
    HBITMAP GetSnapshot() const { return snapshot_; }
    // Draws the box of the current frame into the snapshot.
    void Render();
    // One frame: on top of the display again, the box drawn, the counter on.
    void NextFrame();
    // The icon's opacity in frame n.
    static float IconOpacity(int frame);

    int OnClose() override;
    int OnPaint() override;
    int OnSetCursor() override;
    int OnTimer(WPARAM id) override;

private:
    IResourceManager* resources_;
    IGuiManager* gui_;
    CreateObjectFn createObject_;
    WaitWindowServices services_;
    IWindow* window_ = nullptr;
    HBITMAP snapshot_ = nullptr;
    HCURSOR cursor_ = nullptr;  // none: the cursor is hidden over the window
    int frame_ = 0;
    RECT box_ = {0, 0, 0, 0};
    StringHolder text_;
    HBITMAP icon_ = nullptr;
    DWORD shownAt_ = 0;
};

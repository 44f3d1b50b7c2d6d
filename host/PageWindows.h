#pragma once
#include <windows.h>
#include <shellapi.h>

#include "common/IWebBrowserHost.h"
#include "common/IWindow.h"
#include "common/IWindowEvents.h"
#include "common/RefCounted.h"

struct IResourceManager;

// The tutorial's page is laid out for this screen and scaled to the real one keeping its proportions.
constexpr int kTutorialPageWidth = 1024;
constexpr int kTutorialPageHeight = 768;
// The longest either window waits for its page: a page that never completes is not shown.
constexpr unsigned kPageWindowWaitMs = 10000;
// The Flash Player's download page, opened when the user asks for the player.
constexpr const char kFlashDownloadPage[] =
    "https://www.macromedia.com/shockwave/download/index.cgi?P1_Prod_Version=ShockwaveFlash";

// What the tutorial and About windows read of the world and how they ask the user; tests give their own.
struct PageWindowServices {
    SHORT(WINAPI* keyState)(int key) = GetAsyncKeyState;
    BOOL(WINAPI* cursor)(POINT* at) = GetCursorPos;
    HWND(WINAPI* foreground)() = GetForegroundWindow;
    // The primary screen's width and height.
    SIZE (*screen)() = [] { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; };
    int(WINAPI* ask)(HWND owner, const char* text, const char* caption, UINT type) = MessageBoxA;
    HINSTANCE(WINAPI* shellOpen)(HWND, const char* verb, const char* file, const char* parameters,
                                 const char* folder, INT show) = ShellExecuteA;
    // Where the registered classes are looked up.
    HKEY classesRoot = HKEY_CLASSES_ROOT;
    const char* downloadPage = kFlashDownloadPage;
    unsigned pageWaitMs = kPageWindowWaitMs;
};

// The close spot of the tutorial page (942, 741) to (1014, 763), scaled to a screen of that size.
RECT TutorialCloseSpot(int screenWidth, int screenHeight);

// The full-screen tutorial page, shown on the very first run and from the tray. It closes when its page's close
// spot is clicked, and also with Esc or WM_CLOSE: a page that shows nothing must not leave the user behind a
// window that covers the screen. Main thread only; owned by the tray.
class TutorialWindow final : public NotCounted<DefaultWindowEvents<IWindowEvents>> {
public:
    TutorialWindow(IResourceManager* resources, const PageWindowServices& services = PageWindowServices());
    TutorialWindow(const TutorialWindow&) = delete;
    TutorialWindow& operator=(const TutorialWindow&) = delete;
    ~TutorialWindow() { Close(); }

    // -1 when it plays already, without the Flash Player (the user is offered the download), or when a step
    // fails; the caller then closes what was made.
    int Play();
    int Close();
    bool IsPlaying() const { return window_ != nullptr; }
    HWND GetHwnd() { return window_ ? window_->GetHwnd() : nullptr; }

    int OnClose() override;
    int OnTimer(WPARAM id) override;

private:
    bool FlashInstalled();

    IResourceManager* resources_;
    PageWindowServices services_;
    IWindow* window_ = nullptr;
    IWebBrowserHost* browser_ = nullptr;
};

// Gives a modeless dialog of the calling thread its keyboard (Enter, Esc, Tab) when the message is for it or one
// of its controls: true when the dialog took the message, which is then neither translated nor dispatched.
bool RouteToModelessDialog(MSG* msg);

// The About dialog (the program's dialog resource 112) with the About page above its OK button. Modeless, on
// the main thread; owned by the tray.
class AboutDialog {
public:
    AboutDialog(IResourceManager* resources, HINSTANCE instance,
                const PageWindowServices& services = PageWindowServices());
    AboutDialog(const AboutDialog&) = delete;
    AboutDialog& operator=(const AboutDialog&) = delete;
    ~AboutDialog() { Close(); }

    bool IsOpen() const { return dialog_ != nullptr; }
    // -1, with nothing left open, when the dialog, its browser or its page fails.
    int Open(HWND parent);
    void Close();
    HWND GetHwnd() const { return dialog_; }

private:
    static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

    HWND dialog_ = nullptr;
    IWebBrowserHost* browser_ = nullptr;
    IResourceManager* resources_;
    HINSTANCE instance_;
    PageWindowServices services_;
};

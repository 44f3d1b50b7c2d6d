#pragma once
#include <windows.h>

#include "IHost.h"
#include "common/IWindow.h"
#include "common/IWindowEvents.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"

#include <functional>

// The code in the wParam of a WM_NOTIFY posted to the proxy window (lParam is no notification header here).
enum ProxyRequest : WPARAM {
    ProxyRequestThumbnail = 1,    // lParam: a window whose picture changed
    ProxyRequestShowDesktop = 2,  // "-showdesktop"
    ProxyRequestTutorial = 3,     // "-playtutorial": accepted, no effect
};

// The proxy window's class and title: a second instance finds the running one by them.
constexpr const char kProxyTitle[] = "MWProxy";
constexpr const char kProxyClass[] = "QVWnd";

// The running instance's hidden top-level window through which the outside reaches it: requests forwarded by a
// second instance, and the system's session, display, setting and end-of-session notices, each turned into
// commands. It accepts requests only while enabled, which it becomes a delay (1000 ms) after SetActive(true);
// SetActive(false) disables it at once. Lives on the main thread; the host owns it.
class ProxyWindow final : public NotCounted<DefaultWindowEvents<IWindowEvents>> {
public:
    ProxyWindow(IHost* host, CreateObjectFn createObject);
    ProxyWindow(const ProxyWindow&) = delete;
    ProxyWindow& operator=(const ProxyWindow&) = delete;
    ~ProxyWindow();

    // -1 when a window exists or it cannot be made.
    int Create();
    void SetActive(bool active);
    // How long after SetActive(true) the window is enabled; tests shorten it.
    void SetEnableDelay(DWORD ms) { enableDelay_ = ms; }
    // What brings other applications' windows back when the session ends, before the end-of-session notice is
    // answered (the process may be ended soon after that); it has a time limit of its own.
    void SetSessionEnd(std::function<void()> bringWindowsBack) { sessionEnd_ = std::move(bringWindowsBack); }
    HWND GetHwnd();

    // A path longer than the system's path buffers is refused.
    static constexpr DWORD MaxPathBytes = MAX_PATH;

    int OnClose() override { return 0; }
    int OnTimer(WPARAM id) override;
    int OnDisplayChange(int width, int height, int bitsPerPixel) override;
    int OnCopyData(COPYDATASTRUCT* data) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool IsOpen();
    int OnRequest(WPARAM code, LPARAM lParam);
    int OnSessionChange(WPARAM event);
    void RegisterSessionNotices();
    void UnregisterSessionNotices();

    IHost* host_;
    CreateObjectFn createObject_;
    IWindow* window_ = nullptr;
    DWORD enableDelay_ = 1000;
    HMODULE wtsapi_ = nullptr;
    std::function<void()> sessionEnd_;
};

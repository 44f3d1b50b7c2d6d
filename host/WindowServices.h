// The host's own window services object; other modules use it through IWindowServices only.
#pragma once
#include <windows.h>
#include <ole2.h>

#include "host/IWindowServices.h"

struct IHost;
class ScreenSizeCache;

// The program's own kept screen size (the full-screen test runs on every tick of the hook manager); the proxy
// window renews it when the display or the work area changes.
ScreenSizeCache& HostScreenSizeCache();

// The window covering the whole primary screen from its top-left corner (a game, a presentation), or null. The
// desktop is not one: neither the shell's "Progman" window nor the system's desktop window, which is what is
// found at the corner when nothing else is there.
HWND FindFullScreenWindow();
// The test of one root window against a screen of the given size.
bool IsFullScreenWindow(HWND root, int screenWidth, int screenHeight);

// The one window services object, made by the host. Private to the host: it is handed out as IWindowServices.
class WindowServices final : public IWindowServices {
public:
    explicit WindowServices(IHost* host);
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;
    ~WindowServices() = default;

    int EnumMonitors(RECT* buffer, int max) override;
    int FitRect(RECT* out, const RECT* rect, const RECT* area, bool horizontal, bool vertical) override;
    bool IsPseudoMaximized(HWND window) override;
    int EndPseudoMaximize(HWND window) override;
    int MoveTopWindow(HWND window, int x, int y, int flags) override;
    int GetWorkArea(RECT* out) override;
    float GetMonitorCoverage(HWND window) override;
    int MaximizeWindow(HWND window) override;
    HWND GetFullScreenWindow() override;
    int GetModulePath(char* buffer, int size) override;
    IVeveModel* QueryVeveModel(int flags) override;
    DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms) override;
    int SetWindowFlags(HWND window, DWORD flags) override;
    DWORD GetWindowFlags(HWND window) override;
    int RemoveWindowFlags(HWND window) override;
    int SetBusyText(const char* text) override;
    int DropDataObject(HWND target, IDataObject* data, const POINT* pt) override;
    WORD GetHookRunValue() override;

private:
    int MoveTopWindowNow(HWND window, int x, int y, int flags);
    int MoveOwnedWindowsOf(HWND owner, int dx, int dy, UINT positioning);

    IHost* host_;
    WORD runValue_;
};

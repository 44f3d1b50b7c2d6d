#include <windows.h>

#include "ProxyWindow.h"

#include "Commands.h"
#include "WindowServices.h"
#include "common/ScreenSizeCache.h"

#include <cstring>

namespace {

enum : UINT_PTR { EnableTimer = 1 };

// Session notices (the platform headers of the targeted version may lack them).
enum : UINT { MessageSessionChange = 0x02B1 };
enum : WPARAM { SessionLogon = 5, SessionLogoff = 6, SessionLock = 7, SessionUnlock = 8 };

typedef BOOL(WINAPI* RegisterSessionFn)(HWND, DWORD);
typedef BOOL(WINAPI* UnregisterSessionFn)(HWND);

}  // namespace

ProxyWindow::ProxyWindow(IHost* host, CreateObjectFn createObject) : host_(host), createObject_(createObject) {}

ProxyWindow::~ProxyWindow()
{
    UnregisterSessionNotices();
    if (window_) {
        window_->SetHandler(nullptr);
        window_->Release();
        window_ = nullptr;
    }
}

HWND ProxyWindow::GetHwnd()
{
    return window_ ? window_->GetHwnd() : nullptr;
}

int ProxyWindow::Create()
{
    if (window_ || !createObject_) {
        return -1;
    }
    IObject* object = nullptr;
    if (createObject_(ObjectTypeWindow, &object) != 0 || !object) {
        return -1;
    }
    window_ = static_cast<IWindow*>(object);
    if (window_->Create(kProxyTitle, WS_DISABLED, 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr),
                        this) != 0) {
        window_->Release();
        window_ = nullptr;
        return -1;
    }
    RegisterSessionNotices();
    return 0;
}

// The session library is looked up at run time: a static import would keep the program from loading at all on
// a system without it, before the version check could say why. A failed registration does not fail the window:
// early in a session the terminal services may not be ready yet, and the proxy's other work does not need them.
void ProxyWindow::RegisterSessionNotices()
{
    wtsapi_ = LoadLibraryA("wtsapi32.dll");
    if (!wtsapi_) {
        return;
    }
    auto reg = reinterpret_cast<RegisterSessionFn>(GetProcAddress(wtsapi_, "WTSRegisterSessionNotification"));
    if (reg) {
        reg(GetHwnd(), 0 /* this session only */);
    }
}

void ProxyWindow::UnregisterSessionNotices()
{
    if (!wtsapi_) {
        return;
    }
    auto unreg = reinterpret_cast<UnregisterSessionFn>(GetProcAddress(wtsapi_, "WTSUnRegisterSessionNotification"));
    if (unreg && GetHwnd()) {
        unreg(GetHwnd());
    }
    FreeLibrary(wtsapi_);
    wtsapi_ = nullptr;
}

void ProxyWindow::SetActive(bool active)
{
    HWND hwnd = GetHwnd();
    if (!hwnd) {
        return;
    }
    if (active) {
        SetTimer(hwnd, EnableTimer, enableDelay_, nullptr);  // restarts a running timer
    } else {
        EnableWindow(hwnd, FALSE);
        KillTimer(hwnd, EnableTimer);
    }
}

bool ProxyWindow::IsOpen()
{
    HWND hwnd = GetHwnd();
    return hwnd && IsWindowEnabled(hwnd);
}

int ProxyWindow::OnTimer(WPARAM id)
{
    if (id == EnableTimer) {
        EnableWindow(GetHwnd(), TRUE);
        KillTimer(GetHwnd(), EnableTimer);
    }
    return -1;
}

int ProxyWindow::OnDisplayChange(int, int, int)
{
    // Renewed before anyone hears of the change: the commands below already read the new size.
    HostScreenSizeCache().Renew();
    host_->Post(CmdDisplayChanged, 0);
    host_->Post(CmdRecollectDesktop, 0);
    return -1;
}

int ProxyWindow::OnCopyData(COPYDATASTRUCT* data)
{
    if (!IsOpen()) {
        return -1;
    }
    // The data comes from another process: a path is used only when it ends within the bytes sent and fits the
    // system's path buffers.
    if (data && data->lpData && data->cbData > 0) {
        const auto* text = static_cast<const char*>(data->lpData);
        const size_t limit = data->cbData < MaxPathBytes ? data->cbData : MaxPathBytes;
        if (memchr(text, 0, limit)) {
            char* path = host_->StrDup(text);
            if (path && host_->Post(CmdOpenVeveFile, reinterpret_cast<intptr_t>(path)) != 0) {
                host_->Free(path);  // nobody took it over
            }
        }
    }
    return TRUE;
}

int ProxyWindow::OnRequest(WPARAM code, LPARAM lParam)
{
    if (!IsOpen()) {
        return -1;
    }
    switch (code) {
    case ProxyRequestThumbnail:
        // The handle comes from another process: only a window that exists is handed on.
        if (lParam && IsWindow(reinterpret_cast<HWND>(lParam))) {
            host_->Post(CmdInvalidateThumbnail, lParam);
        }
        return 0;
    case ProxyRequestShowDesktop:
        // A request carries no header; anything else in lParam is a notification that was never meant here.
        if (lParam == 0) {
            host_->Post(CmdShowDesktop, 0);
        }
        return 0;
    case ProxyRequestTutorial:
        return 0;
    default:
        return -1;
    }
}

int ProxyWindow::OnSessionChange(WPARAM event)
{
    switch (event) {
    case SessionLogon:
    case SessionUnlock:
        host_->Post(CmdEnable, EnableLevelAutomatic);
        break;
    case SessionLogoff:
    case SessionLock:
        host_->Post(CmdDisable, EnableLevelAutomatic);
        break;
    default:
        break;
    }
    return 0;
}

int ProxyWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        // Another program may still cancel the session's end: the program goes only when it really ends.
        return TRUE;
    case WM_ENDSESSION:
        if (wParam) {
            // The system may end the process soon after this returns: the settings are saved first, the
            // windows parked off screen are brought back (their applications close and store where they were
            // next), and the quit message is queued before the answer.
            host_->Execute(CmdSaveSettings, 0);
            if (sessionEnd_) {
                sessionEnd_();
            }
            host_->Execute(CmdExit, 0);
        }
        return 0;
    case WM_SETTINGCHANGE:
        HostScreenSizeCache().RenewOn(message, wParam);
        host_->Post(CmdRecollectDesktop, 0);
        return -1;
    case WM_NOTIFY:
        OnRequest(wParam, lParam);
        return 0;
    case MessageSessionChange:
        return OnSessionChange(wParam);
    default:
        return -1;
    }
}

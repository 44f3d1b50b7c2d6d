#include <windows.h>

#include "HookEnvironment.h"
#include "host/IHost.h"
#include "host/WindowServices.h"

DWORD Win32HookEnvironment::Now()
{
    return GetTickCount();
}

HWND Win32HookEnvironment::ForegroundWindow()
{
    return GetForegroundWindow();
}

bool Win32HookEnvironment::SetForegroundWindow(HWND window)
{
    return ::SetForegroundWindow(window) != FALSE;
}

HWND Win32HookEnvironment::FullScreenWindow()
{
    WindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    return services ? services->GetFullScreenWindow() : nullptr;
}

bool Win32HookEnvironment::IsInputDesktopOpen()
{
    HDESK desktop = OpenInputDesktop(0, FALSE, MAXIMUM_ALLOWED);
    if (!desktop) {
        return false;
    }
    CloseDesktop(desktop);
    return true;
}

void Win32HookEnvironment::ShowWarning(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

bool Win32HookEnvironment::IsVeveWindow(HWND)
{
    return false;
}

int Win32HookEnvironment::WaitVeveThreadEnd(DWORD)
{
    return 0;
}

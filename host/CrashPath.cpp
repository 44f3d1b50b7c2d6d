#include <windows.h>

#include "CrashPath.h"
#include "hook/PseudoMaximize.h"

namespace {

DWORD g_mainThread = 0;
volatile LONG g_crashNoticed = 0;

BOOL CALLBACK BringBack(HWND window, LPARAM)
{
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if (!IsWindowVisible(window) || !(style & WS_SYSMENU) || IsIconic(window)) {
        return TRUE;
    }
    if (IsPseudoMaximizedWindow(window)) {
        EndPseudoMaximizeWindow(window);  // puts back its maximize box and its maximized place
        return TRUE;
    }
    if (IsZoomed(window)) {
        return TRUE;
    }
    RECT r;
    if (!GetWindowRect(window, &r)) {
        return TRUE;
    }
    int y = r.top;
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (r.bottom <= 0 || r.top >= screenHeight) {
        y = 0;  // parked above or below the screen
    }
    SetWindowPos(window, nullptr, 0, y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    return TRUE;
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS*)
{
    if (GetCurrentThreadId() == g_mainThread) {
        RunCrashPath();
        return EXCEPTION_EXECUTE_HANDLER;
    }
    InterlockedExchange(&g_crashNoticed, 1);
    PostThreadMessageA(g_mainThread, WM_NULL, 0, 0);  // only a wake-up: the flag is the notice
    ExitThread(1);
}

}  // namespace

void InstallCrashFilter(DWORD mainThread)
{
    g_mainThread = mainThread;
    SetUnhandledExceptionFilter(CrashFilter);
}

bool IsCrashNoticed()
{
    return g_crashNoticed != 0;
}

void BringBackParkedWindows()
{
    EnumWindows(BringBack, 0);
}

void RunCrashPath(CrashMessageFn show, bool exitProcess)
{
    show(nullptr, "There was an internal error, Marrowins will now close.", "Marrowins",
         MB_OK | MB_ICONERROR | MB_TOPMOST);
    BringBackParkedWindows();
    if (exitProcess) {
        ExitProcess(1);
    }
}

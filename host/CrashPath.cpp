#include <windows.h>

#include "CrashPath.h"
#include "hook/PseudoMaximize.h"

#include <csignal>
#include <exception>


namespace {

DWORD g_mainThread = 0;
CrashMessageFn g_show = MessageBoxA;
volatile LONG g_crashNoticed = 0;

// The crash path's progress, kept where a second entry finds it: a fault inside the path goes on with the next
// window. Nothing here allocates, since the heap may be what broke.
const LONG kMaxWindows = 4096;
HWND g_windows[kMaxWindows];
volatile LONG g_windowCount = 0;
volatile LONG g_nextWindow = 0;
volatile LONG g_runner = 0;  // the thread that runs the crash path
PVOID g_faultHandler = nullptr;

// How long one window's thread may take to answer before its style is left alone, and how long all of them may
// take together: hung applications cannot hold the end of the process up.
const UINT kAskLimitMs = 200;
const DWORD kAskBudgetMs = 2000;

const UINT kAsyncMove = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_ASYNCWINDOWPOS;

// The program's other threads go on while the crash path runs: a placing that came after the windows were brought
// back would send them off the screen again. Moves under way when the path begins may take this long to end.
volatile LONG g_movesUnderWay = 0;
const DWORD kMovesLimitMs = 1000;

BOOL CALLBACK Collect(HWND window, LPARAM)
{
    if (g_windowCount < kMaxWindows) {
        g_windows[g_windowCount] = window;
        InterlockedIncrement(&g_windowCount);
    }
    return TRUE;
}

// The window's thread takes messages, asked without letting this thread run any message meanwhile.
bool Answers(HWND window, DWORD askStart)
{
    if (GetTickCount() - askStart >= kAskBudgetMs) {
        return false;
    }
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAskLimitMs, &answer) != 0;
}

void BringBack(HWND window, DWORD askStart)
{
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if (!IsWindowVisible(window) || !(style & WS_SYSMENU) || IsIconic(window)) {
        return;
    }
    if (IsPseudoMaximizedWindow(window)) {
        EndPseudoMaximizeWithoutWaiting(window, Answers(window, askStart));
        return;
    }
    if (IsZoomed(window)) {
        return;
    }
    RECT r;
    if (!GetWindowRect(window, &r)) {
        return;
    }
    int y = r.top;
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (r.bottom <= 0 || r.top >= screenHeight) {
        y = 0;  // parked above or below the screen
    }
    SetWindowPos(window, nullptr, 0, y, 0, 0, kAsyncMove | SWP_NOSIZE);
}

// Every collected window not yet taken, each taken before it is handled: a fault on one goes on with the next.
void BringBackTheRest()
{
    const DWORD askStart = GetTickCount();
    for (;;) {
        const LONG i = InterlockedIncrement(&g_nextWindow) - 1;
        if (i >= g_windowCount) {
            return;
        }
        BringBack(g_windows[i], askStart);
    }
}

void WaitForMovesUnderWay()
{
    const DWORD start = GetTickCount();
    while (g_movesUnderWay > 0 && GetTickCount() - start < kMovesLimitMs) {
        Sleep(1);
    }
}

void CollectWindows()
{
    g_windowCount = 0;
    g_nextWindow = 0;
    EnumWindows(Collect, 0);
}

bool IsFault(DWORD code)
{
    return (code >> 28) == 0xC;  // the error class: access violations, illegal instructions, stack overflows
}

// Only while the crash path runs, and only on its thread: a fault there must not end the process before the
// windows are back (inside the unhandled-exception filter, no other handler would be asked).
LONG CALLBACK FaultInCrashPath(EXCEPTION_POINTERS* e)
{
    if (GetCurrentThreadId() != static_cast<DWORD>(g_runner) || !IsFault(e->ExceptionRecord->ExceptionCode)) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    BringBackTheRest();
    ExitProcess(1);
}

// Never returns: the main thread runs the crash path, another thread leaves its notice and ends.
void OnCrash()
{
    if (GetCurrentThreadId() == g_mainThread) {
        RunCrashPath();
    }
    InterlockedExchange(&g_crashNoticed, 1);
    PostThreadMessageA(g_mainThread, WM_NULL, 0, 0);  // only a wake-up: the flag is the notice
    ExitThread(1);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS*)
{
    OnCrash();
    return EXCEPTION_EXECUTE_HANDLER;
}

// A C++ exception that nobody catches: the program's own reach its terminate handler; the modules link their own
// C++ runtime, whose terminate ends in the shared C runtime's abort, which raises SIGABRT first.
void OnTerminate()
{
    OnCrash();
}

void OnAbortSignal(int)
{
    OnCrash();
}

}  // namespace

void InstallCrashFilter(DWORD mainThread, CrashMessageFn show)
{
    g_mainThread = mainThread;
    g_show = show ? show : MessageBoxA;
    SetUnhandledExceptionFilter(CrashFilter);
    std::set_terminate(OnTerminate);
    signal(SIGABRT, OnAbortSignal);
}

bool IsCrashNoticed()
{
    return g_crashNoticed != 0;
}

bool BeginWindowMove()
{
    InterlockedIncrement(&g_movesUnderWay);
    if (InterlockedCompareExchange(&g_runner, 0, 0) != 0) {
        InterlockedDecrement(&g_movesUnderWay);
        return false;
    }
    return true;
}

void EndWindowMove()
{
    InterlockedDecrement(&g_movesUnderWay);
}

void BringBackParkedWindows()
{
    CollectWindows();
    BringBackTheRest();
}

void RunCrashPath(CrashMessageFn show, bool exitProcess)
{
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    const LONG runner = InterlockedCompareExchange(&g_runner, self, 0);
    if (runner == self) {
        // A crash while the crash path ran here (in the message box's loop, say): no second message.
        BringBackTheRest();
        ExitProcess(1);
    }
    if (runner != 0) {
        ExitThread(1);  // another thread brings the windows back and ends the process
    }
    g_faultHandler = AddVectoredExceptionHandler(1, FaultInCrashPath);
    WaitForMovesUnderWay();
    CollectWindows();
    BringBackTheRest();
    (show ? show : g_show)(nullptr, "There was an internal error, Marrowins will now close.", "Marrowins",
                           MB_OK | MB_ICONERROR | MB_TOPMOST);
    if (exitProcess) {
        ExitProcess(1);
    }
    if (g_faultHandler) {
        RemoveVectoredExceptionHandler(g_faultHandler);
        g_faultHandler = nullptr;
    }
    InterlockedExchange(&g_runner, 0);
}

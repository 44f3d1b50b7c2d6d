#include <windows.h>

#include "ClipboardDrop.h"
#include "HookApi.h"
#include "KeySwallow.h"
#include "PseudoMaximize.h"
#include "common/Messages.h"

// The hook procedures run inside every hooked thread of every process; all they share is this one block, mapped
// by every process that loads the library. Only handles, ids and flags live here (no pointers: the library may
// stand at a different address in each process), each a byte or an aligned 32-bit value written whole.
struct HookShared {
    bool enabled;
    HHOOK callWndProcHook;
    HHOOK mouseHook;
    HHOOK keyboardHook;
    DWORD notifyThreadId;
    bool scrollTracking;
    bool inSizeMove;
    bool swallowKeys;
    DWORD hotKeys[6];
    // The high word that the private system commands must carry in this run; 0 while none was given.
    DWORD runValue;
    // The process that installed the hooks, 0 while none are: only it may change the run value.
    DWORD installerProcessId;
    // Keys whose key-down the keyboard hook discarded, so that their key-ups are discarded too, in whichever
    // thread they arrive.
    bool swallowedDown[256];
};

static HookShared g_shared __attribute__((section(".shared"), shared)) = {};

namespace {

void Report(UINT message, WPARAM wParam, LPARAM lParam)
{
    // No notify thread yet: the report is lost, as it would be on a thread that has ended.
    if (g_shared.notifyThreadId) {
        PostThreadMessageA(g_shared.notifyThreadId, message, wParam, lParam);
    }
}

void ReportEvent(WPARAM event, HWND window)
{
    Report(WM_MW_HOOKEVENT, event, reinterpret_cast<LPARAM>(window));
}

bool IsManagedWindow(HWND window)
{
    if (!IsWindow(window) || GetParent(window)) {
        return false;
    }
    DWORD flags = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(GetPropA(window, MW_PROP_WINDOW_FLAGS)));
    return (GetWindowLongA(window, GWL_STYLE) & WS_SYSMENU) || (flags & 1);
}

void EndPseudoMaximizedState(HWND window)
{
    if (IsPseudoMaximizedWindow(window)) {
        EndPseudoMaximizeWindow(window);
    }
}

// A private command without this run's value is ignored: the value keeps out system commands that carry the same
// codes for reasons of their own (an application's own system-menu items may use any code) and commands meant
// for an earlier run. It is no secret: any program that maps the library can read this block.
bool IsPrivateCommand(WPARAM wParam, UINT code)
{
    return g_shared.runValue && LOWORD(wParam) == code && HIWORD(wParam) == g_shared.runValue;
}

void OnSystemCommand(HWND window, WPARAM wParam, LPARAM lParam)
{
    if (IsPrivateCommand(wParam, SC_MW_ACTIVATE)) {
        HWND next = reinterpret_cast<HWND>(lParam);
        // Only the foreground thread may hand the foreground on.
        if (GetForegroundWindow() == window && next != window) {
            SetForegroundWindow(next);
        }
    } else if (IsPrivateCommand(wParam, SC_MW_DROP)) {
        DropClipboardData(window, lParam);
    } else if (wParam == SC_MINIMIZE || wParam == SC_CLOSE) {
        // Minimized or closed as a truly maximized window, it comes back maximized.
        EndPseudoMaximizedState(window);
    }
}

void OnSize(HWND window, WPARAM sizeType)
{
    switch (sizeType) {
    case SIZE_RESTORED:
        if (IsPseudoMaximizedWindow(window)) {
            ClearPseudoMaximized(window);
        }
        if (!g_shared.inSizeMove) {
            ReportEvent(kHookEventShown, window);
        }
        break;
    case SIZE_MINIMIZED:
        ReportEvent(kHookEventGone, window);
        break;
    case SIZE_MAXIMIZED:
        ReportEvent(kHookEventShown, window);
        break;
    default:
        break;
    }
}

void OnScroll(HWND window, WPARAM wParam)
{
    if (LOWORD(wParam) == SB_ENDSCROLL) {
        if (g_shared.scrollTracking) {
            g_shared.scrollTracking = false;
            ReportEvent(kHookEventScrollEnd, window);
        }
    } else if (!g_shared.scrollTracking) {
        g_shared.scrollTracking = true;
        ReportEvent(kHookEventScrollBegin, window);
    }
}

void OnEnabledMessage(const CWPSTRUCT& m)
{
    HWND w = m.hwnd;
    switch (m.message) {
    case WM_CREATE:
        SetPropA(w, MW_PROP_PSEUDO_MAXIMIZED, nullptr);
        break;
    case WM_DESTROY:
        if (IsManagedWindow(w)) {
            EndPseudoMaximizedState(w);
            RemovePseudoMaximizeProperties(w);
            ReportEvent(kHookEventGone, w);
        }
        break;
    case WM_SIZE:
        if (IsManagedWindow(w)) {
            OnSize(w, m.wParam);
        }
        break;
    case WM_SHOWWINDOW:
        // A non-zero status means the system shows or hides it along with its owner: not the window's own doing.
        if (m.lParam == 0 && IsManagedWindow(w)) {
            ReportEvent(m.wParam ? kHookEventShown : kHookEventGone, w);
        }
        break;
    case WM_HSCROLL:
    case WM_VSCROLL:
        OnScroll(w, m.wParam);
        break;
    case WM_ENTERSIZEMOVE:
        g_shared.inSizeMove = true;
        ReportEvent(kHookEventEnterSizeMove, w);
        break;
    case WM_EXITSIZEMOVE:
        g_shared.inSizeMove = false;
        ReportEvent(kHookEventExitSizeMove, w);
        break;
    default:
        break;
    }
}

LRESULT CALLBACK CallWndProcHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const CWPSTRUCT& m = *reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (m.message == WM_SYSCOMMAND) {
            OnSystemCommand(m.hwnd, m.wParam, m.lParam);
        }
        if (g_shared.enabled && IsWindow(m.hwnd)) {
            OnEnabledMessage(m);
        }
    }
    return CallNextHookEx(g_shared.callWndProcHook, code, wParam, lParam);
}

// The right button protects edge scrolling: its clicks at the left, right and top edges never reach a window.
bool IsAtRightClickEdge()
{
    POINT p;
    if (!GetCursorPos(&p)) {
        return false;
    }
    return p.x == 0 || p.x == GetSystemMetrics(SM_CXSCREEN) - 1 || p.y == 0;
}

LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0) {
        if ((wParam == WM_RBUTTONDOWN || wParam == WM_RBUTTONUP) && IsAtRightClickEdge()) {
            return 1;
        }
        if (code == HC_ACTION && g_shared.enabled && wParam == WM_MOUSEWHEEL) {
            Report(WM_MW_HOOKWHEEL, reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(lParam)->mouseData, 0);
        }
    }
    return CallNextHookEx(g_shared.mouseHook, code, wParam, lParam);
}

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const KeySources sources = {GetKeyState, GetAsyncKeyState};
        bool keyUp = (static_cast<DWORD>(lParam) & 0x80000000u) != 0;
        bool swallowing = g_shared.enabled && g_shared.swallowKeys;
        if (DiscardKeystroke(static_cast<BYTE>(wParam), keyUp, swallowing, g_shared.hotKeys, 6,
                             g_shared.swallowedDown, sources)) {
            return 1;
        }
    }
    return CallNextHookEx(g_shared.keyboardHook, code, wParam, lParam);
}

void Unhook(HHOOK& hook)
{
    if (hook) {
        UnhookWindowsHookEx(hook);
        hook = nullptr;
    }
}

// Ending the hooks runs at program exit and log-off: a hung application must not hold it up. Each window's thread
// is asked first, for a short while and within one budget for all of them; a window that does not answer is at
// least moved onto the screen without waiting.
const UINT kAnswerLimitMs = 200;
const DWORD kAnswerBudgetMs = 2000;

struct Restoring {
    DWORD start;
};

bool Answers(HWND window, const Restoring& restoring)
{
    if (GetTickCount() - restoring.start >= kAnswerBudgetMs) {
        return false;
    }
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerLimitMs, &answer) != 0;
}

BOOL CALLBACK RestoreManagedWindow(HWND window, LPARAM param)
{
    if (IsManagedWindow(window)) {
        if (IsPseudoMaximizedWindow(window)) {
            if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
                EndPseudoMaximizeWindow(window);
            } else {
                EndPseudoMaximizeWithoutWaiting(window, Answers(window, *reinterpret_cast<Restoring*>(param)));
            }
        }
        RemovePseudoMaximizeProperties(window);
    }
    return TRUE;
}

// The installer left without removing its hooks (it crashed): the system removed them, and the block is free.
bool IsHeldByAnotherProcess()
{
    const DWORD installer = g_shared.installerProcessId;
    if (!installer || installer == GetCurrentProcessId()) {
        return false;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, installer);
    if (!process) {
        return GetLastError() != ERROR_INVALID_PARAMETER;  // gone, or there but not ours to look at
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

}  // namespace

extern "C" {

int WINAPI UninstallHooks()
{
    Unhook(g_shared.callWndProcHook);
    Unhook(g_shared.mouseHook);
    Unhook(g_shared.keyboardHook);
    g_shared.installerProcessId = 0;
    // Nothing may stay pseudo-maximized once no hook keeps such windows consistent.
    Restoring restoring = {GetTickCount()};
    EnumWindows(RestoreManagedWindow, reinterpret_cast<LPARAM>(&restoring));
    return 0;
}

int WINAPI InstallHooks()
{
    if (g_shared.callWndProcHook || g_shared.mouseHook || g_shared.keyboardHook) {
        UninstallHooks();
    }
    g_shared.scrollTracking = false;
    g_shared.inSizeMove = false;
    for (bool& key : g_shared.swallowedDown) {
        key = false;
    }
    HMODULE self = GetModuleHandleA(MW_HOOK_DLL_NAME);
    g_shared.callWndProcHook = SetWindowsHookExA(WH_CALLWNDPROC, CallWndProcHook, self, 0);
    g_shared.mouseHook = SetWindowsHookExA(WH_MOUSE, MouseHook, self, 0);
    g_shared.keyboardHook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHook, self, 0);
    if (!g_shared.callWndProcHook || !g_shared.mouseHook || !g_shared.keyboardHook) {
        Unhook(g_shared.callWndProcHook);
        Unhook(g_shared.mouseHook);
        Unhook(g_shared.keyboardHook);
        return -1;
    }
    g_shared.installerProcessId = GetCurrentProcessId();
    return 0;
}

int WINAPI SetHookNotifyThread(DWORD threadId)
{
    g_shared.notifyThreadId = threadId;
    return 0;
}

int WINAPI SetHookEnabled(BOOL enabled)
{
    g_shared.enabled = enabled != FALSE;
    return 0;
}

int WINAPI SetHookKeySwallowing(BOOL swallow)
{
    g_shared.swallowKeys = swallow != FALSE;
    return 0;
}

int WINAPI SetHookHotKeys(const DWORD* hotKeys)
{
    if (!hotKeys) {
        return -1;
    }
    for (int i = 0; i < 6; ++i) {
        g_shared.hotKeys[i] = hotKeys[i];
    }
    return 0;
}

// The value travels in the high word of the command's wParam: 1 to 0xFFFF; 0 switches the private commands off.
// While the hooks of a running program are installed, no other program may change it (-1).
int WINAPI SetHookRunValue(DWORD runValue)
{
    if (runValue > 0xFFFF || IsHeldByAnotherProcess()) {
        return -1;
    }
    g_shared.runValue = runValue;
    return 0;
}

}  // extern "C"

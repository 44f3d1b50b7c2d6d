#include <windows.h>

#include "Commands.h"
#include "CrashPath.h"
#include "IHost.h"
#include "MessageWait.h"
#include "common/Messages.h"
#include "WindowServices.h"
#include "common/ScreenSizeCache.h"
#include "common/Text.h"
#include "hook/HookApi.h"
#include "hook/PseudoMaximize.h"

#include <vector>

namespace {

bool ReadRect(HWND window, RECT* r)
{
    return window && IsWindow(window) && GetWindowRect(window, r);
}

BOOL CALLBACK CollectMonitor(HMONITOR, HDC, LPRECT rect, LPARAM param)
{
    static_cast<std::vector<RECT>*>(reinterpret_cast<void*>(param))->push_back(*rect);
    return TRUE;
}

struct OwnedWalk {
    HWND owner;
    DWORD thread;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND window, LPARAM param)
{
    auto* walk = reinterpret_cast<OwnedWalk*>(param);
    if (window != walk->owner && (GetParent(window) == walk->owner || GetWindow(window, GW_OWNER) == walk->owner)) {
        walk->found.push_back(window);
    }
    return TRUE;
}

}  // namespace

WindowServices::WindowServices(IHost* host) : host_(host), runValue_(MakeHookRunValue()) {}

int WindowServices::EnumMonitors(RECT* buffer, int max)
{
    if (!buffer) {
        return -1;
    }
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    for (int i = 0; i < max && i < static_cast<int>(monitors.size()); ++i) {
        buffer[i] = monitors[i];
    }
    return 0;
}

int WindowServices::FitRect(RECT* out, const RECT* rect, const RECT* area, bool horizontal, bool vertical)
{
    if (!out || !rect || !area) {
        return -1;
    }
    int dx = 0, dy = 0;
    if (horizontal) {
        if (rect->left < area->left) {
            dx = area->left - rect->left;
        } else if (rect->right > area->right) {
            dx = area->right - rect->right;
        }
    }
    if (vertical) {
        if (rect->top < area->top) {
            dy = area->top - rect->top;
        } else if (rect->bottom > area->bottom) {
            dy = area->bottom - rect->bottom;
        }
    }
    RECT r = *rect;
    OffsetRect(&r, dx, dy);
    if (r.left < area->left || r.right > area->right) {
        const int width = r.right - r.left;
        r.left = (area->left + area->right) / 2 - width / 2;
        r.right = r.left + width;
    }
    *out = r;
    return 0;
}

bool WindowServices::IsPseudoMaximized(HWND window)
{
    return IsPseudoMaximizedWindow(window);
}

int WindowServices::EndPseudoMaximize(HWND window)
{
    return EndPseudoMaximizeWindow(window);
}

int WindowServices::MoveOwnedWindowsOf(HWND owner, int dx, int dy, UINT positioning)
{
    RECT ownerRect;
    if (!ReadRect(owner, &ownerRect)) {
        return -1;
    }
    RECT area = ownerRect;
    InflateRect(&area, 20, 0);
    OffsetRect(&area, dx, dy);
    OwnedWalk walk{owner, GetWindowThreadProcessId(owner, nullptr), {}};
    EnumThreadWindows(walk.thread, CollectOwned, reinterpret_cast<LPARAM>(&walk));
    for (HWND owned : walk.found) {
        RECT r;
        if (!GetWindowRect(owned, &r)) {
            continue;
        }
        OffsetRect(&r, dx, dy);
        RECT fitted;
        FitRect(&fitted, &r, &area, true, true);
        SetWindowPos(owned, nullptr, fitted.left, fitted.top, 0, 0, positioning);
    }
    return 0;
}

int WindowServices::MoveTopWindow(HWND window, int x, int y, int flags)
{
    if (!BeginWindowMove()) {
        return -1;  // the crash path has brought the windows back
    }
    const int result = MoveTopWindowNow(window, x, y, flags);
    EndWindowMove();
    return result;
}

int WindowServices::MoveTopWindowNow(HWND window, int x, int y, int flags)
{
    RECT r;
    if (!window || !IsWindow(window) || IsIconic(window) || !GetWindowRect(window, &r)) {
        return -1;
    }
    UINT positioning = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (flags & MoveAsync) {
        positioning |= SWP_ASYNCWINDOWPOS;
    }
    if (flags & MovePseudoMaximize) {
        RECT maximized;
        GetMaximizedRect(&maximized);
        if (IsZoomed(window) && x != maximized.left) {
            PseudoMaximize(window, nullptr);
        }
        if (IsPseudoMaximizedWindow(window)) {
            y = r.top;  // a pseudo-maximized window moves only sideways
        }
    }
    // The owned windows go by the owner's own move, worked out above: a window that stays maximized does not
    // move, a pseudo-maximized one only sideways; by the asked offset they would part from it.
    const bool moves = !IsZoomed(window);
    if ((flags & MoveOwnedWindows) && moves) {
        MoveOwnedWindowsOf(window, x - r.left, y - r.top, positioning);
    }
    if (!(flags & MovePseudoMaximize) || !IsPseudoMaximizedWindow(window)) {
        if (moves) {
            SetWindowPos(window, nullptr, x, y, 0, 0, positioning);
        }
        return 0;
    }
    if (flags & MoveAsync) {
        // The window has not moved yet when this returns: where it is sent decides, or a window sent off the work
        // area would be maximized again where it still stands, and one sent back would keep its state. Sent back,
        // it is maximized without waiting instead.
        RECT sent = r;
        OffsetRect(&sent, x - r.left, y - r.top);
        if (RectCoversWorkArea(sent)) {
            EndPseudoMaximizeWithoutWaiting(window, true);
        } else {
            SetWindowPos(window, nullptr, x, y, 0, 0, positioning);
        }
        return 0;
    }
    SetWindowPos(window, nullptr, x, y, 0, 0, positioning);
    if (CoversWorkArea(window)) {
        EndPseudoMaximizeWindow(window);
    }
    return 0;
}

int WindowServices::GetWorkArea(RECT* out)
{
    return GetWorkAreaRect(out);
}

float WindowServices::GetMonitorCoverage(HWND window)
{
    RECT r;
    if (!ReadRect(window, &r)) {
        return 0.0f;
    }
    const double area = double(r.right - r.left) * double(r.bottom - r.top);
    if (area <= 0) {
        return 0.0f;
    }
    int count = GetSystemMetrics(SM_CMONITORS);
    if (count < 1) {
        count = 1;
    }
    std::vector<RECT> monitors(static_cast<size_t>(count));
    EnumMonitors(monitors.data(), count);
    double best = 0;
    for (const RECT& m : monitors) {
        RECT overlap;
        if (IntersectRect(&overlap, &r, &m)) {
            double part = double(overlap.right - overlap.left) * double(overlap.bottom - overlap.top) / area;
            if (part > best) {
                best = part;
            }
        }
    }
    return static_cast<float>(best);
}

int WindowServices::MaximizeWindow(HWND window)
{
    if (!window || !IsWindow(window)) {
        return -1;
    }
    if (IsZoomed(window) || IsPseudoMaximizedWindow(window)) {
        return 0;
    }
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZEBOX)) {
        return -1;
    }
    if (GetMonitorCoverage(window) >= 0.5f) {
        ShowWindow(window, SW_SHOWMAXIMIZED);
        return 0;
    }
    RECT previous, maximized;
    GetWindowRect(window, &previous);
    GetMaximizedRect(&maximized);
    SetWindowPos(window, nullptr, previous.left, maximized.top, maximized.right - maximized.left,
                 maximized.bottom - maximized.top, SWP_NOZORDER | SWP_NOACTIVATE);
    PseudoMaximize(window, &previous);
    return 0;
}

bool IsFullScreenWindow(HWND root, int screenWidth, int screenHeight)
{
    if (!root || root == GetDesktopWindow()) {
        return false;
    }
    // Asked on every tick about the window at the screen's corner, which hardly ever covers the screen: the
    // rectangle, one question, settles most answers before the five that tell a full-screen program from the
    // shell and from a maximized window.
    RECT r;
    if (!GetWindowRect(root, &r) || r.left > 0 || r.top > 0 || r.right < screenWidth || r.bottom < screenHeight) {
        return false;
    }
    char className[16] = "";
    GetClassNameA(root, className, sizeof className);
    if (lstrcmpA(className, "Progman") == 0 || !IsWindowEnabled(root)) {
        return false;
    }
    // A maximized window with a caption is an ordinary window, whatever its rectangle: with no task bar taking
    // space (auto-hide, or none) its frame reaches past every screen edge. Full-screen programs drop the caption.
    const LONG style = GetWindowLongA(root, GWL_STYLE);
    return !((style & WS_CAPTION) == WS_CAPTION && (IsZoomed(root) || IsPseudoMaximizedWindow(root)));
}

ScreenSizeCache& HostScreenSizeCache()
{
    static ScreenSizeCache cache;
    return cache;
}

HWND FindFullScreenWindow()
{
    const POINT corner = {0, 0};
    HWND at = WindowFromPoint(corner);
    if (!at) {
        return nullptr;
    }
    HWND root = GetAncestor(at, GA_ROOT);
    if (!root) {
        root = at;  // the desktop window has no root of its own
    }
    const SIZE screen = HostScreenSizeCache().Get();
    return IsFullScreenWindow(root, screen.cx, screen.cy) ? root : nullptr;
}

HWND WindowServices::GetFullScreenWindow()
{
    return FindFullScreenWindow();
}

int WindowServices::GetModulePath(char* buffer, int size)
{
    if (!buffer || size < 1) {
        return 0;
    }
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        buffer[0] = '\0';
        return 0;
    }
    return CopyText(buffer, size, path);
}

IVeveModel* WindowServices::QueryVeveModel(int flags)
{
    if (!host_) {
        return nullptr;
    }
    CloneVeveRequest request = {flags, nullptr};
    if (host_->Execute(CmdCloneVeve, reinterpret_cast<intptr_t>(&request)) < 0) {
        return nullptr;
    }
    return request.out;
}

DWORD WindowServices::WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    return ::WaitWithMessages(count, handles, waitAll, ms);
}

int WindowServices::SetWindowFlags(HWND window, DWORD flags)
{
    return SetPropA(window, MW_PROP_WINDOW_FLAGS, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(flags))) ? 0 : -1;
}

DWORD WindowServices::GetWindowFlags(HWND window)
{
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetPropA(window, MW_PROP_WINDOW_FLAGS)));
}

int WindowServices::RemoveWindowFlags(HWND window)
{
    RemovePropA(window, MW_PROP_WINDOW_FLAGS);
    return 0;
}

int WindowServices::SetBusyText(const char* text)
{
    if (!host_) {
        return 0;
    }
    auto* holder = static_cast<BusyTextHolder*>(host_->Alloc(sizeof(BusyTextHolder)));
    if (!holder) {
        return 0;
    }
    holder->text = host_->StrDup(text);
    if (host_->Post(CmdSetBusyText, reinterpret_cast<intptr_t>(holder)) != 0) {
        // Nobody took it: the blocks are still ours.
        if (holder->text) {
            host_->Free(holder->text);
        }
        host_->Free(holder);
    }
    return 0;
}

int WindowServices::DropDataObject(HWND target, IDataObject* data, const POINT* pt)
{
    if (!target || !data || !pt) {
        return 0;
    }
    if (FAILED(OleSetClipboard(data))) {
        return 0;
    }
    // The point is already the target's own (its caller measures it from the window's corner).
    LPARAM at = MAKELPARAM(static_cast<WORD>(pt->x), static_cast<WORD>(pt->y));
    SendNotifyMessageA(target, WM_SYSCOMMAND, MakeHookCommand(SC_MW_DROP, runValue_), at);
    return 0;
}

WORD WindowServices::GetHookRunValue()
{
    return runValue_;
}

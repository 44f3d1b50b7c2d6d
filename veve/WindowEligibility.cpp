#include <windows.h>

#include "veve/WindowEligibility.h"

#include <cstring>

#include "hook/PseudoMaximize.h"
#include "host/IWindowServices.h"
#include "veve/VeveModel.h"

namespace {

// The owner test asks the same question of the owner, and so on up the chain. Another process can make two
// windows own each other; the chain is followed this far and no further, so such a cycle cannot exhaust the
// stack of the thread that asks (the Veve's or the hook manager's).
const int kMaxOwnerDepth = 32;

const char* const kExcludedClasses[] = {"SysDragImage"};

SIZE ScreenSize(IScreenMetrics* metrics)
{
    return (metrics ? metrics : PrimaryScreenMetrics())->GetScreenSize();
}

bool IsVeveWindowAt(HWND window, IScreenMetrics* metrics, int depth);

bool IsAppWindowAt(HWND window, IScreenMetrics* metrics, int depth)
{
    if (!window || !IsWindow(window)) {
        return false;
    }
    const DWORD flags = ReadMarrowinsFlags(window);
    if (flags & MarrowinsFlagNeverOnVeve) {
        return false;
    }
    const HWND owner = GetWindow(window, GW_OWNER);
    if (owner == window) {
        return false;
    }
    if (flags & MarrowinsFlagOnVeve) {
        return true;
    }
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    if ((style & WS_MINIMIZE) || (exStyle & WS_EX_TOOLWINDOW) || (exStyle & WS_EX_TRANSPARENT) ||
        GetParent(window) || !(style & WS_SYSMENU)) {
        return false;
    }
    if (owner) {
        // Past the limit the chain is taken to be a cycle: the window is not an application's main window.
        if (depth >= kMaxOwnerDepth || IsVeveWindowAt(owner, metrics, depth + 1)) {
            return false;
        }
    }
    RECT r;
    if (!GetWindowRect(window, &r)) {
        return false;
    }
    const LONG cy = ScreenSize(metrics).cy;
    if (r.top > 2 * cy || r.bottom < -2 * cy) {
        return false;
    }
    return r.right != r.left && r.bottom != r.top;
}

bool IsVeveWindowAt(HWND window, IScreenMetrics* metrics, int depth)
{
    if (!window || !IsWindow(window)) {
        return false;
    }
    // Most top-level windows are hidden, and every question about another process's window is a round trip
    // to the window server on some systems: the one that turns most of them down comes first.
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE)) {
        return false;
    }
    const DWORD flags = ReadMarrowinsFlags(window);
    RECT r;
    if ((flags & MarrowinsFlagNeverOnVeve) || !GetWindowRect(window, &r)) {
        return false;
    }
    const bool narrow = r.right - r.left < 10;
    const SIZE screen = ScreenSize(metrics);
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    const double area = double(r.right - r.left) * double(r.bottom - r.top);
    const bool smallSystem = className[0] == '#' && area <= 0.1 * double(screen.cx) * double(screen.cy);
    bool excluded = false;
    for (const char* name : kExcludedClasses) {
        excluded = excluded || std::strcmp(className, name) == 0;
    }
    if (!IsAppWindowAt(window, metrics, depth)) {
        return false;
    }
    return (!narrow && !excluded && !smallSystem) || (flags & MarrowinsFlagOnVeve);
}

}  // namespace

DWORD ReadMarrowinsFlags(HWND window)
{
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetPropA(window, MW_PROP_WINDOW_FLAGS)));
}

bool IsAppWindow(HWND window, IScreenMetrics* metrics)
{
    return IsAppWindowAt(window, metrics, 0);
}

bool IsVeveWindow(HWND window, IScreenMetrics* metrics)
{
    return IsVeveWindowAt(window, metrics, 0);
}

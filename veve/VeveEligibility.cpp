/*
 * Decides from a window's present state whether it is an application window and whether it belongs
 * on the Veve. The two tests call each other: the application test refuses a window whose owner is
 * itself on the Veve, so a question can climb the owner chain, with a depth count to end it. The
 * public functions start that count at 0. Bits in a window property can override parts of the
 * answer, and the refusing bit wins over the accepting one.
 */
#include <windows.h>

#include "veve/VeveEligibility.h"

#include <cstring>

namespace {

const DWORD kOnVeve = 1;     // "MarrowinsFlags" bit 0: always on the Veve
const DWORD kNeverOnVeve = 2;

// Owners are followed through IsVeveWindow; windows that own each other in a cycle must not recurse for ever.
const int kOwnerDepthLimit = 16;

const char* const kExcludedClasses[] = {"SysDragImage"};

DWORD FlagsOf(HWND window)
{
    // A window without the property yields null, which reads as no flags set.
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetPropA(window, "MarrowinsFlags")));
}

bool IsVeveWindowAt(HWND window, int depth);

bool IsAppWindowAt(HWND window, int depth)
{
    if (!IsWindow(window)) {
        return false;
    }
    const DWORD flags = FlagsOf(window);
    HWND owner = GetWindow(window, GW_OWNER);
    if ((flags & kNeverOnVeve) || owner == window) {
        return false;
    }
    if (flags & kOnVeve) {
        // Accepted before style, owner, position and size are looked at.
        return true;
    }
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    // For a popup GetParent returns the owner, so owned popups already end here; the owner test
    // below is for owned windows of other styles.
    if ((style & WS_MINIMIZE) || (exStyle & WS_EX_TOOLWINDOW) || GetParent(window) || !(style & WS_SYSMENU) ||
        (exStyle & WS_EX_TRANSPARENT)) {
        return false;
    }
    // An owner that is not on the Veve, such as a hidden one, does not rule the window out.
    if (owner && (depth >= kOwnerDepthLimit || IsVeveWindowAt(owner, depth + 1))) {
        return false;  // an application's owned dialogs go with it; an endless owner chain is no application
    }
    RECT r;
    if (!GetWindowRect(window, &r)) {
        return false;
    }
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 1080 high, a window is refused when its top is below 2160 or its bottom above
    // -2160.
    if (r.top > 2 * cy || r.bottom < -2 * cy) {
        return false;
    }
    return r.right - r.left != 0 && r.bottom - r.top != 0;
}

bool IsVeveWindowAt(HWND window, int depth)
{
    RECT r;
    if (!IsWindow(window) || (FlagsOf(window) & kNeverOnVeve) || !GetWindowRect(window, &r)) {
        return false;
    }
    const DWORD flags = FlagsOf(window);
    const bool narrow = r.right - r.left < 10;
    const double area = double(r.right - r.left) * double(r.bottom - r.top);
    const double screen = double(GetSystemMetrics(SM_CXSCREEN)) * double(GetSystemMetrics(SM_CYSCREEN));
    // On a 1920 by 1080 screen the limit is 207360 pixels, so a '#' class window of 400 by 300
    // (120000) counts as small.
    const bool smallSystemWindow = IsHashClassWindow(window) && area <= 0.1 * screen;
    char className[256] = "";
    GetClassNameA(window, className, sizeof className);
    bool excluded = false;
    for (const char* name : kExcludedClasses) {
        excluded = excluded || strcmp(className, name) == 0;
    }
    if (!IsAppWindowAt(window, depth) || !(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE)) {
        return false;
    }
    // The flag lifts only these three exclusions. A flagged window must still be visible and pass
    // the application test above.
    return (!narrow && !excluded && !smallSystemWindow) || (flags & kOnVeve);
}

}  // namespace

bool IsHashClassWindow(HWND window)
{
    char className[16] = "";
    GetClassNameA(window, className, sizeof className);
    return className[0] == '#';
}

bool IsAppWindow(HWND window)
{
    return IsAppWindowAt(window, 0);
}

bool IsVeveWindow(HWND window)
{
    return IsVeveWindowAt(window, 0);
}

/*
 * These tests make real desktop windows, each differing from an acceptable one in a chosen style,
 * size, place, class, owner or property, and compare the answer of IsVeveWindow with the expected
 * one. A Windows object creates the windows and destroys them when the test ends, and flags are
 * set on a window before it is judged. The first test gathers its windows into one table and
 * checks them in a loop. The second ties two windows into a ring of owners to see that the walk
 * along the owners comes to an end.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "veve/VeveEligibility.h"

namespace {

// Returns the name it was given, so that the call can stand as the class argument of Make; the
// class is thus registered before CreateWindowExA looks for it.
const char* TestClass(const char* name = "VeveEligibleWindow")
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    // Make passes the same module handle, because a class is found by its name together with its
    // module.
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    RegisterClassA(&wc);  // a second registration fails harmlessly
    return name;
}

// Owns every window made through it, so a test that stops early at a failed ASSERT still leaves
// none on the desktop.
struct Windows {
    std::vector<HWND> made;
    // The owner argument is the owner of a top-level window, but with WS_CHILD in the style it
    // becomes the parent.
    HWND Make(DWORD style, DWORD exStyle, int x, int y, int w, int h, HWND owner = nullptr,
              const char* cls = TestClass())
    {
        HWND hwnd = CreateWindowExA(exStyle, cls, "eligible", style, x, y, w, h, owner, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
        made.push_back(hwnd);
        return hwnd;
    }
    ~Windows()
    {
        // Newest first: destroying an owner or parent also destroys its owned windows and
        // children, which would leave stale handles for the later steps.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            DestroyWindow(*it);
        }
    }
};

void SetFlags(HWND w, DWORD flags)
{
    SetPropA(w, "MarrowinsFlags", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(flags)));
}

}  // namespace

TEST(Eligibility, WindowKinds)
{
    Windows w;
    const DWORD app = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    const int cy = GetSystemMetrics(SM_CYSCREEN);
    HWND normal = w.Make(app, 0, 50, 50, 300, 200);
    HWND hidden = w.Make(WS_OVERLAPPEDWINDOW, 0, 50, 50, 300, 200);
    HWND tool = w.Make(app, WS_EX_TOOLWINDOW, 50, 50, 300, 200);
    HWND toolForced = w.Make(app, WS_EX_TOOLWINDOW, 50, 50, 300, 200);
    SetFlags(toolForced, 1);
    HWND never = w.Make(app, 0, 50, 50, 300, 200);
    SetFlags(never, 2);
    HWND noSysMenu = w.Make(WS_POPUP | WS_VISIBLE, 0, 50, 50, 300, 200);
    // Visible and with a system menu, so that neither of those can be the reason for the refusal.
    HWND child = w.Make(WS_CHILD | WS_VISIBLE | WS_SYSMENU, 0, 5, 5, 50, 50, normal);
    // Popups, because captioned windows have a minimum width.
    HWND nine = w.Make(WS_POPUP | WS_SYSMENU | WS_VISIBLE, 0, 50, 50, 9, 200);
    HWND ten = w.Make(WS_POPUP | WS_SYSMENU | WS_VISIBLE, 0, 50, 50, 10, 200);
    // This window and the next are alike except for their owner, so the owner alone decides
    // between them.
    HWND ownedByVeve = w.Make(app, 0, 60, 60, 200, 100, normal);
    HWND ownedByHidden = w.Make(app, 0, 60, 60, 200, 100, hidden);
    HWND parkedBelow = w.Make(app, 0, 50, 30000, 300, 200);
    // On a screen 1080 high this top is at 2160 and still accepted, while 30000 is not.
    HWND justInsideBand = w.Make(app, 0, 50, 2 * cy, 300, 200);
    HWND farAwayForced = w.Make(app, 0, 50, 30000, 300, 200);
    SetFlags(farAwayForced, 1);
    HWND transparent = w.Make(app, WS_EX_TRANSPARENT, 50, 50, 300, 200);
    HWND dragImage = w.Make(app, 0, 50, 50, 300, 200, nullptr, TestClass("SysDragImage"));
    HWND smallDialog = w.Make(app, 0, 50, 50, 200, 100, nullptr, "#32770");
    // Same class as the small dialog; 800 by 600 is accepted where 200 by 100 is refused.
    HWND largeDialog = w.Make(app, 0, 0, 0, 800, 600, nullptr, "#32770");
    HWND minimized = w.Make(app | WS_MINIMIZE, 0, 50, 50, 300, 200);

    struct Case {
        const char* what;
        HWND window;
        bool expected;
    } cases[] = {
        {"normal application window", normal, true},
        {"hidden", hidden, false},
        {"tool window", tool, false},
        {"tool window with flag 1", toolForced, true},
        {"normal window with flag 2", never, false},
        {"no system menu", noSysMenu, false},
        {"child window", child, false},
        {"9 pixels wide", nine, false},
        {"10 pixels wide", ten, true},
        {"owned by a Veve window", ownedByVeve, false},
        {"owned by a hidden window", ownedByHidden, true},
        {"parked at y 30000", parkedBelow, false},
        {"top at 2 screen heights", justInsideBand, true},
        {"far away with flag 1", farAwayForced, true},
        {"transparent", transparent, false},
        {"SysDragImage", dragImage, false},
        {"small system dialog", smallDialog, false},
        {"large system dialog", largeDialog, true},
        {"minimized", minimized, false},
        {"not a window", reinterpret_cast<HWND>(0x12345678), false},
        {"the desktop", GetDesktopWindow(), false},
    };
    for (const Case& c : cases) {
        // A window that could not be created would be refused as well and make a false case pass
        // for the wrong reason. The made-up handle is not null, so it gets through to the check.
        ASSERT_TRUE(c.window) << c.what;
        EXPECT_EQ(c.expected, IsVeveWindow(c.window)) << c.what;
    }
    EXPECT_TRUE(IsHashClassWindow(smallDialog));
    EXPECT_FALSE(IsHashClassWindow(normal));
}

TEST(Eligibility, OwnerCyclesEndAtTheDepthLimit)
{
    Windows w;
    const DWORD app = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    HWND a = w.Make(app, 0, 50, 50, 300, 200);
    HWND b = w.Make(app, 0, 60, 60, 300, 200, a);
    // Make a own b's owner chain back to itself where the system allows it.
    SetWindowLongPtrA(a, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(b));
    // Whatever the system made of it, the test ends (no endless recursion) with an answer.
    bool first = IsVeveWindow(a);
    // Asked from the other end too, since the answer may depend on where the walk along the owners
    // starts.
    bool second = IsVeveWindow(b);
    EXPECT_FALSE(first && second);  // an owned window never stands beside its owner
}

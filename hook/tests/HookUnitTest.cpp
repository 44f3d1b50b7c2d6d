/*
 * Checks the hook library's export table, the keystroke filter and the pseudo-maximize helpers
 * inside the test process. The keystroke tests call DiscardKeystroke with a fake keyboard instead
 * of the system's key state, and Deliver turns a typed sequence into the text an application would
 * see. The window tests share a fixture that makes a real window for each test and compares its
 * style, properties and placement before and after each step. Those tests depend on the screen's
 * work area, which the fixture reads during setup.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hook/KeySwallow.h"
#include "hook/PseudoMaximize.h"
#include "testsupport/PeExports.h"

namespace {

TEST(HookLibraryExports, SevenOrdinalsWithoutNames)
{
    PeExports exports = ReadPeExports(BesideProgram("MWHook.dll").c_str());
    ASSERT_TRUE(exports.ok);
    std::vector<WORD> ordinals = exports.ordinals;
    // Sorted first, so the order in the export table does not matter. The comparison still catches
    // a gap, a duplicate or an extra ordinal.
    std::sort(ordinals.begin(), ordinals.end());
    EXPECT_EQ(ordinals, (std::vector<WORD>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(exports.names.empty());
}

// --- keystrokes -------------------------------------------------------------------------------------------------

// A keyboard whose physical state runs ahead of the hooked thread's key state, as it does in the system. In the
// "strict" model a discarded key-down never shows in the thread's key state; otherwise it does once handled.
struct FakeKeyboard {
    // The high bit means "down", as in the results of GetKeyState and GetAsyncKeyState. The
    // functions and arrays are static because KeySources takes plain function addresses, so the
    // state outlives a test and has to be reset.
    static SHORT WINAPI ThreadState(int vk) { return thread[vk & 0xFF] ? SHORT(0x8000) : 0; }
    static SHORT WINAPI Physical(int vk) { return physical[vk & 0xFF] ? SHORT(0x8000) : 0; }
    static bool thread[256];
    static bool physical[256];
};
bool FakeKeyboard::thread[256];
bool FakeKeyboard::physical[256];

// A, R, C and S stand for Alt, Right, Ctrl and Shift, so sequences cannot use them as letters. For
// other capital letters the virtual key code equals the character.
BYTE KeyOf(char c)
{
    switch (c) {
    case 'A':
        return VK_MENU;
    case 'R':
        return VK_RIGHT;
    case 'C':
        return VK_CONTROL;
    case 'S':
        return VK_SHIFT;
    default:
        return static_cast<BYTE>(c);
    }
}

// Types a sequence ("A+" down, "A-" up, "A~" released where no hook sees it) and returns what the application gets.
std::string Deliver(const char* typed, const DWORD* hotKeys, bool swallowing, bool strict)
{
    std::fill(std::begin(FakeKeyboard::thread), std::end(FakeKeyboard::thread), false);
    std::fill(std::begin(FakeKeyboard::physical), std::end(FakeKeyboard::physical), false);
    // Carries the memory of swallowed key-downs from one call to the next, so it has to last for
    // the whole sequence.
    bool swallowedDown[256] = {};
    const KeySources sources = {FakeKeyboard::ThreadState, FakeKeyboard::Physical};
    std::string seen;
    // A step is two characters plus a space. The last one has no space, so only two are skipped
    // and the loop lands on the terminator.
    for (const char* k = typed; *k; k += (k[2] ? 3 : 2)) {
        BYTE vk = KeyOf(k[0]);
        bool up = k[1] != '+';
        // The physical state changes before the filter is asked and the thread's state only
        // afterwards, which gives the filter the lead described at FakeKeyboard.
        FakeKeyboard::physical[vk] = !up;
        // The key goes up in both states but DiscardKeystroke is not called, so whatever
        // swallowedDown holds for it stays.
        if (k[1] == '~') {
            FakeKeyboard::thread[vk] = false;
            continue;
        }
        bool discarded = DiscardKeystroke(vk, up, swallowing, hotKeys, 6, swallowedDown, sources);
        // In the strict model a discarded key-up does not touch the thread's state either.
        if (!discarded || !strict) {
            FakeKeyboard::thread[vk] = !up;
        }
        if (!discarded) {
            seen += seen.empty() ? "" : " ";
            seen += k[0];
            seen += k[1];
        }
    }
    return seen;
}

TEST(KeySwallowing, ApplicationsSeeWholeKeystrokesOrNone)
{
    const DWORD altRight[6] = {0xC27, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};
    const DWORD ctrlShiftX[6] = {0x1000, 0x1000, 0x358, 0x1000, 0x1000, 0x1000};
    // None of these entries may act as a hot key, so everything typed is delivered although
    // swallowing is on.
    const DWORD unset[6] = {0x1427, 0x1000, 0x1000, 0x1000, 0x1000, 0};
    struct Case {
        const char* name;
        const DWORD* hotKeys;
        bool swallowing;
        const char* typed;
        const char* seen;
    };
    // The rule is that a key-up shares the fate of its key-down. In "the key before its modifier",
    // R+ arrives before the hot key is complete and is delivered, so R- is too; A+ completes the
    // hot key, so A+, X+, X- and A- vanish and "R+ R-" remains. In "a key held across the hot
    // key's start", X- still arrives because X+ did. In the repeats case the hot key is over after
    // A-, so the next R+ and its R- both pass.
    const Case cases[] = {
        {"a key typed while the hot key is held", altRight, true, "A+ R+ X+ X- R- A- B+ B-", "A+ A- B+ B-"},
        {"modifier released first", altRight, true, "A+ R+ A- R- B+ B-", "A+ A- B+ B-"},
        {"modifiers it does not name are not checked", altRight, true, "C+ A+ R+ R- A- C-", "C+ A+ A- C-"},
        {"the key before its modifier", altRight, true, "R+ A+ X+ X- A- R-", "R+ R-"},
        {"a key held across the hot key's start", altRight, true, "X+ A+ R+ X- R- A-", "X+ A+ X- A-"},
        {"repeats end with the hot key", altRight, true, "A+ R+ R+ A- R+ R-", "A+ A- R+ R-"},
        {"a lost key-up does not keep the key held", altRight, true, "A+ R+ A- R~ A+ X+ X- A-",
         "A+ A- A+ X+ X- A-"},
        {"three keys", ctrlShiftX, true, "C+ S+ X+ B+ B- X- S- C-", "C+ S+ S- C-"},
        {"swallowing off", altRight, false, "A+ R+ X+ X- R- A-", "A+ R+ X+ X- R- A-"},
        {"unset and empty values", unset, true, "A+ R+ X+ X- R- A-", "A+ R+ X+ X- R- A-"},
    };
    for (const Case& c : cases) {
        // The outcome must not depend on whether discarded keys show in the thread's key state.
        for (bool strict : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (strict ? " (strict key state)" : ""));
            EXPECT_EQ(Deliver(c.typed, c.hotKeys, c.swallowing, strict), c.seen);
        }
    }
}

// The down is swallowed while swallowing is on, so its up must be swallowed even after the switch;
// otherwise the application would get a key-up without a key-down. The third call repeats the up
// and passes, because the first up used up the remembered down.
TEST(KeySwallowing, SwallowingSwitchedOffMidwayStillEndsTheKeystroke)
{
    const DWORD altRight[6] = {0x427, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};
    bool swallowedDown[256] = {};
    const KeySources sources = {FakeKeyboard::ThreadState, FakeKeyboard::Physical};
    std::fill(std::begin(FakeKeyboard::thread), std::end(FakeKeyboard::thread), false);
    // Sets the moment when Alt has been handled and Right is pressed but not yet seen by the
    // thread.
    FakeKeyboard::thread[VK_MENU] = FakeKeyboard::physical[VK_MENU] = true;
    FakeKeyboard::physical[VK_RIGHT] = true;
    EXPECT_TRUE(DiscardKeystroke(VK_RIGHT, false, true, altRight, 6, swallowedDown, sources));
    EXPECT_TRUE(DiscardKeystroke(VK_RIGHT, true, false, altRight, 6, swallowedDown, sources));
    EXPECT_FALSE(DiscardKeystroke(VK_RIGHT, true, false, altRight, 6, swallowedDown, sources));
}

// --- pseudo-maximize helpers --------------------------------------------------------------------------------------

class OwnWindow : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "PseudoMaximizeTest";
        // In later tests this fails because the class already exists. The first registration still
        // serves, so the result is not checked.
        RegisterClassA(&wc);
        window_ = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        GetWorkAreaRect(&work_);
    }
    void TearDown() override { DestroyWindow(window_); }
    HWND Make(DWORD style)
    {
        return CreateWindowExA(0, "PseudoMaximizeTest", "", style, 100, 100, 300, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    RECT Restored() const
    {
        return {GetNumberProp(MW_PROP_RESTORED_LEFT), GetNumberProp(MW_PROP_RESTORED_TOP),
                GetNumberProp(MW_PROP_RESTORED_RIGHT), GetNumberProp(MW_PROP_RESTORED_BOTTOM)};
    }
    LONG GetNumberProp(const char* name) const
    {
        // A missing property reads as 0. The cast to LONG keeps the low 32 bits, so negative
        // coordinates survive.
        return static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropA(window_, name)));
    }
    RECT NormalPosition() const
    {
        WINDOWPLACEMENT p = {};
        // GetWindowPlacement needs the length filled in beforehand.
        p.length = sizeof(p);
        GetWindowPlacement(window_, &p);
        return p.rcNormalPosition;
    }
    HWND window_ = nullptr;
    RECT work_ = {};
};

// Compares side by side, so a failure names the side that differs. The reported line is in here,
// which is why the loops add a SCOPED_TRACE.
void ExpectRect(const RECT& actual, const RECT& expected)
{
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST_F(OwnWindow, AreasOfTheScreen)
{
    EXPECT_EQ(GetWorkAreaRect(nullptr), -1);
    EXPECT_EQ(GetMaximizedRect(nullptr), -1);
    RECT max;
    ASSERT_EQ(GetMaximizedRect(&max), 0);
    const int fx = GetSystemMetrics(SM_CXFRAME), fy = GetSystemMetrics(SM_CYFRAME);
    // The maximized rectangle is the work area grown by one sizing frame on every side. With a
    // frame of 4 and a work area starting at 0, 0, its left and top are -4.
    ExpectRect(max, {work_.left - fx, work_.top - fy, work_.right + fx, work_.bottom + fy});
}

// The limit is inclusive and holds for each side by itself: 10 pixels in on all four sides still
// covers, 11 on a single side does not. Negative insets push the window past the edges, which also
// counts as covering.
TEST_F(OwnWindow, CoversTheWorkAreaWithinTenPixels)
{
    struct Case {
        const char* name;
        RECT inset;  // distances from the work area's edges, inward
        bool covers;
    };
    const Case cases[] = {
        {"exactly", {0, 0, 0, 0}, true},     {"ten in everywhere", {10, 10, 10, 10}, true},
        {"frame outside", {-4, -4, -4, -4}, true}, {"left eleven in", {11, 0, 0, 0}, false},
        {"top eleven in", {0, 11, 0, 0}, false},   {"right eleven in", {0, 0, 11, 0}, false},
        {"bottom eleven in", {0, 0, 0, 11}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetWindowPos takes a size rather than a right and bottom edge. With 10 in everywhere,
        // the width is the work area's width less 20.
        SetWindowPos(window_, nullptr, work_.left + c.inset.left, work_.top + c.inset.top,
                     (work_.right - c.inset.right) - (work_.left + c.inset.left),
                     (work_.bottom - c.inset.bottom) - (work_.top + c.inset.top), SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(CoversWorkArea(window_), c.covers);
    }
}

TEST_F(OwnWindow, OnlyWindowsWithAMaximizeBoxArePseudoMaximized)
{
    // The style has a caption and system menu but no WS_MAXIMIZEBOX, so the call must refuse and
    // leave no property behind.
    HWND plain = Make(WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(PseudoMaximize(plain, nullptr), -1);
    EXPECT_FALSE(IsPseudoMaximizedWindow(plain));
    EXPECT_EQ(GetPropA(plain, MW_PROP_PSEUDO_MAXIMIZED), nullptr);
    DestroyWindow(plain);
    EXPECT_EQ(EndPseudoMaximizeWindow(window_), -1) << "not pseudo-maximized";
}

// The rectangle is moved without changing its size. One that starts 10 pixels right of the work
// area with width 300 moves left by 310, so that its right side meets the edge.
TEST_F(OwnWindow, RestoreRectangleIsShiftedIntoTheWorkArea)
{
    const LONG width = 300;
    struct Case {
        const char* name;
        RECT given;
        RECT stored;
    };
    const Case cases[] = {
        {"inside", {100, 50, 100 + width, 250}, {100, 50, 100 + width, 250}},
        {"left of it", {work_.left - 5000, 50, work_.left - 5000 + width, 250},
         {work_.left, 50, work_.left + width, 250}},
        {"right of it", {work_.right + 10, 50, work_.right + 10 + width, 250},
         {work_.right - width, 50, work_.right, 250}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pseudo-maximizing takes the maximize box away and refuses windows without one. The loop
        // never ends the state, so the style is put back by hand before each case.
        SetWindowLongA(window_, GWL_STYLE, GetWindowLongA(window_, GWL_STYLE) | WS_MAXIMIZEBOX);
        RECT given = c.given;
        ASSERT_EQ(PseudoMaximize(window_, &given), 0);
        // The rectangle is passed in and out: the caller gets the shifted one back, equal to the
        // saved one.
        ExpectRect(given, c.stored);
        ExpectRect(Restored(), c.stored);
        EXPECT_TRUE(IsPseudoMaximizedWindow(window_));
    }
}

TEST_F(OwnWindow, PseudoMaximizeAndBack)
{
    // Taken before maximizing, as the value that both the saved sides and the final placement must
    // match.
    const RECT normal = NormalPosition();
    ShowWindow(window_, SW_MAXIMIZE);
    ASSERT_EQ(PseudoMaximize(window_, nullptr), 0);
    LONG style = GetWindowLongA(window_, GWL_STYLE);
    EXPECT_FALSE(style & WS_MAXIMIZE);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_EQ(GetPropA(window_, MW_PROP_PSEUDO_MAXIMIZED), reinterpret_cast<HANDLE>(1));
    ExpectRect(Restored(), normal);

    // Moved sideways the system forgets the restore rectangle; ending the state puts it back.
    SetWindowPos(window_, nullptr, -3000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(EndPseudoMaximizeWindow(window_), 0);
    style = GetWindowLongA(window_, GWL_STYLE);
    // Ending the state leaves the window truly maximized rather than at its normal size.
    EXPECT_TRUE(style & WS_MAXIMIZE);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(IsPseudoMaximizedWindow(window_));
    RECT max, r;
    GetMaximizedRect(&max);
    GetWindowRect(window_, &r);
    ExpectRect(r, max);
    ExpectRect(NormalPosition(), normal);
}

// A placement is in workspace coordinates, the saved restore rectangle in screen coordinates: with the task bar at
// the top or the left they differ by its size, in both directions.
POINT g_taskBarOrigin = {0, 0};
// Reads a global so that the loop below can change the origin between cases without installing
// another function.
POINT TaskBarOrigin(HWND) { return g_taskBarOrigin; }

TEST_F(OwnWindow, RestoreRectangleIsKeptInScreenCoordinates)
{
    const struct Case {
        const char* name;
        POINT origin;  // where the workspace starts on the screen
    } cases[] = {{"no task bar", {0, 0}}, {"task bar at the top", {0, 30}}, {"task bar at the left", {60, 0}}};
    SetWorkspaceOriginSource(TaskBarOrigin);
    // The destructor removes the origin source even when a failed ASSERT leaves the test early, so
    // later tests do not inherit it.
    struct Restore {
        ~Restore() { SetWorkspaceOriginSource(nullptr); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_taskBarOrigin = c.origin;
        // The previous case ends with the window maximized, so it is restored before it is placed
        // again.
        ShowWindow(window_, SW_RESTORE);
        SetWindowPos(window_, nullptr, 100, 100, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT normal = NormalPosition();
        ShowWindow(window_, SW_MAXIMIZE);
        ASSERT_EQ(PseudoMaximize(window_, nullptr), 0);
        RECT onScreen = normal;
        // Workspace to screen adds the origin: with the task bar at the top, a normal top of 100
        // is saved as 130.
        OffsetRect(&onScreen, c.origin.x, c.origin.y);
        ExpectRect(Restored(), onScreen);
        ASSERT_EQ(EndPseudoMaximizeWindow(window_), 0);
        ExpectRect(NormalPosition(), normal);

        // A restore rectangle handed in is a screen rectangle (the window's own, as the window services take it).
        RECT given = {200, 150, 500, 350};
        // Kept apart because the call can write to the rectangle it is given.
        const RECT screenRect = given;
        ASSERT_EQ(PseudoMaximize(window_, &given), 0);
        ExpectRect(Restored(), screenRect);
        ASSERT_EQ(EndPseudoMaximizeWindow(window_), 0);
        RECT workspace = screenRect;
        // Screen to workspace subtracts the origin. With the task bar at the left, {200, 150, 500,
        // 350} becomes {140, 150, 440, 350}.
        OffsetRect(&workspace, -c.origin.x, -c.origin.y);
        ExpectRect(NormalPosition(), workspace);
    }
}

TEST_F(OwnWindow, EndingWithoutSavedSidesLeavesThePlacement)
{
    SetWindowPos(window_, nullptr, 120, 130, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT before = NormalPosition();
    // Sets only the mark, so the window counts as pseudo-maximized while the four saved sides are
    // missing and would read as 0.
    SetPropA(window_, MW_PROP_PSEUDO_MAXIMIZED, reinterpret_cast<HANDLE>(1));
    ASSERT_EQ(EndPseudoMaximizeWindow(window_), 0);
    // Systems differ in whether the normal position follows the window onto the maximized rectangle; what must
    // not happen is a placement made of sides that were never saved (an empty rectangle).

    RECT max;
    GetMaximizedRect(&max);
    RECT after = NormalPosition();
    EXPECT_TRUE(EqualRect(&after, &before) || EqualRect(&after, &max));
}

// Unlike EndPseudoMaximizeWindow, clearing must not move the window: it drops the state and
// returns the maximize box. The saved sides are removed by a separate call, checked last through
// the left one.
TEST_F(OwnWindow, ClearingKeepsThePlaceAndGivesTheMaximizeBoxBack)
{
    ShowWindow(window_, SW_MAXIMIZE);
    ASSERT_EQ(PseudoMaximize(window_, nullptr), 0);
    RECT before, after;
    GetWindowRect(window_, &before);
    ClearPseudoMaximized(window_);
    GetWindowRect(window_, &after);
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_TRUE(GetWindowLongA(window_, GWL_STYLE) & WS_MAXIMIZEBOX);
    EXPECT_FALSE(IsPseudoMaximizedWindow(window_));
    RemovePseudoMaximizeProperties(window_);
    EXPECT_EQ(GetPropA(window_, MW_PROP_RESTORED_LEFT), nullptr);
}

}  // namespace

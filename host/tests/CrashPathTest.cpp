/*
 * Runs the crash path against real windows and checks what a user would be left with. The first
 * test parks windows off the screen, one of them pseudo-maximized on a second thread, calls
 * BringBackParkedWindows and compares positions, maximized state and activation. The second swaps
 * the message box for a recorder and compares what it was given. Windows belong to the thread that
 * made them, so both threads pump messages while the moves take effect.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "hook/PseudoMaximize.h"
#include "host/CrashPath.h"

namespace {

HWND Make(DWORD style, int x, int y)
{
    return CreateWindowExA(0, "STATIC", "parked", style, x, y, 200, 100, nullptr, nullptr, nullptr, nullptr);
}

// The unsigned difference of ticks stays right even when the tick count wraps to zero during the
// wait.
void PumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < ms) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

// Globals, because RecordBox is passed as a plain function pointer and can capture nothing.
std::string shownText, shownCaption;
UINT shownType = 0;
int WINAPI RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    shownText = text;
    shownCaption = caption;
    shownType = type;
    return IDOK;
}

}  // namespace

TEST(CrashPath, ParkedWindowsComeBackOnScreen)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const DWORD normal = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // On a screen 1920 wide, "parked right" starts at x = 5760 and must end at 0, 40. A y of 30000
    // must become 0, while 40 is kept.
    struct Case {
        const char* what;
        HWND window;
        int x, y;  // where it must stand afterwards
    } cases[] = {
        {"parked right", Make(normal, 3 * cx, 40), 0, 40},
        {"parked left", Make(normal, -2 * cx, 60), 0, 60},
        {"parked below", Make(normal, 3 * cx, 30000), 0, 0},
        {"on screen", Make(normal, 100, 80), 0, 80},
        {"no system menu", Make(WS_POPUP | WS_VISIBLE, 3 * cx, 50), 3 * cx, 50},
        {"hidden", Make(WS_OVERLAPPEDWINDOW, 3 * cx, 50), 3 * cx, 50},
    };
    // A pseudo-maximized window far away, on a thread of its own as another application's, is made truly
    // maximized again with its maximize box and its restore place, and nothing takes the activation.
    HWND foreground = Make(normal, 0, 500);
    SetForegroundWindow(foreground);
    HWND pseudo = nullptr;
    RECT restore = {110, 120, 530, 420};
    std::atomic<bool> ready{false}, stop{false};
    std::thread other([&] {
        pseudo = Make(normal, 100, 100);
        ShowWindow(pseudo, SW_SHOWNOACTIVATE);
        ShowWindow(pseudo, SW_MAXIMIZE);
        // A copy, so that `restore` remains the expected value whatever the call does with its
        // argument.
        RECT kept = restore;
        PseudoMaximize(pseudo, &kept);
        SetWindowPos(pseudo, nullptr, 4 * cx, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Set last: the main thread reads `pseudo` only after seeing this, when the window is
        // already in place.
        ready = true;
        while (!stop) {
            PumpFor(5);
        }
        DestroyWindow(pseudo);
    });
    while (!ready) {
        Sleep(5);
    }
    // SW_MAXIMIZE activates its window, so the foreground is taken back before the activation
    // check.
    SetForegroundWindow(foreground);

    BringBackParkedWindows();
    PumpFor(300);
    for (const Case& c : cases) {
        RECT r;
        GetWindowRect(c.window, &r);
        EXPECT_EQ(c.x, r.left) << c.what;
        EXPECT_EQ(c.y, r.top) << c.what;
        EXPECT_EQ(200, r.right - r.left) << c.what;
        DestroyWindow(c.window);
    }
    EXPECT_TRUE(IsZoomed(pseudo));
    EXPECT_TRUE(GetWindowLongA(pseudo, GWL_STYLE) & WS_MAXIMIZEBOX);
    EXPECT_FALSE(IsPseudoMaximizedWindow(pseudo));
    RECT r, max;
    GetWindowRect(pseudo, &r);
    GetMaximizedRect(&max);
    EXPECT_TRUE(EqualRect(&max, &r));
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    GetWindowPlacement(pseudo, &placement);
    EXPECT_TRUE(EqualRect(&restore, &placement.rcNormalPosition))
        << placement.rcNormalPosition.left << "," << placement.rcNormalPosition.top << ","
        << placement.rcNormalPosition.right << "," << placement.rcNormalPosition.bottom;
    EXPECT_EQ(foreground, GetForegroundWindow()) << "a window took the activation";
    // Only the creating thread can destroy its window, so it is let go once the checks are done.
    stop = true;
    other.join();
    DestroyWindow(foreground);
    (void)cy;
}

TEST(CrashPath, TellsTheUser)
{
    // The recorder returns at once, so no modal box blocks the test.
    RunCrashPath(RecordBox, false);
    EXPECT_EQ("There was an internal error, Marrowins will now close.", shownText);
    EXPECT_EQ("Marrowins", shownCaption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR | MB_TOPMOST), shownType);
    EXPECT_FALSE(IsCrashNoticed());
}

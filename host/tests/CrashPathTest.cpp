#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "hook/PseudoMaximize.h"
#include "host/CrashPath.h"

namespace {

HWND Make(DWORD style, int x, int y)
{
    return CreateWindowExA(0, "STATIC", "parked", style, x, y, 200, 100, nullptr, nullptr, nullptr, nullptr);
}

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
    // A pseudo-maximized window far away is made truly maximized again, with its maximize box.
    HWND pseudo = Make(normal, 100, 100);
    ShowWindow(pseudo, SW_SHOWMAXIMIZED);
    ASSERT_EQ(0, PseudoMaximize(pseudo, nullptr));
    SetWindowPos(pseudo, nullptr, 4 * cx, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    BringBackParkedWindows();
    PumpFor(200);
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
    RECT r;
    GetWindowRect(pseudo, &r);
    EXPECT_LT(r.left, cx);
    DestroyWindow(pseudo);
    (void)cy;
}

TEST(CrashPath, TellsTheUser)
{
    RunCrashPath(RecordBox, false);
    EXPECT_EQ("There was an internal error, Marrowins will now close.", shownText);
    EXPECT_EQ("Marrowins", shownCaption);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONERROR | MB_TOPMOST), shownType);
    EXPECT_FALSE(IsCrashNoticed());
}

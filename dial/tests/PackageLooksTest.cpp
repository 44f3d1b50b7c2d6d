// The dial with the program's own resource package: the six looks and the popup picture, as the real resource
// library serves them.
#include <windows.h>

#include <gtest/gtest.h>

#include "dial/DialExports.h"
#include "dial/DialWindow.h"
#include "testsupport/ModulePackage.h"

namespace {

// The dial reads its tick count and a window handle through DialSystemCalls. These globals are
// what the test's replacements return, so the test moves time by assignment instead of waiting.
DWORD g_tick = 0;
HWND g_under = nullptr;
DWORD TestTick() { return g_tick; }
HWND TestUnder() { return g_under; }

using PackageLooks = doubles::PackageTest;

// How many pixels of a printed dial are not black.
int LitPixels(HWND dial, int width, int height)
{
    doubles::Canvas canvas(width, height, RGB(255, 255, 255));
    SendMessageA(dial, WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    int lit = 0;
    for (int y = 0; y < height; y += 7) {
        // A coarse grid, every third column of every seventh row, is enough for a
        // greater-than-zero check.
        for (int x = 0; x < width; x += 3) {
            lit += canvas.At(x, y) != RGB(0, 0, 0);
        }
    }
    return lit;
}

TEST_F(PackageLooks, EveryDialLookAndThePopupPictureComeFromThePackage)
{
    // DialSystemCalls gives a reference to shared state, so the old calls are copied first and
    // written back at the end.
    DialSystem saved = DialSystemCalls();
    DialSystemCalls() = DialSystem{TestTick, TestUnder};
    IDial* dial = nullptr;
    ASSERT_EQ(CreateDial(&host_, &dial), 0);
    auto* window = static_cast<DialWindow*>(dial);
    HBITMAP previous = nullptr;
    for (int look = 1; look <= 6; ++look) {
        host_.posted.clear();
        dial->SetType(look);
        ASSERT_NE(window->Image(), nullptr) << "look " << look;
        EXPECT_NE(window->Image(), previous) << "look " << look;
        previous = window->Image();
        // The posted list is emptied before each SetType, so the count belongs to this look alone.
        EXPECT_EQ(host_.Count(host_.posted, 12), 1) << "look " << look;
        EXPECT_GT(LitPixels(window->Hwnd(), window->Width(), window->Height()), 0) << "look " << look;
    }
    ASSERT_EQ(dial->Show(), 0);
    g_under = window->Hwnd();
    g_tick = 1500;
    // With the dial's own window reported and the tick at 1500, a single Tick call has to open the
    // popup.
    window->Tick();
    ASSERT_TRUE(window->Popup() && window->Popup()->IsVisible()) << "the popup opens with its picture";
    // The dial goes before the saved calls return, so it uses the test's calls for its whole life.
    DestroyDial(dial);
    DialSystemCalls() = saved;
}

}  // namespace

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/ShadowWindow.h"
#include "gui/SkinWindow.h"

namespace {

constexpr DWORD kKey = 0x00FF00FF;  // RGB(255, 0, 255) as a DIB pixel
constexpr DWORD kOpaque = 0x00FFFFFF;

// A 16 x 16 pattern whose alpha grows toward its centre: 16 x the distance from the nearest edge.
struct Pattern {
    std::vector<DWORD> pixels;
    ShadowPattern pattern;
    Pattern() : pixels(256)
    {
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                DWORD depth = static_cast<DWORD>(std::min(std::min(x, 15 - x), std::min(y, 15 - y)));
                pixels[y * 16 + x] = (depth * 16) << 24;
            }
        }
        pattern = {16, 16, pixels.data()};
    }
};

// A snapshot as the build makes it for an unkeyed owner of 200 x 100: 216 x 108, the top 8 screen rows black,
// the owner's pixels from its row 8 on at (8, 8), key elsewhere. Screen row y is memory row 107 - y.
struct Snapshot {
    int width = 216, height = 108;
    std::vector<DWORD> pixels;
    Snapshot() : pixels(216 * 108, kKey)
    {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < width; ++x) {
                Screen(x, y) = 0;
            }
        }
        for (int y = 8; y < 100; ++y) {
            for (int x = 8; x < 208; ++x) {
                Screen(x, y) = kOpaque;
            }
        }
    }
    DWORD& Screen(int x, int y) { return pixels[(height - 1 - y) * width + x]; }
};

struct Stamped {
    std::vector<DWORD> shadow;
    int width, height;
    DWORD Screen(int x, int y) const { return shadow[(height - 1 - y) * width + x]; }
};

Stamped Stamp(const Snapshot& snapshot, const Pattern& pattern)
{
    Stamped out{std::vector<DWORD>(snapshot.pixels.size(), 0), snapshot.width, snapshot.height};
    StampShadow(snapshot.pixels.data(), out.shadow.data(), snapshot.width, snapshot.height, pattern.pattern, kKey,
                RECT{8, 0, 208, 100});
    return out;
}

TEST(ShadowStamp, ARectangularOwnerGetsItsShadowAtTheSidesAndBelowAndNoneUnderItself)
{
    Pattern pattern;
    Snapshot snapshot;
    Stamped shadow = Stamp(snapshot, pattern);
    int underOwner = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 8; x < 208; ++x) {
            underOwner += shadow.Screen(x, y) != 0;
        }
    }
    EXPECT_EQ(underOwner, 0);
    struct Point {
        const char* what;
        int x, y;
        DWORD expected;
    } points[] = {
        // Beside the left outline (x 8) at x 4, the pattern's column 4 is the strongest that reaches: depth 4.
        {"left margin", 4, 50, 0x40000000},
        {"right margin (the pattern starts one pixel left of centre)", 211, 50, 0x30000000},
        {"below", 100, 103, 0x40000000},
        {"outer left edge", 0, 50, 0},
        {"lower right corner", 212, 104, 0x20000000},
    };
    for (const Point& p : points) {
        EXPECT_EQ(shadow.Screen(p.x, p.y), p.expected) << p.what;
    }
    // The top rows carry the shadow only beside the owner, from half a pattern below its top.
    EXPECT_NE(shadow.Screen(4, 2), 0u);
}

TEST(ShadowStamp, AShapedOwnerCastsItsShadowIntoItsHolesButNeverOverItsOpaquePixels)
{
    Pattern pattern;
    Snapshot snapshot;
    for (int y = 40; y < 60; ++y) {
        for (int x = 90; x < 130; ++x) {
            snapshot.Screen(x, y) = kKey;
        }
    }
    Stamped shadow = Stamp(snapshot, pattern);
    EXPECT_NE(shadow.Screen(92, 50), 0u) << "inside the hole, next to the opaque part on its left";
    EXPECT_NE(shadow.Screen(127, 50), 0u) << "next to the right";
    for (int y = 0; y < 100; ++y) {
        for (int x = 8; x < 208; ++x) {
            if (snapshot.Screen(x, y) != kKey) {
                ASSERT_EQ(shadow.Screen(x, y), 0u) << x << "," << y;
            }
        }
    }
}

class ShadowWindowTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        HBITMAP dib = MakeDib(16, 16, 0, nullptr, true);
        DIBSECTION info = {};
        GetObjectA(dib, sizeof info, &info);
        memcpy(info.dsBm.bmBits, pattern.pixels.data(), 256 * sizeof(DWORD));
        ASSERT_EQ(manager->SetShadowPattern(dib), 0);
        DeleteObject(dib);
    }
    static RECT Screen(HWND hwnd)
    {
        RECT r = {};
        GetWindowRect(hwnd, &r);
        return r;
    }
    // The next visible window below in the z-order (the system keeps hidden windows of its own there).
    static HWND NextVisible(HWND hwnd)
    {
        HWND next = GetWindow(hwnd, GW_HWNDNEXT);
        while (next && !IsWindowVisible(next)) {
            next = GetWindow(next, GW_HWNDNEXT);
        }
        return next;
    }
    Pattern pattern;
};

TEST_F(ShadowWindowTest, TheShadowIsBuiltWhenTheOwnerShowsAndFollowsIt)
{
    RECT frame = {100, 100, 300, 200};
    auto* owner = static_cast<SkinWindow*>(manager->CreateWindow(SkinWindowStyle::DropShadow, &frame, nullptr,
                                                                 nullptr, nullptr));
    ASSERT_NE(owner->Shadow(), nullptr) << "style 2 makes the object";
    // Its window is made before the owner's, hidden; the picture comes with the first show.
    ASSERT_NE(owner->Shadow()->Window(), nullptr);
    EXPECT_FALSE(IsWindowVisible(owner->Shadow()->Window()->GetHwnd()));
    EXPECT_EQ(owner->Shadow()->Bitmap(), nullptr);
    owner->Show();
    UpdateWindow(Hwnd(owner));
    ShadowWindow* shadow = owner->Shadow();
    ASSERT_NE(shadow->Window(), nullptr);
    HWND hwnd = shadow->Window()->GetHwnd();
    RECT at = Screen(hwnd);
    RECT expected = {92, 100, 308, 208};
    EXPECT_TRUE(EqualRect(&at, &expected)) << at.left << "," << at.top << "," << at.right << "," << at.bottom;
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // Owned by the owner's owner (here none), directly below the owner: a window owned by the owner would
    // always stand above it.
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), GetWindow(Hwnd(owner), GW_OWNER));
    EXPECT_EQ(NextVisible(Hwnd(owner)), hwnd);
    EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE) & 0x08080020, 0x08080020);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hwnd)) << "the shadow never closes by itself";

    // Its pixels under the owner are clear; its margins carry the pattern.
    DIBSECTION dib = {};
    ASSERT_EQ(GetObjectA(shadow->Bitmap(), sizeof dib, &dib), static_cast<int>(sizeof dib));
    EXPECT_GT(dib.dsBmih.biHeight, 0) << "bottom-up";
    auto pixel = [&](int x, int y) { return static_cast<DWORD*>(dib.dsBm.bmBits)[(107 - y) * 216 + x]; };
    EXPECT_EQ(pixel(100, 50), 0u);
    EXPECT_EQ(pixel(4, 50), 0x40000000u);
    EXPECT_EQ(pixel(100, 103), 0x40000000u);

    // A move takes the shadow along with the same bitmap.
    HBITMAP built = shadow->Bitmap();
    SetWindowPos(Hwnd(owner), nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Screen(hwnd).left, 142);
    EXPECT_EQ(Screen(hwnd).top, 120);
    EXPECT_EQ(shadow->Bitmap(), built);

    // A resize drops its picture (the window stays, hidden, in its place among the windows); the end of the
    // user's resize builds it anew.
    SetWindowPos(Hwnd(owner), nullptr, 0, 0, 250, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(shadow->Bitmap(), nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    SendMessageA(Hwnd(owner), WM_EXITSIZEMOVE, 0, 0);
    ASSERT_NE(shadow->Window(), nullptr);
    EXPECT_NE(shadow->Bitmap(), nullptr);
    EXPECT_TRUE(IsWindowVisible(shadow->Window()->GetHwnd()));
    EXPECT_EQ(Screen(shadow->Window()->GetHwnd()).right - Screen(shadow->Window()->GetHwnd()).left, 266);
}

// A display that does not compose layered windows draws every shadow pixel that is not fully clear as it is: the
// shadow must stand below its owner, whatever reorders the windows, and be clear wherever the owner is.
TEST_F(ShadowWindowTest, TheShadowStaysDirectlyBelowItsOwnerAndClearUnderItWhateverReordersTheWindows)
{
    RECT ownerFrame = {40, 40, 500, 400};
    ISkinWindow* strip = manager->CreateWindow(0, &ownerFrame, nullptr, nullptr, nullptr);
    strip->Show();
    RecordingListener& listener = Listener();
    RECT frame = {100, 100, 300, 200};
    auto* owner = static_cast<SkinWindow*>(
        manager->CreateWindow(SkinWindowStyle::DropShadow, &frame, strip, &listener, nullptr));
    HWND ownerHwnd = Hwnd(owner);
    RECT other = {120, 120, 200, 200};
    ISkinWindow* sibling = manager->CreateWindow(0, &other, strip, nullptr, nullptr);
    sibling->Show();
    owner->Show();
    ShadowWindow* shadow = owner->Shadow();
    ASSERT_NE(shadow->Window(), nullptr);
    const HWND hwnd = shadow->Window()->GetHwnd();
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), Hwnd(strip));

    auto expectBelowAndClear = [&](const char* after) {
        EXPECT_EQ(NextVisible(ownerHwnd), hwnd) << "after " << after;
        EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST,
                  GetWindowLongA(ownerHwnd, GWL_EXSTYLE) & WS_EX_TOPMOST)
            << "after " << after;
        DIBSECTION dib = {};
        ASSERT_EQ(GetObjectA(shadow->Bitmap(), sizeof dib, &dib), static_cast<int>(sizeof dib));
        const int width = dib.dsBm.bmWidth, height = dib.dsBm.bmHeight;
        RECT o = Screen(ownerHwnd), sh = Screen(hwnd);
        int lit = 0;
        for (int y = o.top - sh.top; y < o.bottom - sh.top; ++y) {
            for (int x = o.left - sh.left; x < o.right - sh.left; ++x) {
                lit += static_cast<DWORD*>(dib.dsBm.bmBits)[(height - 1 - y) * width + x] != 0;
            }
        }
        EXPECT_EQ(lit, 0) << "shadow pixels under the owner after " << after;
    };
    expectBelowAndClear("the show");
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    const struct {
        const char* what;
        void (*act)(HWND owner, HWND sibling);
    } steps[] = {
        {"a raise of another window", [](HWND, HWND s) { SetWindowPos(s, HWND_TOP, 0, 0, 0, 0, kKeep); }},
        {"a raise", [](HWND o, HWND) { SetWindowPos(o, HWND_TOP, 0, 0, 0, 0, kKeep); }},
        {"an activation",
         [](HWND o, HWND) {
             SetForegroundWindow(o);
             SetActiveWindow(o);
         }},
        {"a move",
         [](HWND o, HWND) { SetWindowPos(o, nullptr, 130, 110, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); }},
        {"becoming topmost", [](HWND o, HWND) { SetWindowPos(o, HWND_TOPMOST, 0, 0, 0, 0, kKeep); }},
        {"leaving the topmost band", [](HWND o, HWND) { SetWindowPos(o, HWND_NOTOPMOST, 0, 0, 0, 0, kKeep); }},
        {"a raise to the top", [](HWND o, HWND) { BringWindowToTop(o); }},
    };
    for (const auto& step : steps) {
        step.act(ownerHwnd, Hwnd(sibling));
        expectBelowAndClear(step.what);
    }
    // A resize rebuilds it for the owner's new size, below the owner again.
    SetWindowPos(ownerHwnd, nullptr, 0, 0, 260, 140, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageA(ownerHwnd, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_NE(shadow->Window(), nullptr);
    const HWND rebuilt = shadow->Window()->GetHwnd();
    EXPECT_EQ(NextVisible(ownerHwnd), rebuilt) << "after a resize";
    manager->DestroyWindow(owner);
    manager->DestroyWindow(sibling);
    manager->DestroyWindow(strip);
}

TEST_F(ShadowWindowTest, HidingTheOwnerHidesTheShadowBeforeTheFadeEnds)
{
    RECT frame = {100, 100, 300, 200};
    auto* owner = static_cast<SkinWindow*>(manager->CreateWindow(SkinWindowStyle::DropShadow, &frame, nullptr,
                                                                 nullptr, nullptr));
    owner->Show();
    HWND hwnd = owner->Shadow()->Window()->GetHwnd();
    owner->SetShowEffect(ShowEffect::Fade);
    owner->Hide();
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindowVisible(Hwnd(owner))) << "the owner is still fading";
    // Shown again, the kept shadow comes back without a rebuild.
    for (int tick = 0; tick < 6; ++tick) {
        owner->OnTimer(kTimerFade);
    }
    HBITMAP kept = owner->Shadow()->Bitmap();
    owner->Show();
    for (int tick = 0; tick < 5; ++tick) {
        owner->OnTimer(kTimerFade);
    }
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(owner->Shadow()->Bitmap(), kept);
    // Clearing the style deletes the shadow with its window.
    owner->SetStyle(0);
    EXPECT_EQ(owner->Shadow(), nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ShadowWindowTest, WithoutAPatternTheOwnerShowsWithoutShadow)
{
    manager->SetShadowPattern(nullptr);
    RECT frame = {10, 10, 60, 60};
    auto* owner = static_cast<SkinWindow*>(manager->CreateWindow(SkinWindowStyle::DropShadow, &frame, nullptr,
                                                                 nullptr, nullptr));
    EXPECT_EQ(owner->Show(), 0);
    EXPECT_TRUE(IsWindowVisible(Hwnd(owner)));
    EXPECT_EQ(owner->Shadow()->Window(), nullptr);
}

}  // namespace

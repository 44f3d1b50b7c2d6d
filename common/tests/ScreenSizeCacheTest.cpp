// The kept screen size: asked of the system once, asked again after the messages that say it may have changed.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/ScreenSizeCache.h"

namespace {

// Shared with ReadFake, which takes no arguments; a test changes it to make the next reading
// differ from a size already kept.
SIZE g_screen = {1024, 768};

SIZE ReadFake()
{
    return g_screen;
}

TEST(ScreenSizeCache, KeepsTheSizeUntilTheDisplayOrTheWorkAreaChanges)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        bool renews;
    };
    const Case cases[] = {
        {"a new display mode", WM_DISPLAYCHANGE, 32, true},
        {"a new work area", WM_SETTINGCHANGE, SPI_SETWORKAREA, true},
        {"another setting", WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, false},
        {"a policy change (no setting named)", WM_SETTINGCHANGE, 0, false},
        {"any other message", WM_PAINT, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_screen = SIZE{1024, 768};
        ScreenSizeCache cache(ReadFake);
        // Two calls but one reading: the second Get is answered from the kept size.
        EXPECT_EQ(1024, cache.Get().cx);
        EXPECT_EQ(768, cache.Get().cy);
        EXPECT_EQ(1u, cache.Reads());
        // The source changes before the message goes in, so the next Get tells the outcomes apart:
        // 1280 x 1024 if the size was renewed, 1024 x 768 if it was kept.
        g_screen = SIZE{1280, 1024};
        EXPECT_EQ(c.renews, cache.RenewOn(c.message, c.wParam));
        const SIZE after = cache.Get();
        EXPECT_EQ(c.renews ? 1280 : 1024, after.cx);
        EXPECT_EQ(c.renews ? 1024 : 768, after.cy);
        // A further Get shows that a renewed size is kept in turn: two readings in all, not three.
        cache.Get();
        EXPECT_EQ(c.renews ? 2u : 1u, cache.Reads());
    }
}

TEST(ScreenSizeCache, AnUnusableAnswerIsNotKept)
{
    // One side of each answer is zero, negative or 70000. The caller still gets the answer as
    // read, but two calls cost two readings.
    const SIZE answers[] = {{0, 768}, {1024, 0}, {-1, 768}, {70000, 768}};
    for (const SIZE& answer : answers) {
        g_screen = answer;
        ScreenSizeCache cache(ReadFake);
        EXPECT_EQ(answer.cx, cache.Get().cx);
        EXPECT_EQ(answer.cx, cache.Get().cx);
        EXPECT_EQ(2u, cache.Reads()) << answer.cx << " x " << answer.cy;
    }
}

TEST(ScreenSizeCache, TheSystemReaderGivesThePrimaryScreen)
{
    ScreenSizeCache cache;
    const SIZE size = cache.Get();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), size.cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), size.cy);
}

}  // namespace

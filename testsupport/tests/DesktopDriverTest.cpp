/*
 * Checks which rectangle WindowPlaceInSight settles on, without a real window: Reads plays the
 * window and hands out one scripted place per call.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "testsupport/DesktopDriver.h"

namespace {

// A window's places as successive reads find them; the last one stays.
struct Reads {
    std::vector<RECT> places;
    size_t next = 0;
    BOOL operator()(HWND, RECT* out)
    {
        // No places stands for a window that is gone: the read fails and out stays untouched.
        if (places.empty()) {
            return FALSE;
        }
        *out = places[next < places.size() ? next : places.size() - 1];
        ++next;
        return TRUE;
    }
};

TEST(WindowPlaceInSight, AWindowAwayForACopyIsJudgedWhereItComesBack)
{
    const LONG below = 30000;
    const RECT home = {120, 80, 520, 380};
    const RECT copy = {0, below, 400, below + 300};
    struct Case {
        const char* what;
        std::vector<RECT> places;
        RECT expected;
    } const cases[] = {
        {"in sight at once", {home}, home},
        {"out of sight for a copy, then back", {copy, copy, home}, home},
        {"out of sight for good", {copy}, copy},
        {"gone", {}, RECT{}},
    };
    for (const Case& c : cases) {
        Reads reads{c.places};
        // std::ref makes the calls advance this Reads and not a copy. Reads ignores its window
        // argument, so null will do.
        const RECT r = WindowPlaceInSight(nullptr, 300, std::ref(reads));
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.what << ": " << r.left << "," << r.top;
    }
}

}  // namespace

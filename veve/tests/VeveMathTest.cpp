/*
 * Checks the arithmetic of the Veve, a strip closed into a loop and measured in screens: wrapping,
 * the smallest length, order and distance the shorter way round, overlap, and the conversions to
 * and from pixels. Most tests walk a table of worked cases, set up a model through ModelHolder and
 * compare its answers. Where pixels matter a FixedScreen stands in for the monitor, so the numbers
 * do not depend on the machine. It is declared before the holder, because the model asks it at
 * each conversion and so must be gone first.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "veve/tests/VeveDoubles.h"

namespace {

const double Eps = 1e-9;

// The lower end belongs to the range and the upper does not: on 2.5, both 1.25 and -1.25 give
// -1.25. Far values take several turns: -26 plus ten lengths is -1.
TEST(VeveMath, NormalizeWrapsIntoTheHalfOpenRange)
{
    struct Case {
        double length, x, expected;
    } cases[] = {
        {2.5, 1.25, -1.25}, {2.5, -1.25, -1.25}, {2.5, 3.0, 0.5},   {2.5, -2.0, 0.5},  {2.5, 0.0, 0.0},
        {2.5, 1.2, 1.2},    {2.5, -1.2, -1.2},   {2.5, 3.75, -1.25}, {2.5, -26.0, -1.0},
        {10.0, 5.0, -5.0},  {10.0, -5.0, -5.0},  {10.0, 12.0, 2.0},  {10.0, -7.0, 3.0}, {10.0, 4.5, 4.5},
    };
    for (const Case& c : cases) {
        ModelHolder model;
        ASSERT_EQ(0, model->SetLength(c.length));
        double r = model->Normalize(c.x);
        EXPECT_NEAR(c.expected, r, Eps) << c.length << " " << c.x;
        // The tolerance above would accept a result just outside the range, so the bounds are
        // checked exactly.
        EXPECT_GE(r, -c.length / 2) << c.x;
        EXPECT_LT(r, c.length / 2) << c.x;
    }
}

// A length that is too small but not negative is accepted and raised to 2.5; a negative one is
// refused with -1.
TEST(VeveMath, LengthNeverFallsBelowTwoAndAHalfScreens)
{
    struct Case {
        double set;
        int result;
        double stored;
    } cases[] = {
        {1.0, 0, 2.5}, {0.0, 0, 2.5}, {2.4999, 0, 2.5}, {2.5, 0, 2.5}, {7.25, 0, 7.25}, {-0.1, -1, 7.25},
    };
    ModelHolder model;
    EXPECT_EQ(2.5, model->GetLength());
    for (const Case& c : cases) {  // in order: the refused length keeps the one before
        EXPECT_EQ(c.result, model->SetLength(c.set)) << c.set;
        EXPECT_EQ(c.stored, model->GetLength()) << c.set;
    }
}

// The position wraps like any other place: 2.0 on a length of 2.5 is stored as -0.5, and exactly
// half the length, 2.0 on 4.0, as -2.0.
TEST(VeveMath, PositionIsStoredWrapped)
{
    struct Case {
        double length, set, stored;
    } cases[] = {{2.5, 2.0, -0.5}, {2.5, 1.25, -1.25}, {2.5, -1.25, -1.25}, {2.5, -3.0, -0.5}, {4.0, 2.0, -2.0}};
    for (const Case& c : cases) {
        ModelHolder model;
        model->SetLength(c.length);
        EXPECT_EQ(0, model->SetPosition(c.set));
        EXPECT_NEAR(c.stored, model->GetPosition(), Eps) << c.set;
    }
}

// The sign comes from the wrapped difference: 0.1 - 2.4 is -2.3, which wraps to 0.2, so 0.1 lies
// right of 2.4. At exactly half the length each side counts as left of the other, so swapping the
// arguments does not flip the answer there. Places a whole turn apart, such as 3.0 and 0.5, are
// equal.
TEST(VeveMath, CompareAndDistanceTakeTheShorterWayRound)
{
    struct Case {
        double a, b;
        int compare;
        double distance;
    } cases[] = {
        {0.0, 1.25, -1, 1.25},  // exactly half the length apart: counts as left
        {1.25, 0.0, -1, 1.25}, {0.1, 2.4, 1, 0.2},   {2.4, 0.1, -1, 0.2}, {0.5, 0.0, 1, 0.5},
        {0.0, 0.5, -1, 0.5},   {1.0, 1.0, 0, 0.0},   {-1.2, 1.2, 1, 0.1}, {3.0, 0.5, 0, 0.0},
    };
    ModelHolder model;
    for (const Case& c : cases) {
        EXPECT_EQ(c.compare, model->CompareOnVeve(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_NEAR(c.distance, model->DistanceOnVeve(c.a, c.b), Eps) << c.a << " " << c.b;
    }
}

// The overlap is given where a lies once wrapped: 2.3..2.5 becomes -0.2..0 and meets -0.1..0.5 in
// -0.1..0. In the last row b moves instead, from 1.1..1.4 to -1.4..-1.1. Edges that only touch do
// not overlap.
TEST(VeveMath, IntersectionTakesTheNearestCopyRoundTheVeve)
{
    struct Case {
        double a[4], b[4];
        bool overlaps;
        double out[4];
    } cases[] = {
        {{2.3, 0, 2.5, 1}, {0, 0, 0.5, 1}, false, {0, 0, 0, 1}},          // touch at the wrap point
        {{2.3, 0, 2.5, 1}, {-0.1, 0, 0.5, 1}, true, {-0.1, 0, 0.0, 1}},   // b's copy round the Veve
        {{0, 0, 1, 1}, {0.5, 0.25, 1.5, 0.75}, true, {0.5, 0.25, 1.0, 0.75}},
        {{0.5, 0.25, 1.5, 0.75}, {0, 0, 1, 1}, true, {0.5, 0.25, 1.0, 0.75}},
        {{0, 0, 1, 0.5}, {0.2, 0.5, 0.8, 1}, false, {0.2, 0.5, 0.8, 0.5}}, // touch vertically
        {{0, 0, 0.5, 1}, {0.6, 0, 0.9, 1}, false, {0.6, 0, 0.6, 1}},
        {{-1.2, 0, -0.8, 1}, {1.1, 0, 1.4, 1}, true, {-1.2, 0, -1.1, 1}},  // b reaches a across the wrap point
    };
    ModelHolder model;
    for (const Case& c : cases) {
        // Filled with nines so that an entry left unwritten shows. The output is written even
        // without an overlap, with the empty side closed up: 0..0.5 against 0.6..0.9 gives
        // 0.6..0.6.
        double out[4] = {9, 9, 9, 9};
        EXPECT_EQ(c.overlaps, model->IntersectOnVeve(out, c.a, c.b)) << c.a[0] << " " << c.b[0];
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c.out[i], out[i], Eps) << c.a[0] << " " << c.b[0] << " [" << i << "]";
        }
        // The output may be null when only the yes or no is wanted; a null rectangle, as below,
        // counts as no overlap.
        EXPECT_EQ(c.overlaps, model->IntersectOnVeve(nullptr, c.a, c.b));
    }
    double a[4] = {0, 0, 1, 1};
    EXPECT_FALSE(model->IntersectOnVeve(nullptr, nullptr, a));
    EXPECT_FALSE(model->IntersectOnVeve(nullptr, a, nullptr));
}

// The left edge is taken from the position, wrapped, then scaled: 1.9 seen from -1.5 is 3.4, which
// on a length of 4 wraps to -0.6, or -480 pixels of 800. The right edge keeps its distance from
// the left, so a rectangle is not torn at the wrap point. Heights do not wrap: -0.5 of 600 is
// -300.
TEST(VeveMath, LoopRectanglesToScreenPixels)
{
    struct Case {
        int cx, cy;
        double length, position;
        double rect[4];
        RECT expected;
    } cases[] = {
        {1024, 768, 2.5, 0.0, {0.25, 0.1, 0.75, 0.6}, {256, 77, 768, 461}},     // 76.8 rounds to 77 on its own
        {1280, 1024, 2.5, 0.5, {0.25, 0.1, 0.75, 0.6}, {-320, 102, 320, 614}},
        {1024, 768, 2.5, 0.0, {1.25, 0, 1.75, 1}, {-1280, 0, -768, 768}},       // half the length right: left
        {1024, 768, 2.5, 1.0, {-1.0, 0, -0.5, 1}, {512, 0, 1024, 768}},
        {1024, 768, 2.5, 0.0, {-0.00146484375, 0, 0.5, 0.5}, {-2, 0, 512, 384}}, // -1.5 away from zero; width alone
        {800, 600, 4.0, -1.5, {1.9, -0.5, 2.4, 0.25}, {-480, -300, -80, 150}},
        {640, 480, 2.5, 0.0, {0.1, 0.1, 0.1, 0.1}, {64, 48, 64, 48}},
    };
    for (const Case& c : cases) {
        FixedScreen screen(c.cx, c.cy);
        ModelHolder model(&screen);
        // The length goes first because SetPosition wraps by it: on the starting length of 2.5,
        // -1.5 would be stored as 1.0.
        model->SetLength(c.length);
        model->SetPosition(c.position);
        RECT r = {1, 1, 1, 1};
        ASSERT_EQ(0, model->VeveRectToScreen(c.rect, &r));
        EXPECT_EQ(c.expected.left, r.left) << c.cx << " " << c.rect[0];
        EXPECT_EQ(c.expected.top, r.top) << c.cx << " " << c.rect[0];
        EXPECT_EQ(c.expected.right, r.right) << c.cx << " " << c.rect[0];
        EXPECT_EQ(c.expected.bottom, r.bottom) << c.cx << " " << c.rect[0];
    }
}

// Adds the position to the pixels as a share of the screen: 0.5 + 256/1024 is 0.75. A caller that
// needs a place within the range has to normalize it.
TEST(VeveMath, ScreenPixelsToLoopRectanglesAreNotWrapped)
{
    struct Case {
        int cx, cy;
        double position;
        RECT rect;
        double expected[4];
    } cases[] = {
        {1024, 768, 0.5, {256, 192, 768, 576}, {0.75, 0.25, 1.25, 0.75}},
        {1024, 768, 1.0, {1024, 0, 2048, 768}, {2.0, 0, 3.0, 1.0}},  // beyond L/2: left as it is
        {1280, 1024, -0.25, {-640, -512, 0, 0}, {-0.75, -0.5, -0.25, 0}},
        {800, 600, 0.0, {80, 60, 80, 60}, {0.1, 0.1, 0.1, 0.1}},
    };
    for (const Case& c : cases) {
        FixedScreen screen(c.cx, c.cy);
        ModelHolder model(&screen);
        model->SetPosition(c.position);
        double out[4] = {};
        ASSERT_EQ(0, model->ScreenRectToVeve(&c.rect, out));
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(c.expected[i], out[i], Eps) << c.cx << " " << c.rect.left << " [" << i << "]";
        }
    }
}

TEST(VeveMath, ConversionsReadTheScreenAtEveryCallAndRefuseNulls)
{
    FixedScreen screen(1024, 768);
    ModelHolder model(&screen);
    const double rect[4] = {0.5, 0.5, 1.0, 1.0};
    RECT r;
    model->VeveRectToScreen(rect, &r);
    EXPECT_EQ(512, r.left);
    // The same model must follow a change of resolution, so it may not keep the size it first saw.
    screen.size = SIZE{2048, 1536};
    model->VeveRectToScreen(rect, &r);
    EXPECT_EQ(1024, r.left);
    EXPECT_EQ(1536, r.bottom);

    double out[4];
    EXPECT_EQ(-1, model->VeveRectToScreen(nullptr, &r));
    EXPECT_EQ(-1, model->VeveRectToScreen(rect, nullptr));
    EXPECT_EQ(-1, model->ScreenRectToVeve(nullptr, out));
    EXPECT_EQ(-1, model->ScreenRectToVeve(&r, nullptr));

    // Without a screen of its own a model measures the primary screen.
    ModelHolder system;
    system->VeveRectToScreen(rect, &r);
    // Adding one before halving matches the rounding of halves away from zero: a width of 1367
    // gives 683.5, so 684.
    EXPECT_EQ((GetSystemMetrics(SM_CXSCREEN) + 1) / 2, r.left);
    EXPECT_EQ((GetSystemMetrics(SM_CYSCREEN) + 1) / 2, r.top);
}

TEST(VeveMath, PixelRectanglesSurviveTheRoundTrip)
{
    FixedScreen screen(1024, 768);
    ModelHolder model(&screen);
    // Long enough that each left edge lies within half a turn of the position, where the way back
    // gives the same pixels. From -2.9, 300 pixels to the left is about -3.19, past the wrap point
    // at -3, and must still come back as -300.
    model->SetLength(6.0);
    for (double position : {0.0, 1.3, -2.9}) {
        model->SetPosition(position);
        for (RECT in : {RECT{0, 0, 1024, 768}, RECT{-300, 17, 5, 400}, RECT{1000, -20, 1700, 900}}) {
            double loop[4];
            RECT out;
            model->ScreenRectToVeve(&in, loop);
            model->VeveRectToScreen(loop, &out);
            EXPECT_EQ(in.left, out.left) << position;
            EXPECT_EQ(in.top, out.top) << position;
            EXPECT_EQ(in.right, out.right) << position;
            EXPECT_EQ(in.bottom, out.bottom) << position;
        }
    }
}

}  // namespace

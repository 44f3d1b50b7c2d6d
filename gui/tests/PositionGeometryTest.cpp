/*
 * Checks the arithmetic that places scroll bar and slider thumbs and turns cursor places back into
 * positions, with plain numbers and no window. The scroll bar half goes from range, page and
 * position to a thumb, and from a cursor row back to a position. The slider half converts between
 * values, fractions of the travel and pixels, then checks where the tick marks fall. Tables of
 * cases drive the thumb and tick tests, and the cases share no state.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "gui/PositionGeometry.h"

namespace {

struct ThumbCase {
    int range, page, position, height;
    int top, bottom;
};

TEST(ScrollGeometryTest, ThumbFollowsRangePageAndPosition)
{
    // With a height of 132 and a track of 100, the thumb's top is 16 plus its share of the free
    // travel. At position 45 of 90 that is 16 + 45 = 61, and the bottom lies 10 lower.
    const ThumbCase cases[] = {
        {100, 10, 0, 132, 16, 26},    // track 100, thumb 10
        {100, 10, 90, 132, 106, 116}, // at the end of its travel
        {100, 10, 45, 132, 61, 71},
        {1000, 1, 0, 132, 16, 21},    // never shorter than 5
        {3, 10, 0, 132, 0, 0},        // page beyond the range: no thumb
        {10, 10, 0, 132, 0, 0},
    };
    for (const ThumbCase& c : cases) {
        const scrollgeometry::Thumb thumb = scrollgeometry::ScrollThumb(c.range, c.page, c.position, c.height);
        EXPECT_EQ(c.top, thumb.top) << c.range << "/" << c.page << "@" << c.position;
        EXPECT_EQ(c.bottom, thumb.bottom) << c.range << "/" << c.page << "@" << c.position;
    }
}

TEST(ScrollGeometryTest, PositionRuleAndDrag)
{
    EXPECT_EQ(90, scrollgeometry::ClampPosition(95, 100, 10));
    EXPECT_EQ(0, scrollgeometry::ClampPosition(-4, 100, 10));
    // The end is range minus page, here 3 - 10 = -7. Position 1 lies above it and becomes -7,
    // while -7 itself is below zero and becomes 0, so the result alternates.
    EXPECT_EQ(-7, scrollgeometry::ClampPosition(1, 3, 10));  // the page exceeds the range
    EXPECT_EQ(0, scrollgeometry::ClampPosition(-7, 3, 10));

    // Grabbed at the thumb's top: the thumb's top follows the cursor over its 90 pixels of free travel.
    EXPECT_EQ(0, scrollgeometry::DragPosition(100, 10, 132, 16, 0));
    // 61 - 16 = 45 pixels into the 90 free ones, which stand for the positions 0 to 90.
    EXPECT_EQ(45, scrollgeometry::DragPosition(100, 10, 132, 61, 0));
    EXPECT_EQ(90, scrollgeometry::DragPosition(100, 10, 132, 106, 0));
    EXPECT_EQ(90, scrollgeometry::DragPosition(100, 10, 132, 500, 0));
    EXPECT_EQ(0, scrollgeometry::DragPosition(100, 10, 132, -50, 0));
    EXPECT_EQ(0, scrollgeometry::DragPosition(100, 10, 32, 20, 0));  // no travel at all
}

TEST(SliderGeometryTest, ValuesSnapToWholeUnits)
{
    // Every value of 0..100 comes back unchanged; values outside are clamped.
    for (int value = 0; value <= 100; ++value) {
        const float fraction = slidergeometry::Snap(slidergeometry::FractionOf(value, 0, 100), 0, 100);
        ASSERT_EQ(value, slidergeometry::ValueOf(fraction, 0, 100));
    }
    EXPECT_EQ(100, slidergeometry::ValueOf(slidergeometry::FractionOf(150, 0, 100), 0, 100));
    EXPECT_EQ(0, slidergeometry::ValueOf(slidergeometry::FractionOf(-3, 0, 100), 0, 100));
    // 37% of the travel with ten units: 3.7 + 0.5, truncated.
    EXPECT_EQ(4, slidergeometry::ValueOf(slidergeometry::Snap(0.37f, 0, 10), 0, 10));
    // No whole units: the place is 0.
    EXPECT_EQ(0.0f, slidergeometry::Snap(0.6f, 5, 5));
    EXPECT_EQ(0.0f, slidergeometry::FractionOf(9, 5, 5));

    EXPECT_EQ(0.0f, slidergeometry::FractionAt(-1, 200, 10));
    EXPECT_EQ(1.0f, slidergeometry::FractionAt(196, 200, 10));
    // The divisor is the width less half a thumb: 39 / (200 - 5) = 0.2. For the same reason 196 is
    // already past the end and gives 1.
    EXPECT_FLOAT_EQ(0.2f, slidergeometry::FractionAt(39, 200, 10));
    EXPECT_EQ(0, slidergeometry::ThumbLeft(0.0f, 200, 10));
    EXPECT_EQ(190, slidergeometry::ThumbLeft(1.0f, 200, 10));
}

struct TickCase {
    const char* what;
    int width, thumbWidth, minimum, maximum;
    size_t count;  // (size_t)-1: only that it ends and keeps the spacing
};

TEST(SliderGeometryTest, TicksEndForEveryStepAndStaySixPixelsApart)
{
    const TickCase cases[] = {
        {"ten units over 200 pixels", 200, 10, 0, 10, 11},
        {"many units are thinned", 200, 10, 0, 100, static_cast<size_t>(-1)},
        {"maximum below minimum", 200, 10, 10, 0, 0},
        {"no units", 200, 10, 4, 4, 0},
        {"narrower than two thumbs, few units", 30, 20, 0, 2, 0},
        {"narrower than two thumbs, step of minus six or less", 31, 30, 0, 1, 0},
        {"no room for a tick", 8, 20, 0, 10, 0},
    };
    for (const TickCase& c : cases) {
        const std::vector<float> ticks = slidergeometry::TickPositions(c.width, c.thumbWidth, c.minimum, c.maximum);
        // The thinned case leaves the exact number of ticks open and asks just for a non-empty
        // result.
        if (c.count != static_cast<size_t>(-1)) {
            EXPECT_EQ(c.count, ticks.size()) << c.what;
        } else {
            EXPECT_FALSE(ticks.empty()) << c.what;
        }
        // Starting at 1 keeps the loop from running for an empty result, where size() - 1 would
        // wrap around.
        for (size_t i = 1; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i] - ticks[i - 1], 6.0f) << c.what;
        }
        for (float x : ticks) {
            EXPECT_GE(x, c.thumbWidth / 2) << c.what;
            EXPECT_LE(x, c.width - c.thumbWidth / 2) << c.what;
        }
    }
}

}  // namespace

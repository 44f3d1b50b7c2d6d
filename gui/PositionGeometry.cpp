// The arithmetic of the scroll bar and the slider.
#include <windows.h>

#include "PositionGeometry.h"

#include <algorithm>

namespace scrollgeometry {

// The thumb takes the share of the track that the page takes of the range, and its top moves
// through what is left as position runs from 0 to range - page. With range 200, page 50, position
// 150 and height 132, the track is 100, the length 25, the top 91 and the bottom 116, where the
// lower arrow begins.
Thumb ScrollThumb(int range, int page, int position, int height)
{
    Thumb thumb;
    if (range <= page) {
        return thumb;
    }
    const int track = height - 2 * kArrowSize;
    thumb.length = static_cast<int>(static_cast<double>(page) / range * track);
    thumb.top = static_cast<int>(static_cast<double>(position) / (range - page) * (track - thumb.length)) +
                kArrowSize;
    thumb.bottom = thumb.top + std::max(thumb.length, kMinThumb);
    return thumb;
}

int ClampPosition(int position, int range, int page)
{
    if (position < 0) {
        return 0;
    }
    if (position > range - page) {
        return range - page;
    }
    return position;
}

int DragPosition(int range, int page, int height, int y, int grabOffset)
{
    // Only the length is used, and it does not depend on the position, so 0 will do.
    const Thumb thumb = ScrollThumb(range, page, 0, height);
    const int freeTravel = height - 2 * kArrowSize - thumb.length;
    if (freeTravel <= 0) {
        return 0;
    }
    // Range 200, page 50 and height 132 leave 75 pixels of travel; y 60 grabbed at 6 gives offset
    // 38 and position 76.
    const int offset = std::min(std::max(y - grabOffset - kArrowSize, 0), freeTravel);
    return static_cast<int>(static_cast<double>(range - page) * offset / freeTravel);
}

}  // namespace scrollgeometry

namespace slidergeometry {

float Snap(float fraction, int minimum, int maximum)
{
    const int units = maximum - minimum;
    if (units == 0) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<int>(units * fraction + 0.5f)) / units;
}

float FractionAt(int x, int width, int thumbWidth)
{
    const int travel = width - thumbWidth / 2;
    if (x < 0) {
        return 0.0f;
    }
    if (x > travel) {
        return 1.0f;
    }
    // Only x = 0 with a travel of 0 gets this far, and it would divide by zero below.
    if (travel <= 0) {
        return 0.0f;
    }
    return static_cast<float>(x) / travel;
}

int ValueOf(float fraction, int minimum, int maximum)
{
    const float units = (maximum - minimum) * fraction;
    // The cast cuts toward zero, so the half takes the sign of units. From 10 down to 0, fraction
    // 0.37 gives -3.7, then -4, and the value 6.
    const int whole = static_cast<int>(units + (units < 0 ? -0.5f : 0.5f));
    return minimum + whole;
}

float FractionOf(int value, int minimum, int maximum)
{
    if (maximum == minimum) {
        return 0.0f;
    }
    // Clamped between the two ends whichever of them is the larger, so a slider whose ends were set the wrong
    // way round still gives a place between them.
    const int low = std::min(minimum, maximum);
    const int high = std::max(minimum, maximum);
    value = std::min(std::max(value, low), high);
    // With reversed ends both differences are negative or zero, so the quotient still lies in 0 to
    // 1.
    return static_cast<float>(value - minimum) / (maximum - minimum);
}

int ThumbLeft(float fraction, int width, int thumbWidth)
{
    const int left = static_cast<int>((width - thumbWidth / 2) * fraction) - thumbWidth / 2;
    return std::max(left, 0);
}

std::vector<float> TickPositions(int width, int thumbWidth, int minimum, int maximum)
{
    std::vector<float> ticks;
    const int half = thumbWidth / 2;
    const int units = maximum - minimum;
    if (units <= 0 || width - half < half) {
        return ticks;
    }
    float step = static_cast<float>(width - 2 * thumbWidth) / units;
    // A step of 0 or less would never reach the right end (the loop used to spin inside WM_PAINT).
    if (step <= 0.0f) {
        return ticks;
    }
    // Widening by a whole factor keeps ticks on whole units: a step of 2 is multiplied by 4 and
    // becomes 8.
    if (step < 6.0f) {
        step *= 1 + static_cast<int>(6.0f / step);
    }
    step += 0.001f;
    for (float x = static_cast<float>(half); x <= width - half; x += step) {
        ticks.push_back(x);
    }
    return ticks;
}

}  // namespace slidergeometry

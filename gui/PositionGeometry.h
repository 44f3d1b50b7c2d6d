#pragma once
#include <windows.h>

#include <vector>

// The arithmetic of the scroll bar and the slider, kept apart from their windows so that it can be checked on
// its own: thumbs, the position rule, dragging, snapping to whole units and the slider's tick marks.
namespace scrollgeometry {

// Height of each arrow area at the ends of a scroll bar's track.
const int kArrowSize = 16;
// A thumb is never drawn shorter than this.
const int kMinThumb = 5;

struct Thumb {
    int top = 0;     // 0 and 0 when there is no thumb
    int bottom = 0;
    int length = 0;  // the unclamped length that the drag arithmetic uses
    bool present() const { return bottom > top; }
};

// The thumb of a scroll bar whose content is `height` pixels high; offsets are from the content's top.
Thumb ScrollThumb(int range, int page, int position, int height);
// The position rule without its side effects: at least 0, then at most range - page (negative while the page
// exceeds the range).
int ClampPosition(int position, int range, int page);
// The position a drag gives for a cursor at y with the thumb grabbed grabOffset pixels below its top.
int DragPosition(int range, int page, int height, int y, int grabOffset);

}  // namespace scrollgeometry

namespace slidergeometry {

// The value's place snapped to whole units of maximum - minimum; 0 without units.
float Snap(float fraction, int minimum, int maximum);
// The place a point x gives on a slider of content width `width` with a thumb `thumbWidth` wide (not snapped).
float FractionAt(int x, int width, int thumbWidth);
// The whole value that a place stands for.
int ValueOf(float fraction, int minimum, int maximum);
// The place of a value, clamped into minimum .. maximum (not snapped).
float FractionOf(int value, int minimum, int maximum);
// Left edge of the thumb, never left of 0.
int ThumbLeft(float fraction, int width, int thumbWidth);
// The x positions of the tick marks, left to right. The ticks stay at least 6 pixels apart, and a slider with no
// room or no whole units (maximum at or below minimum) has none.
std::vector<float> TickPositions(int width, int thumbWidth, int minimum, int maximum);

}  // namespace slidergeometry

// The scroll bar, slider and page host behaviours and their creators.
#include <windows.h>

#include "PositionKinds.h"

#include <algorithm>

#include "../common/Raii.h"
#include "PositionGeometry.h"

using scrollgeometry::kArrowSize;

namespace {

// Draws with whatever pen is selected into the DC. LineTo leaves out its end point, so a line from
// x0 to x1 covers x1 - x0 pixels.
void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

}  // namespace

// ---- scroll bar ----

void ScrollBar::Init(IGuiManager* manager, IGuiControl* control)
{
    manager_ = manager;
    control_ = control;
    range_ = page_ = position_ = grabOffset_ = 0;
    dragging_ = false;
    // Both coordinates at -1 mean that no press is being repeated; Timer ignores its ticks in that
    // state.
    repeatPoint_ = {-1, -1};
}

// Drags, presses and property writes all come through here, so the stored position is clamped in
// one place. The buddy is told after position_ is stored: if it answers by setting the same
// position, the equality test ends the exchange instead of looping.
void ScrollBar::SetPosition(int position)
{
    position = scrollgeometry::ClampPosition(position, range_, page_);
    if (position == position_) {
        return;
    }
    position_ = position;
    control_->Invalidate(nullptr);
    if (IGuiControl* buddy = control_->GetBuddy()) {
        buddy->OnScroll(position_);
    }
}

// Serves the first press and its repeats alike: LButtonDown passes the mouse point, Timer passes
// repeatPoint_. The whole decision is taken again on each call, because the thumb has moved in
// between.
void ScrollBar::Press(int x, int y)
{
    const RECT content = ContentRect();
    const int height = content.bottom - content.top;
    const int localY = y - content.top;
    const scrollgeometry::Thumb thumb = scrollgeometry::ScrollThumb(range_, page_, position_, height);
    // This branch also ends a repeat: once paging has brought the thumb under the cursor, the
    // press turns into a drag and the timer stops.
    if (thumb.present() && localY >= thumb.top && localY < thumb.bottom) {
        dragging_ = true;
        // The distance from the thumb's top to the cursor, which DragPosition needs to keep the
        // grabbed spot under the mouse. With the thumb's top at 40 and the press at 47 it is 7.
        grabOffset_ = localY - thumb.top;
        control_->KillTimer(kRepeatTimer);
        return;
    }
    int step;
    if (localY < kArrowSize) {
        step = -1;
    } else if (localY >= height - kArrowSize) {
        step = 1;
    } else {
        // A press on the thumb has returned above, so with a thumb present a point higher than
        // thumb.bottom lies above it and pages back.
        step = localY < thumb.bottom ? -page_ : page_;
    }
    SetPosition(position_ + step);
    // Has to be read before repeatPoint_ is written below. The first press finds {-1, -1} and
    // waits kFirstRepeatMs; a repeat finds a point and waits the shorter kRepeatMs.
    const bool repeating = repeatPoint_.x != -1 || repeatPoint_.y != -1;
    control_->SetTimer(kRepeatTimer, repeating ? kRepeatMs : kFirstRepeatMs);
    // Preset with the press point, which stands if the cursor query leaves it alone. The stored
    // point is renewed at each step, so a repeat follows a mouse that has moved along the bar
    // since the button went down.
    POINT cursor = {x, y};
    control_->GetCursorPos(&cursor);
    repeatPoint_ = cursor;
}

void ScrollBar::LButtonDown(int x, int y)
{
    if (!control_) {
        return;
    }
    // The capture comes before the press: Timer and MouseMove take a missing capture as the end of
    // the press, so without it the first repeat would be dropped.
    SetCapture(Hwnd());
    Press(x, y);
}

// A message box or another application may take the mouse in the middle of a press: the press ends there.
bool ScrollBar::LostCapture()
{
    if (GetCapture() == Hwnd()) {
        return false;
    }
    // The same reset as in LButtonUp, but without ReleaseCapture, since the capture is no longer
    // this window's to give up.
    dragging_ = false;
    control_->KillTimer(kRepeatTimer);
    repeatPoint_ = {-1, -1};
    return true;
}

void ScrollBar::Timer(int id)
{
    // LostCapture changes state when it answers true, so it is asked last, and only while a press
    // is being repeated.
    if (id == kRepeatTimer && (repeatPoint_.x != -1 || repeatPoint_.y != -1) && !LostCapture()) {
        Press(repeatPoint_.x, repeatPoint_.y);
    }
}

void ScrollBar::MouseMove(int, int y)
{
    // dragging_ is set only by a press, and LButtonDown lets none through without a control, so
    // control_ needs no test of its own here.
    if (!dragging_ || LostCapture()) {
        return;
    }
    const RECT content = ContentRect();
    SetPosition(scrollgeometry::DragPosition(range_, page_, content.bottom - content.top, y - content.top,
                                             grabOffset_));
}

void ScrollBar::LButtonUp(int, int)
{
    if (!control_) {
        return;
    }
    // Released only when it is still ours; otherwise another window of this thread would lose a
    // capture it has just taken.
    if (GetCapture() == Hwnd()) {
        ReleaseCapture();
    }
    dragging_ = false;
    control_->KillTimer(kRepeatTimer);
    repeatPoint_ = {-1, -1};
}

void ScrollBar::HighlightChanged()
{
    control_->Invalidate(nullptr);
}

int ScrollBar::SetProperty(int id, intptr_t value)
{
    switch (id) {
    case ControlProperty::ScrollPosition:
        // Clamped against the range and page held at this moment, so a caller that sets all three
        // writes the position last.
        SetPosition(static_cast<int>(value));
        return 0;
    case ControlProperty::ScrollRange:
        range_ = static_cast<int>(value);
        control_->Invalidate(nullptr);
        return 0;
    case ControlProperty::ScrollPage:
        page_ = static_cast<int>(value);
        control_->Invalidate(nullptr);
        return 0;
    default:
        return -1;
    }
}

int ScrollBar::GetProperty(int id, int* out)
{
    if (!out) {
        return -1;
    }
    switch (id) {
    case ControlProperty::ScrollPosition:
        *out = position_;
        return 0;
    case ControlProperty::ScrollRange:
        *out = range_;
        return 0;
    case ControlProperty::ScrollPage:
        *out = page_;
        return 0;
    default:
        return -1;
    }
}

void ScrollBar::Paint(HDC dc)
{
    const RECT content = ContentRect();
    const int width = content.right - content.left;
    const int height = content.bottom - content.top;
    if (!(control_->GetStyle() & ControlStyle::ParentBackground)) {
        manager_->FillAlpha(dc, &content, manager_->GetColor(0), 1.0f);
    }
    {
        // The inner scope ends the use of this pen before the thumb's pen is made. Locals are
        // destroyed in reverse order, so the selection is undone before the pen is deleted; the
        // order of these two declarations matters.
        UniquePen pen(CreatePen(PS_SOLID, 1, manager_->GetColor(1)));
        SelectedObject selected(dc, pen.Get());
        // Centres an arrow head eight pixels across: with a content width of 18 it starts five
        // pixels in.
        const int x0 = content.left + (width - 8) / 2;
        const int top = content.top;
        // The fourth point steps back one pixel because Polyline leaves out its last point;
        // without it the right tip at x0 + 8 would be missing. The down arrow mirrors this one:
        // row 10 from the top becomes row height - 11.
        const POINT up[4] = {{x0, top + 10}, {x0 + 4, top + 6}, {x0 + 8, top + 10}, {x0 + 7, top + 10}};
        const POINT down[4] = {{x0, top + height - 11}, {x0 + 4, top + height - 7}, {x0 + 8, top + height - 11},
                               {x0 + 7, top + height - 11}};
        Polyline(dc, up, 4);
        Polyline(dc, down, 4);
    }
    const scrollgeometry::Thumb thumb = scrollgeometry::ScrollThumb(range_, page_, position_, height);
    if (!thumb.present()) {
        return;
    }
    UniquePen pen(CreatePen(PS_SOLID, 1, manager_->GetColor(2)));
    SelectedObject selected(dc, pen.Get());
    // The thumb is hatched, not filled: every second row gets a line, so a thumb from 20 to 30 is
    // drawn as rows 20, 22, 24, 26 and 28.
    for (int y = thumb.top; y < thumb.bottom; y += 2) {
        Line(dc, content.left, content.top + y, content.right, content.top + y);
    }
}

// ---- slider ----

Slider::~Slider()
{
    // Gives back the image references fetched in Init. Either can be null, when Init did not run
    // or the manager had no such image.
    if (thumbImage_) {
        thumbImage_->Release();
    }
    if (thumbHighlightImage_) {
        thumbHighlightImage_->Release();
    }
}

void Slider::Init(IGuiManager* manager, IGuiControl* control)
{
    manager_ = manager;
    control_ = control;
    thumbImage_ = manager_->GetImage(11);
    thumbHighlightImage_ = manager_->GetImage(12);
    SIZE size = {0, 0};
    // GetSize answers 0 on success. Without an image or a size the thumb keeps its width and
    // height of 0. The highlight image is drawn at this same size.
    if (thumbImage_ && thumbImage_->GetSize(&size) == 0) {
        thumbWidth_ = size.cx;
        thumbHeight_ = size.cy;
    }
    dragging_ = false;
    minimum_ = 0;
    maximum_ = 100;
    fraction_ = 0.0f;
}

RECT Slider::ThumbRect() const
{
    const RECT content = ContentRect();
    const int width = content.right - content.left;
    const int height = content.bottom - content.top;
    RECT thumb;
    thumb.left = content.left + slidergeometry::ThumbLeft(fraction_, width, thumbWidth_);
    thumb.right = thumb.left + thumbWidth_;
    // Two pixels below the middle: with a content height of 40 and a thumb height of 21 the top is
    // 20 - 10 + 2 = 12, and the bottom 33.
    thumb.top = content.top + height / 2 - thumbHeight_ / 2 + 2;
    thumb.bottom = thumb.top + thumbHeight_;
    return thumb;
}

void Slider::SetFraction(float fraction)
{
    // Snapped before the comparison, so mouse moves that end on the same step cause no repaint.
    fraction = slidergeometry::Snap(fraction, minimum_, maximum_);
    if (fraction != fraction_) {
        fraction_ = fraction;
        control_->Invalidate(nullptr);
    }
}

void Slider::SetFromPoint(int x)
{
    const RECT content = ContentRect();
    SetFraction(slidergeometry::FractionAt(x - content.left, content.right - content.left, thumbWidth_));
}

void Slider::LButtonDown(int x, int y)
{
    if (!control_) {
        return;
    }
    RECT grab = ThumbRect();
    // The thumb can be grabbed up to ten pixels to its left or right: a thumb from 50 to 61
    // answers from 40 up to, but not including, 71. The test uses the thumb's place before the
    // jump below; taken afterwards, the thumb would already be under the cursor.
    InflateRect(&grab, 10, 0);
    const POINT point = {x, y};
    if (PtInRect(&grab, point)) {
        dragging_ = true;
        SetCapture(Hwnd());
    }
    // A press on the track jumps the thumb there.
    SetFromPoint(x);
}

void Slider::MouseMove(int x, int)
{
    // A drag whose mouse capture went elsewhere (a message box, another application) has ended.
    if (dragging_ && GetCapture() != Hwnd()) {
        dragging_ = false;
    }
    if (dragging_) {
        SetFromPoint(x);
    }
}

void Slider::LButtonUp(int, int)
{
    if (!control_) {
        return;
    }
    if (dragging_) {
        dragging_ = false;
        if (GetCapture() == Hwnd()) {
            ReleaseCapture();
        }
    }
    // Sent at every release, also after a plain jump on the track, and after the drag has been
    // closed. SetFraction itself tells the parent nothing, so this is where it learns of a change
    // made with the mouse.
    NotifyParent(control_, 0);
}

void Slider::HighlightChanged()
{
    // The highlight shows only on the thumb, so the rest of the slider is left out of the repaint.
    const RECT thumb = ThumbRect();
    control_->Invalidate(&thumb);
}

int Slider::SetProperty(int id, intptr_t value)
{
    switch (id) {
    case ControlProperty::SliderValue:
        // What is kept is the fraction, not the value. Later changes of the bounds leave fraction_
        // as it is, so set the bounds first and the value after them.
        SetFraction(slidergeometry::FractionOf(static_cast<int>(value), minimum_, maximum_));
        return 0;
    case ControlProperty::SliderMinimum:
        minimum_ = static_cast<int>(value);
        return 0;
    case ControlProperty::SliderMaximum:
        maximum_ = static_cast<int>(value);
        return 0;
    default:
        return -1;
    }
}

int Slider::GetProperty(int id, int* out)
{
    if (!out) {
        return -1;
    }
    switch (id) {
    case ControlProperty::SliderValue:
        *out = slidergeometry::ValueOf(fraction_, minimum_, maximum_);
        return 0;
    case ControlProperty::SliderMinimum:
        *out = minimum_;
        return 0;
    case ControlProperty::SliderMaximum:
        *out = maximum_;
        return 0;
    default:
        return -1;
    }
}

void Slider::Paint(HDC dc)
{
    const RECT content = ContentRect();
    const int width = content.right - content.left;
    const int height = content.bottom - content.top;
    const int left = content.left;
    const int mid = content.top + height / 2;
    if (!(control_->GetStyle() & ControlStyle::ParentBackground)) {
        manager_->FillAlpha(dc, &content, manager_->GetColor(0), 1.0f);
    }
    // The groove: a two-pixel band with a lighter line and a shadow line under it.
    RECT band = {left, mid - 1, left + width, mid + 1};
    manager_->FillAlpha(dc, &band, manager_->GetColor(17), 1.0f);
    {
        UniquePen pen(CreatePen(PS_SOLID, 1, manager_->GetColor(18)));
        SelectedObject selected(dc, pen.Get());
        Line(dc, left + 1, mid, left + width, mid);
    }
    {
        UniquePen pen(CreatePen(PS_SOLID, 1, manager_->GetColor(19)));
        SelectedObject selected(dc, pen.Get());
        Line(dc, left + 1, mid + 1, left + width, mid + 1);
    }
    // Half a thumb is left free at both ends: a width of 110 and a thumb of 11 give half = 5 and
    // span = 100, so a tick at x = 55 gets t = 0.5.
    const int half = thumbWidth_ / 2;
    const float span = static_cast<float>(width - 2 * half);
    for (float x : slidergeometry::TickPositions(width, thumbWidth_, minimum_, maximum_)) {
        // The test of span avoids a division by zero when the control is no wider than its thumb,
        // and the clamp keeps the blend within its two colours.
        const float t = span > 0 ? std::min(std::max((x - half) / span, 0.0f), 1.0f) : 0.0f;
        UniquePen pen(CreatePen(PS_SOLID, 1, manager_->BlendColors(0, 2, t)));
        SelectedObject selected(dc, pen.Get());
        // Runs upward and leaves out its end point, so a tick covers the four rows from mid - 11
        // to mid - 14.
        Line(dc, left + static_cast<int>(x), mid - 11, left + static_cast<int>(x), mid - 15);
    }
    const RECT thumb = ThumbRect();
    auto drawThumb = [&](ISkinImage* image, float alpha) {
        if (image && alpha > 0.0f) {
            manager_->DrawBitmap(dc, thumb.left, thumb.top, thumbWidth_, thumbHeight_, image->GetBitmap(), 0, 0, -1,
                                 -1, std::min(alpha, 1.0f), false);
        }
    };
    drawThumb(thumbImage_, 1.0f);
    // Drawn over the normal thumb with the highlight level as its opacity, so the two blend as the
    // level rises; at 0 nothing is drawn.
    drawThumb(thumbHighlightImage_, control_->GetHighlight());
}

// ---- page host ----

void PageHost::PlacePage()
{
    // Runs for a new page and at each resize, so the page keeps filling the content area. There
    // may be no page at all.
    if (page_) {
        RECT content = ContentRect();
        page_->SetRect(&content);
    }
}

int PageHost::SetProperty(int id, intptr_t value)
{
    if (id != ControlProperty::Page) {
        return -1;
    }
    ISkinWindow* page = reinterpret_cast<ISkinWindow*>(value);
    if (page == page_) {
        return 0;
    }
    // Only a window made inside this host can be its page.
    if (page && page->GetParentQvWnd() != control_->GetQvWnd()) {
        return -1;
    }
    // The new page is placed and shown before the old one is hidden, so the host's bare surface
    // does not appear between them. A null page just hides the previous one.
    ISkinWindow* previous = page_;
    page_ = page;
    if (page_) {
        PlacePage();
        page_->Show();
    }
    if (previous) {
        previous->Hide();
    }
    return 0;
}

int PageHost::GetProperty(int id, int* out)
{
    if (id != ControlProperty::Page || !out) {
        return -1;
    }
    *out = static_cast<int>(reinterpret_cast<intptr_t>(page_));
    return 0;
}

void PageHost::Size(int, int)
{
    PlacePage();
}

void PageHost::SetFocus(HWND)
{
    // Focus given to the host is handed on to its page. The call needs the global qualifier, since
    // the plain name would mean this method.
    if (HWND page = SkinWindowHwnd(page_)) {
        ::SetFocus(page);
    }
}

// ---- creators ----

namespace {

template <class Behaviour>
IGuiControl* CreateInitialisedKind(IGuiManager* manager, ISkinWindow* parent, int kind, DWORD windowStyle)
{
    Behaviour* behaviour = new (std::nothrow) Behaviour(manager);
    if (!behaviour) {
        return nullptr;
    }
    IGuiControl* control = MakeControl(manager, parent, kind, windowStyle, behaviour);
    if (control) {
        // Init stores the control and later methods use it without a test, so it runs only once a
        // control exists.
        behaviour->Init(manager, control);
    }
    // The creating reference is given up on both paths, with or without a control.
    behaviour->Release();
    return control;
}

}  // namespace

IGuiControl* CreateScrollBar(IGuiManager* manager, ISkinWindow* parent)
{
    return CreateInitialisedKind<ScrollBar>(manager, parent, ControlKind::ScrollBar, WS_CHILD);
}

IGuiControl* CreateSlider(IGuiManager* manager, ISkinWindow* parent)
{
    return CreateInitialisedKind<Slider>(manager, parent, ControlKind::Slider, WS_CHILD);
}

IGuiControl* CreatePageHost(IGuiManager* manager, ISkinWindow* parent)
{
    // PageHost has no Init of its own and its page starts as null, so it skips the two-step
    // creation used for the other two kinds.
    return CreateDrawnKind(new (std::nothrow) PageHost(manager), manager, parent, ControlKind::PageHost,
                           WS_CHILD | WS_CLIPSIBLINGS);
}

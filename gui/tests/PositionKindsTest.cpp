/*
 * Drives real scroll bar, slider and page host controls and reads the outcome back through their
 * properties, their pixels and the notifications they send. Input arrives in three ways: as moves
 * and presses of the cursor, as messages sent straight to the control's window, and as direct
 * calls on its behaviour where timer ticks must be counted exactly. Scroll bars report to a buddy
 * control that appends to a list shared by the file and emptied before each test. Slider
 * notifications are read from the fixture's listener instead. The slider fixture builds on the
 * scroll bar one, so its set-up runs that one first.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

#include "gui/ControlHelpers.h"
#include "gui/PositionKinds.h"
#include "gui/tests/KindTestSupport.h"

using namespace kindtest;

namespace {

const int kRecordingKind = 500;
// Kept at file level because the manager creates the recorder through a plain function, which has
// no access to the fixture.
std::vector<int> g_scrolled;

// The buddy of the scroll bar tests: it records the positions it is sent.
class ScrollRecorder : public ControlBehaviourBase {
public:
    void OnScroll(int position) override { g_scrolled.push_back(position); }
};

IGuiControl* CreateScrollRecorder(IGuiManager* manager, ISkinWindow* parent)
{
    ScrollRecorder* behaviour = new (std::nothrow) ScrollRecorder();
    IGuiControl* control = MakeControl(manager, parent, kRecordingKind, WS_CHILD, behaviour);
    // This function's own reference is given up after MakeControl has received the behaviour.
    // Released earlier, the object could be gone before the control takes it.
    behaviour->Release();
    return control;
}

class PositionKindsTest : public KindTest {
protected:
    // The base set-up comes first because registering the kind needs manager_. The list is emptied
    // here since it outlives a single test.
    void SetUp() override
    {
        KindTest::SetUp();
        g_scrolled.clear();
        ASSERT_EQ(0, manager_->RegisterControlKind(kRecordingKind, CreateScrollRecorder));
    }
    int Get(IGuiControl* control, int property)
    {
        // A value that no test expects, so a read that leaves it untouched shows up as a failed
        // comparison.
        int value = -99;
        control->GetProperty(property, &value);
        return value;
    }
    // A scroll bar 16 x 132 whose buddy records.
    IGuiControl* MakeScrollBar(int range, int page)
    {
        IGuiControl* bar = Make(ControlKind::ScrollBar, 300, 10, 16, 132, 3);
        IGuiControl* buddy = Make(kRecordingKind, 10, 10, 100, 100, 4);
        if (bar && buddy) {
            // The buddy is attached before range and page are set. Neither of those reports a
            // scroll, so a test starts with an empty list.
            bar->SetBuddy(buddy);
            bar->SetProperty(ControlProperty::ScrollRange, range);
            bar->SetProperty(ControlProperty::ScrollPage, page);
        }
        return bar;
    }
};

TEST_F(PositionKindsTest, TheScrollBarKeepsItsPositionInRangeAndTellsItsBuddy)
{
    IGuiControl* bar = MakeScrollBar(100, 10);
    ASSERT_NE(nullptr, bar);
    // The end is 100 - 10 = 90. A position past it is cut back and still accepted with 0, and the
    // buddy receives the 90, not the 95 asked for.
    EXPECT_EQ(0, bar->SetProperty(ControlProperty::ScrollPosition, 95));
    EXPECT_EQ(90, Get(bar, ControlProperty::ScrollPosition));
    EXPECT_EQ(0, bar->SetProperty(ControlProperty::ScrollPosition, 90));  // unchanged: not reported again
    ASSERT_EQ(std::vector<int>({90}), g_scrolled);
    // Range and page do not move the position, even past the new end.
    bar->SetProperty(ControlProperty::ScrollRange, 50);
    // A range of 50 would put the end at 40, yet the stored position stays until it is set again.
    EXPECT_EQ(90, Get(bar, ControlProperty::ScrollPosition));
    EXPECT_EQ(50, Get(bar, ControlProperty::ScrollRange));
    EXPECT_EQ(10, Get(bar, ControlProperty::ScrollPage));
    // A slider's property is refused by the scroll bar with -1.
    EXPECT_EQ(-1, bar->SetProperty(ControlProperty::SliderValue, 1));
    // Painted at the end of its travel: the thumb's stripes from y 106 on, every second row.
    bar->SetProperty(ControlProperty::ScrollRange, 100);
    // With the range back at 100, position 90 is the end again and the thumb covers rows 106 to
    // 116. Row 114 is an even number of rows below 106 and has the stripe colour; row 60 is bare
    // track.
    Snapshot look(bar);
    EXPECT_EQ(SkinColor(2), look.At(3, 106));
    EXPECT_EQ(SkinColor(0), look.At(3, 107));
    EXPECT_EQ(SkinColor(2), look.At(3, 114));
    EXPECT_EQ(SkinColor(0), look.At(3, 60));
}

TEST_F(PositionKindsTest, ArrowsStepAndAPageBeyondTheRangeGivesANegativeEnd)
{
    IGuiControl* bar = MakeScrollBar(3, 10);
    ASSERT_NE(nullptr, bar);
    ClickControl(bar, 8, 125);  // the down arrow
    // One step down from 0 gives 1, which is above the end of 3 - 10 = -7 and is cut to -7. The
    // step up then goes below zero and lands on 0, so the bar jumps between the two.
    EXPECT_EQ(-7, Get(bar, ControlProperty::ScrollPosition));
    ClickControl(bar, 8, 5);    // the up arrow
    EXPECT_EQ(0, Get(bar, ControlProperty::ScrollPosition));
    EXPECT_EQ(std::vector<int>({-7, 0}), g_scrolled);
    // A finished click must not leave the mouse captured.
    EXPECT_EQ(nullptr, GetCapture());
}

TEST_F(PositionKindsTest, HoldingAnArrowRepeatsUntilTheReleaseAndTheTrackPagesTowardTheCursor)
{
    IGuiControl* bar = MakeScrollBar(100, 10);
    ASSERT_NE(nullptr, bar);
    IControlBehaviour* behaviour = bar->GetBehaviour();
    const POINT arrow = ScreenPointOf(bar, 8, 125);
    // Timer receives no coordinates, so the cursor itself is put over the arrow before the press.
    MoveCursorTo(arrow.x, arrow.y);
    // No message runs from here: the repeat timer's ticks are the test's calls.
    behaviour->LButtonDown(8, 125);
    EXPECT_EQ(1, Get(bar, ControlProperty::ScrollPosition));
    behaviour->Timer(0);
    behaviour->Timer(0);
    // The press makes the first step and the two ticks one more each: 1 + 2 = 3.
    EXPECT_EQ(3, Get(bar, ControlProperty::ScrollPosition));
    behaviour->Timer(7);  // not the repeat timer
    behaviour->LButtonUp(8, 125);
    // A tick that arrives after the release must change nothing.
    behaviour->Timer(0);
    EXPECT_EQ(3, Get(bar, ControlProperty::ScrollPosition));
    // KillTimer fails for a timer that no longer exists, which shows that the release has already
    // stopped the repeat.
    EXPECT_FALSE(KillTimer(HwndOf(bar), kClientTimerBase + 0));

    // Held on the track below the thumb: pages until the thumb reaches the cursor, then drags instead.
    const POINT track = ScreenPointOf(bar, 8, 100);
    MoveCursorTo(track.x, track.y);
    behaviour->LButtonDown(8, 100);
    // The press pages at once: 3 + 10 = 13.
    EXPECT_EQ(13, Get(bar, ControlProperty::ScrollPosition));
    // Pages go 23, 33 and so on to 83, seven ticks in all. There the thumb covers rows 99 to 109
    // and so holds the cursor's row 100. The remaining ticks must not page on, though the switch
    // to dragging may still move the position, hence the bounds 83 and 90 below.
    for (int i = 0; i < 20; ++i) {
        behaviour->Timer(0);
    }
    const int stopped = Get(bar, ControlProperty::ScrollPosition);
    EXPECT_GE(stopped, 83);
    EXPECT_LE(stopped, 90);
    behaviour->LButtonUp(8, 100);
}

// A message box or another application may take the mouse in the middle of a press: the scroll bar stops
// repeating and dragging there, also when the system cancels the press (WM_CANCELMODE).
TEST_F(PositionKindsTest, TheScrollBarStopsWhenItsPressLosesTheMouse)
{
    for (bool cancelMode : {false, true}) {
        SCOPED_TRACE(cancelMode ? "WM_CANCELMODE" : "another window takes the mouse");
        IGuiControl* bar = MakeScrollBar(100, 10);
        ASSERT_NE(nullptr, bar);
        const HWND hwnd = HwndOf(bar);
        // Held on the lower arrow: one step, then the repeat's ticks.
        const POINT arrow = ScreenPointOf(bar, 8, 125);
        MoveCursorTo(arrow.x, arrow.y);
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 125));
        ASSERT_EQ(hwnd, GetCapture());
        EXPECT_EQ(1, Get(bar, ControlProperty::ScrollPosition));
        // The two calls return different types, so both arms are cast to void to make the
        // conditional expression valid.
        cancelMode ? (void)SendMessageA(hwnd, WM_CANCELMODE, 0, 0) : (void)SetCapture(window_->GetQvWnd()->GetHwnd());
        for (int tick = 0; tick < 20; ++tick) {
            // The ticks are called directly and so arrive even if the system timer is gone. The
            // behaviour itself has to ignore them once the press is lost.
            bar->GetBehaviour()->Timer(0);
        }
        EXPECT_EQ(1, Get(bar, ControlProperty::ScrollPosition)) << "it went on repeating";
        // When another window took the mouse it still holds the capture here, and it must let go
        // before the next press.
        ReleaseCapture();
        // Dragging the thumb (16..26 at position 1), then the loss, then a mere hover.
        bar->SetProperty(ControlProperty::ScrollPosition, 0);
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 20));
        SendMessageA(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 30));
        const int dragged = Get(bar, ControlProperty::ScrollPosition);
        cancelMode ? (void)SendMessageA(hwnd, WM_CANCELMODE, 0, 0) : (void)SetCapture(window_->GetQvWnd()->GetHwnd());
        // No button is reported in this move. A drag still alive would take it to 100 - 4 - 16 =
        // 80, since the thumb was grabbed 4 pixels below its top.
        SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(8, 100));
        EXPECT_EQ(dragged, Get(bar, ControlProperty::ScrollPosition)) << "it went on dragging";
        ReleaseCapture();
        window_->DestroyControl(bar);
    }
}

TEST_F(PositionKindsTest, DraggingTheThumbMovesThePosition)
{
    IGuiControl* bar = MakeScrollBar(100, 10);
    ASSERT_NE(nullptr, bar);
    const POINT grab = ScreenPointOf(bar, 8, 20);  // the thumb spans 16..26 at position 0
    MoveCursorTo(grab.x, grab.y);
    PressLeft();
    const POINT half = ScreenPointOf(bar, 8, 65);
    MoveCursorTo(half.x, half.y);
    // The grab was 4 pixels below the thumb's top, so the top is now at 65 - 4 = 61, which is 45
    // pixels down the track.
    EXPECT_EQ(45, Get(bar, ControlProperty::ScrollPosition));
    const POINT beyond = ScreenPointOf(bar, 8, 400);
    MoveCursorTo(beyond.x, beyond.y);
    ReleaseLeft();
    // Far below the bar the drag still follows the cursor and stops at the end, 100 - 10 = 90.
    EXPECT_EQ(90, Get(bar, ControlProperty::ScrollPosition));
    EXPECT_EQ(90, g_scrolled.back());
}

// Adds the slider's images and one slider with id 6, made anew for each test. The yellow of image
// 11 is the thumb colour the painting test looks for.
class SliderTest : public PositionKindsTest {
protected:
    void SetUp() override
    {
        PositionKindsTest::SetUp();
        skin_->AddImage(11, 10, 16, 24, RGB(250, 250, 0));
        skin_->AddImage(12, 10, 16, 24, RGB(0, 250, 250));
        // Content 210 wide: the thumb travels over 205 pixels.
        slider_ = Make(ControlKind::Slider, 10, 200, 210, 30, 6);
        ASSERT_NE(nullptr, slider_);
    }
    IGuiControl* slider_ = nullptr;
};

TEST_F(SliderTest, ClicksAndDragsSetWholeValuesAndEachReleaseNotifiesOnce)
{
    slider_->SetProperty(ControlProperty::SliderMaximum, 10);
    EXPECT_EQ(10, Get(slider_, ControlProperty::SliderMaximum));
    // 76 / 205 is about 0.37, or 3.7 of ten units, which rounds to 4.
    ClickControl(slider_, 76, 5);  // 37% of the travel, beside the thumb
    EXPECT_EQ(4, Get(slider_, ControlProperty::SliderValue));
    ASSERT_EQ(1u, listener_.commands.size());
    // The notification carries the id the slider was made with.
    EXPECT_EQ(6, listener_.commands[0].first);
    EXPECT_EQ(0, listener_.commands[0].second);

    // The thumb now starts at 77: a drag from it to 80% of the travel.
    const POINT thumb = ScreenPointOf(slider_, 82, 15);
    // Value 4 puts the thumb's middle at 0.4 x 205 = 82 and its left edge 5 pixels before that.
    // Grabbing the middle leaves no offset to allow for.
    MoveCursorTo(thumb.x, thumb.y);
    PressLeft();
    const POINT to = ScreenPointOf(slider_, 164, 15);
    MoveCursorTo(to.x, to.y);
    EXPECT_EQ(8, Get(slider_, ControlProperty::SliderValue));
    // The value already follows the drag, but the command waits for the release: 164 / 205 = 0.8
    // gives 8 while the count is still 1.
    EXPECT_EQ(1u, listener_.commands.size());
    ReleaseLeft();
    EXPECT_EQ(2u, listener_.commands.size());

    // The keyboard and the wheel do nothing; setting the value notifies nothing.
    SetFocus(HwndOf(slider_));
    TapKey(VK_LEFT);
    SendMessageA(HwndOf(slider_), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(8, Get(slider_, ControlProperty::SliderValue));
    slider_->SetProperty(ControlProperty::SliderValue, 2);
    EXPECT_EQ(2, Get(slider_, ControlProperty::SliderValue));
    EXPECT_EQ(2u, listener_.commands.size());
}

TEST_F(SliderTest, ADragWhoseMouseCaptureIsLostEndsThere)
{
    for (bool cancelMode : {false, true}) {
        SCOPED_TRACE(cancelMode ? "WM_CANCELMODE" : "another window takes the mouse");
        // Both rounds use the same slider, so range and value are set again. At 2 of 100 the thumb
        // sits at the left end, under the press at x 7.
        slider_->SetProperty(ControlProperty::SliderMaximum, 100);
        slider_->SetProperty(ControlProperty::SliderValue, 2);
        const HWND hwnd = HwndOf(slider_);
        SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 15));  // on the thumb
        ASSERT_EQ(hwnd, GetCapture());
        // Read after the press, so the comparison covers the later move alone. If the drag went
        // on, x 150 would give 150 / 205, about 73.
        const int held = Get(slider_, ControlProperty::SliderValue);
        cancelMode ? (void)SendMessageA(hwnd, WM_CANCELMODE, 0, 0) : (void)SetCapture(window_->GetQvWnd()->GetHwnd());
        SendMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(150, 15));  // a mere hover afterwards
        EXPECT_EQ(held, Get(slider_, ControlProperty::SliderValue)) << "it went on dragging";
        ReleaseCapture();
    }
}

TEST_F(SliderTest, ValuesAreClampedAndTheTicksShadeAcrossTheGroove)
{
    slider_->SetProperty(ControlProperty::SliderValue, 150);
    EXPECT_EQ(100, Get(slider_, ControlProperty::SliderValue));
    slider_->SetProperty(ControlProperty::SliderMaximum, 10);
    // Value 0 keeps the thumb at the left end, away from the tick examined at x 100.
    slider_->SetProperty(ControlProperty::SliderValue, 0);
    Snapshot look(slider_);
    const int mid = 15;
    // Ticks every 19 pixels from x 5, four rows high above the groove, shaded between colours 0 and 2.
    const COLORREF tick = look.At(100, mid - 12);
    const COLORREF from = SkinColor(0), to = SkinColor(2);
    // Either colour may have the larger channel, so the bounds are put in order first.
    auto between = [](int value, int a, int b) { return value >= std::min(a, b) && value <= std::max(a, b); };
    EXPECT_NE(from, tick);
    EXPECT_TRUE(between(GetRValue(tick), GetRValue(from), GetRValue(to)));
    EXPECT_TRUE(between(GetGValue(tick), GetGValue(from), GetGValue(to)));
    EXPECT_TRUE(between(GetBValue(tick), GetBValue(from), GetBValue(to)));
    EXPECT_EQ(tick, look.At(100, mid - 11));
    EXPECT_EQ(tick, look.At(100, mid - 14));
    EXPECT_EQ(from, look.At(100, mid - 15));
    EXPECT_EQ(from, look.At(100, mid - 10));
    EXPECT_EQ(from, look.At(101, mid - 12));
    EXPECT_EQ(SkinColor(17), look.At(100, mid - 1));
    EXPECT_EQ(SkinColor(18), look.At(100, mid));
    EXPECT_EQ(SkinColor(19), look.At(100, mid + 1));
    EXPECT_EQ(RGB(250, 250, 0), look.At(3, mid));  // the thumb at the left end
}

TEST_F(SliderTest, PaintingEndsForEveryRangeAndWidth)
{
    struct Case {
        int width, minimum, maximum;
    };
    // A reversed range, an empty one, and widths that leave little or nothing beside a 10-pixel
    // thumb. These are the inputs for which a tick step could become zero, negative or too small
    // to advance.
    const Case cases[] = {{210, 100, 0}, {210, 5, 5}, {15, 0, 3}, {25, 0, 1}, {3, 0, 100}};
    for (const Case& c : cases) {
        RECT rect = {10, 200, 10 + c.width, 230};
        slider_->SetRect(&rect);
        slider_->SetProperty(ControlProperty::SliderMinimum, c.minimum);
        slider_->SetProperty(ControlProperty::SliderMaximum, c.maximum);
        slider_->SetProperty(ControlProperty::SliderValue, 1);
        Snapshot look(slider_);  // returns at all: the tick loop ended
        EXPECT_EQ(c.width, look.width());
        // Also paints through the window's own paint message. RDW_UPDATENOW makes that happen
        // before the call returns, so an endless loop would show in this case.
        RedrawWindow(HwndOf(slider_), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    int value = -1;
    slider_->SetProperty(ControlProperty::SliderMinimum, 5);
    slider_->SetProperty(ControlProperty::SliderMaximum, 5);
    slider_->SetProperty(ControlProperty::SliderValue, 9);
    slider_->GetProperty(ControlProperty::SliderValue, &value);
    // With minimum and maximum equal there is a single possible value, and 9 is cut to it.
    EXPECT_EQ(5, value);
}

TEST_F(PositionKindsTest, ThePageHostShowsOneOfItsOwnPagesAtATime)
{
    IGuiControl* host = Make(ControlKind::PageHost, 10, 10, 200, 150, 5, ControlStyle::Border);
    ASSERT_NE(nullptr, host);
    // The first two windows are children of the host, the third of the main window. That parentage
    // decides which ones the host accepts as pages.
    ISkinWindow* first = manager_->CreateWindow(0, nullptr, nullptr, nullptr, host->GetQvWnd());
    ISkinWindow* second = manager_->CreateWindow(0, nullptr, nullptr, nullptr, host->GetQvWnd());
    ISkinWindow* stranger = manager_->CreateWindow(0, nullptr, nullptr, nullptr, window_->GetQvWnd());
    ASSERT_TRUE(first && second && stranger);

    EXPECT_EQ(0, host->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(first)));
    EXPECT_TRUE(first->IsVisible());
    RECT placed = {};
    GetWindowRect(first->GetQvWnd()->GetHwnd(), &placed);
    // Turns screen coordinates into the host's own. The count is 2 because a RECT is passed as two
    // points.
    MapWindowPoints(nullptr, HwndOf(host), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(1, placed.left);  // the content rectangle, inside the border
    EXPECT_EQ(1, placed.top);
    EXPECT_EQ(199, placed.right);
    EXPECT_EQ(149, placed.bottom);

    EXPECT_EQ(0, host->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(second)));
    EXPECT_TRUE(second->IsVisible());
    EXPECT_FALSE(first->IsVisible());
    // Setting the page already shown must not hide it as the outgoing one.
    EXPECT_EQ(0, host->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(second)));
    EXPECT_TRUE(second->IsVisible());
    // A window that is not the host's child is refused, and the current page stays as it was.
    EXPECT_EQ(-1, host->SetProperty(ControlProperty::Page, reinterpret_cast<intptr_t>(stranger)));
    int page = 0;
    host->GetProperty(ControlProperty::Page, &page);
    EXPECT_EQ(reinterpret_cast<intptr_t>(second), page);

    // The host hands its focus on; a resize places the page again.
    SetFocus(HwndOf(host));
    EXPECT_EQ(second->GetQvWnd()->GetHwnd(), GetFocus());
    RECT larger = {10, 10, 260, 190};
    host->SetRect(&larger);
    // Lets queued messages run before the page is measured.
    Pump();
    RECT client = {};
    GetClientRect(second->GetQvWnd()->GetHwnd(), &client);
    // The host is now 250 x 180, and one pixel of border on each side leaves 248 x 178.
    EXPECT_EQ(248, client.right);
    EXPECT_EQ(178, client.bottom);

    // Zero takes the page away: it is hidden but not destroyed, so the test still destroys all
    // three windows itself.
    EXPECT_EQ(0, host->SetProperty(ControlProperty::Page, 0));
    EXPECT_FALSE(second->IsVisible());
    host->GetProperty(ControlProperty::Page, &page);
    EXPECT_EQ(0, page);
    manager_->DestroyWindow(first);
    manager_->DestroyWindow(second);
    manager_->DestroyWindow(stranger);
}

}  // namespace

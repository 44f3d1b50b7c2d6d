#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

#include "veve/tests/ScrollerDoubles.h"

using namespace scrollertest;

namespace {

const double kEps = 1e-9;

// A scroller at rest on a loop of length 6 at position 0, its screen centre 0.5.
class ScrollerTest : public testing::Test {
protected:
    void SetUp() override
    {
        Now() = 100000;
        ASSERT_TRUE(rig.Start());
    }
    void Scroll(float velocity)
    {
        rig.host.input.velocity = velocity;
        rig.Scroller()->BeginUserScroll();
    }
    void StopScrolling()
    {
        rig.host.input.velocity = 0;
        rig.Scroller()->EndUserScroll();
    }
    Rig rig;
};

// ---- Frame time ----

struct FrameCase {
    int rate;
    double frameTime;
    double restTime;
};

class FrameTimeTest : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameTimeTest, FollowsTheRefreshRateOnceTheViewIsShown)
{
    Now() = 100000;
    Rig rig;
    rig.parts.display.rate = GetParam().rate;
    ASSERT_TRUE(rig.Start());
    EXPECT_NEAR(rig.Scroller()->GetFrameTime(), GetParam().frameTime, 1e-6);
    rig.host.input.velocity = 12;
    rig.Scroller()->BeginUserScroll();
    rig.Tick();
    ASSERT_TRUE(rig.Scroller()->IsViewShown());
    EXPECT_NEAR(rig.Scroller()->GetFrameTime(), GetParam().frameTime, 1e-6);
    EXPECT_NEAR(rig.Scroller()->RestTime(), GetParam().restTime, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameTimeTest,
                         testing::Values(FrameCase{60, 1000.0 / 60, 93.333}, FrameCase{50, 20, 100},
                                         FrameCase{75, 1000.0 / 75, 86.667},
                                         // The device's default rate says nothing: 60 Hz is assumed.
                                         FrameCase{0, 1000.0 / 60, 93.333}, FrameCase{1, 1000.0 / 60, 93.333}));

TEST_F(ScrollerTest, AMotionWithoutTheViewRunsAtTwentyMsFrames)
{
    rig.host.settings.VeveAnimation = 0;
    rig.Add(1, 2.0, 3.0);
    ASSERT_EQ(rig.Scroller()->BeginMoveToWindow(Window(1), 902), 0);
    rig.Tick();
    EXPECT_TRUE(rig.Scroller()->IsMoving());
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
    EXPECT_DOUBLE_EQ(rig.Scroller()->GetFrameTime(), 20);
    EXPECT_DOUBLE_EQ(rig.Scroller()->RestTime(), 100);
}

// At rest nothing can change in a tick: it converts no window, however many there are; once something may
// move (a move, the user's scroll, a mover), the visible parts are compared again.
TEST_F(ScrollerTest, ATickAtRestConvertsNoWindow)
{
    for (int n = 1; n <= 40; ++n) {
        rig.Add(n, 0.1 * n, 0.1 * n + 0.5);
    }
    for (int tick = 0; tick < 3; ++tick) {
        const int before = rig.host.screen.asks;
        rig.Tick();
        EXPECT_EQ(before, rig.host.screen.asks) << "tick " << tick;
    }
    ASSERT_EQ(0, rig.Scroller()->BeginMoveToWindow(Window(30), 0));
    const int before = rig.host.screen.asks;
    rig.Tick();
    EXPECT_LE(before + 40, rig.host.screen.asks);
    EXPECT_TRUE(rig.Scroller()->IsMoving());
}

// ---- The user's scroll ----

struct ScrollCase {
    float velocity;
    int rate;
    int ppi;
    int width;
    double perTick;
};

class UserScrollTest : public testing::TestWithParam<ScrollCase> {};

TEST_P(UserScrollTest, VelocityTimesFrameTimeInScreenWidths)
{
    const ScrollCase& c = GetParam();
    Now() = 100000;
    Rig rig;
    rig.parts.display.rate = c.rate;
    rig.parts.display.ppi = c.ppi;
    rig.parts.display.width = c.width;
    ASSERT_TRUE(rig.Start());
    rig.host.input.velocity = c.velocity;
    rig.Scroller()->BeginUserScroll();
    for (int tick = 1; tick <= 5; ++tick) {
        rig.Tick();
        EXPECT_NEAR(rig.model->GetPosition(), tick * c.perTick, 1e-9) << "tick " << tick;
    }
}

INSTANTIATE_TEST_SUITE_P(Velocities, UserScrollTest,
                         testing::Values(ScrollCase{12, 50, 96, 1024, 0.0225}, ScrollCase{-12, 50, 96, 1024, -0.0225},
                                         ScrollCase{12, 60, 96, 1024, 0.01875}, ScrollCase{6, 50, 120, 1280, 0.01125}));

TEST_F(ScrollerTest, PositionWrapsAtHalfTheLength)
{
    rig.parts.display.rate = 50;
    rig.Scroller()->SetupViewMetrics();
    rig.model->SetLength(2.5);
    rig.model->SetPosition(1.24);
    Scroll(12);
    rig.Tick();
    EXPECT_NEAR(rig.model->GetPosition(), 1.2625 - 2.5, kEps);
    Scroll(-12);
    rig.model->SetPosition(-1.24);
    rig.Tick();
    EXPECT_NEAR(rig.model->GetPosition(), -1.2625 + 2.5, kEps);
}

TEST_F(ScrollerTest, UserScrollCancelsAMove)
{
    rig.Add(1, 2.0, 3.0);
    ASSERT_EQ(rig.Scroller()->BeginMoveToWindow(Window(1), 902), 0);
    Scroll(12);
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), nullptr);
}

TEST_F(ScrollerTest, NothingOutsideInteractiveMode)
{
    rig.host.interactive = false;
    Scroll(12);
    EXPECT_EQ(rig.Scroller()->ScrollerTick(), -1);
    EXPECT_EQ(rig.model->GetPosition(), 0);
}

// ---- Moving to a window ----

struct MoveCase {
    unsigned duration;
    int rate;
    double distance;
    double firstStep;
    int ticksToArrive;
};

class MoveToWindowTest : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveToWindowTest, CoversTheDistanceLinearlyInTheDuration)
{
    const MoveCase& c = GetParam();
    Now() = 100000;
    Rig rig;
    rig.parts.display.rate = c.rate;
    ASSERT_TRUE(rig.Start());
    rig.Add(1, c.distance, c.distance + 1.0);  // its centre lies that far right of the screen centre
    ASSERT_EQ(rig.Scroller()->BeginMoveToWindow(Window(1), c.duration), 0);
    rig.Tick();
    EXPECT_NEAR(rig.model->GetPosition(), c.firstStep, 1e-6);
    int ticks = 1;
    while (rig.Scroller()->GetMoveTarget() && ticks < 1000) {
        rig.Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, c.ticksToArrive);
    EXPECT_NEAR(rig.model->GetPosition(), c.distance, 1e-9);
    ASSERT_EQ(rig.host.hooks.activated.size(), 1u);
    EXPECT_EQ(rig.host.hooks.activated[0], Window(1));
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), Window(1));
}

INSTANTIATE_TEST_SUITE_P(Durations, MoveToWindowTest,
                         testing::Values(MoveCase{902, 60, 1.0, 1000.0 / 60 / 902, 55},
                                         MoveCase{410, 50, 1.0, 20.0 / 410, 21}, MoveCase{0, 60, 1.0, 1.0, 1},
                                         MoveCase{0, 60, -1.5, -1.5, 1},
                                         // Never slower than a hundredth of a screen per frame.
                                         MoveCase{100000, 60, 0.995, 0.01, 100}));

TEST_F(ScrollerTest, AWindowAtTheCentreIsOnlyActivated)
{
    rig.Add(1, 0.00005, 1.00005);
    EXPECT_EQ(rig.Scroller()->BeginMoveToWindow(Window(1), 902), 0);
    EXPECT_EQ(rig.host.hooks.activated.size(), 1u);
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), nullptr);
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), nullptr);
    rig.Tick();
    EXPECT_FALSE(rig.Scroller()->IsMoving());
}

TEST_F(ScrollerTest, NoMoveToAWindowThatIsNotPresentAndUnpinned)
{
    IVeveWindow* pinned = rig.Add(1, 2.0, 3.0);
    pinned->SetFlags(VeveWindowPinned);
    IVeveWindow* missing = rig.Add(2, 3.0, 4.0);
    missing->SetFlags(VeveWindowMissing);
    EXPECT_EQ(rig.Scroller()->BeginMoveToWindow(Window(1), 902), -1);
    EXPECT_EQ(rig.Scroller()->BeginMoveToWindow(Window(2), 902), -1);
    EXPECT_EQ(rig.Scroller()->BeginMoveToWindow(Window(3), 902), -1);
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), nullptr);
}

TEST_F(ScrollerTest, AMoveWhoseWindowGoesEnds)
{
    IVeveWindow* entry = rig.Add(1, 2.0, 3.0);
    ASSERT_EQ(rig.Scroller()->BeginMoveToWindow(Window(1), 902), 0);
    rig.model->RemoveWindow(entry);
    rig.Tick();
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), nullptr);
    EXPECT_EQ(rig.model->GetPosition(), 0);
}

// Command 21 with the animation off: one tick, no view, the windows placed at rest.
TEST_F(ScrollerTest, MoveWithoutAnimationJumpsWithoutTheView)
{
    rig.host.settings.VeveAnimation = 0;
    rig.Add(1, 2.0, 3.0);
    ASSERT_EQ(rig.component->OnMoveToWindow(reinterpret_cast<intptr_t>(Window(1))), 0);
    rig.Tick(50);
    EXPECT_NEAR(rig.model->GetPosition(), 2.0, kEps);
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), nullptr);
    rig.Tick(50);
    EXPECT_EQ(rig.GetUpkeep()->applies, 0);
    rig.Tick(50);
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_EQ(rig.parts.view->shows, 0);
    EXPECT_EQ(rig.host.Count("execute 11 2"), 0);
}

// ---- Sticking ----

struct StickCase {
    double distance;  // of the nearest window's centre from the screen centre
    int always;
    bool sticks;
};

class StickToNearestTest : public testing::TestWithParam<StickCase> {};

TEST_P(StickToNearestTest, EndOfScrollMovesToTheNearestWindowWhenClose)
{
    Now() = 100000;
    Rig rig;
    ASSERT_TRUE(rig.Start());
    rig.host.settings.AlwaysStickToWindow = GetParam().always;
    rig.Add(1, GetParam().distance, GetParam().distance + 1.0);
    rig.GetUpkeep()->current = Window(1);
    rig.Scroller()->BeginUserScroll();
    rig.Scroller()->EndUserScroll();
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), GetParam().sticks ? Window(1) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Distances, StickToNearestTest,
                         testing::Values(StickCase{0.25, 0, false}, StickCase{0.25, 1, true},
                                         StickCase{0.15, 0, true}, StickCase{-0.15, 0, true},
                                         StickCase{-0.25, 0, false}, StickCase{1.5, 1, true}));

TEST_F(ScrollerTest, StickToNearestTakesStickToWindowTime)
{
    rig.host.settings.VeveAnimation = 0;  // the stick moves whatever the animation setting says
    rig.parts.display.rate = 50;
    rig.Scroller()->SetupViewMetrics();
    rig.Add(1, 0.1, 1.1);  // 0.1 from the centre
    rig.GetUpkeep()->current = Window(1);
    rig.Scroller()->BeginUserScroll();
    rig.Scroller()->EndUserScroll();
    rig.Tick();
    // 0.1 over 400 ms at 20 ms frames: 0.005 a frame, raised to the least step of 0.01.
    EXPECT_NEAR(rig.model->GetPosition(), 0.01, kEps);
}

TEST_F(ScrollerTest, NoStickWhileAWindowIsDragged)
{
    rig.Add(1, 0.1, 1.1);
    rig.GetUpkeep()->current = Window(1);
    rig.host.hooks.moving = true;
    rig.Scroller()->BeginUserScroll();
    rig.Scroller()->EndUserScroll();
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), nullptr);
}

TEST_F(ScrollerTest, ScrollingFurtherThanPointFourBreaksTheStick)
{
    rig.parts.display.rate = 50;
    rig.Scroller()->SetupViewMetrics();
    rig.Add(1, 0.0, 1.0);
    ASSERT_EQ(rig.Scroller()->SetStickTarget(Window(1)), 0);
    EXPECT_NEAR(rig.Scroller()->GetStickOffset(), 0, kEps);
    Scroll(12);  // 0.0225 a tick
    for (int tick = 1; tick <= 17; ++tick) {
        rig.Tick();
    }
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), Window(1));
    EXPECT_NEAR(rig.Scroller()->GetStickOffset(), -0.3825, 1e-9);
    rig.Tick();  // 0.405 away
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), nullptr);
    EXPECT_EQ(rig.Scroller()->GetStickOffset(), 0);
}

// Shifts its window once, as a make-room step would.
class ShiftOnce : public RefCounted<IWindowMover> {
public:
    explicit ShiftOnce(IMoverSupport* support) : support_(support) {}
    int Step(IVeveWindow* entry) override { return support_->ShiftWindow(entry, 0.3), -1; }

private:
    IMoverSupport* support_;
};

TEST_F(ScrollerTest, TheScreenFollowsAStuckWindowThatAMoverShifts)
{
    IVeveWindow* entry = rig.Add(1, 0.2, 1.2);
    ASSERT_EQ(rig.Scroller()->SetStickTarget(Window(1)), 0);
    const double offset = rig.Scroller()->GetStickOffset();
    EXPECT_NEAR(offset, 0.2, kEps);
    ShiftOnce* mover = new ShiftOnce(rig.Scroller());
    static_cast<VeveWindow*>(entry)->SetMover(mover);
    mover->Release();
    rig.Tick();
    EXPECT_NEAR(rig.model->GetPosition(), 1.0 - offset - 0.5, kEps);
}

// The task bar moved 200 px to the left after the view last showed: moves, sticking and the stick to the
// nearest window aim at the centre of the work area as it is now (0.5 + 100 / 1024), not as it was.
TEST_F(ScrollerTest, TheScreenCentreFollowsTheWorkAreaAsItIsNow)
{
    rig.host.services.work = RECT{200, 0, 1024, 768};
    const double centre = 612.0 / 1024;
    EXPECT_NEAR(rig.Scroller()->ScreenCentre(), centre, kEps);
    rig.Add(1, 1.0, 2.0);
    ASSERT_EQ(rig.Scroller()->BeginMoveToWindow(Window(1), 0), 0);
    rig.Tick();  // duration 0: arrives in one tick
    EXPECT_NEAR(rig.model->GetPosition(), 1.5 - centre, kEps);
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), Window(1));
    EXPECT_NEAR(rig.Scroller()->GetStickOffset(), 0, kEps);
    // The work area changes again while the screen is stuck: the next stick step follows the new centre.
    rig.host.services.work = RECT{0, 0, 1024, 768};
    IVeveWindow* entry = rig.model->FindByHwnd(Window(1), nullptr);
    ShiftOnce* mover = new ShiftOnce(rig.Scroller());
    static_cast<VeveWindow*>(entry)->SetMover(mover);
    mover->Release();
    rig.Tick();
    EXPECT_NEAR(rig.model->GetPosition(), 1.8 - 0.5, kEps);
}

TEST_F(ScrollerTest, StickTargetMustBePresentAndUnpinned)
{
    rig.Add(1, 0.0, 1.0)->SetFlags(VeveWindowPinned);
    EXPECT_EQ(rig.Scroller()->SetStickTarget(Window(1)), -1);
    EXPECT_EQ(rig.Scroller()->SetStickTarget(Window(9)), -1);
    EXPECT_EQ(rig.Scroller()->SetStickTarget(nullptr), 0);
}

// ---- Rest ----

struct RestCase {
    int rate;
    double rest;  // ms after the last change
};

class RestTest : public testing::TestWithParam<RestCase> {};

// The host hears mode 2 when the motion starts and 1 at rest; the windows are placed exactly once.
TEST_P(RestTest, TwoFramesAndSixtyMsAfterTheLastChange)
{
    Now() = 100000;
    Rig rig;
    rig.parts.display.rate = GetParam().rate;
    ASSERT_TRUE(rig.Start());
    rig.host.input.velocity = 12;
    rig.Scroller()->BeginUserScroll();
    rig.Tick(10);
    rig.Tick(10);
    const DWORD lastChange = Now() - 10;
    EXPECT_EQ(rig.host.Count("execute 11 2"), 1);
    EXPECT_EQ(rig.host.mode, HostModeScrolling);
    rig.host.input.velocity = 0;
    rig.Scroller()->EndUserScroll();
    const DWORD restAt = lastChange + static_cast<DWORD>(std::ceil(GetParam().rest));
    while (Now() < restAt) {
        rig.Scroller()->ScrollerTick();
        ASSERT_EQ(rig.GetUpkeep()->applies, 0) << "at " << Now() - lastChange << " ms";
        ASSERT_TRUE(rig.Scroller()->IsMoving());
        Now() += 1;
    }
    rig.Scroller()->ScrollerTick();
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_FALSE(rig.Scroller()->IsMoving());
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
    EXPECT_EQ(rig.host.mode, HostModeNormal);
    EXPECT_EQ(rig.host.Count("execute 11 1"), 1);
    EXPECT_EQ(rig.host.Count("post 31 0"), 1);
    EXPECT_EQ(rig.host.Count("post 44 0"), 1);
    EXPECT_EQ(rig.parts.view->hides, 1);
    for (int i = 0; i < 20; ++i) {
        rig.Tick(50);
    }
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_EQ(rig.host.Count("execute 11 2"), 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, RestTest, testing::Values(RestCase{60, 2000.0 / 60 + 60}, RestCase{50, 100}));

TEST_F(ScrollerTest, NoRestWhileTheUserScrolls)
{
    Scroll(12);
    rig.Tick();
    rig.host.input.velocity = 0;  // the user holds still, but has not let go
    for (int i = 0; i < 50; ++i) {
        rig.Tick(20);
    }
    EXPECT_TRUE(rig.Scroller()->IsMoving());
    EXPECT_EQ(rig.GetUpkeep()->applies, 0);
    rig.Scroller()->EndUserScroll();
    rig.Tick();
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
}

TEST_F(ScrollerTest, RunningMoversKeepTheVeveInMotion)
{
    rig.Add(1, 0.0, 1.0);
    rig.Add(2, 0.9, 1.5);
    ASSERT_EQ(rig.component->Movers()->MakeRoom(rig.model->FindByHwnd(Window(2), nullptr)), 0);
    rig.Tick(100);
    rig.Tick(100);
    EXPECT_TRUE(rig.Scroller()->IsMoving());
    EXPECT_EQ(rig.GetUpkeep()->applies, 0);
}

// A burst of new windows at the screen centre, each making room and each moved to as its activation asks, with
// frames far slower than the refresh. The windows make room around the one the Veve moves to and carry it away
// from where the move began, most of all when many arrive between two frames (the thread was busy with their
// commands). The Veve must still come to rest, and place the windows, within a bounded number of frames of the
// last one, and within a few seconds however slow the frames (within the tenth of the refresh rate that the
// frame time follows at most).
struct BurstCase {
    int windows;
    int betweenFrames;  // new windows handled between two frames
    double width;
    DWORD frameMs;
};

class BurstTest : public testing::TestWithParam<BurstCase> {};

TEST_P(BurstTest, RestsWithinBoundedFramesOfTheLastNewWindow)
{
    const BurstCase& c = GetParam();
    Now() = 100000;
    Rig rig;
    ASSERT_TRUE(rig.Start());
    rig.Add(1, 0.0, 1.0);
    for (int n = 2; n < 2 + c.windows;) {
        for (int k = 0; k < c.betweenFrames && n < 2 + c.windows; ++k, ++n) {
            IVeveWindow* entry = rig.Add(n, 0.5 - c.width / 2, 0.5 + c.width / 2);
            ASSERT_EQ(rig.component->Movers()->MakeRoom(entry), 0);
            ASSERT_EQ(rig.Scroller()->BeginMoveToWindow(Window(n), 902), 0);
        }
        rig.Tick(c.frameMs);
        ASSERT_TRUE(rig.Scroller()->IsMoving());
    }
    ASSERT_TRUE(rig.Scroller()->IsViewShown());
    const DWORD lastWindow = Now();
    int frames = 0;
    while (rig.Scroller()->IsMoving() && frames < 5000) {
        rig.Tick(c.frameMs);
        ++frames;
    }
    // A move lasts its duration, 54 frames of the expected 16.67 ms, and a make-room mover's budget lasts about
    // as long: a burst may take a few of those, never hundreds of frames.
    EXPECT_LT(frames, 150);
    // However slow the frames, the moves and movers keep their speeds in real time: a few seconds.
    EXPECT_LT(Now() - lastWindow, 5000u);
    EXPECT_FALSE(rig.Scroller()->IsMoving());
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
}

INSTANTIATE_TEST_SUITE_P(Bursts, BurstTest,
                         testing::Values(BurstCase{40, 40, 0.6, 120}, BurstCase{70, 40, 0.4, 250},
                                         BurstCase{70, 35, 0.5, 120}, BurstCase{40, 20, 0.8, 250},
                                         BurstCase{70, 10, 0.5, 250}, BurstCase{40, 1, 0.6, 120},
                                         BurstCase{10, 10, 1.0, 160}));

TEST_F(ScrollerTest, TheViewIsRefusedWithinAHundredMsOfItsHiding)
{
    Scroll(12);
    rig.Tick();
    StopScrolling();
    rig.Tick(200);
    rig.Tick();
    ASSERT_FALSE(rig.Scroller()->IsMoving());
    ASSERT_EQ(rig.parts.view->hides, 1);
    Now() += 50;
    Scroll(12);
    rig.Tick();
    EXPECT_TRUE(rig.Scroller()->IsMoving());
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
    EXPECT_DOUBLE_EQ(rig.Scroller()->GetFrameTime(), 20);
    Now() += 100;
    rig.Tick();
    EXPECT_TRUE(rig.Scroller()->IsViewShown());
    EXPECT_EQ(rig.parts.view->shows, 2);
}

TEST_F(ScrollerTest, ARefusedScrollingModeLeavesTheViewHidden)
{
    rig.host.refusedMode = HostModeScrolling;
    Scroll(12);
    rig.Tick();
    EXPECT_TRUE(rig.Scroller()->IsMoving());
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
    EXPECT_EQ(rig.parts.view->shows, 0);
}

// Without the 3D overview the view only comes when a visible window changes its visible part.
TEST_F(ScrollerTest, WithoutTheOverviewOnlyVisibleChangesShowTheView)
{
    rig.host.settings.ShowOverview = 0;
    rig.Add(1, 3.0, 3.5);  // far off the screen
    Scroll(12);
    rig.Tick();
    EXPECT_TRUE(rig.Scroller()->IsMoving());
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
    rig.Add(2, 0.2, 0.8);  // on the screen: scrolling changes what is seen of it
    rig.Tick();
    EXPECT_TRUE(rig.Scroller()->IsViewShown());
}

// ... and without it the windows are placed as soon as nothing visible has changed for the rest time, even while
// the position still changes.
TEST_F(ScrollerTest, WithoutTheOverviewTheViewRestsWhenNothingVisibleChanges)
{
    rig.host.settings.ShowOverview = 0;
    rig.Add(1, 0.2, 0.8);  // on the screen until the position passes 0.8
    rig.Add(2, 3.0, 3.5);
    ASSERT_EQ(rig.Scroller()->BeginMoveToWindow(Window(2), 5000), 0);  // 0.01 a tick
    rig.Tick();
    ASSERT_TRUE(rig.Scroller()->IsViewShown());
    int ticks = 1;
    while (rig.GetUpkeep()->applies == 0 && ticks < 200) {
        rig.Tick();
        ++ticks;
    }
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_GT(rig.model->GetPosition(), 0.8);
    EXPECT_EQ(rig.Scroller()->GetMoveTarget(), Window(2));
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
    EXPECT_EQ(rig.host.mode, HostModeNormal);
}

TEST(StandInViewTest, NothingVisibleEverChanges)
{
    Now() = 100000;
    Rig rig(false);
    ASSERT_TRUE(rig.Start());
    rig.host.settings.ShowOverview = 0;
    rig.Add(1, 0.2, 0.8);
    const unsigned before = rig.Scroller()->VisibleHash();
    rig.host.input.velocity = 12;
    rig.Scroller()->BeginUserScroll();
    rig.Tick();
    EXPECT_EQ(rig.Scroller()->VisibleHash(), before);
    EXPECT_FALSE(rig.Scroller()->IsViewShown());
    EXPECT_EQ(rig.host.Count("execute 11 2"), 0);
}

TEST(StandInViewTest, WithTheOverviewTheMotionStillSwitchesTheHostMode)
{
    Now() = 100000;
    Rig rig(false);
    ASSERT_TRUE(rig.Start());
    rig.host.input.velocity = 12;
    rig.Scroller()->BeginUserScroll();
    rig.Tick();
    EXPECT_EQ(rig.host.Count("execute 11 2"), 1);
    rig.host.input.velocity = 0;
    rig.Scroller()->EndUserScroll();
    rig.Tick(200);
    rig.Tick();
    EXPECT_EQ(rig.host.Count("execute 11 1"), 1);
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
}

TEST_F(ScrollerTest, StoppingTheScrollerBringsTheMotionToRest)
{
    Scroll(12);
    rig.Tick();
    ASSERT_TRUE(rig.Scroller()->IsViewShown());
    rig.component->OnStop(0);
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_EQ(rig.host.mode, HostModeNormal);
    EXPECT_EQ(rig.host.Count("execute 11 1"), 1);
}

// Layered windows would show through the view: they wait out of sight while it is shown.
class LayeredWindowTest : public ScrollerTest {
protected:
    void SetUp() override
    {
        ScrollerTest::SetUp();
        layered = CreateWindowExA(WS_EX_LAYERED | WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 100, 200, 300, 200,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(layered, nullptr);
        entry = rig.model->AddWindow(layered);
        const double rect[4] = {0.1, 0.25, 0.4, 0.5};
        entry->SetRect(rect);
    }
    void TearDown() override { DestroyWindow(layered); }
    HWND layered = nullptr;
    IVeveWindow* entry = nullptr;
};

TEST_F(LayeredWindowTest, ParkedWhileTheViewIsShown)
{
    Scroll(12);
    rig.Tick();
    ASSERT_TRUE(rig.Scroller()->IsViewShown());
    EXPECT_EQ(rig.host.services.moves, 1);
    EXPECT_EQ(rig.host.services.lastMoved, layered);
    EXPECT_EQ(rig.host.services.lastMove.y, 6000);
    StopScrolling();
    rig.Tick(200);
    rig.Tick();
    // Still on the Veve: the apply puts it in its place.
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_EQ(rig.host.services.moves, 1);
}

// Parked outside the band where windows are looked for, it may have dropped off the Veve meanwhile; it still
// comes back to where it was.
TEST_F(LayeredWindowTest, ComesBackWhenItDroppedOffTheVeveMeanwhile)
{
    Scroll(12);
    rig.Tick();
    ASSERT_EQ(rig.host.services.moves, 1);
    entry->SetFlags(VeveWindowMissing);
    StopScrolling();
    rig.Tick(200);
    rig.Tick();
    EXPECT_EQ(rig.host.services.moves, 2);
    EXPECT_EQ(rig.host.services.lastMoved, layered);
    EXPECT_EQ(rig.host.services.lastMove.x, 100);
    EXPECT_EQ(rig.host.services.lastMove.y, 200);
}

// ---- Drawing efficiency ----

struct EfficiencyCase {
    unsigned frames;
    DWORD elapsed;
    double efficiency;
};

class EfficiencyTest : public testing::TestWithParam<EfficiencyCase> {};

TEST_P(EfficiencyTest, MeasuredFramesLengthenTheFrameTime)
{
    const EfficiencyCase& c = GetParam();
    Now() = 100000;
    Rig rig;
    ASSERT_TRUE(rig.Start());
    rig.host.input.velocity = 12;
    rig.Scroller()->BeginUserScroll();
    const DWORD shown = Now();
    rig.Scroller()->ScrollerTick();  // shows the view and draws the first frame
    ASSERT_TRUE(rig.Scroller()->IsViewShown());
    for (unsigned i = 1; i < c.frames; ++i) {
        rig.Scroller()->DrawFrame();
    }
    Now() = shown + c.elapsed;
    rig.Scroller()->EndMotion();
    EXPECT_NEAR(rig.Scroller()->GetEfficiency(), c.efficiency, 1e-9);
    Now() += 1000;
    rig.Tick();  // moves again and shows the view again
    ASSERT_TRUE(rig.Scroller()->IsViewShown());
    EXPECT_NEAR(rig.Scroller()->GetFrameTime(), 1000.0 / 60 / c.efficiency, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Frames, EfficiencyTest,
                         testing::Values(EfficiencyCase{99, 3333, 1.0},       // too few frames to judge
                                         EfficiencyCase{100, 3333, 1000.0 / 60 / 33.33},
                                         EfficiencyCase{100, 1754, 1.0},      // 0.95 counts as full
                                         EfficiencyCase{100, 33333, 0.1},     // never below a tenth
                                         EfficiencyCase{100, 0, 1.0}));       // no time at all

}  // namespace

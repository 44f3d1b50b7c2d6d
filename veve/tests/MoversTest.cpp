#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

#include "veve/tests/ScrollerDoubles.h"

using namespace scrollertest;

namespace {

// 0.05f lies about 7.5e-10 above 0.05, so a place holding one padding still fits this tolerance,
// but one holding two does not; such places need kPadEps.
const double kEps = 1e-9;
// OrderPadding is a float setting: 0.05f is not 0.05.
const double kPadEps = 1e-6;
// One frame at 60 Hz on a 96-DPI, 1024-pixel screen, in screen widths per inch per second.
const double kFrameDistance = 1000.0 / 60 * 0.001 * 96 / 1024;

// Each test gets a fresh rig with an empty Veve. The movers pointer is borrowed from the rig's
// component and is valid only while the rig lives.
class MoversTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the rig starts, so that start-up and the first tick count from the same time
        // in each test.
        Now() = 100000;
        // A failure here keeps the test body from running, so no test uses the movers pointer
        // while it is null.
        ASSERT_TRUE(rig.Start());
        movers = static_cast<VeveMovers*>(rig.component->Movers());
    }
    // Reads the setting at each call, so it stays right for a test that changes the speed. The
    // frame distance is 0.0015625, so a speed of 16 would give a step of 0.025.
    double Step() const { return kFrameDistance * rig.host.settings.CreateDestroySpeed; }
    static double Left(IVeveWindow* e) { return e->GetLeft(); }
    // Null means that no mover is at work on the entry; tests use this both to see that one was
    // started and to see that it has finished.
    static IWindowMover* MoverOf(IVeveWindow* e) { return static_cast<VeveWindow*>(e)->GetMover(); }
    // Ticks until the entry's mover is done; how many it took.
    int RunMover(IVeveWindow* entry, int most = 500)
    {
        int ticks = 0;
        // The limit turns a mover that never finishes into a failed expectation further on instead
        // of a test that hangs.
        while (MoverOf(entry) && ticks < most) {
            rig.Tick();
            ++ticks;
        }
        return ticks;
    }
    Rig rig;
    VeveMovers* movers = nullptr;
};

// ---- Making room ----

struct SizeCase {
    double width;
    double height;
    int flags;
    bool makesRoom;
};

// The window's area decides: 0.05 by 0.5 is 0.025 and makes no room unless flagged, 0.5 by 0.25 is
// 0.125 and lies just on the limit, and 0.5 by 0.3 is 0.15 and makes room.
class MakeRoomSizeTest : public MoversTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(MakeRoomSizeTest, SmallWindowsMakeNoRoomUnlessTheyAsk)
{
    const SizeCase& c = GetParam();
    IVeveWindow* entry = rig.Add(1, 2.0, 2.0 + c.width, 0, c.height);
    entry->SetFlags(c.flags);
    EXPECT_EQ(movers->MakeRoom(entry), c.makesRoom ? 0 : -1);
    // A refusal must leave no mover behind, so the return value and the mover are checked
    // together.
    EXPECT_EQ(MoverOf(entry) != nullptr, c.makesRoom);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MakeRoomSizeTest,
                         testing::Values(SizeCase{0.05, 0.5, 0, false},
                                         SizeCase{0.05, 0.5, VeveWindowMakeRoomWhenSmall, true},
                                         SizeCase{0.5, 0.25, 0, false},  // exactly NoAddToVeveArea
                                         SizeCase{0.5, 0.3, 0, true}));

// All of these would be wide enough to make room; only the flag, or the null entry, stands in the
// way.
TEST_F(MoversTest, MakeRoomRefusesPinnedAndMissingEntries)
{
    IVeveWindow* pinned = rig.Add(1, 0, 1);
    pinned->SetFlags(VeveWindowPinned);
    IVeveWindow* missing = rig.Add(2, 2, 3);
    missing->SetFlags(VeveWindowMissing);
    EXPECT_EQ(movers->MakeRoom(pinned), -1);
    EXPECT_EQ(movers->MakeRoom(missing), -1);
    EXPECT_EQ(movers->MakeRoom(nullptr), -1);
}

struct StickCase {
    double x1;
    double width;
    int flags;
    bool sticks;
};

// With the screen's middle at 0.5, the centres of the first three windows are 0.5, 1.0 and 1.4,
// that is 0, 0.5 and 0.9 away; only the last of them is too far. The fourth, narrow and flagged,
// is followed although its centre at 2.025 is farther still.
class MakeRoomStickTest : public MoversTest, public testing::WithParamInterface<StickCase> {};

TEST_P(MakeRoomStickTest, TheScreenFollowsALargeWindowNearItsCentre)
{
    const StickCase& c = GetParam();
    IVeveWindow* entry = rig.Add(1, c.x1, c.x1 + c.width);
    entry->SetFlags(c.flags);
    ASSERT_EQ(movers->MakeRoom(entry), 0);
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), c.sticks ? Window(1) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Places, MakeRoomStickTest,
                         testing::Values(StickCase{0.2, 0.6, 0, true}, StickCase{0.8, 0.4, 0, true},
                                         StickCase{1.2, 0.4, 0, false},
                                         StickCase{2.0, 0.05, VeveWindowMakeRoomWhenSmall, true}));

// The left neighbour ends at 1.0, so with the padding the new window's free place starts at 1.05.
// There is space to its right, so neither the neighbour nor the Veve's length changes.
TEST_F(MoversTest, ANewWindowOverlappingItsLeftNeighbourMovesRight)
{
    IVeveWindow* left = rig.Add(1, 0.0, 1.0);
    IVeveWindow* entry = rig.Add(2, 0.9, 1.5);
    ASSERT_EQ(movers->MakeRoom(entry), 0);
    rig.Tick();
    EXPECT_NEAR(Left(entry), 0.9 + Step(), kEps);
    RunMover(entry);
    // Done once less than 0.01 of the padded place overlaps.
    EXPECT_GE(Left(entry), 1.04);
    // The mover goes in whole steps and stops at the first one that is far enough, so it can
    // overshoot by less than one step.
    EXPECT_LT(Left(entry), 1.04 + Step());
    EXPECT_EQ(Left(left), 0.0);
    EXPECT_EQ(rig.model->GetLength(), 6);
}

// The gap between the neighbours runs from 1.0 to 1.5, which is 0.5, while the window is 0.6 wide:
// moving it either way cannot free it.
TEST_F(MoversTest, ASqueezedWindowPushesBothNeighboursApartAndTheVeveGrows)
{
    IVeveWindow* left = rig.Add(1, 0.0, 1.0);
    IVeveWindow* entry = rig.Add(2, 0.95, 1.55);
    IVeveWindow* right = rig.Add(3, 1.5, 2.5);
    ASSERT_EQ(movers->MakeRoom(entry), 0);
    rig.Tick();
    // Checked after the first tick, while the mover still exists; RunMover goes on until the entry
    // has none.
    EXPECT_TRUE(static_cast<MakeRoomMover*>(MoverOf(entry))->IsForced());
    RunMover(entry);
    // How much wider the gap is than the 0.5 it started with. It must gain more than 0.1 just to
    // hold the window, and the Veve must grow by the same amount, or windows elsewhere on the loop
    // would have lost space.
    const double widened = (right->GetLeft() - left->GetRight()) - 0.5;
    EXPECT_GT(widened, 0.1);
    EXPECT_NEAR(widened, rig.model->GetLength() - 6, kEps);
}

struct DirectionCase {
    int expDir;
    double sign;
};

// ExpDir 1 moves the window right and 2 moves it left, even though left takes it deeper into its
// neighbour at 0 to 1.
class ExpansionTest : public MoversTest, public testing::WithParamInterface<DirectionCase> {};

TEST_P(ExpansionTest, AFullStepEachTickAndTheSameBudget)
{
    rig.host.settings.ExpDir = GetParam().expDir;
    rig.Add(1, 0.0, 1.0);
    IVeveWindow* entry = rig.Add(2, 0.9, 1.5);
    ASSERT_EQ(movers->MakeRoom(entry), 0);
    MakeRoomMover* mover = static_cast<MakeRoomMover*>(MoverOf(entry));
    // Keeps the mover alive for the reads after each tick, whatever the entry does with its own
    // reference.
    mover->AddRef();
    const double budget = mover->Budget();
    EXPECT_DOUBLE_EQ(budget, 1.8);  // three widths, at least 1.4
    for (int tick = 1; tick <= 3; ++tick) {
        rig.Tick();
        EXPECT_NEAR(Left(entry), 0.9 + GetParam().sign * tick * Step(), kEps);
        // The budget falls by the distance moved, whichever way the window goes.
        EXPECT_NEAR(mover->Budget(), budget - tick * Step(), kEps);
        EXPECT_FALSE(mover->IsForced());
    }
    mover->Release();
}

INSTANTIATE_TEST_SUITE_P(Directions, ExpansionTest, testing::Values(DirectionCase{1, 1}, DirectionCase{2, -1}));

// ---- Closing a gap ----

TEST_F(MoversTest, AVanishedWindowsGapClosesToOnePadding)
{
    // The gap between the neighbours is 1.1: the lost window's width of 1 and a padding on each
    // side. Closing it to one padding takes out 1.05, and the length falls from 6 to 4.95.
    IVeveWindow* left = rig.Add(1, 0.0, 1.0);
    IVeveWindow* gone = rig.Add(2, 1.05, 2.05);
    IVeveWindow* right = rig.Add(3, 2.1, 3.1);
    gone->SetFlags(VeveWindowMissing);
    ASSERT_EQ(movers->CloseGap(gone), 0);
    RunMover(gone);
    EXPECT_NEAR(right->GetLeft() - left->GetRight(), 0.05, kEps);
    EXPECT_NEAR(rig.model->GetLength(), 6 - 1.05, kEps);
    // The neighbours are moved as a whole: both edges shift together, so neither width may change.
    EXPECT_NEAR(left->GetWidth(), 1.0, kEps);
    EXPECT_NEAR(right->GetWidth(), 1.0, kEps);
}

TEST_F(MoversTest, TheVeveNeverShrinksBelowItsLeastLength)
{
    // Closing the gap of 1.05 would leave 2.1, below the least length of 2.5.
    rig.model->SetLength(3.15);
    rig.Add(1, 0.0, 1.0);
    IVeveWindow* gone = rig.Add(2, 1.05, 2.05);
    rig.Add(3, 2.1, 3.1);
    gone->SetFlags(VeveWindowMissing);
    ASSERT_EQ(movers->CloseGap(gone), 0);
    RunMover(gone);
    EXPECT_DOUBLE_EQ(rig.model->GetLength(), 2.5);
}

TEST_F(MoversTest, AWindowThatComesBackStopsItsGapClosing)
{
    rig.Add(1, 0.0, 1.0);
    IVeveWindow* gone = rig.Add(2, 1.05, 2.05);
    gone->SetFlags(VeveWindowMissing);
    ASSERT_EQ(movers->CloseGap(gone), 0);
    rig.Tick();
    // Clearing the missing flag is how a refresh reports that the window is there again. The mover
    // has to notice it at its next tick, or it would go on closing the place of a living window.
    gone->SetFlags(0);
    rig.Tick();
    EXPECT_EQ(MoverOf(gone), nullptr);
}

TEST_F(MoversTest, OnlyMissingUnpinnedEntriesCloseTheirGap)
{
    IVeveWindow* present = rig.Add(1, 0.0, 1.0);
    IVeveWindow* pinned = rig.Add(2, 2.0, 3.0);
    // Missing as well, so it is the pin that refuses it; the other entry is refused for being
    // present.
    pinned->SetFlags(VeveWindowMissing | VeveWindowPinned);
    EXPECT_EQ(movers->CloseGap(present), -1);
    EXPECT_EQ(movers->CloseGap(pinned), -1);
    EXPECT_EQ(MoverOf(present), nullptr);
}

struct SpeedCase {
    int animation;
    double speed;  // inches per second
};

// At 16.42 one tick takes about 0.0257 off the Veve's length, and at 25 about 0.0391.
class MoverSpeedTest : public MoversTest, public testing::WithParamInterface<SpeedCase> {};

TEST_P(MoverSpeedTest, OneStepIsTheFrameDistanceAtTheMoverSpeed)
{
    rig.host.settings.VeveAnimation = GetParam().animation;
    EXPECT_NEAR(rig.Scroller()->MoverSpeed(), GetParam().speed, 1e-6);
    rig.Add(1, 0.0, 1.0);
    IVeveWindow* gone = rig.Add(2, 1.05, 2.05);
    rig.Add(3, 2.1, 3.1);
    gone->SetFlags(VeveWindowMissing);
    ASSERT_EQ(movers->CloseGap(gone), 0);
    rig.Tick();
    // The length shrinks by exactly what the gap loses in a tick, so it shows the step without any
    // window's place being read.
    EXPECT_NEAR(6 - rig.model->GetLength(), kFrameDistance * GetParam().speed, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Animation, MoverSpeedTest, testing::Values(SpeedCase{1, 16.42}, SpeedCase{0, 25}));

// ---- Shifts ----

TEST_F(MoversTest, ShiftAroundOpensSpaceOnBothSidesOfAPoint)
{
    IVeveWindow* a = rig.Add(1, 0.0, 1.0);
    IVeveWindow* b = rig.Add(2, 2.0, 3.0);
    IVeveWindow* pinned = rig.Add(3, 1.2, 1.4);
    pinned->SetFlags(VeveWindowPinned);
    IVeveWindow* missing = rig.Add(4, -2.0, -1.0);
    missing->SetFlags(VeveWindowMissing);
    // The space is split evenly: windows left of 1.5 go 0.1 left, those right of it 0.1 right, and
    // the length grows by the whole 0.2. The missing entry moves along with its side, while the
    // pinned one keeps its place.
    ASSERT_EQ(rig.Scroller()->ShiftAround(1.5, 0.2), 0);
    EXPECT_NEAR(a->GetLeft(), -0.1, kEps);
    EXPECT_NEAR(b->GetLeft(), 2.1, kEps);
    EXPECT_NEAR(missing->GetLeft(), -2.1, kEps);
    EXPECT_NEAR(pinned->GetLeft(), 1.2, kEps);
    EXPECT_NEAR(rig.model->GetLength(), 6.2, kEps);
}

TEST_F(MoversTest, ShiftWindowWrapsTheLeftEdge)
{
    // The half length is 3. Shifted by 0.4 the left edge would be at 3.2, past it, so it comes
    // back one length lower at -2.8; the right edge must take the same turn for the width to stay
    // 0.2.
    IVeveWindow* e = rig.Add(1, 2.8, 3.0);  // right of the half length
    ASSERT_EQ(rig.Scroller()->ShiftWindow(e, 0.4), 0);
    EXPECT_NEAR(e->GetLeft(), 3.2 - 6, kEps);
    EXPECT_NEAR(e->GetWidth(), 0.2, kEps);
    e->SetFlags(VeveWindowPinned);
    EXPECT_EQ(rig.Scroller()->ShiftWindow(e, 0.4), -1);
}

// ---- Arranging ----

TEST_F(MoversTest, ArrangingPacksPresentUnpinnedWindowsByTheirLeftEdges)
{
    // Added out of order, so that packing in the order of the model would give other places.
    // Sorted by left edge, the windows land at 0 to 1, 1.05 to 1.85 and 1.9 to 2.5, and one more
    // padding makes the length 2.55.
    IVeveWindow* c = rig.Add(3, 3.0, 3.6);
    IVeveWindow* a = rig.Add(1, 0.5, 1.5);
    IVeveWindow* b = rig.Add(2, 2.0, 2.8);
    IVeveWindow* gone = rig.Add(4, 1.6, 1.7);
    gone->SetFlags(VeveWindowMissing);
    ASSERT_EQ(movers->ArrangeVeveWindows(0), 0);
    EXPECT_NEAR(a->GetLeft(), 0, kPadEps);
    EXPECT_NEAR(b->GetLeft(), 1.05, kPadEps);
    EXPECT_NEAR(c->GetLeft(), 1.9, kPadEps);
    EXPECT_NEAR(c->GetWidth(), 0.6, kPadEps);
    // A missing entry takes no part in the packing: it neither moves nor has space kept for it.
    EXPECT_NEAR(gone->GetLeft(), 1.6, kPadEps);
    EXPECT_NEAR(rig.model->GetLength(), 2.55, kPadEps);
    EXPECT_EQ(rig.model->GetPosition(), 0);
    // The real windows are placed once, not once for each entry.
    EXPECT_EQ(rig.GetUpkeep()->applies, 1);
    EXPECT_EQ(rig.host.Count("post 31 1"), 1);
    // Without recapture or maximizing there is no change of mode, though the busy text is still
    // shown.
    EXPECT_EQ(rig.host.Count("execute 11 3"), 0);
    EXPECT_EQ(rig.host.services.busyText, "Arranging Veve...");
}

TEST_F(MoversTest, ArrangingKeepsPinnedWindowsWhereTheyAre)
{
    IVeveWindow* a = rig.Add(1, 0.5, 1.5);
    // Its left edge lies between the other two, yet no space is left for it: the next window still
    // goes to 1.05.
    IVeveWindow* pinned = rig.Add(2, 0.7, 0.9);
    pinned->SetFlags(VeveWindowPinned);
    IVeveWindow* b = rig.Add(3, 2.0, 2.5);
    ASSERT_EQ(movers->ArrangeVeveWindows(0), 0);
    EXPECT_NEAR(a->GetLeft(), 0, kPadEps);
    EXPECT_NEAR(pinned->GetLeft(), 0.7, kPadEps);
    EXPECT_NEAR(b->GetLeft(), 1.05, kPadEps);
    EXPECT_DOUBLE_EQ(rig.model->GetLength(), 2.5);  // 1.6 is raised to the least length
}

TEST_F(MoversTest, TheAnchorStaysWhereItWasOnTheScreen)
{
    rig.Add(1, 0.5, 1.5);
    IVeveWindow* b = rig.Add(2, 2.0, 2.8);
    rig.model->SetPosition(0.3);
    // The upkeep's current window serves as the anchor. It stood 1.7 to the right of the Veve's
    // position and must do so afterwards, so the position has to follow it when it is packed.
    rig.GetUpkeep()->current = Window(2);
    ASSERT_EQ(movers->ArrangeVeveWindows(0), 0);
    EXPECT_NEAR(b->GetLeft() - rig.model->GetPosition(), 2.0 - 0.3, kEps);
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), Window(2));
}

struct ArrangeFlagsCase {
    int flags;
    int mode;
    int captures;
    int maximized;
    bool busy;
};

// Flag 1 recaptures and flag 2 maximizes, each once for both windows. Both need the busy mode,
// entered and left once around the whole work; when the host is already scrolling, the work is
// done without a change of mode.
class ArrangeFlagsTest : public MoversTest, public testing::WithParamInterface<ArrangeFlagsCase> {};

TEST_P(ArrangeFlagsTest, RecaptureAndMaximizeRunInBusyMode)
{
    const ArrangeFlagsCase& c = GetParam();
    rig.host.mode = c.mode;
    rig.Add(1, 0.5, 1.5);
    rig.Add(2, 2.0, 2.8);
    ASSERT_EQ(movers->ArrangeVeveWindows(c.flags), 0);
    EXPECT_EQ(rig.GetUpkeep()->captures, c.captures);
    EXPECT_EQ(rig.host.services.maximized, c.maximized);
    EXPECT_EQ(rig.host.Count("execute 11 3"), c.busy ? 1 : 0);
    EXPECT_EQ(rig.host.Count("execute 11 1"), c.busy ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Flags, ArrangeFlagsTest,
                         testing::Values(ArrangeFlagsCase{0, HostModeNormal, 0, 0, false},
                                         ArrangeFlagsCase{1, HostModeNormal, 2, 0, true},
                                         ArrangeFlagsCase{2, HostModeNormal, 0, 2, true},
                                         ArrangeFlagsCase{3, HostModeScrolling, 2, 2, false}));

// The mode is asked for before anything is moved, so a refusal leaves the entry at 0.5 and the
// real windows untouched.
TEST_F(MoversTest, ArrangingFailsWhenBusyModeIsRefused)
{
    rig.host.refusedMode = HostModeBusy;
    rig.Add(1, 0.5, 1.5);
    EXPECT_EQ(movers->ArrangeVeveWindows(1), -1);
    EXPECT_EQ(rig.GetUpkeep()->applies, 0);
    EXPECT_NEAR(rig.model->FindByHwnd(Window(1), nullptr)->GetLeft(), 0.5, kEps);
}

// ---- Dragging ----

TEST_F(MoversTest, ADraggedWindowLeavesAPlaceholderThatClosesAfterTheDrop)
{
    IVeveWindow* entry = rig.Add(1, 0.2, 1.0);
    ASSERT_EQ(rig.component->OnDragBegin(reinterpret_cast<intptr_t>(Window(1))), 0);
    // The pin takes the dragged window off the loop while the user holds it; the placeholder, an
    // entry without a window, keeps its old place.
    EXPECT_TRUE(entry->GetFlags() & VeveWindowPinned);
    IVeveWindow* placeholder = rig.model->FindById(rig.component->GetDragPlaceholderId(), nullptr);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetHwnd(), nullptr);
    EXPECT_NEAR(placeholder->GetLeft(), 0.2, kEps);
    EXPECT_NEAR(placeholder->GetRight(), 1.0, kEps);

    // Left, top, right, bottom. This stands for the user's move, from 0.2 to 3.0, so the window
    // and its placeholder are apart at the drop.
    const double moved[4] = {3.0, 0, 3.8, 1};
    entry->SetRect(moved);
    ASSERT_EQ(rig.component->OnDragEnd(0), 0);
    EXPECT_FALSE(entry->GetFlags() & VeveWindowPinned);
    EXPECT_TRUE(placeholder->GetFlags() & VeveWindowMissing);
    EXPECT_NE(MoverOf(placeholder), nullptr);
    // Two movers run after a drop: the placeholder's closes the old gap, and the window's makes
    // room at the new place.
    EXPECT_NE(MoverOf(entry), nullptr);

    // The next drag removes the old placeholder.
    const int oldId = placeholder->GetId();
    ASSERT_EQ(rig.component->OnDragBegin(reinterpret_cast<intptr_t>(Window(1))), 0);
    EXPECT_EQ(rig.model->FindById(oldId, nullptr), nullptr);
    // The window and the new placeholder; without the removal, each drag would add one more entry.
    EXPECT_EQ(rig.model->GetCount(), 2);
}

TEST_F(MoversTest, WithoutAutoArrangeTheDropMovesNothing)
{
    // With this off a drop starts neither mover, but the screen still follows the dropped window.
    rig.host.settings.AutoArrange = 0;
    IVeveWindow* entry = rig.Add(1, 0.2, 1.0);
    ASSERT_EQ(rig.component->OnDragBegin(reinterpret_cast<intptr_t>(Window(1))), 0);
    ASSERT_EQ(rig.component->OnDragEnd(0), 0);
    IVeveWindow* placeholder = rig.model->FindById(rig.component->GetDragPlaceholderId(), nullptr);
    EXPECT_EQ(MoverOf(entry), nullptr);
    EXPECT_EQ(MoverOf(placeholder), nullptr);
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), Window(1));
}

TEST_F(MoversTest, ADragOfAWindowOffTheVeveIsRefused)
{
    EXPECT_EQ(rig.component->OnDragEnd(0), 0);  // nothing was ever dragged
    EXPECT_EQ(rig.component->OnDragBegin(reinterpret_cast<intptr_t>(Window(7))), -1);
    // The refusal comes before a placeholder is made, so none is left over.
    EXPECT_EQ(rig.model->GetCount(), 0);
}

// The hook manager reports the move loops of pinned windows too: their 19 is refused, and the 20 that follows
// leaves the pin (and the topmost place that came with it) alone, as well as the window dragged before.
TEST_F(MoversTest, TheEndOfARefusedDragOfAPinnedWindowChangesNothing)
{
    IVeveWindow* dragged = rig.Add(1, 0.2, 1.0);
    ASSERT_EQ(rig.component->OnDragBegin(reinterpret_cast<intptr_t>(Window(1))), 0);
    ASSERT_EQ(rig.component->OnDragEnd(0), 0);
    EXPECT_EQ(rig.component->GetDraggedWindow(), nullptr);
    // The first drop started a mover and made the screen follow a window. Both are cleared, so
    // that anything found at the end must come from the refused drag.
    static_cast<VeveWindow*>(dragged)->SetMover(nullptr);
    IVeveWindow* pinned = rig.Add(2, 3.0, 3.5);
    pinned->SetFlags(VeveWindowPinned);
    rig.Scroller()->SetStickTarget(nullptr);
    const int count = rig.model->GetCount();

    EXPECT_EQ(rig.component->OnDragBegin(reinterpret_cast<intptr_t>(Window(2))), -1);
    EXPECT_EQ(rig.component->OnDragEnd(reinterpret_cast<intptr_t>(Window(2))), 0);
    EXPECT_TRUE(pinned->GetFlags() & VeveWindowPinned);
    EXPECT_FALSE(dragged->GetFlags() & VeveWindowPinned);
    EXPECT_EQ(MoverOf(dragged), nullptr);
    EXPECT_EQ(MoverOf(pinned), nullptr);
    EXPECT_EQ(rig.Scroller()->GetStickTarget(), nullptr);
    EXPECT_EQ(rig.model->GetCount(), count);
}

TEST_F(MoversTest, APlaceholderWhoseWindowWentIsMarkedMissing)
{
    IVeveWindow* entry = rig.Add(1, 0.2, 1.0);
    ASSERT_EQ(rig.component->OnDragBegin(reinterpret_cast<intptr_t>(Window(1))), 0);
    IVeveWindow* placeholder = rig.model->FindById(rig.component->GetDragPlaceholderId(), nullptr);
    // The window vanishes in the middle of its drag, so the drop finds no entry to unpin.
    rig.model->RemoveWindow(entry);
    EXPECT_EQ(rig.component->OnDragEnd(0), -1);
    // Marked in spite of the failure, because a refresh only removes entries that are marked
    // missing; otherwise the placeholder would hold its place on the Veve.
    EXPECT_TRUE(placeholder->GetFlags() & VeveWindowMissing);
}

}  // namespace

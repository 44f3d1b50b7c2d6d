/*
 * Exercises the Veve component on its own worker thread, then the built library through its
 * exported ordinals. The fixture wires a recording host, scripted pieces, a settable clock and a
 * stepping counter into the component; a test sets the script, sends commands through the
 * dispatcher and compares the event log with the exact sequence it expects. Taking the log empties
 * it, so each comparison covers what happened since the last take. Make builds without starting
 * the thread, Start also runs it, and Enable lets the timer refresh; tests that compare logs call
 * them in that order, so stray refreshes don't mix into the events.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/PeExports.h"
#include "veve/tests/VeveComponentDoubles.h"

namespace {

typedef std::vector<std::string> Events;

const DWORD kLimit = 5000;  // no wait in these tests lasts longer

HWND W(int n)
{
    return FakeHwnd(n);
}

intptr_t Arg(HWND window)
{
    return reinterpret_cast<intptr_t>(window);
}

// Polls against the real tick count, since the test clock stands still unless a test moves it. The
// condition is tried before the time is checked, so one that already holds succeeds at once. The
// unsigned subtraction stays right when GetTickCount wraps to 0.
template <class Condition>
bool WaitFor(Condition condition)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= kLimit) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

// Real windows of the test thread, for the commands that act on windows.
HWND MakeWindow(DWORD exStyle = 0)
{
    // The class is registered once and its atom kept: a second RegisterClassA under the same name
    // in this process would fail.
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VeveTestWindow";
        atom = RegisterClassA(&wc);
    }
    // Without WS_VISIBLE the window stays hidden. It belongs to the calling thread, and Windows
    // lets only that thread destroy it.
    return CreateWindowExA(exStyle, "VeveTestWindow", "veve test", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The component on its own thread with a real threaded dispatcher, a recording host and recording pieces.
class VeveThread : public ::testing::Test {
protected:
    // Parts keeps pointers to the host's log and the script, so both must be declared before it
    // and outlive it.
    VeveThread() : parts(&host.Log(), &script) {}

    void SetUp() override
    {
        // The starting time is also the stamp on refreshes and captured thumbnails. It must not be
        // 0, because Enable takes a nonzero refresh time as the sign that the first refresh ran.
        SetTestClock(100000);
        // The services log is shared between tests, so entries left by an earlier one are dropped
        // here.
        ServicesLog().Take();
    }

    void TearDown() override
    {
        // A test that never called Make has no dispatcher and nothing to undo. Otherwise the
        // thread must end first, since it still uses the dispatcher and the component.
        if (dispatcher) {
            Stop();
            host.DestroyDispatcher(dispatcher);
            delete component;
        }
        // A window that a test already closed is still in this list; DestroyWindow then merely
        // fails on the dead handle.
        for (HWND window : windows) {
            DestroyWindow(window);
        }
    }

    // Builds the component with the test's seams but leaves its thread stopped. Init runs once the
    // dispatcher has its owner and registers the commands there. The host gets the dispatcher
    // last, so it routes commands only to an initialised component.
    void Make()
    {
        dispatcher = host.CreateThreadedDispatcher();
        VeveSeams seams;
        seams.parts = &parts;
        seams.clock = TestClock;
        seams.counter = &counter;
        component = new VeveComponent(&host, dispatcher, seams);
        dispatcher->SetOwner(component);
        ASSERT_EQ(0, component->Init());
        host.Attach(dispatcher);
    }

    // Starts the thread and waits until it serves commands.
    void Start()
    {
        Make();
        ASSERT_EQ(0, Worker()->Start());
        // A clone command with a null request does nothing and logs nothing, which makes it a
        // harmless probe: it gives -1 until the thread serves commands, then 0.
        ASSERT_TRUE(WaitFor([&] { return dispatcher->Execute(CmdCloneVeve, 0) == 0; }));
    }

    // Gives true if the thread ended within the limit. Calling it again after the end is fine: the
    // request is skipped and the signalled handle satisfies the wait at once, which TearDown
    // relies on after tests that stop the thread themselves.
    bool Stop()
    {
        if (Worker()->IsRunning()) {
            Worker()->RequestStop();
        }
        return WaitForSingleObject(Worker()->GetHandle(), kLimit) == WAIT_OBJECT_0;
    }

    // The cast is unchecked, so the host must hand out a ThreadedDispatcher here.
    IWorkerThread* Worker() { return static_cast<ThreadedDispatcher*>(dispatcher)->GetWorker(); }

    // Returns the command's own result once it has run on the Veve thread, so the log can be
    // compared right after. Arguments may therefore point to locals of the test.
    int Run(int cmd, intptr_t arg = 0) { return dispatcher->Execute(cmd, arg); }

    // Enabling lets the timer refresh: the first tick does at once, and then nothing more while the clock stands.
    void Enable()
    {
        host.enabled = true;
        // The clock starts at 100000, so any refresh leaves a nonzero time. The log is then
        // emptied, and tests start without the timer's own refresh in it.
        ASSERT_TRUE(WaitFor([&] { return component->GetLastRefreshTime() != 0; }));
        host.Log().Take();
    }

    // A thread that has not looked at its queue for seconds counts as hung to SMTO_ABORTIFHUNG senders.
    static void Pump()
    {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }

    // Takes the same way as other users of the window services. The copy belongs to the caller,
    // who must release it, and making it logs a refresh that the expected events have to include.
    IVeveModel* Copy(int flags = 0) { return host.GetWindowServices()->QueryVeveModel(flags); }

    HWND RealWindow(DWORD exStyle = 0)
    {
        HWND window = MakeWindow(exStyle);
        windows.push_back(window);
        return window;
    }

    // Members are constructed in this order and destroyed in reverse, after TearDown has deleted
    // the component that uses them.
    FakeVeveHost host;
    PartsScript script;
    FakeParts parts;
    SteppingCounter counter;
    IDispatcher* dispatcher = nullptr;
    VeveComponent* component = nullptr;
    std::vector<HWND> windows;
};

TEST_F(VeveThread, InitRegistersTheVeveCommands)
{
    // Commands missing from this list must not be registered either. Numbers 11, 22 and 31, for
    // instance, appear in the logs as commands sent to the host, not served here.
    Make();
    const std::vector<int> served = {6, 7, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23,
                                     24, 25, 28, 29, 30, 32, 33, 34, 36, 37, 38, 39, 41, 42};
    for (int cmd = CmdFirst; cmd <= CmdLast; ++cmd) {
        bool expected = std::find(served.begin(), served.end(), cmd) != served.end();
        EXPECT_EQ(expected, dispatcher->HasCommand(cmd)) << CommandName(cmd);
    }
    EXPECT_EQ(-1, Run(CmdCloneVeve));  // the thread does not run yet
    // With no thread ever started there is nothing to wait for, so this returns at once instead of
    // blocking.
    EXPECT_EQ(0, component->WaitThreadEnd());
}

TEST_F(VeveThread, StartFailsWithoutADesktopWindowAndLeavesNothing)
{
    script.failDesktop = true;
    Make();
    // Start itself succeeds, because the failure comes later, on the new thread while it sets
    // itself up. That is why the checks follow Stop: only then is the outcome settled.
    ASSERT_EQ(0, Worker()->Start());
    ASSERT_TRUE(Stop());
    EXPECT_FALSE(Worker()->HasStarted());
    EXPECT_EQ(nullptr, component->GetVeveModel());
    EXPECT_EQ(0, component->WaitThreadEnd());
    EXPECT_EQ(-1, Run(CmdCloneVeve));
}

// Refusals: a missing argument, a window that is not on the Veve, a precondition that does not hold. A refused
// command changes nothing; some refresh first.
TEST_F(VeveThread, CommandsRefuseWhatTheyCannotServe)
{
    // The expected events tell at which point a command gave up: an empty list means before any
    // refresh, while "refresh" means the window was looked up on a current loop and not found.
    struct Case {
        int cmd;
        intptr_t arg;
        bool enabled;
        bool interactive;
        bool windowMoving;
        Events events;
    } cases[] = {
        {CmdArrangeVeve, 1, false, true, false, {}},
        {CmdCaptureWindow, 0, true, true, false, {}},
        {CmdCaptureWindow, Arg(W(9)), true, true, false, {"refresh"}},
        {CmdInvalidateThumbnail, 0, true, true, false, {}},
        {CmdInvalidateThumbnail, Arg(W(9)), true, true, false, {"refresh"}},
        {CmdApplyThumbnails, 0, true, true, false, {}},
        {CmdMoveToWindow, 0, true, true, false, {}},
        {CmdCaptureCentreWindow, 0, true, true, true, {}},
        {CmdCaptureCentreWindow, 0, true, true, false, {"refresh", "current 0"}},
        {CmdLoadVeve, 0, true, true, false, {}},
        {CmdSaveVeve, 0, true, true, false, {}},
        {CmdWindowAppeared, 0, true, true, false, {}},
        {CmdWindowAppeared, Arg(W(1)), true, false, false, {}},
        {CmdWindowAppeared, Arg(W(9)), true, true, false, {"refresh"}},
        {CmdWindowVanished, 0, true, true, false, {}},
        {CmdWindowVanished, Arg(W(1)), true, false, false, {}},
        {CmdWindowVanished, Arg(W(9)), true, true, false, {"refresh"}},
        {CmdCloseWindow, Arg(W(9)), true, true, false, {}},
        {CmdCloseWindow, 0, true, true, false, {}},  // 0 names no window, not an entry without one
        {CmdMinimizeWindow, Arg(W(9)), true, true, false, {}},
        {CmdTogglePinned, Arg(W(9)), true, true, false, {}},
    };
    // W(1) is the one window on the loop, so W(9) always stands for a window the Veve does not
    // know.
    script.windows = {W(1)};
    Start();
    Enable();
    for (const Case& c : cases) {
        host.enabled = c.enabled;
        host.interactive = c.interactive;
        host.Hooks().moving = c.windowMoving;
        EXPECT_EQ(-1, Run(c.cmd, c.arg)) << CommandName(c.cmd);
        EXPECT_EQ(c.events, host.Log().Take()) << CommandName(c.cmd);
    }
    // None of the refusals may have taken a block from the host's heap.
    EXPECT_EQ(0, host.Allocated());
}

TEST_F(VeveThread, CaptureFlagsFollowTheHostMode)
{
    script.windows = {W(1), W(2)};
    Start();
    Enable();
    // In normal mode the capture gets flags 3. After the switch to scrolling, logged as "execute
    // 11 2", the same command passes flags 1.
    EXPECT_EQ(0, Run(CmdCaptureWindow, Arg(W(2))));
    host.Execute(CmdSetMode, HostModeScrolling);
    EXPECT_EQ(0, Run(CmdCaptureWindow, Arg(W(1))));
    // A failed capture is still logged with its flags, and its -1 becomes the command's result.
    script.captureResult = -1;
    EXPECT_EQ(-1, Run(CmdCaptureWindow, Arg(W(1))));
    EXPECT_EQ((Events{"refresh", "capture 2 flags 3", "execute 11 2", "refresh", "capture 1 flags 1", "refresh",
                      "capture 1 flags 1"}),
              host.Log().Take());
}

TEST_F(VeveThread, CentreWindowIsCapturedOnlyWhenItsThumbnailIsStale)
{
    script.windows = {W(1), W(2)};
    script.current = W(2);
    Start();
    Enable();
    // A fresh thumbnail ends the command with -1 after the window is found, so the log stops at
    // "current 0". When it is stale, the capture follows with a refresh of its own, giving two
    // refreshes for one command.
    script.fresh = true;
    EXPECT_EQ(-1, Run(CmdCaptureCentreWindow));
    script.fresh = false;
    EXPECT_EQ(0, Run(CmdCaptureCentreWindow));
    EXPECT_EQ((Events{"refresh", "current 0", "refresh", "current 0", "refresh", "capture 2 flags 3"}),
              host.Log().Take());
    // Asking for the current window passes 1 to the search where the centre capture passes 0. The
    // handle comes back as the command's result, with 0 for none.
    EXPECT_EQ(Arg(W(2)), Run(CmdGetCurrentWindow));
    script.current = nullptr;
    EXPECT_EQ(0, Run(CmdGetCurrentWindow));
    EXPECT_EQ((Events{"refresh", "current 1", "refresh", "current 1"}), host.Log().Take());
}

TEST_F(VeveThread, AppearedAndVanishedWindows)
{
    script.windows = {W(1), W(2)};
    Start();
    Enable();
    EXPECT_EQ(0, Run(CmdWindowAppeared, Arg(W(1))));  // no thumbnail yet: one is taken; no scroller, no room
    EXPECT_EQ(0, Run(CmdWindowVanished, Arg(W(2))));
    // One refresh for the report and its capture.
    EXPECT_EQ((Events{"refresh", "capture 1 flags 3", "refresh", "missing 2"}), host.Log().Take());
    // From here on a scroller exists, so the same reports also make room for a window that appears
    // and close the gap of one that vanishes.
    ASSERT_EQ(0, Run(CmdStart));
    host.Log().Take();
    EXPECT_EQ(0, Run(CmdWindowAppeared, Arg(W(1))));  // has its thumbnail now
    EXPECT_EQ(-1, Run(CmdWindowAppeared, Arg(W(2))));  // not present
    EXPECT_EQ(0, Run(CmdWindowVanished, Arg(W(1))));
    // The first report makes room without a capture, the second is refused after its refresh, and
    // the third marks the window missing before closing its gap.
    EXPECT_EQ((Events{"refresh", "make room 1", "refresh", "refresh", "missing 1", "close gap 1"}),
              host.Log().Take());
}

TEST_F(VeveThread, CloneThroughTheWindowServicesCopiesTheLiveLoop)
{
    script.windows = {W(1), W(2)};
    Start();
    const char* name = "Work";
    // The argument is the address of the name pointer, not the text itself. A null argument, used
    // further down, clears the name.
    EXPECT_EQ(0, Run(CmdSetVeveName, reinterpret_cast<intptr_t>(&name)));
    EXPECT_EQ((Events{"post 22 0"}), host.Log().Take());

    IVeveModel* copy = Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Work", copy->GetName());
    EXPECT_EQ(2, copy->GetCount());
    EXPECT_NE(component->GetVeveModel(), copy);
    // Release gives 0 here: the caller held the only reference to the copy, and the live loop
    // shares none of it.
    EXPECT_EQ(1, copy->Release() + 1);
    // This flag leaves the entries out but keeps the name and the length. The refresh still
    // happens, hence two refreshes for the two copies.
    IVeveModel* bare = Copy(CloneWithoutWindows);
    ASSERT_NE(nullptr, bare);
    EXPECT_STREQ("Work", bare->GetName());
    EXPECT_EQ(2.5, bare->GetLength());
    EXPECT_EQ(0, bare->GetCount());
    bare->Release();
    EXPECT_EQ((Events{"refresh", "refresh"}), host.Log().Take());

    EXPECT_EQ(0, Run(CmdSetVeveName, 0));
    copy = Copy(CloneWithoutWindows);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, copy->GetName());
    copy->Release();
    EXPECT_EQ(0, Run(CmdCloneVeve, 0));  // a null request: nothing, not even a refresh
    EXPECT_EQ((Events{"post 22 0", "refresh"}), host.Log().Take());
}

TEST_F(VeveThread, ApplyThumbnailsTakesOnlyNewerOnesAndReleasesThePass)
{
    script.windows = {W(1), W(2), W(3)};
    Start();
    Enable();
    ASSERT_EQ(0, Run(CmdCaptureWindow, Arg(W(1))));  // the live entry 1 has a thumbnail of time 100000
    IVeveModel* pass = Copy();
    ASSERT_NE(nullptr, pass);
    FakeSurface older, newer;
    VeveCursor cursor;
    IVeveWindow* first = pass->First(&cursor);
    IVeveWindow* second = pass->Next(&cursor, false);
    // The live entry's thumbnail is of time 100000, so 99000 must lose against it, while 100500
    // goes to an entry that has no thumbnail yet and must be taken.
    first->SetThumbnail(older.AsSurface());
    first->SetThumbnailTime(99000);  // captured before the live one
    second->SetThumbnail(newer.AsSurface());
    second->SetThumbnailTime(100500);
    // With the strip visible or showing, the change is announced to the host, seen below as "post
    // 31 0".
    host.Strip().visibleOrShowing = true;
    host.Log().Take();
    // The command gives up one reference to the pass. This extra one keeps the pass alive so that
    // its count can be checked: it falls from 2 to 1.
    pass->AddRef();
    ASSERT_EQ(0, dispatcher->Post(CmdApplyThumbnails, reinterpret_cast<intptr_t>(pass)));
    IVeveModel* after = Copy();  // runs after the posted command
    EXPECT_EQ(1, pass->GetRefCount());
    pass->Release();
    ASSERT_NE(nullptr, after);
    first = after->First(&cursor);
    second = after->Next(&cursor, false);
    IVeveWindow* third = after->Next(&cursor, false);
    EXPECT_EQ(parts.captured.AsSurface(), first->GetThumbnail());
    EXPECT_EQ(100000u, first->GetThumbnailTime());
    EXPECT_EQ(newer.AsSurface(), second->GetThumbnail());
    EXPECT_EQ(100500u, second->GetThumbnailTime());
    EXPECT_EQ(nullptr, third->GetThumbnail());
    after->Release();
    // The refused surface is back to the test's own reference, since the live loop never took it
    // and the released pass let go of it.
    EXPECT_EQ(1, older.refs);
    EXPECT_EQ(2, newer.refs);  // the test's and the live entry's
    EXPECT_EQ((Events{"post 31 0", "refresh"}), host.Log().Take());

    // A pass without thumbnails changes nothing, posts nothing, and is still released.
    IVeveModel* empty = Copy();
    ASSERT_NE(nullptr, empty);
    // A copy shares the live thumbnails, so they have to be taken out to get a pass that brings
    // none.
    for (IVeveWindow* w = empty->First(&cursor); w; w = empty->Next(&cursor, false)) {
        w->SetThumbnail(nullptr);
    }
    host.Log().Take();
    empty->AddRef();
    EXPECT_EQ(0, Run(CmdApplyThumbnails, reinterpret_cast<intptr_t>(empty)));
    EXPECT_EQ(1, empty->GetRefCount());
    empty->Release();
    EXPECT_EQ(Events{}, host.Log().Take());
    EXPECT_EQ(0, Run(CmdStop));  // the live entries let go of the surfaces
    EXPECT_EQ(1, newer.refs);
    EXPECT_EQ(1, parts.captured.refs);
}

// The usual pass: the capture drew into the surface the live entry already holds (the window kept its size).
TEST_F(VeveThread, ApplyThumbnailsTakesTheTimeOfAPassThatCapturedIntoTheLiveSurface)
{
    script.windows = {W(1)};
    Start();
    Enable();
    ASSERT_EQ(0, Run(CmdCaptureWindow, Arg(W(1))));  // the live entry has a thumbnail of time 100000
    IVeveModel* pass = Copy();
    ASSERT_NE(nullptr, pass);
    VeveCursor cursor;
    IVeveWindow* first = pass->First(&cursor);
    // Live entry and pass point to the same surface, so comparing surfaces would show no change.
    // Only the later time, 107000 against 100000, tells that the picture is new.
    ASSERT_EQ(parts.captured.AsSurface(), first->GetThumbnail());
    first->SetThumbnailTime(107000);
    host.Strip().visibleOrShowing = true;
    host.Log().Take();
    // No reference was added this time: the command consumes the test's only one, and the pass
    // must not be touched afterwards.
    EXPECT_EQ(0, Run(CmdApplyThumbnails, reinterpret_cast<intptr_t>(pass)));
    IVeveModel* after = Copy();
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(parts.captured.AsSurface(), after->First(&cursor)->GetThumbnail());
    EXPECT_EQ(107000u, after->First(&cursor)->GetThumbnailTime());
    after->Release();
    EXPECT_EQ((Events{"post 31 0", "refresh"}), host.Log().Take());
    EXPECT_EQ(0, Run(CmdStop));
}

TEST_F(VeveThread, InvalidatedThumbnailGoesFirstInTheNextPass)
{
    script.windows = {W(1), W(2)};
    Start();
    Enable();
    ASSERT_EQ(0, Run(CmdCaptureWindow, Arg(W(1))));
    // Invalidating sets the time to 0, older than any real capture, but keeps the surface, so
    // there is still a picture to show until the next one.
    EXPECT_EQ(0, Run(CmdInvalidateThumbnail, Arg(W(1))));
    EXPECT_EQ(0, Run(CmdInvalidateThumbnail, Arg(W(2))));  // no thumbnail: keeps its time
    IVeveModel* copy = Copy();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(0u, copy->FindByHwnd(W(1), nullptr)->GetThumbnailTime());
    EXPECT_EQ(parts.captured.AsSurface(), copy->FindByHwnd(W(1), nullptr)->GetThumbnail());
    copy->Release();
}

TEST_F(VeveThread, SettingsChangeArrangesOnlyForANewPaddingWithAutoArrange)
{
    Start();
    Enable();
    Settings& s = host.SettingsBlock();
    // A new padding without auto-arranging does nothing visible.
    s.AutoArrange = 0;
    s.OrderPadding = 0.1f;
    EXPECT_EQ(0, Run(CmdSettingsChanged));
    EXPECT_EQ(Events{}, host.Log().Take());
    s.AutoArrange = 1;
    // The first report after AutoArrange goes to 1 arranges, although the padding is the same as
    // in the report before. The repeated one finds nothing new, so only one "arrange 0" is logged.
    EXPECT_EQ(0, Run(CmdSettingsChanged));
    EXPECT_EQ(0, Run(CmdSettingsChanged));
    EXPECT_EQ((Events{"arrange 0"}), host.Log().Take());
    host.enabled = false;
    s.OrderPadding = 0.2f;
    // Unlike the case above, nothing is caught up here: after enabling again, the padding of 0.2
    // already counts as known and no arranging follows.
    EXPECT_EQ(0, Run(CmdSettingsChanged));  // disabled: the copy is taken without arranging
    host.enabled = true;
    EXPECT_EQ(0, Run(CmdSettingsChanged));
    EXPECT_EQ(Events{}, host.Log().Take());
}

TEST_F(VeveThread, ScrollerLivesFromStartToStop)
{
    script.windows = {W(1)};
    Start();
    // Without a scroller these commands still succeed. The two refreshes come from the scroll's
    // begin and the move, which refresh before they would reach the scroller.
    EXPECT_EQ(0, Run(CmdUserScrollBegin));
    EXPECT_EQ(0, Run(CmdUserScrollEnd));
    EXPECT_EQ(0, Run(CmdMoveToWindow, Arg(W(1))));
    EXPECT_EQ(0, Run(CmdRecollectDesktop));
    EXPECT_EQ((Events{"refresh", "refresh"}), host.Log().Take());  // nothing scrolls without a scroller

    script.failView = true;
    // When the view cannot be made, the half-built scroller is deleted again, which leaves the
    // next start free to try anew.
    EXPECT_EQ(-1, Run(CmdStart));
    EXPECT_EQ((Events{"scroller made", "view", "scroller deleted"}), host.Log().Take());
    script.failView = false;
    EXPECT_EQ(0, Run(CmdStart));  // disabled: no arranging
    Enable();
    // A start with the scroller already there makes no second one; being enabled, it only
    // arranges.
    EXPECT_EQ(0, Run(CmdStart));
    EXPECT_EQ((Events{"arrange 1"}), host.Log().Take());

    EXPECT_EQ(0, Run(CmdUserScrollBegin));
    EXPECT_EQ(0, Run(CmdUserScrollEnd));
    EXPECT_EQ(0, Run(CmdMoveToWindow, Arg(W(1))));
    // With animation off the same move is asked for with a duration of 0, so "in 902" becomes "in
    // 0".
    host.SettingsBlock().VeveAnimation = 0;
    EXPECT_EQ(0, Run(CmdMoveToWindow, Arg(W(1))));
    EXPECT_EQ(0, Run(CmdRecollectDesktop));
    EXPECT_EQ(0, Run(CmdStop));
    // The second stop finds no scroller and logs nothing, so "end motion" and "scroller deleted"
    // appear once.
    EXPECT_EQ(0, Run(CmdStop));
    const std::string w1 = "move to " + Event("%llx", Arg(W(1)));
    EXPECT_EQ((Events{"refresh", "user scroll begin", "user scroll end", "refresh", w1 + " in 902", "refresh",
                      w1 + " in 0", "recollect", "end motion", "scroller deleted"}),
              host.Log().Take());
}

TEST_F(VeveThread, StartMakesTheScrollerWithItsViewOnTheLiveModel)
{
    Start();
    EXPECT_EQ(0, Run(CmdStart));
    // The view is made before the scroller is given the live model.
    EXPECT_EQ((Events{"scroller made", "view", "live model"}), host.Log().Take());
}

TEST_F(VeveThread, ForwardedCommands)
{
    Start();
    Enable();
    script.arrangeResult = -1;
    EXPECT_EQ(0, Run(CmdArrangeVeve, 2));  // taken while enabled, whatever the arranging itself met
    EXPECT_EQ(0, Run(CmdShowDesktop));
    EXPECT_EQ(0, Run(CmdDragBegin, Arg(W(4))));
    EXPECT_EQ(0, Run(CmdDragEnd, Arg(W(4))));
    EXPECT_EQ(0, Run(CmdRestoreAllWindows));
    // Maximizing goes to the window services rather than to the Veve's own pieces, so it shows in
    // the services log and is absent from the host's.
    EXPECT_EQ(0, Run(CmdMaximizeWindow, Arg(W(4))));
    const std::string w4 = Event("%llx", Arg(W(4)));
    EXPECT_EQ((Events{"arrange 2", "show desktop", "drag begin " + w4, "drag end " + w4, "restore"}),
              host.Log().Take());
    EXPECT_EQ(Events{"maximize " + w4}, ServicesLog().Take());
    EXPECT_EQ(nullptr, component->GetDraggedWindow());  // forgotten after each end of a drag
}

TEST_F(VeveThread, WindowCommandsReachRealWindows)
{
    HWND closing = RealWindow();
    HWND minimizing = RealWindow();
    script.windows = {closing, minimizing};
    Start();
    Enable();
    Pump();
    EXPECT_EQ(0, Run(CmdCloseWindow, Arg(closing)));
    // Only the thread that owns a window can destroy it, so this thread must have handled the
    // close while it waited inside Run.
    EXPECT_FALSE(IsWindow(closing));
    // Without a window manager the minimizing itself cannot be seen here; its move into the screen can.
    EXPECT_EQ(0, Run(CmdMinimizeWindow, Arg(minimizing)));
    EXPECT_EQ((Events{Event("into area 2 right %lld", GetSystemMetrics(SM_CXSCREEN))}), host.Log().Take());
}

TEST_F(VeveThread, TogglePinnedKeepsTrackOfTopmostWindows)
{
    HWND plain = RealWindow();
    HWND topmost = RealWindow(WS_EX_TOPMOST);
    script.windows = {plain, topmost};
    Start();
    Enable();  // the refresh puts them on the Veve
    Pump();
    // Traces two toggles for each window. The plain one gains the pinned flag and the topmost
    // style, then loses both. The one that was topmost beforehand also gets a flag recording that,
    // and this flag keeps the second toggle from taking its style away.
    struct Step {
        HWND window;
        int flags;
        bool topmost;
    } steps[] = {
        {plain, VeveWindowPinned, true},
        {plain, 0, false},
        {topmost, VeveWindowPinned | VeveWindowTopmostByItself, true},
        {topmost, VeveWindowTopmostByItself, true},  // it was topmost before: it stays so
    };
    for (const Step& s : steps) {
        EXPECT_EQ(0, Run(CmdTogglePinned, Arg(s.window)));
        IVeveModel* copy = Copy();
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(s.flags, copy->FindByHwnd(s.window, nullptr)->GetFlags());
        copy->Release();
        // Read from the real window, so the flags on the loop and the actual style are shown to
        // agree.
        EXPECT_EQ(s.topmost, (GetWindowLongA(s.window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    }
}

TEST_F(VeveThread, LoadVeveFreesThePathOnEveryPath)
{
    // Mode 3 is entered before the file is read and left for mode 1 however the load ends. If
    // entering is refused, nothing is read and no switch back is sent. A failed launch gives -1,
    // yet the loaded loop stays in place and is arranged.
    struct Case {
        int refusedMode;
        bool readable;
        int launchResult;
        int result;
        Events events;
    } cases[] = {
        {0, true, 0, 0,
         {"execute 11 3", "read C:\\a.veve", "post 22 0", "launch C:\\a.veve's files", "execute 7 1", "arrange 1",
          "execute 11 1"}},
        {0, true, -1, -1,
         {"execute 11 3", "read C:\\a.veve", "post 22 0", "launch C:\\a.veve's files", "execute 7 1", "arrange 1",
          "execute 11 1"}},
        {0, false, 0, -1, {"execute 11 3", "read C:\\a.veve", "execute 11 1"}},
        {3, true, 0, -1, {"execute 11 3"}},
    };
    Start();
    Enable();
    for (const Case& c : cases) {
        host.refusedMode = c.refusedMode;
        host.Store().readable = c.readable;
        host.Store().launchResult = c.launchResult;
        // The path is a block from the host's heap that passes to the command, which frees it on
        // success and failure alike. Equal counts of allocated and freed blocks show this after
        // each case.
        EXPECT_EQ(c.result, Run(CmdLoadVeve, reinterpret_cast<intptr_t>(host.StrDup("C:\\a.veve"))));
        EXPECT_EQ(c.events, host.Log().Take());
        EXPECT_EQ(Events{"busy Loading Veve..."}, ServicesLog().Take());
        EXPECT_EQ(host.Allocated(), host.Freed());
    }
    // Posted from another thread, the path is freed on the Veve thread.
    host.refusedMode = 0;
    ASSERT_EQ(0, dispatcher->Post(CmdLoadVeve, reinterpret_cast<intptr_t>(host.StrDup("C:\\b.veve"))));
    // Commands run in order, so once this one returns the posted load is done and its path freed.
    Run(CmdCloneVeve, 0);
    EXPECT_EQ(host.Allocated(), host.Freed());
    IVeveModel* copy = Copy(CloneWithoutWindows);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Loaded", copy->GetName());
    copy->Release();

    // A files folder that does not fit is not cut into another folder's name: nothing is relaunched.
    host.Log().Take();
    // The folder name is the path plus "'s files": 255 and 8 characters make 263, more than
    // Windows' MAX_PATH of 260.
    std::string longPath(255, 'x');
    EXPECT_EQ(-1, Run(CmdLoadVeve, reinterpret_cast<intptr_t>(host.StrDup(longPath.c_str()))));
    for (const std::string& e : host.Log().Take()) {
        EXPECT_EQ(std::string::npos, e.find("launch")) << e;
    }
    EXPECT_EQ(host.Allocated(), host.Freed());
}

TEST_F(VeveThread, SaveVeveReleasesAGivenModelOnEveryPath)
{
    // A given model is released in all four cases, even without a path, where not so much as a
    // mode change is tried. A failed write still returns to mode 1 but skips "post 22 0", as the
    // name of the live loop does not change.
    struct Case {
        int refusedMode;
        int writeResult;
        bool withPath;
        int result;
        Events events;
    } cases[] = {
        {0, 0, true, 0, {"execute 11 3", "capture documents 1", "write C:\\s.veve 0", "post 22 0", "execute 11 1"}},
        {0, -1, true, -1, {"execute 11 3", "capture documents 1", "write C:\\s.veve 0", "execute 11 1"}},
        {3, 0, true, -1, {"execute 11 3"}},
        {0, 0, false, -1, {}},
    };
    Start();
    Enable();
    for (const Case& c : cases) {
        host.refusedMode = c.refusedMode;
        host.Store().writeResult = c.writeResult;
        IVeveModel* model = host.CreateVeveModel();
        ASSERT_NE(nullptr, model);
        model->AddRef();  // the test's own, to watch the Veve's go
        // The request can live on the stack because Run returns only after the command is done
        // with it.
        SaveVeveRequest request = {c.withPath ? "C:\\s.veve" : nullptr, model, SaveWithDocuments};
        EXPECT_EQ(c.result, Run(CmdSaveVeve, reinterpret_cast<intptr_t>(&request)));
        // The model began with one reference and got a second from the test; the count of 1 shows
        // that the command dropped exactly the one handed to it.
        EXPECT_EQ(1, model->GetRefCount()) << c.refusedMode << " " << c.writeResult;
        model->Release();
        EXPECT_EQ(c.events, host.Log().Take());
    }
}

TEST_F(VeveThread, SaveVeveWithoutAModelSavesThePresentServedWindowsPacked)
{
    script.windows = {W(1), W(2), W(3)};
    Start();
    Enable();
    // Three windows are on the loop but only two have an app handler, so the written model holds 2
    // entries.
    host.Store().served = {W(2), W(3)};
    SaveVeveRequest request = {"C:\\s.veve", nullptr, 0};
    EXPECT_EQ(0, Run(CmdSaveVeve, reinterpret_cast<intptr_t>(&request)));
    EXPECT_EQ((Events{"execute 11 3", "capture documents 0", "write C:\\s.veve 2", "post 22 0", "execute 11 1"}),
              host.Log().Take());
    EXPECT_EQ(Events{"busy Saving Veve..."}, ServicesLog().Take());
    IVeveModel* copy = Copy(CloneWithoutWindows);
    ASSERT_NE(nullptr, copy);
    // The store renamed the model while writing it, and the live loop takes over that name.
    EXPECT_STREQ("Written", copy->GetName());
    copy->Release();
}

TEST_F(VeveThread, CloseVeveClosesEveryPresentWindowAndClearsTheName)
{
    HWND window = RealWindow();
    script.windows = {window};
    Start();
    Enable();
    const char* name = "Work";
    Run(CmdSetVeveName, reinterpret_cast<intptr_t>(&name));
    host.Log().Take();
    Pump();
    EXPECT_EQ(0, Run(CmdCloseVeve));
    EXPECT_FALSE(IsWindow(window));
    // The windows are closed before the arranging, and the whole runs between mode 3 and mode 1.
    // Clearing the name sends the same "post 22 0" as setting one.
    EXPECT_EQ((Events{"execute 11 3", "refresh", "post 22 0", "arrange 0", "execute 11 1"}), host.Log().Take());
    EXPECT_EQ(Events{"busy Closing Veve..."}, ServicesLog().Take());
    IVeveModel* copy = Copy(CloneWithoutWindows);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(nullptr, copy->GetName());
    copy->Release();
    // If mode 3 is refused, the command fails instead of closing windows in the wrong mode.
    host.refusedMode = 3;
    EXPECT_EQ(-1, Run(CmdCloseVeve));
}

TEST_F(VeveThread, InfoIsAnsweredOnOtherThreads)
{
    HWND own = W(5);
    script.veveWindow = own;
    Start();
    // These calls go straight to the component from the test thread, not through the dispatcher,
    // so they must answer while the Veve thread runs.
    IVeveInfo* info = component;
    EXPECT_TRUE(info->IsVeveWindow(own));
    EXPECT_FALSE(info->IsVeveWindow(W(6)));
    EXPECT_NE(nullptr, info->GetVeveModel());
    EXPECT_EQ(2.5, info->GetVeveModel()->GetLength());
    EXPECT_EQ(0u, info->GetLastApplyTime());
    EXPECT_FALSE(info->IsDesktopShown());
    script.desktopShown = true;
    EXPECT_TRUE(info->IsDesktopShown());
}

TEST_F(VeveThread, WaitThreadEndReturnsWhenTheLoopEnds)
{
    Start();
    // Whichever waiter returns first sets this event, so a timeout on it below means that neither
    // has returned yet.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Starting at 1 makes sure that a 0 found later was really returned by the wait.
    int results[2] = {1, 1};
    std::thread waiters[2];
    for (int i = 0; i < 2; ++i) {
        waiters[i] = std::thread([&, i] {
            results[i] = component->WaitThreadEnd();
            SetEvent(done);
        });
    }
    Run(CmdCloneVeve, 0);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(done, 0));
    ASSERT_TRUE(Stop());
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_EQ(0, results[0]);
    EXPECT_EQ(0, results[1]);
    EXPECT_EQ(0, component->WaitThreadEnd());  // ended: at once, on a handle that is still open
    CloseHandle(done);
}

TEST_F(VeveThread, FirstTickRefreshesAtOnceThenEveryTwoSeconds)
{
    Start();
    ASSERT_EQ(0, Run(CmdStart));  // its ticks show that the timer runs
    // Set directly, since Enable would empty the log and with it the first refresh that is counted
    // here.
    host.enabled = true;
    ASSERT_TRUE(WaitFor([&] { return host.Log().Count("refresh") == 1; }));
    SetTestClock(100000 + 1999);
    // Five more ticks after the clock moved give the timer every chance to refresh too early. At
    // 1999 ms since the last refresh it must not, at 2000 ms it must.
    long ticks = parts.ticks;
    ASSERT_TRUE(WaitFor([&] { return parts.ticks >= ticks + 5; }));
    EXPECT_EQ(1, host.Log().Count("refresh"));
    SetTestClock(100000 + 2000);
    ASSERT_TRUE(WaitFor([&] { return host.Log().Count("refresh") == 2; }));
}

TEST(FastFrameWait, HalfTheFrameTimeLessTheWork)
{
    struct Case {
        // The wait is half the frame time less the time spent, never below 0: 16 / 2 - 3 = 5,
        // while 8 - 12 gives 0. A frame time of -1 is treated as if the half were 100, so 20 spent
        // leaves 80 and 150 leaves 0.
        double frameTime, spent, wait;
    } cases[] = {{16.0, 3.0, 5.0}, {16.0, 8.0, 0.0}, {16.0, 12.0, 0.0}, {-1.0, 20.0, 80.0}, {-1.0, 150.0, 0.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(c.wait, FastFrameWait(c.frameTime, c.spent)) << c.frameTime << " " << c.spent;
    }
}

TEST_F(VeveThread, FastFramesRunWhileTheViewIsShown)
{
    Start();
    ASSERT_EQ(0, Run(CmdStart));
    Enable();
    EXPECT_EQ(0, counter.Reads());  // waiting for messages reads no counter

    script.enterScrollOnTick = true;  // as showing the view does
    ASSERT_TRUE(WaitFor([&] { return counter.Reads() > 2000; }));
    // The script asks for scrolling on every tick, but the mode is requested once: after it is
    // granted, later ticks have nothing to change.
    EXPECT_EQ(1, host.Log().Count("execute 11 2"));
    script.current = nullptr;
    EXPECT_EQ(0, Run(CmdGetCurrentWindow));  // commands still run between frames

    // Cleared before leaving is asked for; otherwise a later tick could enter scrolling again.
    script.enterScrollOnTick = false;
    script.leaveScrollOnTick = true;  // as hiding it does
    ASSERT_TRUE(WaitFor([&] { return host.Log().Count("execute 11 1") == 1; }));
    // The first command gets past any frame still in progress. The count taken after it must then
    // stand still across the second, as the loop is back to waiting for messages.
    Run(CmdCloneVeve, 0);
    long reads = counter.Reads();
    Run(CmdCloneVeve, 0);
    EXPECT_EQ(reads, counter.Reads());
}

// The rest of each fast frame is slept through, not spun: a frame reads the counter a few times and waits once.
TEST_F(VeveThread, FastFramesSleepOutTheirWait)
{
    Start();
    ASSERT_EQ(0, Run(CmdStart));
    Enable();
    script.enterScrollOnTick = true;
    ASSERT_TRUE(WaitFor([&] { return counter.Waits() >= 100; }));
    script.enterScrollOnTick = false;
    script.leaveScrollOnTick = true;
    ASSERT_TRUE(WaitFor([&] { return host.Log().Count("execute 11 1") == 1; }));
    // Allows three reads for each wait plus three for a frame caught halfway: 100 waits permit at
    // most 303 reads. A loop that spun on the counter would go far beyond this, since a single
    // read advances it by just 0.1 ms.
    EXPECT_LE(counter.Reads(), 3 * counter.Waits() + 3);
}

TEST_F(VeveThread, RefusedScrollModeRunsNoFastFrames)
{
    Start();
    ASSERT_EQ(0, Run(CmdStart));
    host.refusedMode = HostModeScrolling;
    script.enterScrollOnTick = true;
    Enable();
    // A refused mode is asked for again on later ticks, so three attempts show that the loop kept
    // running. No counter read means it never switched to fast frames.
    ASSERT_TRUE(WaitFor([&] { return host.Log().Count("execute 11 2") >= 3; }));
    EXPECT_EQ(0, counter.Reads());
}

TEST_F(VeveThread, ThreadExitEndsTheMotionWithoutWaitingForTheMainThread)
{
    Start();
    ASSERT_EQ(0, Run(CmdStart));
    Enable();
    script.enterScrollOnTick = true;
    ASSERT_TRUE(WaitFor([&] { return host.Log().Count("execute 11 2") == 1; }));
    host.Log().Take();
    ASSERT_TRUE(Stop());
    // The return to mode 1 is posted, not executed: the thread that would answer may itself be
    // waiting for this one to end, as the test thread is in Stop. Motion ends before its scroller
    // goes, and the windows are restored while the desktop piece still exists.
    EXPECT_EQ((Events{"end motion", "post 11 1", "scroller deleted", "restore", "desktop deleted"}),
              host.Log().Take());
    EXPECT_EQ(nullptr, component->GetVeveModel());
    EXPECT_FALSE(component->IsDesktopShown());
}

// ---- Through the library, by ordinal ----

typedef int(WINAPI* CreateVeveFn)(IHost*, IDispatcher**, IVeveInfo**);
typedef int(WINAPI* DestroyVeveFn)(IDispatcher*);

// A host that cannot make dispatchers.
class NoDispatcherHost : public FakeVeveHost {
public:
    // Drives the library's creation into its failure path, where it must return -1 and leave no
    // dispatcher behind.
    IDispatcher* CreateThreadedDispatcher() override { return nullptr; }
};

TEST(VeveLibrary, CreatesAndDestroysTheComponentByOrdinal)
{
    PeExports exports = ReadPeExports(BesideProgram("Veve.dll").c_str());
    ASSERT_TRUE(exports.ok);
    // The three functions are exported by number without names, so their ordinals are the contract
    // that callers depend on.
    EXPECT_EQ((std::vector<WORD>{1, 2, 3}), exports.ordinals);
    EXPECT_TRUE(exports.names.empty());

    HMODULE lib = LoadLibraryA(BesideProgram("Veve.dll").c_str());
    ASSERT_NE(nullptr, lib);
    auto create = reinterpret_cast<CreateVeveFn>(GetProcAddress(lib, MAKEINTRESOURCEA(1)));
    auto destroy = reinterpret_cast<DestroyVeveFn>(GetProcAddress(lib, MAKEINTRESOURCEA(2)));
    ASSERT_TRUE(create && destroy);

    FakeVeveHost host;
    // Both outputs start as a non-null dummy, so finding null after a failed call proves that the
    // library cleared them.
    IDispatcher* dispatcher = reinterpret_cast<IDispatcher*>(1);
    IVeveInfo* info = reinterpret_cast<IVeveInfo*>(1);
    EXPECT_EQ(-1, create(&host, nullptr, &info));
    EXPECT_EQ(nullptr, info);
    NoDispatcherHost refusing;
    EXPECT_EQ(-1, create(&refusing, &dispatcher, &info));
    EXPECT_EQ(nullptr, dispatcher);

    ASSERT_EQ(0, create(&host, &dispatcher, &info));
    ASSERT_NE(nullptr, dispatcher);
    ASSERT_NE(nullptr, info);
    ASSERT_NE(nullptr, dispatcher->GetOwner());
    EXPECT_TRUE(dispatcher->IsThreaded());
    // Creation ties the component to its dispatcher but leaves Init and the start of the thread to
    // the caller, in this order.
    ASSERT_EQ(0, dispatcher->GetOwner()->Init());
    EXPECT_TRUE(dispatcher->HasCommand(CmdCloneVeve));
    host.Attach(dispatcher);
    IWorkerThread* worker = static_cast<ThreadedDispatcher*>(dispatcher)->GetWorker();
    ASSERT_EQ(0, worker->Start());
    ASSERT_TRUE(WaitFor([&] { return dispatcher->Execute(CmdCloneVeve, 0) == 0; }));

    EXPECT_FALSE(info->IsVeveWindow(GetDesktopWindow()));
    EXPECT_FALSE(info->IsDesktopShown());
    ASSERT_NE(nullptr, info->GetVeveModel());
    const char* name = "Library";
    EXPECT_EQ(0, dispatcher->Execute(CmdSetVeveName, reinterpret_cast<intptr_t>(&name)));
    IVeveModel* copy = host.GetWindowServices()->QueryVeveModel(0);
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("Library", copy->GetName());
    EXPECT_EQ(0, copy->Release());
    EXPECT_EQ(0, dispatcher->Execute(CmdStart, 0));
    EXPECT_EQ(0, dispatcher->Execute(CmdStop, 0));
    EXPECT_EQ(0, dispatcher->Execute(CmdShowDesktop, 0));  // the desktop placeholder shows
    EXPECT_TRUE(info->IsDesktopShown());

    // The thread has to be over before the dispatcher and its component are destroyed, so the end
    // is requested and waited for first.
    worker->RequestStop();
    EXPECT_EQ(0, info->WaitThreadEnd());
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(worker->GetHandle(), kLimit));
    EXPECT_EQ(0, destroy(dispatcher));

    // Only the library's own component is destroyed: a dispatcher owned by another component is refused.
    struct OtherComponent : IComponent {
        int Init() override { return 0; }
        int OnTimer() override { return 0; }
        int ThreadInit() override { return 0; }
        int Run() override { return 0; }
        int ThreadExit() override { return 0; }
        void OnThreadMessage(MSG*) override {}
    } other;
    IDispatcher* foreign = host.CreateThreadedDispatcher();
    ASSERT_NE(nullptr, foreign);
    foreign->SetOwner(&other);
    EXPECT_EQ(-1, destroy(foreign));
    // The refusal leaves the dispatcher untouched, owner included, so the host that made it can
    // still destroy it.
    EXPECT_EQ(&other, foreign->GetOwner());
    host.DestroyDispatcher(foreign);

    typedef int(WINAPI * NewVeveModelFn)(IVeveModel**);
    auto newModel = reinterpret_cast<NewVeveModelFn>(GetProcAddress(lib, MAKEINTRESOURCEA(3)));
    ASSERT_NE(nullptr, newModel);
    // A missing output pointer is refused rather than written through.
    EXPECT_EQ(-1, newModel(nullptr));
    IVeveModel* made = nullptr;
    ASSERT_EQ(0, newModel(&made));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, made->Release());
    // Unloaded only after the component and the model made here are gone, because their code lives
    // in the library.
    FreeLibrary(lib);
}

}  // namespace

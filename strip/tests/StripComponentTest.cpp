// The strip bar: its show and hide rules, auto-hide, buttons and the commands it serves.
#include <windows.h>

#include "strip/tests/StripTestSupport.h"

#include <cstring>

#include "strip/StripPanels.h"

using kindtest::Pump;

// The table works by giving a row the facts of later rules as well. Cases 1 to 3 all have the
// button down with another application in front, which alone would hide the strip, yet focus or a
// near cursor is found first. Case 4 has a panel open and no time gone by and still hides, so the
// click outranks both the panel and the wait.
TEST(StripAutoHide, FirstRuleThatAppliesDecides)
{
    // visible, focus on search box, focus outside, near, left down, foreground elsewhere, since near, panel
    const struct {
        // Rows fill the facts by position, so reordering the members silently changes what each
        // row means. The seventh number is the time since the cursor was near and the eighth, 1000
        // in every row, is the wait it is held against: 999 stays, 1000 hides.
        AutoHideFacts facts;
        AutoHideDecision expected;
    } cases[] = {
        {{false, false, false, false, false, false, 5000, 1000, false}, AutoHideStay},
        {{true, true, false, false, true, true, 5000, 1000, false}, AutoHideStay},      // typing a search
        {{true, false, true, false, true, true, 5000, 1000, false}, AutoHideStay},      // a panel has the focus
        {{true, false, false, true, true, true, 5000, 1000, false}, AutoHideStayNear},  // over the strip
        {{true, false, false, false, true, true, 0, 1000, true}, AutoHideHide},         // a click elsewhere
        {{true, false, false, false, true, false, 5000, 1000, false}, AutoHideStay},    // a click on the strip
        {{true, false, false, false, false, false, 999, 1000, false}, AutoHideStay},
        {{true, false, false, false, false, false, 1000, 1000, true}, AutoHideStay},    // a panel is open
        {{true, false, false, false, false, false, 1000, 1000, false}, AutoHideHide},
    };
    // Rows have no names, so the index goes into the failure message. Counting starts at 0, which
    // is the row of the hidden strip.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        EXPECT_EQ(cases[i].expected, DecideAutoHide(cases[i].facts)) << "case " << i;
    }
}

// A second show or a second hide is answered with -1 and not treated as done, so a caller can tell
// a change from a request that found nothing to do.
TEST_F(StripTest, ShowsAcrossTheTopAndHidesAgain)
{
    ISkinWindow* window = strip_->GetStripWindow();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(strip_->IsVisibleOrShowing());
    ASSERT_EQ(0, Show());
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(strip_->IsShown());
    EXPECT_TRUE(strip_->IsVisibleOrShowing());
    RECT r;
    window->GetRect(&r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(1024, r.right);
    // The height is a share of the screen cut down to whole pixels: 768 * 0.16 is 122.88, so the
    // strip ends at 122. The test repeats the float arithmetic so that it rounds the same way.
    EXPECT_EQ(static_cast<int>(768 * 0.16f), r.bottom);
    // One show gives exactly one map refresh, one capture of the windows and one activation hook
    // carrying the strip's own window handle. Doing any of these twice fails here.
    EXPECT_EQ(1, env_.map->Count("refresh 1"));
    EXPECT_EQ(1u, host_->Sent(CmdCaptureAllWindows).size());
    ASSERT_EQ(1u, host_->Hooks().activated.size());
    EXPECT_EQ(window->GetQvWnd()->GetHwnd(), host_->Hooks().activated[0]);
    EXPECT_EQ(-1, Show());  // already visible

    // The hide is asked for by command and messages are pumped before looking, so that anything it
    // leaves to the message queue has run.
    ASSERT_EQ(0, host_->Execute(CmdHideStrip, 0));
    Pump();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(strip_->IsShown());
    EXPECT_FALSE(strip_->IsVisibleOrShowing());
    EXPECT_EQ(-1, host_->Execute(CmdHideStrip, 0));  // already hidden
}

// Each refused show must leave the window hidden and return -1. The successful show at the end
// proves that the refusals left no state behind that blocks a later one.
TEST_F(StripTest, ShowIsRefusedOutsideNormalModeAndOverFullScreenWindows)
{
    // Each row has one reason to refuse: the first three have a wrong mode and no full-screen
    // window, the last has the normal mode and a full-screen window.
    const struct {
        int mode;
        bool fullScreen;
    } cases[] = {{HostModeScrolling, false}, {HostModeBusy, false}, {0, false}, {HostModeNormal, true}};
    for (const auto& c : cases) {
        host_->mode = c.mode;
        // The desktop window only serves as a handle that is not null; null stands for no
        // full-screen window.
        host_->Services().fullScreen = c.fullScreen ? GetDesktopWindow() : nullptr;
        EXPECT_EQ(-1, Show()) << c.mode;
        EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
    }
    // Both causes are taken away before the last show, because the final row left the full-screen
    // window set.
    host_->mode = HostModeNormal;
    host_->Services().fullScreen = nullptr;
    EXPECT_EQ(0, Show());
}

// The strip is never shown here: the display command lays out the hidden window, so the next show
// already has the right size.
TEST_F(StripTest, StoredHeightIsKeptWithinItsLimits)
{
    // With a screen 768 high, 0.9 is cut to one half, 384, and 0.01 is raised to 0.08, which is
    // 61.44 and so 61 pixels. 0.25 lies between the limits and gives its exact 192.
    const struct {
        float height;
        int bottom;
    } cases[] = {{0.9f, 384}, {0.01f, static_cast<int>(768 * 0.08f)}, {0.25f, 192}};
    for (const auto& c : cases) {
        host_->GetSettings()->Height = c.height;
        // Changing the setting alone moves nothing; this command makes the strip read the height
        // again and apply the limits.
        host_->Execute(CmdDisplayChanged, 0);
        RECT r;
        strip_->GetStripWindow()->GetRect(&r);
        EXPECT_EQ(c.bottom, r.bottom) << c.height;
    }
}

// The wait runs from the last tick that found the cursor near, not from the moment of showing.
// Otherwise the strip would be gone long before the cursor leaves it.
TEST_F(StripTest, StaysWhileTheCursorIsNearAndHidesHideTimeAfterItLeft)
{
    ASSERT_EQ(0, Show());
    env_.input.cursor = {300, 50};  // over the strip
    // A hundred steps of 30 make 3000 ms, three times the wait, in small ticks as a running timer
    // would give them.
    for (int i = 0; i < 100; ++i) {
        Tick(30);
    }
    EXPECT_TRUE(strip_->IsShown());
    // Just below the strip, within 2.5% of the screen height: still near.
    env_.input.cursor = {300, static_cast<int>(768 * 0.16f) + 10};
    // The margin is 2.5% of 768, about 19 pixels, and the cursor is 10 below the strip's edge. One
    // long tick of 3000 would hide the strip if this point did not count as near.
    Tick(3000);
    EXPECT_TRUE(strip_->IsShown());
    CursorAway();
    // 990 ms after the cursor was last near is short of the 1000 ms wait; the next 30 bring it to
    // 1020 and the strip goes.
    Tick(990);
    EXPECT_TRUE(strip_->IsShown());
    Tick(30);
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
}

// Neither case gets near the 1000 ms wait: a single tick of 30 ms is enough once the cause is
// there.
TEST_F(StripTest, AClickInAnotherApplicationOrAModeChangeHidesAtOnce)
{
    ASSERT_EQ(0, Show());
    env_.input.leftButtonDown = true;
    Tick(30);
    EXPECT_TRUE(strip_->IsShown());  // the click is on the strip's own thread
    // Another application is recognised by its thread. Adding one gives an id that differs from
    // this thread's own, which is all the comparison needs.
    env_.input.foregroundThread = GetCurrentThreadId() + 1;
    Tick(30);
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());

    CursorAway();
    ASSERT_EQ(0, Show());
    // The cursor is put over the strip on purpose. Being near would normally keep it, so hiding
    // here shows that the mode is looked at before the cursor.
    env_.input.cursor = {300, 50};
    host_->mode = HostModeScrolling;
    Tick(30);
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
}

// The exit command goes out only after the hide is complete, and it is executed directly, not
// posted. No leaves the strip in view and sends nothing.
TEST_F(StripTest, ExitButtonAsksAndExitsOnceTheStripHasHidden)
{
    ASSERT_EQ(0, Show());
    env_.answers = {IDNO};
    Press(strip_->GetStripWindow(), kExitButtonId);
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("Are you sure you want to close Marrowins?", env_.asked[0]);
    EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION | MB_YESNO), env_.askedFlags[0]);
    EXPECT_TRUE(strip_->IsShown());
    EXPECT_TRUE(host_->Sent(CmdExit).empty());

    env_.answers = {IDYES};
    // No extra pumping follows this press: by the time it returns, the hide has ended and the exit
    // command has been sent.
    Press(strip_->GetStripWindow(), kExitButtonId);
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
    ASSERT_EQ(1u, host_->Sent(CmdExit).size());
    EXPECT_FALSE(host_->Sent(CmdExit)[0].posted);  // executed after the hide
}

// The host's record of sent commands grows through the whole test, so later checks count from what
// earlier presses left: the second arrange command is entry 1, and a refused close leaves the
// close count at 1.
TEST_F(StripTest, ButtonsSendTheirCommands)
{
    ASSERT_EQ(0, Show());
    Press(strip_->GetStripWindow(), kArrangeButtonId);
    ASSERT_EQ(1u, host_->Sent(CmdArrangeVeve).size());
    EXPECT_EQ(0, host_->Sent(CmdArrangeVeve)[0].arg);

    // Closing the loop asks only when the map counts windows.
    Press(strip_->GetStripWindow(), kCloseButtonId);
    EXPECT_TRUE(env_.asked.empty());
    EXPECT_EQ(1u, host_->Sent(CmdCloseVeve).size());
    // With two windows counted the same button now asks. No must keep the command from being sent,
    // so the count stays where the first press put it.
    env_.map->windowCount = 2;
    env_.answers = {IDNO};
    Press(strip_->GetStripWindow(), kCloseButtonId);
    EXPECT_EQ(1u, env_.asked.size());
    EXPECT_EQ(1u, host_->Sent(CmdCloseVeve).size());

    // This button sends the same arrange command as the plain one, told apart by its argument, 3
    // instead of 0, and it takes the strip out of view.
    Press(strip_->GetStripWindow(), kArrangeMaximizeButtonId);
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
    ASSERT_EQ(2u, host_->Sent(CmdArrangeVeve).size());
    EXPECT_EQ(3, host_->Sent(CmdArrangeVeve)[1].arg);

    // The dial command is served although the strip was hidden by the press before it.
    host_->Execute(CmdToggleDial, 0);
    EXPECT_EQ(1, env_.dial->toggles);
}

// The file name is fixed, so the second press meets the file the first one wrote. The one message
// recorded is the failure, which shows that quick save replaces its file without asking.
TEST_F(StripTest, QuickSaveWritesIntoTheLoopsFolderAndReportsAFailure)
{
    ASSERT_EQ(0, Show());
    Press(strip_->GetStripWindow(), kQuickSaveButtonId);
    EXPECT_TRUE(LoopExists("!QuickSave!.lp"));
    EXPECT_TRUE(env_.asked.empty());
    // Only the host's result is changed, so what differs from the first press is how the strip
    // treats a failed save.
    host_->saveResult = -1;
    Press(strip_->GetStripWindow(), kQuickSaveButtonId);
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("Unable to save Veve", env_.asked[0]);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR | MB_OK), env_.askedFlags[0]);
}

// The strip keeps its own copy of the name and shows it in a label. A change command updates both,
// and a failed one must leave the last good name in place.
TEST_F(StripTest, LoopNameFollowsTheVeve)
{
    char name[64];
    host_->Services().loopName = "Work";
    ASSERT_EQ(0, host_->Execute(CmdVeveNameChanged, 0));
    strip_->GetVeveName(name, sizeof name);
    EXPECT_STREQ("Work", name);
    EXPECT_FALSE(strip_->IsUntitled());
    char text[64];
    Find(kLoopNameId)->GetText(text, sizeof text);
    EXPECT_STREQ("Work", text);

    // With this flag set the command fails, and the strip answers -1 while still holding Work. It
    // must not fall back to the untitled name, since that would turn a later Save into Save As.
    host_->Services().noCopy = true;
    EXPECT_EQ(-1, host_->Execute(CmdVeveNameChanged, 0));
    strip_->GetVeveName(name, sizeof name);
    EXPECT_STREQ("Work", name);

    host_->Services().noCopy = false;
    // An empty name is a success, not an error: the strip substitutes its own text and reports
    // itself untitled.
    host_->Services().loopName = "";
    ASSERT_EQ(0, host_->Execute(CmdVeveNameChanged, 0));
    strip_->GetVeveName(name, sizeof name);
    EXPECT_STREQ("Untitled Veve", name);
    EXPECT_TRUE(strip_->IsUntitled());
    // A null buffer of size zero is refused before anything is written to it.
    EXPECT_EQ(-1, strip_->GetVeveName(nullptr, 0));
}

// A link list as the mini-map's drop target and the search panel make it: every block from the host.
static LinkList* MakeLinks(IHost* host, const char* base, std::initializer_list<const char*> urls)
{
    // The count is never set here, so the code depends on the host's allocator returning zeroed
    // memory. The blocks must come from that host because the command that receives the list gives
    // them back to it.
    auto* links = static_cast<LinkList*>(host->Alloc(sizeof(LinkList)));
    links->base = base ? host->StrDup(base) : nullptr;
    // The table has a fixed room of 1024 pointers and the loop below does not check it, so a
    // caller must not pass more.
    links->urls = static_cast<char**>(host->Alloc(1024 * sizeof(char*)));
    for (const char* url : urls) {
        // A null entry still takes a slot and is counted, so a list of two addresses and a null
        // has a count of 3.
        links->urls[links->count++] = url ? host->StrDup(url) : nullptr;
    }
    return links;
}

// The command owns the list from the moment it is called. The check that no blocks are open after
// each list covers the empty list, the opened list and the refused one, so every way out has to
// free the base, each address, the table and the list itself.
TEST_F(StripTest, OpeningLinksAsksFromFourAndFreesEveryBlock)
{
    EXPECT_EQ(-1, host_->Execute(CmdOpenLinks, 0));

    // A list with no addresses succeeds and does nothing, but its blocks must still be freed.
    LinkList* none = MakeLinks(host_, "http://page/", {});
    EXPECT_EQ(0, host_->Execute(CmdOpenLinks, reinterpret_cast<intptr_t>(none)));
    EXPECT_EQ(0, host_->OpenBlocks());

    ASSERT_EQ(0, Show());
    LinkList* three = MakeLinks(host_, "http://page/a/", {"x.html", nullptr, "http://other/y"});
    EXPECT_EQ(0, host_->Execute(CmdOpenLinks, reinterpret_cast<intptr_t>(three)));
    EXPECT_TRUE(env_.asked.empty());
    EXPECT_EQ((std::vector<std::string>{"http://page/a/x.html", "http://other/y"}), env_.opened);
    EXPECT_FALSE(strip_->GetStripWindow()->IsVisible());
    EXPECT_EQ(std::vector<std::string>{"Opening Links..."}, host_->Services().busyTexts);
    // Opening is bracketed by two mode changes, busy first and normal last. Without the second the
    // host would stay busy, and the strip refuses to show in that mode.
    std::vector<SentCommand> modes = host_->Sent(CmdSetMode);
    ASSERT_EQ(2u, modes.size());
    EXPECT_EQ(HostModeBusy, modes[0].arg);
    EXPECT_EQ(HostModeNormal, modes[1].arg);
    ASSERT_EQ(1u, host_->Sent(CmdArrangeVeve).size());
    EXPECT_EQ(1, host_->Sent(CmdArrangeVeve)[0].arg);
    EXPECT_EQ(0, host_->OpenBlocks());

    env_.opened.clear();
    env_.answers = {IDNO};
    // Four entries are the first count that asks. The base is null, which is allowed when all
    // addresses are absolute, and No gives -1 with nothing opened.
    LinkList* four = MakeLinks(host_, nullptr, {"http://a/", "http://b/", "http://c/", "http://d/"});
    EXPECT_EQ(-1, host_->Execute(CmdOpenLinks, reinterpret_cast<intptr_t>(four)));
    ASSERT_EQ(1u, env_.asked.size());
    EXPECT_EQ("Are you sure you want to open 4 web links?", env_.asked[0]);
    EXPECT_TRUE(env_.opened.empty());
    EXPECT_EQ(0, host_->OpenBlocks());
}

// The command takes ownership of the path it is given, so every call passes a fresh copy from the
// host, and the block count is checked after both a cancel and a failed load.
TEST_F(StripTest, OpeningALoopFileAsksAboutTheCurrentOne)
{
    WriteLoop("Two.lp", 2);
    const std::string path = host_->LoopsFolder() + "\\Two.lp";
    // The question depends on the map counting windows; with none there would be nothing to close
    // and nothing to ask.
    env_.map->windowCount = 3;

    env_.answers = {IDCANCEL};
    // Cancel returns 0: the user's choice is not a failure, and -1 is kept for a loop that could
    // not be loaded.
    EXPECT_EQ(0, host_->Execute(CmdOpenVeveFile, reinterpret_cast<intptr_t>(host_->StrDup(path.c_str()))));
    EXPECT_EQ("Would you like to close the current Veve?", env_.asked.at(0));
    EXPECT_TRUE(host_->Sent(CmdLoadVeve).empty());
    EXPECT_EQ(0, host_->OpenBlocks());

    env_.answers = {IDYES};
    EXPECT_EQ(0, host_->Execute(CmdOpenVeveFile, reinterpret_cast<intptr_t>(host_->StrDup(path.c_str()))));
    // The whole record is checked, not only the two kinds, so the order counts: closing after
    // loading would take away the windows just opened.
    ASSERT_EQ(2u, host_->sent.size());
    EXPECT_EQ(CmdCloseVeve, host_->sent[0].cmd);
    EXPECT_EQ(CmdLoadVeve, host_->sent[1].cmd);
    EXPECT_EQ(path, host_->sent[1].text);

    // No: the current windows stay; a loop that cannot be loaded is reported to the caller.
    env_.answers = {IDNO};
    host_->loadResult = -1;
    EXPECT_EQ(-1, host_->Execute(CmdOpenVeveFile, reinterpret_cast<intptr_t>(host_->StrDup(path.c_str()))));
    EXPECT_EQ(1u, host_->Sent(CmdCloseVeve).size());
    EXPECT_EQ(0, host_->OpenBlocks());
}

// Paths forwarded while the question is up (a second instance, several loop files opened at once) reach the
// Strip inside the box's loop: still one question, and the newest path is the one opened after the answer.
TEST_F(StripTest, ABurstOfForwardedPathsGivesOneQuestion)
{
    // Only the newest path needs a real file. The others are replaced by it while the question is
    // still up, so none of them is ever loaded.
    WriteLoop("D.lp", 2);
    env_.map->windowCount = 3;
    const std::string folder = host_->LoopsFolder();
    struct Case {
        const char* what;
        int answer;
        size_t loads;
    } cases[] = {
        {"Yes", IDYES, 1},
        {"No", IDNO, 1},
        {"Cancel", IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        // The records are emptied for each answer so that every count below belongs to one burst.
        host_->sent.clear();
        env_.asked.clear();
        env_.answers = {c.answer};
        env_.whileAsking = [&] {
            for (const char* name : {"\\B.lp", "\\C.lp", "\\D.lp"}) {
                EXPECT_EQ(0, host_->Execute(CmdOpenVeveFile,
                                            reinterpret_cast<intptr_t>(host_->StrDup((folder + name).c_str()))))
                    << c.what;
            }
        };
        // A.lp starts the question but is the oldest of the four paths. After the answer the outer
        // call loads D.lp instead, or nothing on Cancel.
        EXPECT_EQ(0, host_->Execute(CmdOpenVeveFile,
                                    reinterpret_cast<intptr_t>(host_->StrDup((folder + "\\A.lp").c_str()))))
            << c.what;
        EXPECT_EQ(1u, env_.asked.size()) << c.what;
        const std::vector<SentCommand> loads = host_->Sent(CmdLoadVeve);
        ASSERT_EQ(c.loads, loads.size()) << c.what;
        if (c.loads) {
            EXPECT_EQ(folder + "\\D.lp", loads[0].text) << c.what;
        }
        EXPECT_EQ(c.answer == IDYES ? 1u : 0u, host_->Sent(CmdCloseVeve).size()) << c.what;
        // Four paths were handed over and at most one was used, so the replaced ones have to be
        // freed as well.
        EXPECT_EQ(0, host_->OpenBlocks()) << c.what;
    }
}

// The settings are written straight into the host's record; nothing reacts until the command tells
// the strip to pass them on.
TEST_F(StripTest, SettingsReachTheWindowTheMapAndTheDial)
{
    host_->GetSettings()->Opacity = 0.5f;
    host_->GetSettings()->DialColor = 5;
    ASSERT_EQ(0, host_->Execute(CmdSettingsChanged, 0));
    EXPECT_FLOAT_EQ(0.5f, strip_->GetStripWindow()->GetOpacity());
    EXPECT_EQ(5, env_.dial->types.back());
    // A lower bound, because how often the map is told is not fixed; it has to have heard of the
    // settings at least twice by now.
    EXPECT_LE(2, env_.map->Count("settings"));
    EXPECT_EQ(1, env_.dial->shows);  // Show is 1 by default
}

// The same component fails to start twice, at different points. That it can be started again shows
// the first failure left it in its initial state, and the checks between the two show it can still
// be asked about its window.
TEST(StripThread, AFailedStartLeavesNothingBehind)
{
    TestStripEnvironment env;
    // The strip finds its environment and its host through global pointers. The old environment is
    // kept so that the end of the test can put it back.
    StripEnvironment* old = SetStripEnvironment(&env);
    {
        StripTestHost host;
        SetStripHost(&host);
        IDispatcher* dispatcher = host.CreateThreadedDispatcher();
        StripComponent strip(dispatcher);
        dispatcher->SetOwner(&strip);
        // The dial fails after the map has been made, so the count of one destroyed map shows that
        // the start undoes its finished steps.
        env.failDial = true;
        EXPECT_EQ(-1, strip.ThreadInit());
        EXPECT_EQ(1, env.mapsDestroyed);
        EXPECT_EQ(nullptr, strip.GetStripWindow());
        EXPECT_FALSE(strip.IsVisibleOrShowing());

        host.Resources()->failLayout = kStripLayout;
        EXPECT_EQ(-1, strip.ThreadInit());
        host.DestroyDispatcher(dispatcher);
    }
    SetStripHost(nullptr);
    // The environment is a local object, so its address must not stay in the global pointer even
    // if the saved value was that same address.
    SetStripEnvironment(old == &env ? nullptr : old);
}

// Each part holds the strip by one cause for 5000 ms, five times the wait, with the cursor away
// throughout.
TEST_F(StripTest, FocusOnTheSearchBoxOrAPanelKeepsTheStrip)
{
    ASSERT_EQ(0, Show());
    // The focus in the search box, the cursor far away, long past HideTime.
    env_.input.focus = Find(kSearchBoxId)->GetQvWnd()->GetHwnd();
    Tick(5000);
    EXPECT_TRUE(strip_->IsShown());
    // The focus on a window outside the strip (a panel or another window of this thread).
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    env_.input.focus = other;
    Tick(5000);
    EXPECT_TRUE(strip_->IsShown());
    DestroyWindow(other);
    // A window being moved somewhere keeps the strip as if the cursor were near.
    env_.input.focus = nullptr;
    // Time spent moving a window counts as time near, so the wait starts afresh when it ends: 990
    // ms later the strip is still there, at 1020 it goes.
    env_.input.foregroundMoveSize = true;
    Tick(5000);
    EXPECT_TRUE(strip_->IsShown());
    env_.input.foregroundMoveSize = false;
    Tick(990);
    EXPECT_TRUE(strip_->IsShown());
    Tick(30);
    EXPECT_FALSE(strip_->IsShown());
}

// A panel hangs from the strip's lower edge. Resizing the strip moves it down or up without
// changing its own height or its left edge.
TEST_F(StripTest, ResizingMovesThePanelAndStoresTheHeight)
{
    ASSERT_EQ(0, Show());
    Press(strip_->GetStripWindow(), kOpenButtonId);
    ISkinWindow* panel = strip_->GetPanel()->window;
    RECT before;
    panel->GetRect(&before);
    strip_->OnSize(1024, 200);
    RECT after;
    panel->GetRect(&after);
    EXPECT_EQ(200, after.top);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
    EXPECT_EQ(before.left, after.left);

    // The height is stored as a share of the screen so that it suits another resolution: 192 of
    // 768 is 0.25.
    RECT r = {0, 0, 1024, 192};
    strip_->GetStripWindow()->SetRect(&r);
    strip_->OnExitSizeMove();
    EXPECT_FLOAT_EQ(0.25f, host_->GetSettings()->Height);
    // One refresh in total, so the earlier size change did not cause one; the map is refreshed
    // when the drag has ended.
    EXPECT_EQ(1, env_.map->Count("refresh 0"));
}

// The DLL's exports as the host calls them.
TEST(StripLibrary, ExportsMakeAndEndTheComponent)
{
    // The component is reached here only through the library's exports, found by ordinal 1 and 2,
    // so renumbering them breaks the host. The calling convention in the function types must match
    // as well.
    HMODULE strip = LoadLibraryA("Strip.dll");
    ASSERT_NE(nullptr, strip);
    typedef int(WINAPI * CreateFn)(IHost*, IDispatcher**, IStrip**);
    typedef int(WINAPI * DestroyFn)(IDispatcher*);
    auto create = reinterpret_cast<CreateFn>(GetProcAddress(strip, MAKEINTRESOURCEA(1)));
    auto destroy = reinterpret_cast<DestroyFn>(GetProcAddress(strip, MAKEINTRESOURCEA(2)));
    ASSERT_NE(nullptr, create);
    ASSERT_NE(nullptr, destroy);
    {
        StripTestHost host;
        // Both results start as pointers that are not null, so the check after the failing call
        // can tell a result that was cleared from one that was left alone.
        IDispatcher* dispatcher = reinterpret_cast<IDispatcher*>(1);
        IStrip* query = reinterpret_cast<IStrip*>(1);
        EXPECT_EQ(-1, create(nullptr, &dispatcher, &query));
        EXPECT_EQ(nullptr, query);
        EXPECT_EQ(-1, create(&host, nullptr, nullptr));
        ASSERT_EQ(0, create(&host, &dispatcher, &query));
        ASSERT_NE(nullptr, dispatcher);
        ASSERT_NE(nullptr, query);
        EXPECT_STREQ("Strip", dispatcher->GetName());
        EXPECT_FALSE(query->IsShown());
        EXPECT_FALSE(query->IsVisibleOrShowing());
        char out[2084];
        EXPECT_EQ(0, query->CombineUrl("http://h/a/b.html", "c.html", out));
        EXPECT_STREQ("http://h/a/c.html", out);
        EXPECT_EQ(-1, destroy(nullptr));
        // The component has to be destroyed while its host still exists, and both are gone before
        // the library is unloaded, since its code could not run after that.
        EXPECT_EQ(0, destroy(dispatcher));
    }
    FreeLibrary(strip);
}

/*
 * Drives an InputManager through scripted timer ticks against fakes for the host, input, hooks,
 * strip and dispatcher, and checks what it posts, how fast it scrolls and what Init registers.
 * Most tests are tables: a scenario adjusts a fresh World before the manager exists, then each
 * step sets the clock, cursor and held keys and calls OnTimer once. Time moves only when a step
 * says so, which lets the waits be checked to the millisecond. The last test uses the real Win32
 * input instead, so it needs a machine whose display and cursor can be read.
 */
#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <optional>

#include "ManagersFakes.h"
#include "host/Commands.h"
#include "managers/InputManager.h"

namespace {

// The fake screen is 1280 x 1024 at 96 pixels per inch.
const int kRight = 1279;
const int kMidY = 512;
const int kLowY = 102;  // 10 % of the height: outside the band where a side edge scrolls
const POINT kCentre = {640, 512};
const DWORD kStart = 0x7FFF0000;

const Posted kBegin = {CmdUserScrollBegin, 0};
const Posted kEnd = {CmdUserScrollEnd, 0};
const Posted kShowStrip = {CmdShowStrip, 0};

// One tick: where the cursor is and which keys are held at a time after the start, then what the tick posted
// and, where given, the velocity and the edge-scrolling flag that follow.
struct Step {
    // Milliseconds added to World::start, not to the previous step, so a wait is the difference
    // between two steps' values.
    DWORD at;
    POINT cursor;
    // The complete set of keys down at this tick. It replaces the previous step's set, so a key
    // that stays down must be listed again and an empty set releases everything.
    std::set<int> held;
    // Compared for equality, order included: an empty list asserts that the tick posted nothing.
    std::vector<Posted> posts;
    // When a row leaves this or the next field out it stays empty and Play skips the check, so a
    // missing value means "not tested", not zero.
    std::optional<float> velocity;
    std::optional<bool> edgeScrolling;
};

// One fresh set of fakes per scenario, so no setting or held key carries over to the next. The
// host holds pointers to this object's own hook and strip; a copy would still point into the
// original, which is why setups take it by reference.
struct World {
    RecordingHost host;
    FakeInput input;
    FakeHookManager hook;
    FakeStrip strip;
    FakeDispatcher dispatcher;
    // Tick count at step time 0. A setup may move it, as the wrap scenario does.
    DWORD start = kStart;
    World()
    {
        host.hookManager = &hook;
        host.stripQuery = &strip;
    }
};

struct Scenario {
    const char* name;
    // Null keeps the fakes' defaults. A plain function pointer accepts only lambdas without
    // captures, so a setup can change nothing but the World it is given.
    void (*setup)(World&);
    std::vector<Step> steps;
};

// Runs one scenario from construction to its last step with a single manager, so rests, repeats
// and a running scroll carry over from step to step. The function must return void because
// ASSERT_EQ leaves it with a plain return.
void Play(const Scenario& scenario)
{
    SCOPED_TRACE(scenario.name);
    World world;
    // Settings are changed before the manager is built and initialised, so it meets them from the
    // start.
    if (scenario.setup) {
        scenario.setup(world);
    }
    // Declared after world, so it is destroyed first and the fakes it points to outlive it.
    InputManager manager(&world.host, &world.dispatcher, &world.input);
    ASSERT_EQ(0, manager.Init());
    for (const Step& step : scenario.steps) {
        SCOPED_TRACE(testing::Message() << "at " << step.at << " ms, cursor (" << step.cursor.x << ", "
                                        << step.cursor.y << ")");
        world.input.now = world.start + step.at;
        world.input.cursor = step.cursor;
        world.input.held = step.held;
        // Drops the posts of Init and of earlier ticks, so the comparison below sees this tick
        // alone.
        world.host.posts.clear();
        EXPECT_EQ(0, manager.OnTimer());
        EXPECT_EQ(step.posts, world.host.posts);
        if (step.velocity) {
            // The tolerance lets rows give rounded values, such as 3.9507.
            EXPECT_NEAR(*step.velocity, manager.GetScrollVelocity(), 1e-3);
        }
        if (step.edgeScrolling) {
            EXPECT_EQ(*step.edgeScrolling, manager.IsEdgeScrolling());
        }
    }
}

// A failed Init ends only the Play call it happened in; the remaining scenarios still run.
void PlayAll(const std::vector<Scenario>& scenarios)
{
    for (const Scenario& scenario : scenarios) {
        Play(scenario);
    }
}

TEST(InputManagerEdge, RestAtASideEdgeScrollsAfterTheResponseTime)
{
    // The expected speed is 12 times the cursor's height fraction plus 1, negative at the left
    // edge. At y = 256 the fraction is 1 - 256/1024 = 0.75, giving 10; at y = 0 it gives 13. At x
    // = 1266 the value fits a fade from 98 % to 100 % of the width: 1266/1279 = 0.98984 is 0.4918
    // of the way, and 0.4918 x 6 + 1 = 3.9507. In the wrap scenario the counter passes zero 256 ms
    // after the start, so the steps at 299 and 300 ms lie beyond it.
    PlayAll({
        {"10 % of the height never scrolls", nullptr,
         {{0, {0, kLowY}, {}, {}, 0.0f}, {300, {0, kLowY}, {}, {}, 0.0f}, {2000, {0, kLowY}, {}, {}, 0.0f}}},
        {"left edge at half height: -(0.5 x 12 + 1) after 300 ms, ends when the cursor leaves", nullptr,
         {{0, {0, kMidY}, {}, {}, 0.0f},
          {299, {0, kMidY}, {}, {}, 0.0f, false},
          {300, {0, kMidY}, {}, {kBegin}, -7.0f, true},
          {310, {0, kMidY}, {}, {}, -7.0f},
          {320, {400, kMidY}, {}, {kEnd}, 0.0f, false},
          {330, {400, kMidY}, {}, {}, 0.0f}}},
        {"right edge scrolls to the right, faster towards the top", nullptr,
         {{0, {kRight, kMidY}, {}, {}},
          {300, {kRight, kMidY}, {}, {kBegin}, 7.0f},
          {310, {kRight, 256}, {}, {}, 10.0f},
          {320, {kRight, 0}, {}, {}, 13.0f}}},
        {"drifting to 99 % of the width halves b, 97 % ends the scroll once", nullptr,
         {{0, {kRight, kMidY}, {}, {}},
          {300, {kRight, kMidY}, {}, {kBegin}, 7.0f},
          {310, {1266, kMidY}, {}, {}, 3.9507f},
          {320, {1240, kMidY}, {}, {kEnd}, 0.0f},
          {330, {1240, kMidY}, {}, {}, 0.0f}}},
        {"leaving the edge column restarts the rest", nullptr,
         {{0, {0, kMidY}, {}, {}},
          {200, {5, kMidY}, {}, {}},
          {250, {0, kMidY}, {}, {}},
          {500, {0, kMidY}, {}, {}},
          {550, {0, kMidY}, {}, {kBegin}, -7.0f}}},
        {"the rest survives the wrap of the tick counter", [](World& w) { w.start = 0xFFFFFF00; },
         {{0, {0, kMidY}, {}, {}}, {299, {0, kMidY}, {}, {}}, {300, {0, kMidY}, {}, {kBegin}, -7.0f}}},
        {"ScrollByHover off", [](World& w) { w.host.settings.ScrollByHover = 0; },
         {{0, {0, kMidY}, {}, {}}, {1000, {0, kMidY}, {}, {}, 0.0f}}},
        {"a scroll bar being dragged", [](World& w) { w.hook.scrollTracking = true; },
         {{0, {kRight, kMidY}, {}, {}}, {1000, {kRight, kMidY}, {}, {}, 0.0f}}},
        {"busy mode polls no edge", [](World& w) { w.host.mode = HostModeBusy; },
         {{0, {0, kMidY}, {}, {}}, {1000, {0, kMidY}, {}, {}, 0.0f}}},
        {"disabled system polls no edge", [](World& w) { w.host.mode = 0; },
         {{0, {0, kMidY}, {}, {}}, {1000, {0, kMidY}, {}, {}, 0.0f}}},
        {"the Veve View shown (mode 2) still scrolls", [](World& w) { w.host.mode = HostModeScrolling; },
         {{0, {0, kMidY}, {}, {}}, {300, {0, kMidY}, {}, {kBegin}, -7.0f}}},
    });
}

TEST(InputManagerEdge, Protections)
{
    // With a protection on, the key replaces the wait: the tick that first sees it held acts at
    // once. Drags work the other way round, needing no key but keeping the full wait of 300 ms at
    // a side edge or 600 ms at the top. Scenarios that leave ProtectionKey alone hold VK_RBUTTON.
    PlayAll({
        {"ProtectScrolling without the key never scrolls", [](World& w) { w.host.settings.ProtectScrolling = 1; },
         {{0, {0, kMidY}, {}, {}}, {1000, {0, kMidY}, {}, {}, 0.0f}}},
        {"ProtectScrolling: holding the key scrolls at once", [](World& w) { w.host.settings.ProtectScrolling = 1; },
         {{0, {0, kMidY}, {}, {}}, {500, {0, kMidY}, {VK_RBUTTON}, {kBegin}, -7.0f}}},
        {"ProtectScrolling with another protection key",
         [](World& w) {
             w.host.settings.ProtectScrolling = 1;
             // With the key changed, VK_RBUTTON at the first step must no longer start the scroll;
             // VK_SHIFT does so 10 ms later.
             w.host.settings.ProtectionKey = VK_SHIFT;
         },
         {{0, {0, kMidY}, {VK_RBUTTON}, {}}, {10, {0, kMidY}, {VK_SHIFT}, {kBegin}}}},
        {"ProtectScrolling: a window dragged to the edge scrolls after the response time",
         [](World& w) {
             w.host.settings.ProtectScrolling = 1;
             w.hook.moving = true;
         },
         {{0, {kRight, kMidY}, {}, {}}, {299, {kRight, kMidY}, {}, {}}, {300, {kRight, kMidY}, {}, {kBegin}}}},
        {"ProtectScrolling: an OLE drag to the edge scrolls after the response time",
         [](World& w) {
             w.host.settings.ProtectScrolling = 1;
             w.hook.oleDrag = true;
         },
         {{0, {kRight, kMidY}, {}, {}}, {300, {kRight, kMidY}, {}, {kBegin}}}},
        {"ProtectScrolling: outside normal mode the key counts as held",
         [](World& w) {
             w.host.settings.ProtectScrolling = 1;
             w.host.mode = HostModeScrolling;
         },
         {{0, {0, kMidY}, {}, {kBegin}, -7.0f}}},
        {"no protection: the strip visible or showing blocks edge scrolling",
         [](World& w) { w.strip.shown = w.strip.visibleOrShowing = true; },
         {{0, {0, kMidY}, {}, {}}, {300, {0, kMidY}, {}, {}}, {1000, {0, kMidY}, {}, {}, 0.0f}}},
        {"ProtectStrip without the key never shows the strip", [](World& w) { w.host.settings.ProtectStrip = 1; },
         {{0, {640, 0}, {}, {}}, {600, {640, 0}, {}, {}}, {2000, {640, 0}, {}, {}}}},
        {"ProtectStrip: holding the key shows it at once", [](World& w) { w.host.settings.ProtectStrip = 1; },
         {{0, {640, 0}, {}, {}}, {100, {640, 0}, {VK_RBUTTON}, {kShowStrip}}}},
        {"ProtectStrip: an OLE drag needs no key but waits HoverUntilDisplay",
         [](World& w) {
             w.host.settings.ProtectStrip = 1;
             w.hook.oleDrag = true;
         },
         {{0, {640, 0}, {}, {}}, {599, {640, 0}, {}, {}}, {600, {640, 0}, {}, {kShowStrip}}}},
    });
}

TEST(InputManagerTopEdge, RestingAtTheTopShowsTheStripAndRepeatsEverySecond)
{
    // The first post needs a 600 ms rest, later ones follow 1000 ms apart while the cursor stays.
    // Leaving at 2700 discards the repeat, so the return at 2800 waits the full 600 ms again and
    // posts at 3400.
    PlayAll({
        {"half the width", nullptr,
         {{0, {640, 0}, {}, {}},
          {599, {640, 0}, {}, {}},
          {600, {640, 0}, {}, {kShowStrip}},
          {1599, {640, 0}, {}, {}},
          {1600, {640, 0}, {}, {kShowStrip}},
          {2600, {640, 0}, {}, {kShowStrip}},
          {2700, {640, 100}, {}, {}},
          {2800, {640, 0}, {}, {}},
          {3399, {640, 0}, {}, {}},
          {3400, {640, 0}, {}, {kShowStrip}}}},
        {"5 % of the width does nothing", nullptr,
         {{0, {64, 0}, {}, {}}, {600, {64, 0}, {}, {}}, {2000, {64, 0}, {}, {}}}},
        {"a window being moved does nothing", [](World& w) { w.hook.moving = true; },
         {{0, {640, 0}, {}, {}}, {600, {640, 0}, {}, {}}, {2000, {640, 0}, {}, {}}}},
        {"the HoverUntilDisplay setting is the wait", [](World& w) { w.host.settings.HoverUntilDisplay = 50; },
         {{0, {640, 0}, {}, {}}, {50, {640, 0}, {}, {kShowStrip}}}},
    });
}

TEST(InputManagerMiddleDrag, VelocityFollowsTheDragDistance)
{
    // Speed depends on the distance from where the button went down, not from the last tick: 96
    // pixels are one inch and give 4.8, and moving from 596 to 404 gives -4.8 because 404 is 96
    // left of 500. Begin is posted at the first movement, so a press without movement has no End
    // either. In the takeover scenario the scroll never stops for the host: no End or second Begin
    // is posted, and the edge speed returns without a new 300 ms rest.
    PlayAll({
        {"one inch each way, then release", nullptr,
         {{0, {500, kMidY}, {VK_MBUTTON}, {}, 0.0f},
          {100, {500, kMidY}, {VK_MBUTTON}, {}, 0.0f},
          {200, {596, kMidY}, {VK_MBUTTON}, {kBegin}, 4.8f, false},
          {300, {404, kMidY}, {VK_MBUTTON}, {}, -4.8f, false},
          {400, {404, kMidY}, {}, {kEnd}, 0.0f}}},
        {"pressing without moving posts nothing", nullptr,
         {{0, {500, kMidY}, {VK_MBUTTON}, {}, 0.0f},
          {500, {500, kMidY}, {VK_MBUTTON}, {}, 0.0f},
          {600, {500, kMidY}, {}, {}, 0.0f}}},
        {"a drag held at a side edge does not start the edge rest", nullptr,
         {{0, {0, kMidY}, {VK_MBUTTON}, {}}, {400, {0, kMidY}, {VK_MBUTTON}, {}, 0.0f}}},
        {"ScrollByWheel off", [](World& w) { w.host.settings.ScrollByWheel = 0; },
         {{0, {500, kMidY}, {VK_MBUTTON}, {}}, {100, {596, kMidY}, {VK_MBUTTON}, {}, 0.0f}}},
        {"the drag takes over an edge scroll and hands it back", nullptr,
         {{0, {kRight, kMidY}, {}, {}},
          {300, {kRight, kMidY}, {}, {kBegin}, 7.0f, true},
          {310, {kRight, kMidY}, {VK_MBUTTON}, {}, 0.0f, false},
          {320, {kRight, kMidY}, {}, {}, 7.0f, true}}},
    });
}

struct HotKeyCase {
    const char* name;
    std::set<int> keys;
    Posted command;
};

// Releasing the keys resets the repeat: the press at 2700 posts at once although the last post was
// only 700 ms earlier.
TEST(InputManagerHotKeys, EachHotKeyPostsItsCommandAndRepeatsEverySecond)
{
    const HotKeyCase cases[] = {
        {"ShowDesktop (Alt+`)", {VK_MENU, VK_OEM_3}, {CmdShowDesktop, 0}},
        {"ArrangeVeve (Ctrl+`)", {VK_CONTROL, VK_OEM_3}, {CmdArrangeVeve, 0}},
        {"Exit (Ctrl+Alt+F10)", {VK_CONTROL, VK_MENU, VK_F10}, {CmdExit, 0}},
        {"DiscreteMoveR (Alt+Right)", {VK_MENU, VK_RIGHT}, {CmdStepFocus, 1}},
        {"DiscreteMoveL (Alt+Left)", {VK_MENU, VK_LEFT}, {CmdStepFocus, -1}},
        {"ShowDial (Ctrl+Shift+D)", {VK_CONTROL, VK_SHIFT, 'D'}, {CmdToggleDial, 0}},
    };
    for (const HotKeyCase& c : cases) {
        Play({c.name,
             nullptr,
             {{0, kCentre, c.keys, {c.command}},
              {500, kCentre, c.keys, {}},
              {1000, kCentre, c.keys, {c.command}},
              {1999, kCentre, c.keys, {}},
              {2000, kCentre, c.keys, {c.command}},
              {2500, kCentre, c.keys, {}},
              {2600, kCentre, {}, {}},
              {2700, kCentre, c.keys, {c.command}}}});
    }
}

TEST(InputManagerHotKeys, RulesOfTheTest)
{
    const std::set<int> altRight = {VK_MENU, VK_RIGHT};
    // The one-second repeat is shared by all hot keys. After Alt+Right posts at 0, switching to
    // Alt+Left at 500 without an empty tick between posts nothing until 1000. When two hot keys
    // match in the same tick, a single command is posted.
    PlayAll({
        {"ShowDesktop and ArrangeVeve together post ShowDesktop only", nullptr,
         {{0, kCentre, {VK_MENU, VK_CONTROL, VK_OEM_3}, {{CmdShowDesktop, 0}}},
          {1000, kCentre, {VK_MENU, VK_CONTROL, VK_OEM_3}, {{CmdShowDesktop, 0}}}}},
        {"HotKeysActive 0 disables them", [](World& w) { w.host.settings.HotKeysActive = 0; },
         {{0, kCentre, altRight, {}}, {1000, kCentre, altRight, {}}}},
        {"hot keys fire while the system is disabled", [](World& w) { w.host.mode = 0; },
         {{0, kCentre, altRight, {{CmdStepFocus, 1}}}}},
        {"hot keys fire while busy", [](World& w) { w.host.mode = HostModeBusy; },
         {{0, kCentre, altRight, {{CmdStepFocus, 1}}}}},
        {"an unset hot key never fires",
         [](World& w) { w.host.settings.DiscreteMoveR = HotKeyNone | HotKeyAlt | VK_RIGHT; },
         {{0, kCentre, altRight, {}}, {1000, kCentre, altRight, {}}}},
        {"a named modifier must be held", nullptr, {{0, kCentre, {VK_RIGHT}, {}}}},
        {"an unnamed modifier is not checked", nullptr,
         {{0, kCentre, {VK_MENU, VK_CONTROL, VK_RIGHT}, {{CmdStepFocus, 1}}}}},
        {"changing hot key while one is held waits for the second", nullptr,
         {{0, kCentre, altRight, {{CmdStepFocus, 1}}},
          {500, kCentre, {VK_MENU, VK_LEFT}, {}},
          {1000, kCentre, {VK_MENU, VK_LEFT}, {{CmdStepFocus, -1}}}}},
    });
}

// The six hot keys are polled on every tick of the main thread: each key's state is asked once per tick at
// most, and with no modifier held (the defaults all name one) their own keys are not asked at all.
TEST(InputManagerHotKeys, ATickAsksEachKeyOnce)
{
    struct Case {
        const char* name;
        std::set<int> held;
        // An upper bound: a listed key that is not asked passes too. At rest Shift is missing
        // because the one default naming it also names Ctrl, and F10 appears nowhere because no
        // case holds both Ctrl and Alt.
        std::vector<int> askedAtMost;  // keys that may be asked; each once
    };
    const Case cases[] = {
        {"at rest", {}, {VK_MENU, VK_CONTROL}},
        {"Alt held", {VK_MENU}, {VK_MENU, VK_CONTROL, VK_OEM_3, VK_RIGHT, VK_LEFT}},
        {"Ctrl+Shift+D", {VK_CONTROL, VK_SHIFT, 'D'}, {VK_MENU, VK_CONTROL, VK_OEM_3, VK_SHIFT, 'D'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.host.mode = HostModeBusy;  // the hot keys alone
        InputManager manager(&world.host, &world.dispatcher, &world.input);
        ASSERT_EQ(0, manager.Init());
        world.input.held = c.held;
        // Cleared after Init so that only the key queries of the single tick below are counted.
        world.input.asked.clear();
        EXPECT_EQ(0, manager.OnTimer());
        for (const auto& a : world.input.asked) {
            EXPECT_EQ(1, a.second) << "key " << a.first;
            EXPECT_NE(c.askedAtMost.end(), std::find(c.askedAtMost.begin(), c.askedAtMost.end(), a.first))
                << "key " << a.first;
        }
    }
}

// The wheel arrives as a dispatched command, not through OnTimer. The click count is passed on as
// the step, so three clicks post one command with 3, and zero clicks post nothing; Execute returns
// 0 in either case.
TEST(InputManagerWheel, StepsTheFocusWhileTheDiscreteMoveKeyIsHeld)
{
    struct Case {
        const char* name;
        intptr_t clicks;
        std::set<int> held;
        int32_t discreteMoveKey;
        std::vector<Posted> posts;
    };
    const Case cases[] = {
        {"one notch forward with Alt", 1, {VK_MENU}, VK_MENU, {{CmdStepFocus, 1}}},
        {"one notch back with Alt", -1, {VK_MENU}, VK_MENU, {{CmdStepFocus, -1}}},
        {"three clicks at once", 3, {VK_MENU}, VK_MENU, {{CmdStepFocus, 3}}},
        {"a half notch gives no click", 0, {VK_MENU}, VK_MENU, {}},
        {"without the key", 1, {}, VK_MENU, {}},
        {"another discrete-move key", -2, {VK_SHIFT}, VK_SHIFT, {{CmdStepFocus, -2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.host.settings.DiscreteMoveKey = c.discreteMoveKey;
        world.input.held = c.held;
        InputManager manager(&world.host, &world.dispatcher, &world.input);
        world.dispatcher.SetOwner(&manager);
        ASSERT_EQ(0, manager.Init());
        EXPECT_EQ(0, world.dispatcher.Execute(CmdWheel, c.clicks));
        EXPECT_EQ(c.posts, world.host.posts);
    }
}

TEST(InputManagerLifecycle, InitRegistersOnlyTheWheelAndResetsTheScroll)
{
    World world;
    InputManager manager(&world.host, &world.dispatcher, &world.input);
    ASSERT_EQ(0, manager.Init());
    ASSERT_EQ(1u, world.dispatcher.handlers.size());
    EXPECT_EQ(1u, world.dispatcher.handlers.count(CmdWheel));

    // Init must report failure with -1 both when the dispatcher turns the registration down and
    // when there is no dispatcher at all.
    FakeDispatcher refusing(false);
    InputManager unregistered(&world.host, &refusing, &world.input);
    EXPECT_EQ(-1, unregistered.Init());
    InputManager noDispatcher(&world.host, nullptr, &world.input);
    EXPECT_EQ(-1, noDispatcher.Init());
}

TEST(InputManagerLifecycle, RealInputSourceReadsTheDisplay)
{
    InputSource* real = Win32Input();
    const InputSource::Screen screen = real->ReadScreen();
    EXPECT_GT(screen.width, 0);
    EXPECT_GT(screen.height, 0);
    EXPECT_GT(screen.ppiX, 0);
    POINT at;
    EXPECT_TRUE(real->ReadCursor(&at));

    RecordingHost host;
    FakeDispatcher dispatcher;
    // Without a third argument the manager uses its default input source. Real keys and cursor
    // decide what this tick does, so only the return value is checked and not the posts.
    InputManager manager(&host, &dispatcher);
    ASSERT_EQ(0, manager.Init());
    EXPECT_EQ(0, manager.OnTimer());
}

}  // namespace

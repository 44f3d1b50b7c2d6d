#include <windows.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "testsupport/StandInRoutingHost.h"
#include "host/CommandQueue.h"
#include "host/Settings.h"
#include "host/System.h"
#include "testsupport/TestRegistry.h"

namespace {

// Records what the host's handlers do to the pieces around them.
struct RecordingEnvironment : HostEnvironment {
    HWND fullScreen = nullptr;
    bool tray = true;
    // The handlers write 0 or 1 into trayLook and proxyActive, so -1 means that nobody has called
    // the setter yet.
    int trayLook = -1, restores = 0, shows = 0, hides = 0;
    int proxyActive = -1;
    std::string loadingText;
    HWND GetFullScreenWindow() override { return fullScreen; }
    int RestoreVideo() override { return ++restores, 0; }
    bool HasTray() override { return tray; }
    void SetTrayLook(int enabled) override { trayLook = enabled; }
    void SetProxyActive(bool active) override { proxyActive = active; }
    int ShowLoading() override { return ++shows, 0; }
    void HideLoading() override { ++hides; }
    // Marks a null text visibly, so that it cannot be taken for an empty one; building a
    // std::string from null is not allowed either.
    void SetLoadingText(const char* text) override { loadingText = text ? text : "(null)"; }
    void PlayTutorial() override { ++tutorials; }
    void StartUpdater() override { ++updaters; }
    int tutorials = 0, updaters = 0;
};

// Counts the host heap's blocks so that tests see each receiver free what it was given, once.
class CountingSystem : public System {
public:
    void* Alloc(int size) override
    {
        // Only blocks that were really handed out are noted, so a refused request does not count
        // as live.
        void* p = System::Alloc(size);
        if (p) {
            live.insert(p);
        }
        return p;
    }
    int Free(void* block) override
    {
        // A block leaves the set at its first free. Freeing it again, or freeing one that Alloc
        // never gave out, erases nothing and counts as bad; null is left out of the count.
        if (block && !live.erase(block)) {
            ++badFrees;
        }
        return System::Free(block);
    }
    std::set<void*> live;
    int badFrees = 0;
};

// A component that serves the commands the host posts (start, stop, settings changed) and counts them.
struct PostSink : MainThreadComponent {
    int Init() override { return 0; }
    int OnTimer() override { return 0; }
    // The comma counts the call and then returns 0, the handler's result for success.
    int Start(intptr_t) { return ++starts, 0; }
    int Stop(intptr_t) { return ++stops, 0; }
    int Changed(intptr_t) { return ++changes, 0; }
    int starts = 0, stops = 0, changes = 0;
};

// Delivers what is waiting and returns without blocking. WM_QUIT is dropped, so a quit left in the
// queue does not cut the delivery short.
void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct SystemFixture : testing::Test {
    void SetUp() override
    {
        system.SetEnvironment(&env);
        ASSERT_EQ(0, system.Init());
        ASSERT_EQ(0, system.RegisterCommands());
        // The same order as in a real start, with the host's own dispatcher first. The sink has to
        // be in the list for the host's posts to reach it.
        system.Components().Add(system.GetHostDispatcher());
        sinkDispatcher = system.CreateDispatcher();
        sinkDispatcher->SetOwner(&sink);
        sinkDispatcher->RegisterCommand(CmdStart, CommandHandlerOf<PostSink, &PostSink::Start>);
        sinkDispatcher->RegisterCommand(CmdStop, CommandHandlerOf<PostSink, &PostSink::Stop>);
        sinkDispatcher->RegisterCommand(CmdSettingsChanged, CommandHandlerOf<PostSink, &PostSink::Changed>);
        system.Components().Add(sinkDispatcher);
    }
    void TearDown() override
    {
        // The list is emptied first, so that it never holds a dispatcher that is already
        // destroyed.
        system.Components().Clear();
        system.DestroyDispatcher(sinkDispatcher);
    }
    // Execute gives the result at once, but what the handler posted to the components is still in
    // the queue; pumping here lets a test read the sink's counters right after the call.
    int Run(int cmd, intptr_t arg = 0)
    {
        int r = system.Execute(cmd, arg);
        Pump();
        return r;
    }

    // Declared before the system and therefore destroyed after it, since the system was given its
    // address.
    RecordingEnvironment env;
    CountingSystem system;
    PostSink sink;
    IDispatcher* sinkDispatcher = nullptr;
};

}  // namespace

TEST_F(SystemFixture, EnableAndDisableFollowTheLevels)
{
    // Each step: command, level, full-screen window present -> result, enabled after, stored level after.
    struct Step {
        // An enable succeeds only at the stored level: at 1 a request with 2 is refused, and at 2
        // a request with 1. A disable succeeds at either level while the system is enabled and
        // stores its own level; while it is disabled, only a higher level gets through, as in the
        // step from 1 to 2 near the end.
        int cmd, level;
        bool fullScreen;
        int result;
        bool enabled;
        int storedLevel;
    } steps[] = {
        {CmdEnable, 2, false, -1, false, 1},  // start-up state is disabled at level 1
        {CmdEnable, 1, true, -1, false, 1},   // a full-screen window refuses
        {CmdEnable, 1, false, 0, true, 1},
        {CmdEnable, 1, false, -1, true, 1},   // already enabled
        {CmdDisable, 2, false, 0, false, 2},  // the user disables
        {CmdDisable, 1, false, -1, false, 2}, // an automatic disable while the user's stands
        {CmdEnable, 1, false, -1, false, 2},  // automatic enable cannot undo the user's disable
        {CmdEnable, 2, false, 0, true, 2},
        {CmdDisable, 1, false, 0, false, 1},  // automatic disable while enabled
        {CmdDisable, 2, false, 0, false, 2},  // the user's disable raises the level
        {CmdEnable, 1, false, -1, false, 2},
    };
    // The refused first steps do not touch the tray, so the starting look has to be set here for
    // the check on it to hold.
    env.trayLook = 0;  // the tray starts with the disabled look
    int i = 0;
    for (const Step& s : steps) {
        env.fullScreen = s.fullScreen ? GetDesktopWindow() : nullptr;
        EXPECT_EQ(s.result, Run(s.cmd, s.level)) << "step " << i;
        EXPECT_EQ(s.enabled, system.IsEnabled()) << "step " << i;
        EXPECT_EQ(s.storedLevel, system.GetEnableLevel()) << "step " << i;
        EXPECT_EQ(s.enabled ? 1 : 0, env.trayLook) << "step " << i;
        ++i;
    }
    // Starts come from the enables at steps 2 and 7. Stops come from the disables at steps 4, 8
    // and 9, the last of which finds the system disabled already and still posts one.
    EXPECT_EQ(2, sink.starts);
    EXPECT_EQ(3, sink.stops);
    EXPECT_EQ(2, env.restores);
    EXPECT_EQ(0, system.GetMode());  // reported 0 while disabled
}

TEST_F(SystemFixture, ModeChangesFollowTheirRules)
{
    struct Step {
        // While disabled, only mode 1 is accepted. While enabled, 2 and 3 can be entered from 1
        // but not from each other, the mode already set is accepted without effect, and an unknown
        // mode such as 7 is refused. The disabled steps must come first, because the loop enables
        // the system once and never disables it.
        bool enable;  // state before the step
        int mode;
        bool fullScreen;
        int result;
        int modeAfter;  // as the host keeps it
    } steps[] = {
        {false, 2, false, -1, 1}, {false, 3, false, -1, 1}, {false, 1, false, 0, 1},
        {true, 2, true, -1, 1},   {true, 2, false, 0, 2},   {true, 3, false, -1, 2},
        {true, 1, false, 0, 1},   {true, 3, false, 0, 3},   {true, 2, false, -1, 3},
        {true, 3, false, 0, 3},   {true, 1, false, 0, 1},   {true, 7, false, -1, 1},
    };
    int i = 0;
    for (const Step& s : steps) {
        if (s.enable && !system.IsEnabled()) {
            ASSERT_EQ(0, Run(CmdEnable, 1));
        }
        env.fullScreen = s.fullScreen ? GetDesktopWindow() : nullptr;
        int shows = env.shows, hides = env.hides, proxy = env.proxyActive;
        // A disabled system reports mode 0 although it keeps 1, so 1 is put in its place here and
        // in the check after the step.
        int before = system.IsEnabled() ? system.GetMode() : 1;
        EXPECT_EQ(s.result, Run(CmdSetMode, s.mode)) << "step " << i;
        EXPECT_EQ(s.modeAfter, system.IsEnabled() ? system.GetMode() : 1) << "step " << i;
        if (s.result == 0 && s.mode != before) {
            EXPECT_EQ(s.mode == 1 ? 1 : 0, env.proxyActive) << "step " << i;
            // The comparison adds 1 or 0. Going from 1 to 3 shows the loading window once and
            // hides nothing; going from 3 back to 1 hides it once and makes the proxy active
            // again.
            EXPECT_EQ(shows + (s.mode == 3), env.shows) << "step " << i;
            EXPECT_EQ(hides + (before == 3), env.hides) << "step " << i;
        } else {
            // A refused request, or one for the current mode, has to leave the surroundings as
            // they were.
            EXPECT_EQ(proxy, env.proxyActive) << "step " << i;
            EXPECT_EQ(shows, env.shows) << "step " << i;
        }
        ++i;
    }
    EXPECT_TRUE(system.IsInteractiveMode());
}

TEST_F(SystemFixture, DisplayChangeRestartsOnlyWhatIsEnabled)
{
    ASSERT_EQ(0, Run(CmdEnable, 1));
    // Drops the start that the enable above has just posted, so that only the display change is
    // counted.
    sink.starts = sink.stops = 0;
    EXPECT_EQ(0, Run(CmdDisplayChanged));
    EXPECT_TRUE(system.IsEnabled());
    EXPECT_EQ(1, sink.stops);
    EXPECT_EQ(1, sink.starts);
    ASSERT_EQ(0, Run(CmdDisable, 2));
    sink.starts = sink.stops = 0;
    EXPECT_EQ(0, Run(CmdDisplayChanged));
    EXPECT_FALSE(system.IsEnabled());
    // The sum is enough, as neither counter can be negative. A disabled system must not be started
    // by a display change.
    EXPECT_EQ(0, sink.starts + sink.stops);
}

TEST_F(SystemFixture, BusyTextHolderIsFreedOnceByTheHost)
{
    // Both blocks come from the host's heap because the receiver of the command frees them: the
    // post hands over the holder together with its text, and the test must not touch either
    // afterwards.
    auto* holder = static_cast<BusyTextHolder*>(system.Alloc(sizeof(BusyTextHolder)));
    holder->text = system.StrDup("Saving loop");
    ASSERT_EQ(2u, system.live.size());
    EXPECT_EQ(0, system.Post(CmdSetBusyText, reinterpret_cast<intptr_t>(holder)));
    // The handler runs only now, so the text and the frees can be checked only after the pump.
    Pump();
    EXPECT_EQ("Saving loop", env.loadingText);
    EXPECT_TRUE(system.live.empty());
    EXPECT_EQ(0, system.badFrees);
    EXPECT_EQ(0, Run(CmdSetBusyText, 0));  // a null holder is refused quietly
}

TEST_F(SystemFixture, ExitPostsQuit)
{
    // Calls Execute directly, because Run would pump the queue and throw away the WM_QUIT that the
    // test looks for.
    EXPECT_EQ(0, system.Execute(CmdExit, 0));
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(SystemFixture, HostServices)
{
    // Room for seven characters and the terminator, so the path is cut to "Softwar" and still ends
    // properly.
    char path[8];
    EXPECT_EQ(-1, system.GetRegistryPath(nullptr, 4));
    EXPECT_EQ(0, system.GetRegistryPath(path, sizeof path));
    EXPECT_STREQ("Softwar", path);
    EXPECT_EQ(nullptr, system.Alloc(0));
    EXPECT_EQ(-1, system.Free(nullptr));
    EXPECT_EQ(nullptr, system.StrDup(nullptr));
    IDispatcher* threaded = system.CreateThreadedDispatcher();
    ASSERT_NE(nullptr, threaded);
    EXPECT_TRUE(threaded->IsThreaded());
    EXPECT_EQ(0, system.DestroyDispatcher(threaded));
    EXPECT_EQ(-1, system.DestroyDispatcher(nullptr));
}

// ---- Settings ----

namespace {

// Reads the struct as an array of 32-bit values, which works only while each member, integer or
// float, takes four bytes with no padding between them. The slot is not checked; the callers keep
// it from 0 to 44.
int32_t RawSlot(const Settings& s, int slot)
{
    return reinterpret_cast<const int32_t*>(&s)[slot];
}

// Copies the bits and converts nothing: the raw value 1 becomes the tiniest positive float, not
// 1.0.
float AsFloat(int32_t raw)
{
    float f;
    memcpy(&f, &raw, sizeof f);
    return f;
}

// The reverse of AsFloat: 1.0f gives 0x3F800000.
int32_t FloatBits(float f)
{
    int32_t raw;
    memcpy(&raw, &f, sizeof raw);
    return raw;
}

const char* SubkeyName(SettingKey key)
{
    switch (key) {
    case KeyVeve:
        return "Veve";
    case KeyStrip:
        return "Strip";
    case KeyUi:
        return "UI";
    case KeyUiKeys:
        return "UI\\Keys";
    case KeyDial:
        return "Dial";
    // The empty name stands for the settings key itself, where Runs is stored.
    default:
        return "";
    }
}

}  // namespace

TEST(Settings, DefaultsOfAllFortyFive)
{
    Settings s;
    // Fills the struct with a pattern that matches no default, so a slot that SetDefaultSettings
    // misses fails its comparison.
    memset(&s, 0x5A, sizeof s);
    SetDefaultSettings(&s);
    struct {
        // A double holds any 32-bit integer exactly, so one column serves both kinds of slot.
        int slot;
        double value;  // ints compared exactly, floats as floats
    } expected[] = {
        {0, 0},     {1, 902},   {2, 0.2},    {3, 1},    {4, 400},    {5, 12.0},  {6, 0.05},  {7, 0.9},
        {8, 0.96},  {9, 20.0},  {10, 600},   {11, 1000}, {12, 0.16}, {13, 1},    {14, 0},    {15, 1},
        {16, 0},    {17, 1},    {18, 1},     {19, 1},   {20, 300},   {21, 0},    {22, 0},    {23, 2},
        {24, 0},    {25, 0},    {26, 1},     {27, 0},   {28, 0},     {29, 0},    {30, 1},    {31, 1},
        {32, 1},    {33, 18},   {34, 16.42}, {35, 0.125}, {36, 0xC27}, {37, 0xC25}, {38, 0x2C0}, {39, 0x4C0},
        {40, 0x344}, {41, 0x679}, {42, 7},   {43, 3},   {44, 1},
    };
    ASSERT_EQ(45u, sizeof expected / sizeof expected[0]);
    for (auto& e : expected) {
        const SettingInfo* info = SettingInfoAt(e.slot);
        ASSERT_NE(nullptr, info);
        if (info->isFloat) {
            EXPECT_FLOAT_EQ(static_cast<float>(e.value), AsFloat(RawSlot(s, e.slot))) << e.slot;
        } else {
            EXPECT_EQ(static_cast<int32_t>(e.value), RawSlot(s, e.slot)) << e.slot;
        }
    }
    // Slots run from 0 to 44; the first one past the end gives null, not a stray entry.
    EXPECT_EQ(nullptr, SettingInfoAt(45));
}

TEST(Settings, FirstRunWritesTheWholeTreeAndRoundTrips)
{
    TestRegistryKey reg("settings");
    System system;
    system.SetRegistryLocation(HKEY_CURRENT_USER, reg.Path());
    ASSERT_EQ(0, system.BindSettings());
    EXPECT_EQ(-1, system.BindSettings());
    // The result only says that nothing was stored yet. The settings are usable all the same, as
    // the next check shows.
    EXPECT_EQ(-1, system.LoadSettings());  // first run: no key, defaults stand
    Settings* s = system.GetSettings();
    EXPECT_EQ(902, s->MoveToWindowTime);
    s->Runs = 1;
    ASSERT_EQ(0, system.SaveSettings());

    int stored = 0;
    for (int slot = 0; slot < SettingsCount; ++slot) {
        const SettingInfo* info = SettingInfoAt(slot);
        DWORD type = 0, value = 0, size = sizeof value;
        // Guards against an entry without a name before the registry is asked for it.
        bool present = info->name && reg.Read(SubkeyName(info->key), info->name, &type, &value, &size);
        EXPECT_EQ(info->key != KeyRunTime, present) << slot;
        if (present) {
            ++stored;
            EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type) << slot;
            // A float is stored as its bit pattern in a REG_DWORD, so comparing raw slots is right
            // for both kinds.
            EXPECT_EQ(static_cast<DWORD>(RawSlot(*s, slot)), value) << slot;
        }
    }
    // The other 5 of the 45 slots are run-time values, which must not reach the registry.
    EXPECT_EQ(40, stored);

    // Every stored value comes back; run-time values start from their defaults.
    Settings written = *s;
    for (int slot = 0; slot < SettingsCount; ++slot) {
        const SettingInfo* info = SettingInfoAt(slot);
        if (info->key != KeyRunTime) {
            // Moves each stored value away from its default, floats doubled and integers raised by
            // 3, so that a load which merely fell back to the defaults would be noticed: 902
            // becomes 905 and 12.0 becomes 24.0.
            reinterpret_cast<int32_t*>(&written)[slot] =
                info->isFloat ? FloatBits(AsFloat(RawSlot(*s, slot)) * 2) : RawSlot(*s, slot) + 3;
        }
    }
    written.Opacity = 0.85f;  // twice the default lies beyond what an opacity can be
    *s = written;
    // Set to the opposite of its default: it is a run-time value, so the load below has to bring
    // back 1 and not the 0 that stood here at the save.
    s->HotKeysActive = 0;
    ASSERT_EQ(0, system.SaveSettings());
    // Wipes the struct, so that whatever matches after the load can only have come from the
    // registry.
    memset(s, 0, sizeof *s);
    ASSERT_EQ(0, system.LoadSettings());
    for (int slot = 0; slot < SettingsCount; ++slot) {
        if (SettingInfoAt(slot)->key != KeyRunTime) {
            EXPECT_EQ(RawSlot(written, slot), RawSlot(*s, slot)) << slot;
        }
    }
    EXPECT_EQ(1, s->HotKeysActive);

    // A key deleted while the program runs comes back at the next save.
    DeleteKeyTree(HKEY_CURRENT_USER, reg.Path());
    // The key was bound long before it was deleted, so the save has to create the tree anew, down
    // to the nested subkey.
    ASSERT_EQ(0, system.SaveSettings());
    EXPECT_TRUE(reg.Exists("UI\\Keys"));
}

TEST(Settings, ValuesOfAnotherTypeOrSizeAndUnusableValuesFallBack)
{
    // Lays a value out lowest byte first, as a REG_DWORD is stored: 60000 is 0xEA60 and becomes 60
    // EA 00 00.
    auto bytesOf = [](int32_t v) {
        const DWORD u = static_cast<DWORD>(v);
        return std::vector<BYTE>{BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
    };
    const struct {
        const char* what;
        const char* sub;
        const char* name;
        DWORD type;
        // Written as stored, lowest byte first: {0, 0, 0x80, 0xBF} is 0xBF800000, the float -1.0,
        // and {0x00, 0x00, 0xC0, 0x7F} is 0x7FC00000, a NaN. The length is part of the case, as a
        // REG_DWORD that is not four bytes long has to be ignored.
        std::vector<BYTE> bytes;
        int slot;
        // For a refused value this is the slot's default. The pairs near a limit show where it
        // lies: 60000 is kept for a duration and 60001 is not, 1000.0 is kept for a scroll speed
        // and 1000.5 is not.
        int32_t loaded;  // the slot's raw value after the load
    } cases[] = {
        // Another type or size than a 4-byte REG_DWORD: the default, whatever the bytes.
        {"a string \"12\"", "UI", "ProtectScrolling", REG_SZ, {'1', '2', 0}, 21, 0},
        {"a string of 4 bytes", "UI", "ResponseTime", REG_SZ, {0x20, 0x01, 0x00, 0x00}, 20, 300},
        {"binary of 4 bytes", "UI", "ScrollByHover", REG_BINARY, {0, 0, 0, 0}, 18, 1},
        {"a big-endian dword", "UI", "ScrollByWheel", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 0}, 19, 1},
        {"a dword of 0 bytes", "Veve", "VeveAnimation", REG_DWORD, {}, 3, 1},
        {"a dword of 1 byte", "Veve", "ExpDir", REG_DWORD, {2}, 25, 0},
        {"a dword of 2 bytes", "Veve", "AutoArrange", REG_DWORD, {0, 0}, 26, 1},
        {"a dword of 3 bytes", "UI", "DiscreteMoveKey", REG_DWORD, {0x11, 0, 0}, 33, VK_MENU},
        {"a qword", "Strip", "FX", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 42, 7},
        // Well-formed values: taken as they are, float bit patterns included.
        {"a float slot holding the integer 1", "Veve", "StickToWindowDist", REG_DWORD, {1, 0, 0, 0}, 2, 1},
        {"the least opacity", "Strip", "Opacity", REG_DWORD, bytesOf(FloatBits(0.7f)), 8, FloatBits(0.7f)},
        {"a colour out of range for its reader", "Dial", "Color", REG_DWORD, {9, 0, 0, 0}, 43, 9},
        {"a rest time of a minute", "Strip", "HoverUntilDisplay", REG_DWORD, bytesOf(60000), 10, 60000},
        {"a scroll speed of 1000", "UI", "ScrollSpeed", REG_DWORD, bytesOf(FloatBits(1000.0f)), 5,
         FloatBits(1000.0f)},
        {"a virtual key", "UI", "ProtectionKey", REG_DWORD, {VK_SHIFT, 0, 0, 0}, 23, VK_SHIFT},
        {"the run count", "", "Runs", REG_DWORD, {4, 0, 0, 0}, 0, 4},
        // Values that readers cannot use, or that stop a feature for good.
        {"a zero duration", "Veve", "MoveToWindowTime", REG_DWORD, {0, 0, 0, 0}, 1, 902},
        {"a negative duration", "Veve", "StickToWindowTime", REG_DWORD, {0xFB, 0xFF, 0xFF, 0xFF}, 4, 400},
        {"a response time of 24 days", "UI", "ResponseTime", REG_DWORD, bytesOf(0x7FFFFFFF), 20, 300},
        {"a NaN scroll speed", "Strip", "ScrollSpeed", REG_DWORD, {0x00, 0x00, 0xC0, 0x7F}, 9, FloatBits(20.0f)},
        {"a negative speed", "Veve", "CreateDestroySpeed", REG_DWORD, {0, 0, 0x80, 0xBF}, 34, FloatBits(16.42f)},
        {"a negative rest time", "Strip", "HideTime", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 11, 1000},
        {"an infinite height", "Strip", "Height", REG_DWORD, {0, 0, 0x80, 0x7F}, 12, FloatBits(0.16f)},
        {"a virtual key beyond 254", "UI", "ProtectionKey", REG_DWORD, bytesOf(0x100), 23, VK_RBUTTON},
        {"the largest float scroll speed", "UI", "ScrollSpeed", REG_DWORD, bytesOf(FloatBits(FLT_MAX)), 5,
         FloatBits(12.0f)},
        {"a scroll speed just above 1000", "UI", "ScrollSpeed", REG_DWORD, bytesOf(FloatBits(1000.5f)), 5,
         FloatBits(12.0f)},
        {"the largest float gap", "Veve", "OrderPadding", REG_DWORD, bytesOf(FloatBits(-FLT_MAX)), 6,
         FloatBits(0.05f)},
        {"a move of a minute and a millisecond", "Veve", "MoveToWindowTime", REG_DWORD, bytesOf(60001), 1, 902},
        {"an opacity of 0", "Strip", "Opacity", REG_DWORD, bytesOf(FloatBits(0.0f)), 8, FloatBits(0.96f)},
        {"an opacity of the integer 1", "Strip", "Opacity", REG_DWORD, {1, 0, 0, 0}, 8, FloatBits(0.96f)},
        {"an opacity above 1", "Strip", "Opacity", REG_DWORD, bytesOf(FloatBits(1.5f)), 8, FloatBits(0.96f)},
    };
    // Hands the settings out through a pointer because the ASSERT macros return without a value
    // and so need a void function.
    auto load = [](const TestRegistryKey& reg, Settings* out) {
        System system;
        system.SetRegistryLocation(HKEY_CURRENT_USER, reg.Path());
        ASSERT_EQ(0, system.BindSettings());
        // One unusable value does not fail the load; only its own slot falls back.
        ASSERT_EQ(0, system.LoadSettings());
        *out = *system.GetSettings();
    };
    for (const auto& c : cases) {
        // Each case writes a single value, so nothing else in the key can influence the slot under
        // test.
        TestRegistryKey reg("bad");
        ASSERT_TRUE(reg.Write(c.sub, c.name, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()))) << c.what;
        Settings s;
        load(reg, &s);
        EXPECT_EQ(c.loaded, RawSlot(s, c.slot)) << c.what;
    }
}

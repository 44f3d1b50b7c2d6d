#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>

#include "FakeHookDll.h"
#include "HookManagerFakes.h"
#include "hook/PseudoMaximize.h"
#include "common/Messages.h"
#include "managers/HookManager.h"
#include "testsupport/PeExports.h"
#include "veve/VeveModel.h"

namespace {

// Tests the condition before the clock, so one that already holds succeeds even with a limit of 0.
// The unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it gives
// 0x20, 32 ms. No messages are handled meanwhile, so a thread that sends to this thread's windows
// needs WaitPumping instead.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs = 5000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= limitMs) {
            return false;
        }
        Sleep(2);
    }
    return true;
}

// Waits for a handle while the calling thread's windows keep answering the messages other threads send them.
bool WaitPumping(HANDLE handle, DWORD limitMs = 5000)
{
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        // Checked before the subtraction below, so limitMs - elapsed cannot go under zero and wrap
        // round to a wait of weeks.
        if (elapsed >= limitMs) {
            return false;
        }
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, limitMs - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            return true;
        }
        MSG msg;
        // The queue is emptied each time, because MsgWaitForMultipleObjects wakes only for input
        // that has arrived since the queue was last looked at. Looking at the queue is also what
        // lets messages sent by other threads be delivered.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
    }
}

// The stand-in library's record; the tests keep the stand-ins loaded so the record outlives each manager.
FakeHookState* StateOf(const char* fileName)
{
    HMODULE module = LoadLibraryA(BesideProgram(fileName).c_str());
    if (!module) {
        return nullptr;
    }
    auto get = reinterpret_cast<GetFakeHookStateFn>(
        reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(kGetFakeHookStateOrdinal))));
    // Null stands both for a library that does not load and for one without the export; the
    // fixtures assert on it before they use the record.
    return get ? get() : nullptr;
}

// Everything goes to zero, installResult too, so that a failure set up by one test does not reach
// the next. The two switches go to -1 because 0 is a real setting there: a 0 read later proves
// that the library was told so.
void ResetState(FakeHookState* state)
{
    *state = FakeHookState{};
    state->enabled = -1;
    state->swallow = -1;
}

const char* WindowClass()
{
    // A static initializer runs once, so the class is registered with the first window and later
    // calls reuse it. Registering the same name again would fail and return 0.
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "HookManagerTestWindow";
        return RegisterClassA(&wc);
    }();
    return atom ? "HookManagerTestWindow" : nullptr;
}

// A top-level window of the calling thread, destroyed with the object. Shown without activation when asked.
class TestWindow {
public:
    explicit TestWindow(bool visible = false, DWORD style = WS_OVERLAPPEDWINDOW, HWND owner = nullptr)
        : hwnd_(CreateWindowExA(0, WindowClass(), "hook manager test", style, 40, 40, 200, 150, owner, nullptr,
                                GetModuleHandleA(nullptr), nullptr))
    {
        if (visible) {
            ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
        }
    }
    // Each object owns its window. With a copy, the first of the two to go would destroy the
    // window under the other.
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    ~TestWindow()
    {
        // Skips the null handle of a failed creation and a window that is already gone.
        if (IsWindow(hwnd_)) {
            DestroyWindow(hwnd_);
        }
    }
    HWND get() const { return hwnd_; }
    intptr_t arg() const { return reinterpret_cast<intptr_t>(hwnd_); }

private:
    HWND hwnd_;
};

HookManager::Options OptionsFor(HookEnvironment* env, const std::string& path)
{
    HookManager::Options options;
    options.environment = env;
    // This points into the caller's string, so it is good only while that string lives unchanged.
    options.libraryPath = path.c_str();
    return options;
}

// A manager driven step by step on the test's thread, with the recording stand-in of the library.
struct HookManagerDirect : testing::Test {
    ThreadSafeHost host;
    FakeHookEnvironment env;
    FakeWindowServices services{&host};
    FakeDispatcher dispatcher;
    FakeStrip strip;
    std::string path = BesideProgram("FakeMWHook.dll");
    FakeHookState* state = StateOf("FakeMWHook.dll");
    // Declared last and so destroyed first, while the host, environment, services and dispatcher
    // it was given still exist.
    std::unique_ptr<HookManager> manager;

    void SetUp() override
    {
        ASSERT_NE(nullptr, state);
        ResetState(state);
        host.windowServices = &services;
        host.stripQuery = &strip;
        Make();
    }
    // Tests call this again when they need a manager that remembers no foreground window and no
    // earlier times. The new manager is built before reset destroys the old one, so two exist for
    // a moment. An assertion that fails in here leaves only this function, not the test.
    void Make()
    {
        manager.reset(new HookManager(&host, &dispatcher, OptionsFor(&env, path)));
        dispatcher.SetOwner(manager.get());
        // Drops the handlers of the manager before this one, so that Init registers into an empty
        // table and the count of four holds.
        dispatcher.handlers.clear();
        ASSERT_EQ(0, manager->Init());
    }
    // The clock moves only when a test sets it, so delays of seconds are crossed without sleeping
    // and to the exact millisecond.
    void Tick(DWORD now)
    {
        env.now = now;
        manager->OnTimer();
    }
    std::vector<Posted> Moves() { return host.PostsOf(CmdMoveToWindow); }
    std::vector<Posted> Switches()
    {
        // Both commands are picked in one pass, which keeps their order among each other; two
        // separate PostsOf calls would lose it.
        std::vector<Posted> found;
        for (const Posted& p : host.Posts()) {
            if (p.cmd == CmdEnable || p.cmd == CmdDisable) {
                found.push_back(p);
            }
        }
        return found;
    }
};

// ---- hooks and the library --------------------------------------------------------------------------------

TEST_F(HookManagerDirect, RegistersItsFourCommands)
{
    for (int cmd : {CmdStepFocus, CmdSettingsChanged, CmdStart, CmdStop}) {
        EXPECT_TRUE(dispatcher.HasCommand(cmd)) << CommandName(cmd);
    }
    EXPECT_EQ(4u, dispatcher.handlers.size());
    FakeDispatcher refusing(false);
    HookManager other(&host, &refusing, OptionsFor(&env, path));
    EXPECT_EQ(0, other.Init()) << "a refused registration fails nothing";
    HookManager orphan(&host, nullptr, OptionsFor(&env, path));
    EXPECT_EQ(-1, orphan.Init());
}

TEST_F(HookManagerDirect, ThreadInitHandsTheLibraryEverySwitchBeforeItInstalls)
{
    const int32_t keys[6] = {0x111, 0x222, 0x333, 0x444, 0x555, 0x1000};
    // Six settings are written as an array that begins at DiscreteMoveR, so the test depends on
    // their order in Settings. Exit is the sixth, as the later check of hotKeys[5] shows. The
    // values all differ, so two swapped slots would be noticed.
    int32_t* block = &host.settings.DiscreteMoveR;
    for (int i = 0; i < 6; ++i) {
        block[i] = keys[i];
    }
    EXPECT_EQ(0, manager->ThreadInit());
    EXPECT_EQ(GetCurrentThreadId(), state->notifyThread);
    EXPECT_EQ(services.GetHookRunValue(), state->runValue);
    EXPECT_NE(0u, state->runValue);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(static_cast<DWORD>(keys[i]), state->hotKeys[i]) << i;
    }
    EXPECT_EQ(1, state->swallow);
    EXPECT_EQ(0, state->enabled) << "the hooks act only after CmdStart";
    EXPECT_EQ(1, state->installs);
    ASSERT_GT(state->callCount, 0);
    // Ordinal 1 is the install. Found in the last place of the record, it means that no setter was
    // called after it.
    EXPECT_EQ(1, state->calls[state->callCount - 1]) << "every switch is set before the hooks go in";
    EXPECT_EQ(0, env.warnings.load());
    EXPECT_TRUE(manager->AreHooksInstalled());

    // The commands switch the hooks and refresh the hot keys; the Strip turns swallowing off and on.
    EXPECT_EQ(0, dispatcher.Execute(CmdStart, 0));
    EXPECT_EQ(1, state->enabled);
    // The slot held 0x1000 until now, so 0x679 can only have come from the refresh by the command.
    host.settings.Exit = 0x679;
    EXPECT_EQ(0, dispatcher.Execute(CmdSettingsChanged, 0));
    EXPECT_EQ(0x679u, state->hotKeys[5]);
    EXPECT_EQ(0, manager->SetKeySwallowing(false));
    EXPECT_EQ(0, state->swallow);
    EXPECT_EQ(0, manager->SetKeySwallowing(true));
    EXPECT_EQ(1, state->swallow);
    EXPECT_EQ(0, dispatcher.Execute(CmdStop, 0));
    EXPECT_EQ(0, state->enabled);

    EXPECT_EQ(0, manager->ThreadExit());
    EXPECT_EQ(1, env.waits.load());
    EXPECT_EQ(5000u, env.waitLimit.load()) << "the wait for the Veve has a limit";
    EXPECT_EQ(1, state->uninstalls);
    // ThreadExit has to take back the thread id it handed over, or the library would keep the id
    // of a thread that is gone.
    EXPECT_EQ(0u, state->notifyThread) << "no report may go to a thread that has ended";
    manager.reset();
    EXPECT_EQ(1, state->uninstalls) << "removed once";
}

TEST_F(HookManagerDirect, MakesItsOwnRunValueWithoutWindowServices)
{
    host.windowServices = nullptr;
    // The manager from SetUp was made while the window services were there, so a new one is made
    // that has never met them.
    Make();
    EXPECT_EQ(0, manager->ThreadInit());
    EXPECT_NE(0u, state->runValue);
    EXPECT_EQ(manager->GetRunValue(), state->runValue);
    manager->ThreadExit();
}

TEST_F(HookManagerDirect, HooksThatFailWarnOnceAndStartUpGoesOn)
{
    // Set before ThreadInit, because that is where InstallHooks is called and its answer read.
    state->installResult = -1;
    EXPECT_EQ(0, manager->ThreadInit());
    EXPECT_EQ(1, env.warnings.load());
    EXPECT_EQ("Unable to initialize the hook DLL. Some features will be disabled.|Marrowins", env.LastWarning());
    EXPECT_FALSE(manager->AreHooksInstalled());
    // The exit still uninstalls: that is the step that ends the pseudo-maximized state of other applications'
    // windows (a library left loaded by an earlier run may hold some).
    EXPECT_EQ(0, manager->ThreadExit());
    EXPECT_EQ(1, state->uninstalls);
    manager.reset();
    EXPECT_EQ(1, state->uninstalls) << "removed once";
}

TEST_F(HookManagerDirect, LibrariesThatCannotBeDrivenWarn)
{
    FakeHookState* old = StateOf("OldMWHook.dll");
    ASSERT_NE(nullptr, old);
    ResetState(old);
    // The outcome is the same for each path: ThreadInit and ThreadExit still answer 0 and one
    // warning is shown. OldMWHook.dll does load, so its empty record shows that the manager looks
    // up the exports it needs before it calls one of them.
    const std::string paths[] = {BesideProgram("OldMWHook.dll"), BesideProgram("NoSuchHook.dll"), ""};
    for (const std::string& p : paths) {
        env.warnings = 0;
        HookManager other(&host, &dispatcher, OptionsFor(&env, p));
        EXPECT_EQ(0, other.ThreadInit()) << p;
        EXPECT_EQ(1, env.warnings.load()) << p;
        EXPECT_EQ(0, other.ThreadExit());
    }
    EXPECT_EQ(0, old->callCount) << "a library without export 7 is not driven at all";
}

TEST_F(HookManagerDirect, ABareNameIsNeverTakenFromTheCurrentFolder)
{
    char temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, temp));
    const std::string folder = std::string(temp) + "hookmgr-planted";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string planted = folder + "\\PlantedHook.dll";
    ASSERT_TRUE(CopyFileA(path.c_str(), planted.c_str(), FALSE));
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    {
        // The inner scope ends this manager before the folder is left and the file deleted, since
        // Windows does not delete a library that is still loaded.
        HookManager other(&host, &dispatcher, OptionsFor(&env, "PlantedHook.dll"));
        EXPECT_EQ(0, other.ThreadInit());
        EXPECT_EQ(1, env.warnings.load()) << "the library beside the program is missing";
        EXPECT_EQ(nullptr, GetModuleHandleA("PlantedHook.dll"));
        other.ThreadExit();
    }
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    SetCurrentDirectoryA(previous);
    DeleteFileA(planted.c_str());
    RemoveDirectoryA(folder.c_str());
}

TEST_F(HookManagerDirect, HooksLeftInByAKilledThreadGoWithTheComponent)
{
    EXPECT_EQ(0, manager->ThreadInit());
    // ThreadExit was not called, as with a killed thread, so the destructor alone has to
    // uninstall.
    manager.reset();
    EXPECT_EQ(1, state->uninstalls);
}

TEST_F(HookManagerDirect, HooksGoAlsoWhenTheVeveDoesNotEndInTime)
{
    env.waitResult = -1;
    EXPECT_EQ(0, manager->ThreadInit());
    EXPECT_EQ(0, manager->ThreadExit());
    EXPECT_EQ(1, state->uninstalls);
}

// ---- foreground following ---------------------------------------------------------------------------------

TEST_F(HookManagerDirect, FollowsANewForegroundWindowOnceAfterTheDelay)
{
    TestWindow a;
    env.AddVeveWindow(a.get());
    services.coverage[a.get()] = 0.7f;
    host.settings.FollowDelay = 200;
    env.foreground = a.get();
    // The window is first seen here, at 100000, and the delay is 200 ms. The tick at 100199 is 1
    // ms short, the one at 100200 is due, and the one at 101000 shows that the move is not posted
    // again.
    Tick(100000);
    Tick(100199);
    EXPECT_TRUE(Moves().empty());
    Tick(100200);
    Tick(101000);
    EXPECT_EQ((std::vector<Posted>{{CmdMoveToWindow, a.arg()}}), Moves());
}

TEST_F(HookManagerDirect, FollowsByCoverageAndMode)
{
    // The limit of 0.90 holds back the normal mode only: at 0.95 the window is left alone there
    // but followed while scrolling. In the busy mode nothing is followed.
    const struct {
        float coverage;
        int mode;
        bool follows;
    } cases[] = {
        {0.70f, HostModeNormal, true},
        {0.90f, HostModeNormal, true},  // the limit itself still counts as off the screen
        {0.95f, HostModeNormal, false},
        {0.95f, HostModeScrolling, true},
        {1.00f, HostModeBusy, false},
    };
    for (const auto& c : cases) {
        Make();
        host.ClearPosts();
        TestWindow w;
        env.AddVeveWindow(w.get());
        services.coverage[w.get()] = c.coverage;
        host.mode = c.mode;
        env.foreground = w.get();
        // One tick both sees the window and follows it, so these cases count on a default
        // FollowDelay that does not hold the move back.
        Tick(100000);
        EXPECT_EQ(c.follows ? 1u : 0u, Moves().size()) << c.coverage << " in mode " << c.mode;
    }
}

TEST_F(HookManagerDirect, FollowsAtEverySwitchAndThroughOwnedWindows)
{
    TestWindow a, b;
    TestWindow popup(false, WS_POPUP, a.get());
    env.AddVeveWindow(a.get());
    env.AddVeveWindow(b.get());
    DWORD t = 100000;
    // The popup is not a Veve window itself but is owned by a, so it counts as a. The foregrounds
    // a, b, popup, b therefore give moves to a, b, a, b.
    for (HWND fg : {a.get(), b.get(), popup.get(), b.get()}) {
        env.foreground = fg;
        Tick(t += 10);
    }
    EXPECT_EQ((std::vector<Posted>{{CmdMoveToWindow, a.arg()}, {CmdMoveToWindow, b.arg()},
                                   {CmdMoveToWindow, a.arg()}, {CmdMoveToWindow, b.arg()}}),
              Moves());
}

TEST_F(HookManagerDirect, WindowsRefusedOnceAreNotFollowedLater)
{
    TestWindow a, b, plain;
    env.AddVeveWindow(a.get());
    env.AddVeveWindow(b.get());
    // The Strip is visible just when the window is first seen. That one tick decides, so hiding
    // the Strip afterwards brings no move.
    strip.shown = strip.visibleOrShowing = true;
    env.foreground = a.get();
    Tick(100000);
    strip.shown = strip.visibleOrShowing = false;
    Tick(100010);
    EXPECT_TRUE(Moves().empty()) << "refused while the Strip was visible, and not again";

    env.foreground = plain.get();  // not a Veve window
    Tick(100020);
    // The window joins the Veve only after it was seen and refused; without a change of foreground
    // it is not looked at again.
    env.AddVeveWindow(plain.get());
    Tick(100030);
    EXPECT_TRUE(Moves().empty());

    env.foreground = b.get();
    Tick(100040);
    // With b in front in between, a counts as a new foreground window, and its earlier refusal no
    // longer matters.
    env.foreground = a.get();
    Tick(100050);
    EXPECT_EQ((std::vector<Posted>{{CmdMoveToWindow, b.arg()}, {CmdMoveToWindow, a.arg()}}), Moves());
}

// ---- automatic disable and enable -------------------------------------------------------------------------

TEST_F(HookManagerDirect, StepsAsideWhileTheDesktopIsBadAndComesBackASecondAfter)
{
    TestWindow cover;
    const struct {
        const char* what;
        std::function<void(bool)> setBad;
    } seams[] = {
        {"full-screen window", [&](bool bad) { env.fullScreen = bad ? cover.get() : nullptr; }},
        {"locked desktop", [&](bool bad) { env.desktopOpen = !bad; }},
    };
    for (const auto& s : seams) {
        SCOPED_TRACE(s.what);
        // The clock goes back to 100000 for the second case, so a new manager is needed that holds
        // no times from the first.
        Make();
        host.ClearPosts();
        host.mode = HostModeNormal;
        const DWORD t = 100000;
        s.setBad(true);
        Tick(t);
        EXPECT_EQ((std::vector<Posted>{{CmdDisable, EnableLevelAutomatic}}), Switches()) << "within one tick";
        host.mode = 0;  // the host disabled the system
        // This is the last bad tick, and the quiet second counts from here, not from the disable:
        // t + 1499 is 999 ms later and too early, t + 1500 is the full 1000 ms.
        Tick(t + 500);
        s.setBad(false);
        Tick(t + 600);
        Tick(t + 1499);  // a second after the last bad tick, not yet
        EXPECT_EQ(1u, Switches().size());
        Tick(t + 1500);
        EXPECT_EQ((std::vector<Posted>{{CmdDisable, EnableLevelAutomatic}, {CmdEnable, EnableLevelAutomatic}}),
                  Switches());
        // The user disabled it from the tray: the host refuses the automatic level, the post repeats each second.
        Tick(t + 2000);
        // The enable went out at t + 1500. The tick at t + 2000 is only 500 ms later and stays
        // silent; this one is 1000 ms later and posts the third command.
        Tick(t + 2500);
        EXPECT_EQ(3u, Switches().size());
        // Once the host reports the normal mode there is nothing left to enable, so the repeats
        // stop although more than a second passes.
        host.mode = HostModeNormal;
        Tick(t + 4000);
        EXPECT_EQ(3u, Switches().size());
    }
}

TEST_F(HookManagerDirect, DisablesAtMostOnceASecondAndOnlyInNormalMode)
{
    env.desktopOpen = false;
    for (int mode : {HostModeScrolling, HostModeBusy}) {
        host.mode = mode;
        // A tick in these modes must not start the one-second limit either: the first tick in
        // normal mode has the same time, 100000, and still posts at once.
        Tick(100000);
    }
    EXPECT_TRUE(Switches().empty());
    host.mode = HostModeNormal;  // the host refused the disable: still normal
    Tick(100000);
    // 999 ms after the first post this tick is silent; the next, at 1000 ms, repeats the disable.
    Tick(100999);
    Tick(101000);
    EXPECT_EQ((std::vector<Posted>{{CmdDisable, EnableLevelAutomatic}, {CmdDisable, EnableLevelAutomatic}}),
              Switches());
}

// The desktop's own full-screen test, with a real window covering the screen.
TEST_F(HookManagerDirect, ARealFullScreenWindowDisablesUntilItCloses)
{
    struct RealFullScreen : FakeHookEnvironment {
        using FakeHookEnvironment::FakeHookEnvironment;
        // Goes past the fake's override to the real desktop check, while the clock and the other
        // answers stay under the test's control.
        HWND FullScreenWindow() override { return Win32HookEnvironment::FullScreenWindow(); }
    } real(&host);
    manager.reset(new HookManager(&host, &dispatcher, OptionsFor(&real, path)));
    // The real screen has to be free at the start, or the disable below could be owed to some
    // other window.
    ASSERT_EQ(nullptr, services.GetFullScreenWindow()) << "something else covers the screen";
    const DWORD t = 100000;
    {
        // The end of this scope destroys the window, so the next tick finds the screen free, a
        // full second after the last bad tick at t.
        TestWindow cover(false, WS_POPUP);
        SetWindowPos(cover.get(), HWND_TOPMOST, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_SHOWWINDOW | SWP_NOACTIVATE);
        real.now = t;
        manager->OnTimer();
        EXPECT_EQ((std::vector<Posted>{{CmdDisable, EnableLevelAutomatic}}), Switches());
        host.mode = 0;
    }
    real.now = t + 1000;
    manager->OnTimer();
    EXPECT_EQ((std::vector<Posted>{{CmdDisable, EnableLevelAutomatic}, {CmdEnable, EnableLevelAutomatic}}),
              Switches());
}

// ---- focus steps and activation ---------------------------------------------------------------------------

struct HookManagerSteps : HookManagerDirect {
    TestWindow a{true}, b{true}, c{true}, stranger{true};
    IVeveModel* model = nullptr;

    void SetUp() override
    {
        HookManagerDirect::SetUp();
        model = VeveModel::Make();
        ASSERT_NE(nullptr, model);
        // Added out of order: the steps go by left edge.
        const struct {
            HWND hwnd;
            double left;
        } entries[] = {{c.get(), 2.0}, {a.get(), 0.0}, {b.get(), 1.0}};
        for (const auto& e : entries) {
            IVeveWindow* entry = model->AddWindow(e.hwnd);
            ASSERT_NE(nullptr, entry);
            const double rect[4] = {e.left, 0.1, e.left + 0.5, 0.6};
            entry->SetRect(rect);
        }
        services.model = model;
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped at a failed assertion, and then there may
        // be no model. The count of 1 is the fixture's own reference; each query adds one that the
        // manager has to give back.
        if (model) {
            EXPECT_EQ(1, model->GetRefCount()) << "the copy is released exactly once";
            model->Release();
        }
    }
};

TEST_F(HookManagerSteps, StepsAlongTheVeveWithWrapAround)
{
    // With a, b, c as 0, 1, 2 the target is index plus n, modulo 3 and never negative: c with -2
    // gives 0, a with -1 gives 2, b with 4 gives 5 and so 2, b with 3 comes back to itself.
    // INTPTR_MIN has no positive counterpart, so it cannot simply be negated; modulo 3 it equals a
    // step of 1, which leads from c to a.
    const struct {
        const TestWindow& from;
        intptr_t n;
        const TestWindow* to;  // null: the window stays in front, nothing to do
    } cases[] = {
        {c, 1, &a}, {c, -2, &a}, {a, -1, &c}, {b, 4, &c}, {b, 3, nullptr}, {c, INTPTR_MIN, &a},
    };
    for (const auto& s : cases) {
        env.foreground = s.from.get();
        env.activated.clear();
        EXPECT_EQ(0, dispatcher.Execute(CmdStepFocus, s.n)) << s.n;
        if (s.to) {
            EXPECT_EQ(std::vector<HWND>{s.to->get()}, env.activated) << s.n;
        } else {
            EXPECT_TRUE(env.activated.empty()) << s.n;
        }
        EXPECT_EQ(1, model->GetRefCount());
    }
}

// The Veve lists its windows in z-order, and each step brings the window reached to the front; windows that
// share a left edge still take their turns, so that repeated steps visit every window, both ways.
TEST_F(HookManagerSteps, WindowsSharingALeftEdgeTakeTheirTurns)
{
    TestWindow d{true};
    IVeveWindow* level = model->AddWindow(d.get());  // beside b, at left edge 1.0
    ASSERT_NE(nullptr, level);
    const double rect[4] = {1.0, 0.2, 1.4, 0.7};
    level->SetRect(rect);
    // Moves every other entry to the tail in its present order, which leaves the given window at
    // the head and the rest as they were. The entries are collected first, because moving them
    // during the walk would change the list under the cursor.
    auto bringToFront = [&](HWND window) {
        std::vector<IVeveWindow*> others;
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            if (e->GetHwnd() != window) {
                others.push_back(e);
            }
        }
        for (IVeveWindow* e : others) {
            model->MoveToTail(e);
        }
    };
    for (intptr_t n : {1, -1}) {
        SCOPED_TRACE(n);
        std::set<HWND> visited;
        HWND from = a.get();
        // Four steps must reach four windows. Were b and d, which share the edge 1.0, ordered by
        // their place in the list, each step would reorder them, and the steps could bounce
        // between the two and never reach the others.
        for (int step = 0; step < 4; ++step) {
            bringToFront(from);
            env.foreground = from;
            env.activated.clear();
            ASSERT_EQ(0, dispatcher.Execute(CmdStepFocus, n));
            ASSERT_EQ(1u, env.activated.size()) << "step " << step;
            from = env.activated[0];
            visited.insert(from);
        }
        EXPECT_EQ((std::set<HWND>{a.get(), b.get(), c.get(), d.get()}), visited);
        EXPECT_EQ(a.get(), from) << "four steps go once round";
    }
}

TEST_F(HookManagerSteps, AStepOntoAnEntryWithoutWindowIsMadeWithNothingToActivate)
{
    IVeveWindow* placeholder = model->AddWindow(nullptr);  // a dragged window's old place
    ASSERT_NE(nullptr, placeholder);
    // The left edge 3.0 puts the placeholder after c. One step from c lands on it, answers 0 and
    // activates nothing; two steps pass over it and wrap round to a. The foreground stays c in
    // between.
    const double rect[4] = {3.0, 0.1, 3.5, 0.6};
    placeholder->SetRect(rect);
    env.foreground = c.get();
    EXPECT_EQ(0, dispatcher.Execute(CmdStepFocus, 1));
    EXPECT_TRUE(env.activated.empty());
    EXPECT_EQ(0, dispatcher.Execute(CmdStepFocus, 2));
    EXPECT_EQ(std::vector<HWND>{a.get()}, env.activated);
}

TEST_F(HookManagerSteps, RefusesStepsItCannotTake)
{
    env.foreground = c.get();
    EXPECT_EQ(-1, manager->OnStepFocus(0));
    // Checked at once, before the calls below can raise the counter.
    EXPECT_EQ(0, services.queries) << "n = 0 asks nothing";
    env.foreground = nullptr;
    EXPECT_EQ(-1, manager->OnStepFocus(1));
    env.foreground = stranger.get();
    EXPECT_EQ(-1, manager->OnStepFocus(1)) << "only a window on the Veve can be stepped from";
    services.model = nullptr;
    env.foreground = c.get();
    EXPECT_EQ(-1, manager->OnStepFocus(1)) << "no copy of the Veve";
    services.model = model;
    EXPECT_TRUE(env.activated.empty());
}

TEST_F(HookManagerSteps, ActivatesOnlyWindowsThatCanTakeTheForeground)
{
    TestWindow minimized(true), disabled(true), hidden(false);
    ShowWindow(minimized.get(), SW_SHOWMINNOACTIVE);
    EnableWindow(disabled.get(), FALSE);
    HWND gone;
    {
        TestWindow w(true);
        // The handle is kept while its window is destroyed at the end of the scope, which makes it
        // a handle to no window.
        gone = w.get();
    }
    for (HWND w : {minimized.get(), disabled.get(), hidden.get(), gone, static_cast<HWND>(nullptr)}) {
        EXPECT_EQ(-1, manager->ActivateWindow(w));
    }
    EXPECT_TRUE(env.activated.empty());

    env.foreground = a.get();
    EXPECT_EQ(0, manager->ActivateWindow(a.get()));
    EXPECT_TRUE(env.activated.empty()) << "already in front";
    EXPECT_EQ(0, manager->ActivateWindow(b.get()));
    EXPECT_EQ(std::vector<HWND>{b.get()}, env.activated) << "the foreground is this thread's: set directly";
}

TEST_F(HookManagerSteps, RefusesActivationDuringADragOrAScroll)
{
    const struct {
        WPARAM begin, end;
    } loops[] = {{kHookEventEnterSizeMove, kHookEventExitSizeMove}, {kHookEventScrollBegin, kHookEventScrollEnd}};
    for (const auto& loop : loops) {
        // The loop runs on c while b is asked for, so the refusal does not depend on which window
        // is being moved.
        manager->OnHookEvent(loop.begin, c.get());
        EXPECT_EQ(-1, manager->ActivateWindow(b.get()));
        manager->OnHookEvent(loop.end, c.get());
        EXPECT_EQ(0, manager->ActivateWindow(b.get()));
    }
    EXPECT_EQ(nullptr, manager->GetMovingWindow());

    // The stored flag counts for activation; the queries forget it once the left button is up.
    manager->OnHookEvent(kHookEventEnterSizeMove, c.get());
    manager->OnHookEvent(kHookEventScrollBegin, c.get());
    EXPECT_EQ(c.get(), manager->GetMovingWindow());
    // The queries look at the real mouse, so a left button held down during the run would upset
    // the checks below; this stops the test first.
    ASSERT_EQ(0, GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    EXPECT_FALSE(manager->IsWindowMoving());
    EXPECT_FALSE(manager->IsScrollTracking());
    // No end event was sent. Activation works again because the two queries above found the button
    // up and cleared the stored flags.
    EXPECT_EQ(0, manager->ActivateWindow(a.get()));
}

// A window of another thread that records the private system commands it receives.
struct ForeignWindow {
    // Both events are manual-reset and stay set, so a wait that begins after the signal still
    // succeeds.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE received = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<WPARAM> wParam{0};
    std::atomic<LPARAM> lParam{0};
    DWORD threadId = 0;
    HANDLE thread = nullptr;

    // A window procedure gets no pointer to the object, so it finds it here. That allows one
    // ForeignWindow at a time.
    static ForeignWindow* self;
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_SYSCOMMAND) {
            // Both values are stored before the event is set, so a test that has waited for it
            // reads the complete command.
            self->wParam = wp;
            self->lParam = lp;
            SetEvent(self->received);
            return 0;
        }
        return DefWindowProcA(w, msg, wp, lp);
    }
    static DWORD WINAPI Run(void* param)
    {
        auto* f = static_cast<ForeignWindow*>(param);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "HookManagerForeignWindow";
        RegisterClassA(&wc);
        f->hwnd = CreateWindowExA(0, wc.lpszClassName, "foreign", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                  nullptr, wc.hInstance, nullptr);
        // Signalled even when the creation failed, so the constructor does not wait in vain; the
        // test then sees the null handle and stops.
        SetEvent(f->ready);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageA(&msg);
        }
        // Only the thread that created a window can destroy it, so this happens here after WM_QUIT
        // and not in the destructor.
        DestroyWindow(f->hwnd);
        return 0;
    }
    ForeignWindow()
    {
        // Set before the thread starts, so Proc cannot find it null.
        self = this;
        thread = CreateThread(nullptr, 0, Run, this, 0, &threadId);
        WaitForSingleObject(ready, 5000);
    }
    ~ForeignWindow()
    {
        // This reaches the loop because the thread has had a message queue since it made its
        // window, before it signalled ready.
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        CloseHandle(ready);
        CloseHandle(received);
    }
};
ForeignWindow* ForeignWindow::self = nullptr;

TEST_F(HookManagerSteps, AnotherThreadsForegroundIsHandedOnThroughTheHook)
{
    ForeignWindow foreign;
    ASSERT_NE(nullptr, foreign.hwnd.load());
    env.foreground = foreign.hwnd.load();

    // Without hooks nobody would carry the request out: the direct call is tried instead.
    state->installResult = -1;
    manager->ThreadInit();
    EXPECT_EQ(0, manager->ActivateWindow(b.get()));
    EXPECT_EQ(std::vector<HWND>{b.get()}, env.activated);
    manager->ThreadExit();

    env.activated.clear();
    // The direct activation made b the fake's foreground. Without this line the second half would
    // find b in front already and send nothing.
    env.foreground = foreign.hwnd.load();
    state->installResult = 0;
    manager->ThreadInit();
    EXPECT_EQ(0, manager->ActivateWindow(b.get()));
    ASSERT_TRUE(WaitForSingleObject(foreign.received, 5000) == WAIT_OBJECT_0);
    // The command travels in the low word and the run value in the high word, while lParam carries
    // the window to bring to the front. The library was handed the same run value, so both sides
    // agree on it.
    EXPECT_EQ(MakeHookCommand(SC_MW_ACTIVATE, manager->GetRunValue()), foreign.wParam.load());
    EXPECT_EQ(SC_MW_ACTIVATE, LOWORD(foreign.wParam.load()));
    EXPECT_EQ(state->runValue, HIWORD(foreign.wParam.load())) << "the value the library was handed";
    EXPECT_EQ(reinterpret_cast<LPARAM>(b.get()), foreign.lParam.load());
    EXPECT_TRUE(env.activated.empty());
    manager->ThreadExit();
}

TEST_F(HookManagerDirect, SeesAnOleDragByItsMapping)
{
    TestWindow visible(true);
    EXPECT_FALSE(manager->IsOleDragActive());
    char name[32];
    // The mapping is named after the thread in hexadecimal: thread 420 gives DragDrop1a4. The
    // manager tries the threads that own visible windows, so the test needs a shown window on this
    // thread.
    snprintf(name, sizeof name, "DragDrop%lx", static_cast<unsigned long>(GetCurrentThreadId()));
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
    ASSERT_NE(nullptr, mapping);
    EXPECT_TRUE(manager->IsOleDragActive());
    ShowWindow(visible.get(), SW_HIDE);
    EXPECT_FALSE(manager->IsOleDragActive()) << "only visible windows' threads count";
    CloseHandle(mapping);
}

TEST_F(HookManagerDirect, ReportsNeedTheThreadAndAnInteractiveMode)
{
    TestWindow w;
    // The host is in normal mode here, so only the missing thread can be the reason for the -1.
    // The mode's part is tested where the thread runs.
    EXPECT_EQ(-1, manager->ReportWindowShown(w.get())) << "the thread does not run";
    EXPECT_EQ(-1, manager->ReportWindowGone(w.get()));
}

// ---- the manager on its own thread ------------------------------------------------------------------------

struct HookManagerThread : testing::Test {
    ThreadSafeHost host;
    FakeHookEnvironment env;
    FakeWindowServices services{&host};
    FakeHookState* state = StateOf("FakeMWHook.dll");
    std::string path = BesideProgram("FakeMWHook.dll");
    ThreadedDispatcher* dispatcher = nullptr;
    HookManager* manager = nullptr;
    DWORD threadId = 0;

    void SetUp() override
    {
        ASSERT_NE(nullptr, state);
        ResetState(state);
        host.windowServices = &services;
        Start(OptionsFor(&env, path));
    }
    // The order matters: the owner is set and Init has registered the commands before the worker
    // runs. The last wait repeats CmdStop until it answers 0. The hooks are still off at that
    // point, so this probe changes nothing, and the tests that follow can rely on a running loop.
    void Start(const HookManager::Options& options)
    {
        dispatcher = static_cast<ThreadedDispatcher*>(host.CreateThreadedDispatcher());
        manager = new HookManager(&host, dispatcher, options);
        dispatcher->SetOwner(manager);
        ASSERT_EQ(0, manager->Init());
        ASSERT_EQ(0, dispatcher->GetWorker()->Start());
        ASSERT_TRUE(WaitUntil([&] { return dispatcher->GetWorker()->HasStarted(); }));
        threadId = static_cast<DWORD>(dispatcher->GetWorker()->GetThreadId());
        // Commands run once the loop runs.
        ASSERT_TRUE(WaitUntil([&] { return dispatcher->Execute(CmdStop, 0) == 0; }));
    }
    bool Stop()
    {
        IWorkerThread* worker = dispatcher->GetWorker();
        worker->RequestStop();
        // The ending thread may send messages to this thread's windows, for instance when the
        // removal of the hooks ends a pseudo-maximized state. A plain wait would leave both
        // threads waiting for each other.
        return WaitPumping(worker->GetHandle());
    }
    void TearDown() override
    {
        // The thread ends first, since it runs the manager's code, then the dispatcher goes and
        // the manager last. A test that has already done this sets both pointers to null, and
        // nothing is done twice.
        if (dispatcher) {
            Stop();
            host.DestroyDispatcher(dispatcher);
        }
        delete manager;
    }
    // Posts the message, then a wheel marker behind it: once the marker's command is seen, the message was
    // handled. Returns the posts made for the message alone.
    std::vector<Posted> Handle(UINT message, WPARAM wParam, LPARAM lParam)
    {
        host.ClearPosts();
        EXPECT_TRUE(PostThreadMessageA(threadId, message, wParam, lParam));
        // Messages posted to one thread are taken in order, so the marker is handled after the
        // message. Its 840 units make seven notches of 120, a count that no tested message uses,
        // so it cannot be mistaken for a result.
        EXPECT_TRUE(PostThreadMessageA(threadId, WM_MW_HOOKWHEEL, MAKEWPARAM(0, 7 * 120), 0));
        const Posted marker = {CmdWheel, 7};
        EXPECT_TRUE(WaitUntil([&] {
            std::vector<Posted> posts = host.Posts();
            return std::find(posts.begin(), posts.end(), marker) != posts.end();
        }));
        std::vector<Posted> posts = host.Posts();
        posts.erase(std::find(posts.begin(), posts.end(), marker), posts.end());
        // The timer's automatic switching runs meanwhile (mode 0 asks for an enable): not the message's doing.
        posts.erase(std::remove_if(posts.begin(), posts.end(),
                                   [](const Posted& p) { return p.cmd == CmdEnable || p.cmd == CmdDisable; }),
                    posts.end());
        return posts;
    }
};

TEST_F(HookManagerThread, TurnsTheLibrarysReportsIntoCommands)
{
    TestWindow onVeve, other;
    env.AddVeveWindow(onVeve.get());
    const intptr_t v = onVeve.arg(), o = other.arg();
    // Puts the signed delta into the high word, as mouse wheel messages do: -120 becomes 0xFF88.
    const auto wheel = [](int delta) { return MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta))); };
    // Window events need an interactive mode, while the wheel is passed on even in mode 0. An
    // appearance counts only for a Veve window, but a disappearance is reported for the other
    // window too. Wheel deltas are divided by 120 towards zero: 360 gives 3, -240 gives -2, and
    // both 60 and -60 give 0, which is still posted.
    const struct {
        int mode;
        UINT message;
        WPARAM wParam;
        intptr_t window;
        std::vector<Posted> expected;
        HWND moving;
    } cases[] = {
        {HostModeNormal, WM_MW_HOOKEVENT, 1, v, {{CmdWindowAppeared, v}}, nullptr},
        {HostModeNormal, WM_MW_HOOKEVENT, 1, o, {}, nullptr},
        {HostModeScrolling, WM_MW_HOOKEVENT, 2, o, {{CmdWindowVanished, o}}, nullptr},
        {HostModeNormal, WM_MW_HOOKEVENT, 4, v, {{CmdDragBegin, v}}, onVeve.get()},
        {HostModeNormal, WM_MW_HOOKEVENT, 5, v, {{CmdDragEnd, v}}, nullptr},
        {HostModeNormal, WM_MW_HOOKEVENT, 6, v, {}, nullptr},
        {HostModeNormal, WM_MW_HOOKEVENT, 7, v, {}, nullptr},
        {HostModeNormal, WM_MW_HOOKEVENT, 3, v, {}, nullptr},
        {HostModeNormal, WM_MW_HOOKEVENT, 99, v, {}, nullptr},
        {0, WM_MW_HOOKEVENT, 2, v, {}, nullptr},
        {HostModeBusy, WM_MW_HOOKEVENT, 4, v, {}, nullptr},
        {HostModeNormal, WM_MW_HOOKWHEEL, wheel(120), 0, {{CmdWheel, 1}}, nullptr},
        {HostModeNormal, WM_MW_HOOKWHEEL, wheel(-120), 0, {{CmdWheel, -1}}, nullptr},
        {HostModeNormal, WM_MW_HOOKWHEEL, wheel(60), 0, {{CmdWheel, 0}}, nullptr},
        {HostModeNormal, WM_MW_HOOKWHEEL, wheel(-60), 0, {{CmdWheel, 0}}, nullptr},
        {HostModeScrolling, WM_MW_HOOKWHEEL, wheel(360), 0, {{CmdWheel, 3}}, nullptr},
        {0, WM_MW_HOOKWHEEL, wheel(-240), 0, {{CmdWheel, -2}}, nullptr},
        {HostModeNormal, WM_APP, 1, v, {}, nullptr},
    };
    // One manager goes through all the rows, so their order counts: code 4 leaves the moving
    // window set until code 5 in the next row clears it.
    for (const auto& c : cases) {
        host.mode = c.mode;
        EXPECT_EQ(c.expected, Handle(c.message, c.wParam, c.window))
            << "message " << c.message << " code " << c.wParam << " mode " << c.mode;
        EXPECT_EQ(c.moving, manager->GetMovingWindow());
    }
}

TEST_F(HookManagerThread, ReportsOfTheVeveComeBackAsCommands)
{
    TestWindow w;
    env.AddVeveWindow(w.get());
    host.ClearPosts();
    // The 0 says only that the report was handed to the thread; the command comes later. Waiting
    // for each one before the next report fixes the order compared below.
    EXPECT_EQ(0, manager->ReportWindowShown(w.get()));
    EXPECT_TRUE(host.WaitForPost(CmdWindowAppeared));
    EXPECT_EQ(0, manager->ReportWindowGone(w.get()));
    EXPECT_TRUE(host.WaitForPost(CmdWindowVanished));
    EXPECT_EQ((std::vector<Posted>{{CmdWindowAppeared, w.arg()}, {CmdWindowVanished, w.arg()}}), host.Posts());
    host.mode = HostModeBusy;
    EXPECT_EQ(-1, manager->ReportWindowShown(w.get()));
}

TEST_F(HookManagerThread, ItsTimerDisablesAndItsEndRemovesTheHooks)
{
    EXPECT_EQ(1, state->installs);
    EXPECT_EQ(threadId, state->notifyThread);
    // No test code calls the timer here, so the disable that follows can only come from the
    // worker's own ticks. The desktop window serves merely as a handle that is not null.
    env.fullScreen = GetDesktopWindow();
    EXPECT_TRUE(host.WaitForPost(CmdDisable));
    EXPECT_EQ(EnableLevelAutomatic, host.PostsOf(CmdDisable)[0].arg);
    ASSERT_TRUE(Stop());
    EXPECT_EQ(1, env.waits.load());
    EXPECT_EQ(1, state->uninstalls);
    EXPECT_EQ(-1, manager->ReportWindowShown(GetDesktopWindow())) << "the thread has ended";
}

// The real library: switched on and off by the commands, removed at the thread's end, unloadable afterwards.
struct RealHookLibrary : HookManagerThread {
    void SetUp() override
    {
        // The tests end by checking that this library is gone, which means something only if
        // nothing else had loaded it before.
        ASSERT_EQ(nullptr, GetModuleHandleA("MWHook.DLL")) << "loaded before the manager";
        host.windowServices = &services;
        HookManager::Options options;
        options.environment = &env;  // the library's path stays the default
        Start(options);
        ASSERT_TRUE(manager->AreHooksInstalled());
    }
};

TEST_F(RealHookLibrary, SwitchesTheHooksAndRemovesThemAtTheEnd)
{
    TestWindow w(true);
    TestWindow maximized(true);
    ASSERT_EQ(0, dispatcher->Execute(CmdStart, 0));
    // Wine tells a thread which hooks are set when it next looks at its queue.
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // The call returns once the window has handled the message, but the hook's report still has to
    // cross to the manager's thread, hence the wait.
    SendMessageA(w.get(), WM_ENTERSIZEMOVE, 0, 0);
    ASSERT_TRUE(host.WaitForPost(CmdDragBegin));
    SendMessageA(w.get(), WM_EXITSIZEMOVE, 0, 0);
    ASSERT_TRUE(host.WaitForPost(CmdDragEnd));
    EXPECT_EQ((std::vector<Posted>{{CmdDragBegin, w.arg()}}), host.PostsOf(CmdDragBegin));

    ASSERT_EQ(0, dispatcher->Execute(CmdStop, 0));
    SendMessageA(w.get(), WM_ENTERSIZEMOVE, 0, 0);
    // WM_NULL asks for nothing. Handle is used for its marker, which is seen only after the
    // messages queued before it were handled.
    EXPECT_TRUE(Handle(WM_NULL, 0, 0).empty()) << "switched off, the hook reports nothing";

    ASSERT_EQ(0, PseudoMaximize(maximized.get(), nullptr));
    ASSERT_TRUE(IsPseudoMaximizedWindow(maximized.get()));
    ASSERT_TRUE(Stop());
    EXPECT_FALSE(IsPseudoMaximizedWindow(maximized.get())) << "the hooks' removal ends the pseudo-maximized state";

    // Taken down here and not in TearDown, so that the check for the unloaded library can follow.
    host.DestroyDispatcher(dispatcher);
    dispatcher = nullptr;
    delete manager;
    manager = nullptr;
    EXPECT_EQ(nullptr, GetModuleHandleA("MWHook.DLL"));
}

TEST_F(RealHookLibrary, AComponentDestroyedWithItsThreadStillRunningRemovesTheHooks)
{
    TestWindow maximized(true);
    ASSERT_EQ(0, PseudoMaximize(maximized.get(), nullptr));
    ASSERT_TRUE(IsPseudoMaximizedWindow(maximized.get()));
    host.DestroyDispatcher(dispatcher);  // kills the thread: no ThreadExit
    dispatcher = nullptr;
    // Without ThreadExit the destructor is the last place to uninstall. It has to do so before it
    // frees the library, because uninstalling is a call into it.
    delete manager;
    manager = nullptr;
    EXPECT_FALSE(IsPseudoMaximizedWindow(maximized.get()));
    EXPECT_EQ(nullptr, GetModuleHandleA("MWHook.DLL"));
}

}  // namespace

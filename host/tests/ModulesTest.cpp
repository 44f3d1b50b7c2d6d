/*
 * Runs the host's start-up, thread start, main loop and teardown against fake modules instead of
 * real libraries. A test fills scripts, System calls the exports that FakeLibraries hands it, and
 * each create export asks the host for a dispatcher, puts a FakeComponent on it and notes the call
 * in journal. The tests then judge the order from journal and the components' state through made.
 * These are globals, so SetUp has to empty journal and scripts before a test scripts anything, and
 * made may be read only until Teardown deletes the components.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "host/CommandQueue.h"
#include "host/System.h"
#include "host/ThreadedDispatcher.h"

namespace {

// Fake modules: each create export makes a component on the dispatcher kind its module uses, and every call is
// written into one journal so that tests see the order.
std::vector<std::string> journal;
// The managers' create exports take no host argument, so they use the one SetManagersHost stored,
// which must therefore be called before them. Destroy picks between the two pointers by module
// index.
IHost* managersHost = nullptr;
IHost* host = nullptr;

// ThreadInit, Run, OnTimer and ThreadExit stay out of the journal, which has no lock; what they
// have to report goes through their results or the two atomics.
struct FakeComponent : IComponent {
    FakeComponent(std::string name, IDispatcher* d) : name(std::move(name)), dispatcher(d) {}
    virtual ~FakeComponent() = default;
    int Init() override
    {
        // Written before the result is returned, so an Init that fails still shows in the journal.
        journal.push_back(name + ".Init");
        return initResult;
    }
    int OnTimer() override { return ++ticks, 0; }
    int ThreadInit() override
    {
        // Sleeps on the thread that runs ThreadInit, which is how a test makes a module slow to
        // start without slowing its export or its Init.
        if (threadInitDelay) {
            Sleep(threadInitDelay);
        }
        return threadInitResult;
    }
    int Run() override { return dispatcher->RunMessageVeve(); }
    int ThreadExit() override
    {
        exited = true;
        return 0;
    }
    void OnThreadMessage(MSG*) override {}
    std::string name;
    IDispatcher* dispatcher;
    int initResult = 0, threadInitResult = 0;
    DWORD threadInitDelay = 0;
    // Atomic because a component thread may write while the test thread reads.
    std::atomic<int> ticks{0};
    std::atomic<bool> exited{false};
};

// What each fake export does, set by the test.
struct Script {
    // The defaults describe a module that works. The order of the fields matters, because the
    // cases below fill them by position: {0, false, -1} is a good export with a component whose
    // Init fails.
    int createResult = 0;
    bool nullComponent = false;
    int initResult = 0;
    int threadInitResult = 0;
    DWORD threadInitDelay = 0;
};
Script scripts[5];  // Strip, Veve, input, capture, hook
// Borrowed pointers for the tests to look at. Destroy deletes the component through its
// dispatcher's owner and does not clear the entry here.
FakeComponent* made[5];
const char* kNames[5] = {"Strip", "Veve", "Input", "Capture", "Hook"};

// Makes the dispatcher and the component first and returns the scripted result last, so a failing
// export still leaves objects behind for teardown to collect. With {-1} the caller gets -1 and a
// dispatcher with an owner; with {0, true} it gets 0 and a dispatcher on which no owner was set.
int Create(int index, IHost* host, bool threaded, IDispatcher** out)
{
    journal.push_back(std::string("Create") + kNames[index]);
    const Script& s = scripts[index];
    *out = threaded ? host->CreateThreadedDispatcher() : host->CreateDispatcher();
    made[index] = nullptr;
    if (!s.nullComponent) {
        made[index] = new FakeComponent(kNames[index], *out);
        made[index]->initResult = s.initResult;
        made[index]->threadInitResult = s.threadInitResult;
        made[index]->threadInitDelay = s.threadInitDelay;
        (*out)->SetOwner(made[index]);
    }
    return s.createResult;
}

int Destroy(int index, IDispatcher* d)
{
    journal.push_back(std::string("Destroy") + kNames[index]);
    // Fetched before the dispatcher is destroyed, since it cannot be asked afterwards.
    IComponent* owner = d->GetOwner();
    (index <= 1 ? host : managersHost)->DestroyDispatcher(d);
    // A null owner is fine here: the cast keeps it null and delete then does nothing.
    delete static_cast<FakeComponent*>(owner);
    return 0;
}

// The comma expression stores the host before Create runs. The module's own interface pointer, the
// last parameter, is left unwritten by all five create exports.
int WINAPI CreateStrip(IHost* h, IDispatcher** out, IStrip**) { return host = h, Create(0, h, true, out); }
int WINAPI DestroyStrip(IDispatcher* d) { return Destroy(0, d); }
int WINAPI CreateVeve(IHost* h, IDispatcher** out, IVeveInfo**) { return host = h, Create(1, h, true, out); }
int WINAPI DestroyVeve(IDispatcher* d) { return Destroy(1, d); }
int WINAPI SetManagersHost(IHost* h)
{
    journal.push_back("SetManagersHost");
    managersHost = h;
    return 0;
}
// The one module on a plain dispatcher. It has no thread of its own, which is why the thread
// checks below go through indices 0, 1, 3 and 4.
int WINAPI CreateInputManager(IDispatcher** out, IInputManager**) { return Create(2, managersHost, false, out); }
int WINAPI DestroyInputManager(IDispatcher* d) { return Destroy(2, d); }
int WINAPI CreateCaptureManager(IDispatcher** out, ICaptureManager**) { return Create(3, managersHost, true, out); }
int WINAPI DestroyCaptureManager(IDispatcher* d) { return Destroy(3, d); }
int WINAPI CreateHookManager(IDispatcher** out, IHookManager**) { return Create(4, managersHost, true, out); }
int WINAPI DestroyHookManager(IDispatcher* d) { return Destroy(4, d); }

HostLibraries FakeLibraries()
{
    // Zeroed first, so an entry for which there is no fake is null and not garbage.
    HostLibraries l = {};
    l.CreateStrip = CreateStrip;
    l.DestroyStrip = DestroyStrip;
    l.CreateVeve = CreateVeve;
    l.DestroyVeve = DestroyVeve;
    l.SetManagersHost = SetManagersHost;
    l.CreateInputManager = CreateInputManager;
    l.DestroyInputManager = DestroyInputManager;
    l.CreateCaptureManager = CreateCaptureManager;
    l.DestroyCaptureManager = DestroyCaptureManager;
    l.CreateHookManager = CreateHookManager;
    l.DestroyHookManager = DestroyHookManager;
    return l;
}

struct ModulesFixture : testing::Test {
    void SetUp() override
    {
        journal.clear();
        for (Script& s : scripts) {
            s = Script();
        }
        system = new System();
        system->SetLibraries(FakeLibraries());
        // The first limit, in milliseconds, bounds the wait for ThreadInit. It is long enough that
        // only a test which sets its own limit runs into it.
        system->SetThreadLimits(60000, 10000);
    }
    void TearDown() override
    {
        // The pointer is not cleared, so a second TearDown needs a SetUp before it.
        delete system;
    }
    System* system = nullptr;
};

// Every create export runs before the first Init, and SetManagersHost stands between the two
// modules that are passed a host and the three managers that rely on the stored one.
const std::vector<std::string> kCreationOrder = {
    "CreateStrip", "CreateVeve", "SetManagersHost", "CreateInput", "CreateCapture", "CreateHook",
    "Strip.Init",  "Veve.Init",  "Input.Init",      "Capture.Init", "Hook.Init"};

}  // namespace

// Flattens the journal into one line for a failed assertion's message, which then shows how far
// start-up got.
std::string Joined()
{
    std::string all;
    for (const std::string& s : journal) {
        all += s + " ";
    }
    return all;
}

TEST_F(ModulesFixture, CreatesInOrderAndListsHostFirst)
{
    ASSERT_EQ(0, system->CreateModules()) << Joined();
    EXPECT_EQ(kCreationOrder, journal);
    CommandRouter& list = system->Components();
    // The host's own dispatcher plus five modules, so module i sits at i + 1: Hook, index 4, is
    // the sixth entry.
    ASSERT_EQ(6, list.Count());
    EXPECT_EQ(system->GetHostDispatcher(), list.At(0));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(made[i], list.At(i + 1)->GetOwner()) << kNames[i];
    }
    EXPECT_EQ(-1, system->AddComponent(list.At(1)));  // already listed
    EXPECT_EQ(-1, system->AddComponent(nullptr));

    ASSERT_EQ(0, system->StartThreads());
    for (int i : {0, 1, 3, 4}) {
        EXPECT_TRUE(static_cast<ThreadedDispatcher*>(list.At(i + 1))->GetWorker()->IsRunning()) << kNames[i];
    }
    EXPECT_EQ(0, system->StopThreads());
    // Has to be read before Teardown, which deletes the components that made points to.
    for (int i : {0, 1, 3, 4}) {
        EXPECT_TRUE(made[i]->exited) << kNames[i];
    }
    // Leaves only teardown's entries to compare. The modules go in the order in which they were
    // created, not in reverse.
    journal.clear();
    system->Teardown();
    EXPECT_EQ((std::vector<std::string>{"DestroyStrip", "DestroyVeve", "DestroyInput", "DestroyCapture",
                                        "DestroyHook"}),
              journal);
    EXPECT_EQ(0, system->Components().Count());
}

TEST_F(ModulesFixture, EachFailingModuleFailsStartUp)
{
    struct Case {
        const char* what;
        int module;
        Script script;
    } cases[] = {
        {"Strip export fails", 0, {-1}},
        {"Veve export gives no component", 1, {0, true}},
        {"input manager export fails", 2, {-1}},
        {"hook manager export gives no component", 4, {0, true}},
        {"capture manager Init fails", 3, {0, false, -1}},
    };
    for (const Case& c : cases) {
        SetUp();
        // Must follow SetUp, which resets every script.
        scripts[c.module] = c.script;
        EXPECT_EQ(-1, system->CreateModules()) << c.what;
        system->Teardown();
        // Everything that was made is destroyed again (a module without component leaves only its dispatcher).
        for (int i = 0; i < 5; ++i) {
            bool createdIt = std::find(journal.begin(), journal.end(), std::string("Create") + kNames[i]) != journal.end();
            bool destroyedIt =
                std::find(journal.begin(), journal.end(), std::string("Destroy") + kNames[i]) != journal.end();
            // Compares the two flags instead of asking for both: a module that start-up never
            // reached has neither entry and passes too.
            EXPECT_EQ(createdIt, destroyedIt) << c.what << ": " << kNames[i];
        }
        TearDown();
    }
    SetUp();  // for the fixture's own TearDown
}

TEST_F(ModulesFixture, ThreadStartWaitsForThreadInitWithinItsLimit)
{
    struct Case {
        const char* what;
        int threadInitResult;
        DWORD delay;
        DWORD limit;
        int result;
    } cases[] = {
        {"a refusing thread ends start-up at once", -1, 0, 60000, -1},
        {"a slow thread past the limit does not", 0, 3000, 200, 0},
        {"a slow thread within the limit", 0, 100, 60000, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        scripts[1].threadInitResult = c.threadInitResult;
        scripts[1].threadInitDelay = c.delay;
        system->SetThreadLimits(c.limit, 10000);
        ASSERT_EQ(0, system->CreateModules()) << c.what;
        DWORD start = GetTickCount();
        EXPECT_EQ(c.result, system->StartThreads()) << c.what;
        // The bound lies below the slow thread's 3000 ms and far below the 60000 ms limit, so
        // waiting out either of them fails the test. The unsigned difference stays right even if
        // the tick count wraps in between.
        EXPECT_LT(GetTickCount() - start, 2500u) << c.what;
        TearDown();
    }
    SetUp();
}

// Start-up goes on as soon as every thread has been through its ThreadInit (or one has refused), not at the
// next look: with looks far apart, none of them runs its whole interval.
TEST_F(ModulesFixture, ThreadStartWakesWhenAThreadIsThrough)
{
    struct Case {
        const char* what;
        int threadInitResult;
        DWORD delay;
        int result;
    } cases[] = {
        {"a thread through at once", 0, 0, 0},
        {"a slow thread", 0, 200, 0},
        {"a refusing slow thread", -1, 200, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        scripts[1].threadInitResult = c.threadInitResult;
        scripts[1].threadInitDelay = c.delay;
        system->SetThreadStartPoll(20000);
        ASSERT_EQ(0, system->CreateModules()) << c.what;
        EXPECT_EQ(c.result, system->StartThreads()) << c.what;
        // Looks are 20000 ms apart, so a start that slept until the next look would count an
        // interval as run out. The 200 ms delays place the thread's answer well inside such an
        // interval.
        EXPECT_EQ(0u, system->GetThreadStartPollsRunOut()) << c.what;
        TearDown();
    }
    SetUp();
}

TEST_F(ModulesFixture, MainLoopRunsFirstTurnTimersAndEndsOnExit)
{
    ASSERT_EQ(0, system->CreateModules());
    ASSERT_EQ(0, system->RegisterCommands());
    ASSERT_EQ(0, system->StartThreads());
    // Exit arrives as a command from a component thread once the loop runs.
    struct Sender {
        static DWORD WINAPI Main(LPVOID h)
        {
            // Leaves the loop time for its first turn and for some timer ticks, which the check on
            // the input manager's ticks needs.
            Sleep(300);
            return static_cast<IHost*>(h)->Post(CmdExit, 0) == 0 ? 0 : 1;
        }
    };
    // The pointer crosses the void parameter as IHost*, the same type that Main casts it back to;
    // a void pointer does not remember which base class it came from.
    HANDLE thread = CreateThread(nullptr, 0, Sender::Main, static_cast<IHost*>(system), 0, nullptr);
    EXPECT_EQ(0, system->GetSettings()->Runs);
    EXPECT_EQ(0, system->RunMainVeve());
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
    EXPECT_EQ(1, system->GetSettings()->Runs);
    EXPECT_GT(made[2]->ticks, 0);  // the input manager runs from the main thread timer
    EXPECT_TRUE(system->IsEnabled());
    // Nothing here calls StopThreads, so these flags show that RunMainVeve ended the threads
    // before it returned.
    for (int i : {0, 1, 3, 4}) {
        EXPECT_TRUE(made[i]->exited) << kNames[i];
    }
}

namespace {

// What the first turn acts on: the tutorial, once shown, is the full-screen window.
struct FirstTurnEnvironment final : HostEnvironment {
    // The desktop's handle serves as a window that is not null and exists on any machine.
    HWND GetFullScreenWindow() override { return tutorialShown ? GetDesktopWindow() : nullptr; }
    int RestoreVideo() override { return 0; }
    bool HasTray() override { return false; }
    void SetTrayLook(int) override {}
    void SetProxyActive(bool) override {}
    int ShowLoading() override { return 0; }
    void HideLoading() override {}
    void SetLoadingText(const char*) override {}
    void PlayTutorial() override
    {
        ++plays;
        // Sampled at the moment of the play, because a check after the loop could not tell which
        // of the two came first.
        enabledWhenPlayed = system->IsEnabled();
        tutorialShown = true;
    }
    void StartUpdater() override { ++updaterStarts; }
    System* system = nullptr;
    bool tutorialShown = false;
    bool enabledWhenPlayed = false;
    int plays = 0, updaterStarts = 0;
};

}  // namespace

// The very first run's tutorial plays after the first turn enabled the system: before it, its full-screen window
// would have made the system refuse, and the first run would have stayed disabled.
TEST_F(ModulesFixture, TheFirstRunsTutorialComesAfterTheFirstTurnEnabledTheSystem)
{
    struct Case {
        const char* what;
        int runs;
        int plays;
    } cases[] = {
        {"the very first run", 0, 1},
        {"a later run", 3, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        FirstTurnEnvironment env;
        env.system = system;
        system->SetEnvironment(&env);
        system->GetSettings()->Runs = c.runs;
        ASSERT_EQ(0, system->CreateModules()) << c.what;
        ASSERT_EQ(0, system->RegisterCommands()) << c.what;
        ASSERT_EQ(0, system->StartThreads()) << c.what;
        ASSERT_EQ(0, system->Post(CmdExit, 0)) << c.what;  // the loop ends at its first message
        EXPECT_EQ(0, system->RunMainVeve()) << c.what;
        EXPECT_EQ(c.plays, env.plays) << c.what;
        EXPECT_EQ(1, env.updaterStarts) << c.what;
        EXPECT_TRUE(system->IsEnabled()) << c.what;
        if (c.plays) {
            EXPECT_TRUE(env.enabledWhenPlayed) << c.what << ": the tutorial played before the system was enabled";
        }
        EXPECT_EQ(c.runs + 1, system->GetSettings()->Runs) << c.what;
        // env lives only until the end of this turn of the for loop, so the system that was given
        // its address has to go first.
        system->Teardown();
        TearDown();
    }
    SetUp();  // for the fixture's own TearDown
}

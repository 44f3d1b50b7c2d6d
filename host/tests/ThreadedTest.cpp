/*
 * Runs a recording component on a dispatcher's worker thread and checks which calls arrive, on
 * which thread, in what order, and when commands are accepted. The fixture registers the command
 * handler on the test thread before the worker is started; the threaded tests then start it and
 * follow it through the component's atomics and locked call list. As the worker runs at the same
 * time, they poll for a state with a time limit instead of expecting it at once. One more test
 * checks the command name table and needs no thread.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/StandInRoutingHost.h"
#include "host/Commands.h"
#include "host/ThreadedDispatcher.h"

namespace {

// A threaded component that records its calls and the thread of each.
struct ThreadedComponent : IComponent {
    explicit ThreadedComponent(IDispatcher* d) : dispatcher(d) {}
    int Init() override
    {
        Note("Init");
        return dispatcher->RegisterCommand(5, CommandHandlerOf<ThreadedComponent, &ThreadedComponent::Handle>);
    }
    int OnTimer() override
    {
        ++ticks;
        return 0;
    }
    int ThreadInit() override
    {
        Note("ThreadInit");
        // Stored before the hold below, so a test that has seen inThreadInit can compare handledOn
        // with it.
        thread = GetCurrentThreadId();
        if (holdThreadInit) {
            // Raised before the wait, so the test knows the worker is inside ThreadInit and its
            // loop has not begun. The time limit lets the worker go on if the event is never set.
            inThreadInit = true;
            WaitForSingleObject(holdThreadInit, 5000);
        }
        return threadInitResult;
    }
    int Run() override
    {
        Note("Run");
        return dispatcher->RunMessageVeve();
    }
    int ThreadExit() override
    {
        Note("ThreadExit");
        return 0;
    }
    void OnThreadMessage(MSG* msg) override
    {
        if (msg->message == WM_APP) {
            ++apps;
        }
        if (msg->message == WM_QUIT) {
            ++quits;
        }
    }
    int Handle(intptr_t arg)
    {
        handledOn = GetCurrentThreadId();
        return static_cast<int>(arg) * 2;
    }
    void Note(const char* s)
    {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back(s);
    }
    std::vector<std::string> Calls()
    {
        // Returns a copy made under the lock, so the caller can compare it while the worker may
        // still append.
        std::lock_guard<std::mutex> lock(m);
        return calls;
    }

    IDispatcher* dispatcher;
    // Set before Start: a 1 makes the thread end without Run or ThreadExit and becomes its exit
    // code.
    int threadInitResult = 0;
    HANDLE holdThreadInit = nullptr;
    std::atomic<bool> inThreadInit{false};
    std::atomic<int> ticks{0}, apps{0}, quits{0};
    // 0 stands for not seen yet, as no thread has the id 0.
    std::atomic<DWORD> thread{0}, handledOn{0};
    std::mutex m;
    std::vector<std::string> calls;
};

bool WaitFor(const std::function<bool()>& done, DWORD ms = 5000)
{
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

struct ThreadedFixture : testing::Test {
    StandInRoutingHost host;
    // Declared before c, whose initializer takes it. TearDown deletes it after the worker was
    // stopped, while c still exists.
    ThreadedDispatcher* d = new ThreadedDispatcher(&host);
    ThreadedComponent c{d};
    void SetUp() override
    {
        ASSERT_TRUE(d->IsValid());
        d->SetOwner(&c);
        ASSERT_EQ(0, c.Init());
    }
    void TearDown() override
    {
        if (d->GetWorker()->IsRunning()) {
            d->GetWorker()->RequestStop();
            WaitForSingleObject(d->GetWorker()->GetHandle(), 5000);
        }
        delete d;
    }
};

}  // namespace

TEST_F(ThreadedFixture, RunsTheComponentOnItsThreadInOrder)
{
    EXPECT_TRUE(d->IsThreaded());
    EXPECT_EQ(-1, d->Execute(5, 21));  // not started: fails at once
    EXPECT_EQ(-1, d->Post(5, 21));
    ASSERT_EQ(0, d->GetWorker()->Start());
    // Commands are accepted once the component's loop runs.
    ASSERT_TRUE(WaitFor([&] { return d->Execute(5, 21) == 42; }));
    EXPECT_EQ(c.thread.load(), c.handledOn.load());
    EXPECT_NE(GetCurrentThreadId(), c.handledOn.load());
    // Cleared so that the match below comes from the posted command, not from the Execute before
    // it.
    c.handledOn = 0;
    EXPECT_EQ(0, d->Post(5, 1));
    EXPECT_TRUE(WaitFor([&] { return c.handledOn.load() == c.thread.load(); }));
    EXPECT_TRUE(WaitFor([&] { return c.ticks > 3; }));  // the thread timer drives OnTimer

    // A quit message does not end the loop; other thread messages reach OnThreadMessage.
    PostThreadMessageA(c.thread, WM_QUIT, 0, 0);
    PostThreadMessageA(c.thread, WM_APP, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return c.apps == 1; }));
    EXPECT_TRUE(d->GetWorker()->IsRunning());

    EXPECT_EQ(0, d->GetWorker()->RequestStop());
    // The handle is signalled when the thread has ended, so the call list read below is final.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(d->GetWorker()->GetHandle(), 5000));
    EXPECT_TRUE(d->IsStopRequested());
    EXPECT_EQ((std::vector<std::string>{"Init", "ThreadInit", "Run", "ThreadExit"}), c.Calls());
    EXPECT_EQ(-1, d->Execute(5, 1));  // ended
}

// The host posts its first commands as soon as a thread is seen started: they wait for the loop, and a refused
// start leaves no queue behind.
TEST_F(ThreadedFixture, CommandsSentDuringThreadInitWaitForTheLoop)
{
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    c.holdThreadInit = hold;
    ASSERT_EQ(0, d->GetWorker()->Start());
    ASSERT_TRUE(WaitFor([&] { return c.inThreadInit.load(); }));
    EXPECT_EQ(0, d->Post(5, 4));
    // Accepted but not run: the worker is still held in ThreadInit.
    EXPECT_EQ(0u, c.handledOn.load());
    SetEvent(hold);
    EXPECT_TRUE(WaitFor([&] { return c.handledOn.load() == c.thread.load(); }));
    EXPECT_EQ(0, d->GetWorker()->RequestStop());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(d->GetWorker()->GetHandle(), 5000));
    EXPECT_EQ(-1, d->Post(5, 4));  // the loop has ended: nothing is accepted that would not run
    CloseHandle(hold);
}

TEST_F(ThreadedFixture, ThreadInitRefusalSkipsRunAndExit)
{
    c.threadInitResult = 1;
    ASSERT_EQ(0, d->GetWorker()->Start());
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(d->GetWorker()->GetHandle(), 5000));
    DWORD code = 0;
    GetExitCodeThread(d->GetWorker()->GetHandle(), &code);
    EXPECT_EQ(1u, code);
    EXPECT_FALSE(d->GetWorker()->HasStarted());
    EXPECT_EQ((std::vector<std::string>{"Init", "ThreadInit"}), c.Calls());
}

TEST(Commands, TableHasFortySixNamedIds)
{
    struct {
        int id;
        const char* name;
    } samples[] = {{1, "CmdExit"}, {13, "CmdCloneVeve"}, {29, "CmdSaveVeve"}, {45, "CmdSetBusyText"},
                   {46, "CmdShowFriendWindow"}};
    for (auto& s : samples) {
        EXPECT_STREQ(s.name, CommandName(s.id));
    }
    int named = 0;
    // The range runs past both ends of 1 to 46, so a name given to an id just outside would raise
    // the total.
    for (int id = -1; id <= 50; ++id) {
        named += CommandName(id) != nullptr;
    }
    EXPECT_EQ(46, named);
    EXPECT_EQ(46, CmdLast);
    EXPECT_EQ(24, CmdStart);
    EXPECT_EQ(44, CmdCaptureAllWindows);
}

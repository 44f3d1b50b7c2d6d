#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/StandInRoutingHost.h"
#include "host/CommandQueue.h"
#include "host/MessageWait.h"
#include "common/Messages.h"

namespace {

// A component whose handlers record where and with what they ran.
struct RecordingComponent : MainThreadComponent {
    int Init() override { return 0; }
    int OnTimer() override { return 0; }
    int Echo(intptr_t arg)
    {
        ++calls;
        lastThread = GetCurrentThreadId();
        lastArg = arg;
        if (onCall) {
            onCall();
        }
        return static_cast<int>(arg) + result;
    }
    std::atomic<int> calls{0};
    std::atomic<DWORD> lastThread{0};
    intptr_t lastArg = 0;
    int result = 1000;
    std::function<void()> onCall;
};

const CommandHandler kEcho = CommandHandlerOf<RecordingComponent, &RecordingComponent::Echo>;

// A dispatcher whose commands run on a thread of the test: the stand-in for a component thread.
class ThreadDispatcher : public Dispatcher {
public:
    ThreadDispatcher(IHost* host, DWORD thread, HANDLE threadHandle)
        : Dispatcher(host), thread_(thread), handle_(threadHandle)
    {
    }

protected:
    DWORD TargetThread() override { return thread_; }
    HANDLE SecondWaitHandle() override { return handle_; }

private:
    DWORD thread_;
    HANDLE handle_;
};

// A thread with an open command queue and a message loop that ends on WM_QUIT.
class QueueThread {
public:
    QueueThread()
    {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        handle_ = CreateThread(nullptr, 0, Main, this, 0, &id_);
        WaitForSingleObject(ready_, 5000);
    }
    ~QueueThread()
    {
        Quit();
        WaitForSingleObject(handle_, 5000);
        CloseHandle(handle_);
        CloseHandle(ready_);
    }
    void Quit() { PostThreadMessageA(id_, WM_QUIT, 0, 0); }
    DWORD id() const { return id_; }
    HANDLE handle() const { return handle_; }

private:
    static DWORD WINAPI Main(LPVOID self)
    {
        auto* t = static_cast<QueueThread*>(self);
        CommandQueue::Open();
        SetEvent(t->ready_);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        CommandQueue::Close();
        return 0;
    }
    HANDLE ready_;
    HANDLE handle_;
    DWORD id_ = 0;
};

// Pumps the calling thread's messages until the condition holds or the limit passes.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 5000)
{
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

bool HasQueuedMessage(UINT message)
{
    MSG msg;
    return PeekMessageA(&msg, nullptr, message, message, PM_NOREMOVE) != 0;
}

struct DispatchFixture : testing::Test {
    void SetUp() override
    {
        ASSERT_NE(nullptr, CommandQueue::Open());
        main = static_cast<Dispatcher*>(host.CreateDispatcher());
        main->SetOwner(&component);
        ASSERT_EQ(0, main->RegisterCommand(7, kEcho));
    }
    void TearDown() override
    {
        host.Router().Clear();
        host.DestroyDispatcher(main);
        CommandQueue::Close();
    }
    StandInRoutingHost host;
    RecordingComponent component;
    Dispatcher* main = nullptr;
};

}  // namespace

TEST_F(DispatchFixture, SameThreadExecuteRunsAtOnceWithoutPosting)
{
    EXPECT_EQ(1005, main->Execute(7, 5));
    EXPECT_EQ(1, component.calls);
    EXPECT_EQ(GetCurrentThreadId(), component.lastThread);
    EXPECT_FALSE(HasQueuedMessage(WM_MW_COMMAND));
    EXPECT_EQ(-1, main->Execute(8, 5));  // no handler
}

TEST_F(DispatchFixture, RegistrationRules)
{
    RecordingComponent other;
    EXPECT_EQ(-1, main->RegisterCommand(7, CommandHandlerOf<RecordingComponent, &RecordingComponent::Echo>));
    EXPECT_EQ(-1, main->RegisterCommand(9, nullptr));
    EXPECT_TRUE(main->HasCommand(7));
    EXPECT_FALSE(main->HasCommand(9));
    EXPECT_FALSE(main->IsThreaded());
    EXPECT_EQ(-1, main->RunMessageVeve());
    EXPECT_FALSE(main->IsStopRequested());
    EXPECT_EQ(0, main->SetName("host"));
    EXPECT_STREQ("host", main->GetName());
    main->SetOwner(nullptr);
    EXPECT_EQ(-1, main->Execute(7, 1));  // no owner
    main->SetOwner(&other);
    EXPECT_EQ(1001, main->Execute(7, 1));
    EXPECT_EQ(1, other.calls);  // the current owner runs it
}

TEST_F(DispatchFixture, CrossThreadExecuteAndPostRunOnTheTargetThread)
{
    QueueThread worker;
    ThreadDispatcher remote(&host, worker.id(), worker.handle());
    RecordingComponent remoteComponent;
    remote.SetOwner(&remoteComponent);
    ASSERT_EQ(0, remote.RegisterCommand(3, kEcho));

    EXPECT_EQ(1042, remote.Execute(3, 42));
    EXPECT_EQ(worker.id(), remoteComponent.lastThread);

    EXPECT_EQ(0, remote.Post(3, 1));
    EXPECT_TRUE(PumpUntil([&] { return remoteComponent.calls == 2; }));

    // From the worker into the main thread while the main thread pumps.
    int result = 0;
    std::thread caller([&] { result = main->Execute(7, 9); });
    EXPECT_TRUE(PumpUntil([&] { return component.calls == 1; }));
    caller.join();
    EXPECT_EQ(1009, result);
    EXPECT_EQ(GetCurrentThreadId(), component.lastThread);
}

TEST_F(DispatchFixture, ExecuteEndsWithMinusOneWhenTargetThreadEnds)
{
    QueueThread worker;
    ThreadDispatcher remote(&host, worker.id(), worker.handle());
    RecordingComponent remoteComponent;
    remote.SetOwner(&remoteComponent);
    remote.RegisterCommand(3, kEcho);
    // The first command's handler holds the thread and then ends it, with a second record waiting behind.
    HANDLE block = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    remoteComponent.onCall = [&] {
        WaitForSingleObject(block, 5000);
        ExitThread(0);
    };
    EXPECT_EQ(0, remote.Post(3, 0));
    int result = 0;
    std::thread caller([&] { result = remote.Execute(3, 1); });
    Sleep(50);
    SetEvent(block);
    caller.join();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(1, remoteComponent.calls);
    EXPECT_EQ(-1, remote.Post(3, 0));  // the dead thread's queue takes nothing more
    CloseHandle(block);
}

TEST_F(DispatchFixture, ExecuteToThreadThatDoesNotRunFailsAtOnce)
{
    ThreadDispatcher stopped(&host, static_cast<DWORD>(-1), nullptr);
    RecordingComponent c;
    stopped.SetOwner(&c);
    stopped.RegisterCommand(3, kEcho);
    EXPECT_EQ(-1, stopped.Execute(3, 1));
    EXPECT_EQ(-1, stopped.Post(3, 1));
    EXPECT_EQ(0, c.calls);
}

TEST_F(DispatchFixture, ShutdownEventEndsAWaitForTheMainThread)
{
    int result = 0;
    std::thread caller([&] { result = main->Execute(7, 1); });
    Sleep(50);  // the main thread does not pump: the record stays queued
    host.SignalShutdown();
    caller.join();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0, component.calls);
    // The withdrawn record is never run afterwards.
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(0, component.calls);
}

TEST_F(DispatchFixture, CommandsReachAThreadInsideModalLoops)
{
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(nullptr, owner);
    struct Loop {
        const char* name;
        std::function<void()> enter;
        std::function<void()> leave;
    } loops[] = {
        {"MessageBox", [] { MessageBoxA(nullptr, "modal", "DispatchModal", MB_OK); },
         [] {
             HWND box = FindWindowA("#32770", "DispatchModal");
             PostMessageA(box, WM_COMMAND, IDOK, 0);
         }},
        {"TrackPopupMenu",
         [owner] {
             HMENU menu = CreatePopupMenu();
             AppendMenuA(menu, MF_STRING, 1, "item");
             SetForegroundWindow(owner);
             TrackPopupMenu(menu, TPM_RETURNCMD, 20, 20, 0, owner, nullptr);
             DestroyMenu(menu);
         },
         [] { EndMenu(); }},
    };
    for (const Loop& loop : loops) {
        int before = component.calls;
        bool ranInside = false;
        std::atomic<bool> entered{false};
        component.onCall = [&] {
            ranInside = entered;
            loop.leave();
        };
        std::thread poster([&] {
            Sleep(200);
            EXPECT_EQ(0, main->Post(7, 1)) << loop.name;
        });
        entered = true;
        loop.enter();
        entered = false;
        poster.join();
        PumpUntil([&] { return component.calls > before; }, 2000);
        EXPECT_EQ(before + 1, component.calls) << loop.name;
        EXPECT_TRUE(ranInside) << loop.name << ": the command waited for the modal loop to end";
    }
    component.onCall = nullptr;
    DestroyWindow(owner);
}

TEST_F(DispatchFixture, ForgedWakeUpsFromAnotherProcessDoNothing)
{
    char cmd[256];
    snprintf(cmd, sizeof cmd, "forged_poster.exe %lu %lu", GetCurrentThreadId(),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(CommandQueue::WindowOf(GetCurrentThreadId()))));
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 10000));
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(0u, code);

    // The forged messages reach us, are dispatched and processed, and run nothing.
    MSG msg;
    int seen = 0;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 300) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_MW_COMMAND) {
                ++seen;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            main->ProcessMessage(&msg);
        }
        Sleep(10);
    }
    EXPECT_EQ(3, seen);
    EXPECT_EQ(0, component.calls);
    // Delivery still works afterwards.
    std::thread caller([&] { EXPECT_EQ(1002, main->Execute(7, 2)); });
    EXPECT_TRUE(PumpUntil([&] { return component.calls == 1; }));
    caller.join();
}

namespace {

// Runs forged_poster.exe against the calling thread's queue window with the given mode; while it runs, `during`
// is called again and again (it may take sent messages). The poster's exit code, or 99 when it did not end.
DWORD RunForgedPoster(const char* mode, const std::function<void(HANDLE process)>& during)
{
    char cmd[256];
    snprintf(cmd, sizeof cmd, "forged_poster.exe %lu %lu %s", GetCurrentThreadId(),
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(CommandQueue::WindowOf(GetCurrentThreadId()))),
             mode);
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return 98;
    }
    during(pi.hProcess);
    DWORD code = 99;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// Takes only messages sent to this thread (a peek for a message that never comes delivers them) until the
// process ends: the kind of place where a thread takes sent messages in the middle of its own work.
void TakeSentMessagesUntil(HANDLE process)
{
    MSG msg;
    while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        PeekMessageA(&msg, nullptr, WM_APP + 99, WM_APP + 99, PM_NOREMOVE);
        MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_SENDMESSAGE);
    }
}

// A modal loop that a message pumped by a wait starts: it dispatches everything that is queued, command wake-ups
// included, and then tells the wait to end.
LRESULT CALLBACK ModalLoopWindow(HWND w, UINT m, WPARAM p, LPARAM l)
{
    if (m == WM_USER) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        SetEvent(reinterpret_cast<HANDLE>(l));
        return 0;
    }
    return DefWindowProcA(w, m, p, l);
}

}  // namespace

// A wake-up runs a thread's queue only where the thread's own loop or a modal loop of its own takes it: never one
// sent by another process (it would run wherever the thread takes sent messages), and never inside a wait.
TEST_F(DispatchFixture, WakeUpsRunNothingWhereNoCommandMayRun)
{
    HWND modal = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, modal);
    SetWindowLongPtrA(modal, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ModalLoopWindow));
    struct Case {
        const char* what;
        std::function<void()> takeWakeUp;
    } cases[] = {
        {"a wake-up sent by another process, taken in the middle of other work",
         [] { EXPECT_EQ(0u, RunForgedPoster("send", TakeSentMessagesUntil)); }},
        {"our own wake-up, dispatched by a modal loop inside a wait",
         [modal] {
             HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
             PostMessageA(modal, WM_USER, 0, reinterpret_cast<LPARAM>(done));  // pumped by the wait
             EXPECT_EQ(WAIT_OBJECT_0, WaitWithMessages(1, &done, FALSE, 5000));
             CloseHandle(done);
         }},
    };
    for (const Case& c : cases) {
        const int before = component.calls;
        std::thread([&] { EXPECT_EQ(0, main->Post(7, 1)); }).join();
        c.takeWakeUp();
        EXPECT_EQ(before, component.calls) << c.what << ": the queue ran there";
        // The thread's own loop still runs it.
        EXPECT_TRUE(PumpUntil([&] { return component.calls == before + 1; })) << c.what;
    }
    DestroyWindow(modal);
}

// Only its own thread ends a queue: WM_CLOSE posted or sent by another process leaves it working.
TEST_F(DispatchFixture, WmCloseFromAnotherProcessLeavesTheQueue)
{
    HWND window = CommandQueue::WindowOf(GetCurrentThreadId());
    EXPECT_EQ(0u, RunForgedPoster("close", TakeSentMessagesUntil));
    PumpUntil([] { return false; }, 100);  // the posted one too
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(window, CommandQueue::WindowOf(GetCurrentThreadId()));
    int result = 0;
    std::thread caller([&] { result = main->Execute(7, 3); });
    EXPECT_TRUE(PumpUntil([&] { return component.calls == 1; }));
    caller.join();
    EXPECT_EQ(1003, result);
}

namespace {

// One thread of a ring: its "cross" command waits until every member is inside its own, then Executes "echo"
// on the next member (after posting "mark" to it, when asked), so that each one waits for the next.
struct RingMember : MainThreadComponent {
    int Init() override { return 0; }
    int OnTimer() override { return 0; }
    int Cross(intptr_t arg)
    {
        if (InterlockedIncrement(arrived) == members) {
            SetEvent(allIn);
        }
        WaitForSingleObject(allIn, 5000);
        if (postFirst) {
            next->Post(5, 0);
        }
        answer = next->Execute(4, arg);
        SetEvent(done);
        return 0;
    }
    int Echo(intptr_t arg)
    {
        ran.push_back(4);
        ranOn = GetCurrentThreadId();
        return static_cast<int>(arg) + 100;
    }
    int Mark(intptr_t)
    {
        ran.push_back(5);
        return 0;
    }
    IDispatcher* next = nullptr;
    LONG* arrived = nullptr;
    LONG members = 0;
    HANDLE allIn = nullptr;
    HANDLE done = nullptr;
    bool postFirst = false;
    int answer = -2;
    std::vector<int> ran;  // only its own thread touches it
    DWORD ranOn = 0;
};

}  // namespace

// Threads that each Execute on the next one around a ring, all at the same time: none waits for ever, every one
// gets its answer, each command runs on its own thread, and what one thread sent another runs in its order.
TEST_F(DispatchFixture, ThreadsExecutingOnEachOtherAllGetTheirAnswers)
{
    struct Case {
        const char* what;
        int members;
        bool postFirst;
    } cases[] = {
        {"two threads, each on the other", 2, false},
        {"three threads around a ring", 3, false},
        {"two threads, each posting before it executes", 2, true},
    };
    for (const Case& c : cases) {
        // Ends the waits of a ring that stands still, so that a failing case still ends.
        HANDLE stuck = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE allIn = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        LONG arrived = 0;
        std::vector<std::unique_ptr<QueueThread>> threads;
        std::vector<std::unique_ptr<ThreadDispatcher>> dispatchers;
        std::vector<std::unique_ptr<RingMember>> members;
        std::vector<HANDLE> done;
        for (int i = 0; i < c.members; ++i) {
            threads.push_back(std::make_unique<QueueThread>());
            dispatchers.push_back(std::make_unique<ThreadDispatcher>(&host, threads[i]->id(), stuck));
            members.push_back(std::make_unique<RingMember>());
            RingMember& m = *members[i];
            m.arrived = &arrived;
            m.members = c.members;
            m.allIn = allIn;
            m.postFirst = c.postFirst;
            m.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            done.push_back(m.done);
            dispatchers[i]->SetOwner(&m);
            dispatchers[i]->RegisterCommand(3, CommandHandlerOf<RingMember, &RingMember::Cross>);
            dispatchers[i]->RegisterCommand(4, CommandHandlerOf<RingMember, &RingMember::Echo>);
            dispatchers[i]->RegisterCommand(5, CommandHandlerOf<RingMember, &RingMember::Mark>);
        }
        for (int i = 0; i < c.members; ++i) {
            members[i]->next = dispatchers[(i + 1) % c.members].get();
        }
        for (int i = 0; i < c.members; ++i) {
            ASSERT_EQ(0, dispatchers[i]->Post(3, i)) << c.what;
        }
        if (WaitForMultipleObjects(static_cast<DWORD>(done.size()), done.data(), TRUE, 10000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << c.what << ": the threads wait for each other";
            SetEvent(stuck);
            WaitForMultipleObjects(static_cast<DWORD>(done.size()), done.data(), TRUE, 10000);
        }
        for (int i = 0; i < c.members; ++i) {
            const RingMember& next = *members[(i + 1) % c.members];
            EXPECT_EQ(i + 100, members[i]->answer) << c.what << ": member " << i;
            EXPECT_EQ(threads[(i + 1) % c.members]->id(), next.ranOn) << c.what << ": member " << i;
            const std::vector<int> expected = c.postFirst ? std::vector<int>{5, 4} : std::vector<int>{4};
            EXPECT_EQ(expected, next.ran) << c.what << ": member " << (i + 1) % c.members;
        }
        threads.clear();  // every loop ends before the dispatchers and members go
        for (HANDLE h : done) {
            CloseHandle(h);
        }
        CloseHandle(allIn);
        CloseHandle(stuck);
    }
}

// The waits of a ring run what the ring needs and nothing else: a thread waiting in Execute runs no record of a
// thread that does not wait for it.
TEST_F(DispatchFixture, AWaitRunsNothingOfAThreadThatDoesNotWaitForIt)
{
    QueueThread worker;
    ThreadDispatcher remote(&host, worker.id(), worker.handle());
    RecordingComponent remoteComponent;
    remote.SetOwner(&remoteComponent);
    ASSERT_EQ(0, remote.RegisterCommand(3, kEcho));
    // While the main thread waits for it, the worker posts to the main thread and executes nothing there.
    remoteComponent.onCall = [&] { EXPECT_EQ(0, main->Post(7, 1)); };
    EXPECT_EQ(1001, remote.Execute(3, 1));
    EXPECT_EQ(0, component.calls) << "the post ran inside the wait";
    EXPECT_TRUE(PumpUntil([&] { return component.calls == 1; }));
}

// Records posted while a wake-up is still queued need none of their own; dispatching the one wake-up runs all
// of them, and the loop's ProcessMessage that follows runs nothing again.
TEST_F(DispatchFixture, ABurstOfPostsWakesTheThreadOnceAndRunsOnce)
{
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(0, main->Post(7, i));
        }
    });
    poster.join();
    MSG msg;
    std::vector<MSG> wakeUps;
    while (PeekMessageA(&msg, nullptr, WM_MW_COMMAND, WM_MW_COMMAND, PM_REMOVE)) {
        wakeUps.push_back(msg);
    }
    ASSERT_EQ(1u, wakeUps.size());
    EXPECT_EQ(0, component.calls);
    DispatchMessageA(&wakeUps[0]);
    EXPECT_EQ(5, component.calls);
    EXPECT_EQ(0, main->ProcessMessage(&wakeUps[0]));
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(5, component.calls);
    // The next record wakes the thread again.
    std::thread([&] { EXPECT_EQ(0, main->Post(7, 9)); }).join();
    EXPECT_TRUE(PumpUntil([&] { return component.calls == 6; }));
}

// A window procedure that runs while an Execute waits (the wait pumps it) may Execute too: each wait gets its
// own answer, not the other's.
TEST_F(DispatchFixture, AnExecuteInsideAnotherExecutesWaitGetsItsOwnAnswer)
{
    QueueThread first, second;
    ThreadDispatcher a(&host, first.id(), first.handle());
    ThreadDispatcher b(&host, second.id(), second.handle());
    RecordingComponent ca, cb;
    ca.result = 100;
    cb.result = 200;
    a.SetOwner(&ca);
    b.SetOwner(&cb);
    a.RegisterCommand(3, kEcho);
    b.RegisterCommand(4, kEcho);
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    HANDLE innerBegan = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> outerAnswered{false};
    int inner = 0;
    struct Nest {
        ThreadDispatcher* b;
        int* inner;
    } nest = {&b, &inner};
    SetPropA(window, "nest", &nest);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND w, UINT m, WPARAM p, LPARAM l) -> LRESULT {
        if (m == WM_USER) {
            Nest* n = static_cast<Nest*>(GetPropA(w, "nest"));
            *n->inner = n->b->Execute(4, 2);
            return 0;
        }
        return DefWindowProcA(w, m, p, l);
    }));
    // The outer command asks for the inner Execute and answers while the inner one still waits.
    ca.onCall = [&] {
        PostMessageA(window, WM_USER, 0, 0);  // pumped by the wait: 0 to 0x400
        WaitForSingleObject(innerBegan, 5000);
        outerAnswered = true;
    };
    cb.onCall = [&] {
        SetEvent(innerBegan);
        while (!outerAnswered) {
            Sleep(1);
        }
        Sleep(20);  // the outer answer is set meanwhile
    };
    EXPECT_EQ(101, a.Execute(3, 1));
    EXPECT_EQ(202, inner);
    // And the thread's reply event is still good for the next one.
    EXPECT_EQ(105, a.Execute(3, 5));
    DestroyWindow(window);
    CloseHandle(innerBegan);
}

TEST_F(DispatchFixture, ProcessMessageTakesOnlyOurWakeUps)
{
    MSG msg = {};
    msg.message = WM_MW_COMMAND;
    EXPECT_EQ(-1, main->ProcessMessage(&msg));  // a thread message: not a command
    msg.hwnd = CommandQueue::WindowOf(GetCurrentThreadId());
    EXPECT_EQ(0, main->ProcessMessage(&msg));
    msg.message = WM_TIMER;
    EXPECT_EQ(-1, main->ProcessMessage(&msg));
    EXPECT_EQ(-1, main->ProcessMessage(nullptr));
}

TEST_F(DispatchFixture, RouterExecutesOnFirstAndPostsToAll)
{
    RecordingComponent second;
    second.result = 2000;
    Dispatcher* other = static_cast<Dispatcher*>(host.CreateDispatcher());
    other->SetOwner(&second);
    other->RegisterCommand(7, kEcho);
    other->RegisterCommand(8, kEcho);
    host.Router().Add(main);
    host.Router().Add(other);
    EXPECT_EQ(-1, host.Router().Add(nullptr));
    EXPECT_EQ(2, host.Router().Count());
    EXPECT_EQ(other, host.Router().At(1));

    EXPECT_EQ(1001, host.Execute(7, 1));  // the first in list order
    EXPECT_EQ(2001, host.Execute(8, 1));
    EXPECT_EQ(-1, host.Execute(99, 1));   // nobody has it
    EXPECT_EQ(1, component.calls);
    EXPECT_EQ(1, second.calls);

    EXPECT_EQ(0, host.Post(7, 1));        // both have it
    EXPECT_EQ(-1, host.Post(99, 1));      // nobody: not delivered
    EXPECT_TRUE(PumpUntil([&] { return component.calls == 2 && second.calls == 2; }));
    host.Router().Clear();
    host.DestroyDispatcher(other);
}

TEST_F(DispatchFixture, PostWithoutQueueFailsAndRunsNothing)
{
    CommandQueue::Close();
    EXPECT_EQ(-1, main->Post(7, 1));
    EXPECT_EQ(0, component.calls);
    EXPECT_NE(nullptr, CommandQueue::Open());
}

TEST_F(DispatchFixture, ClosingAQueueAnswersWaitersAndFreesPosts)
{
    QueueThread worker;
    ThreadDispatcher remote(&host, worker.id(), nullptr);  // no handle: only the queue can end the wait
    RecordingComponent c;
    remote.SetOwner(&c);
    remote.RegisterCommand(3, kEcho);
    HANDLE block = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The first command ends the thread's queue (as a component thread's loop does when it stops) while a
    // post and an Execute wait behind it.
    c.onCall = [&] {
        WaitForSingleObject(block, 5000);
        CommandQueue::Close();
        PostQuitMessage(0);
    };
    EXPECT_EQ(0, remote.Post(3, 0));
    EXPECT_EQ(0, remote.Post(3, 0));  // still queued when the loop ends: freed unrun
    int result = 0;
    std::thread caller([&] { result = remote.Execute(3, 1); });
    Sleep(50);
    SetEvent(block);
    caller.join();
    EXPECT_EQ(-1, result);
    EXPECT_EQ(1, c.calls);
    CloseHandle(block);
}

// A message sent to the waiting thread is answered during the wait; "all" waits for every handle.
TEST(WaitWithMessages, AnswersSentMessagesAndWaitsForAllWhenAsked)
{
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    HANDLE events[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> answered{false};
    std::thread other([&] {
        SetWindowTextA(window, "sent");  // a message sent to the waiting thread
        answered = true;
        SetEvent(events[1]);
        Sleep(30);
        SetEvent(events[0]);
    });
    EXPECT_EQ(WAIT_OBJECT_0, WaitWithMessages(2, events, TRUE, 5000));
    other.join();
    EXPECT_TRUE(answered);
    char text[8] = {};
    GetWindowTextA(window, text, sizeof text);
    EXPECT_STREQ("sent", text);
    ResetEvent(events[0]);
    EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitWithMessages(2, events, FALSE, 5000));
    EXPECT_EQ(static_cast<DWORD>(WAIT_FAILED), WaitWithMessages(-1, events, FALSE, 10));
    DestroyWindow(window);
    CloseHandle(events[0]);
    CloseHandle(events[1]);
}

TEST(WaitWithMessages, TimesOutAndLeavesCommandWakeUpsQueued)
{
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    PostThreadMessageA(GetCurrentThreadId(), WM_MW_COMMAND, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    DWORD start = GetTickCount();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitWithMessages(1, &never, FALSE, 100));
    DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 95u);
    EXPECT_LT(elapsed, 400u);
    EXPECT_FALSE(HasQueuedMessage(WM_USER));
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_MW_COMMAND, WM_MW_COMMAND, PM_REMOVE));
    SetEvent(never);
    EXPECT_EQ(WAIT_OBJECT_0, WaitWithMessages(1, &never, FALSE, INFINITE));
    CloseHandle(never);
}

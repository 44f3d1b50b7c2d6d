/*
 * Tests a worker thread with real threads and a registry binding with real keys under
 * HKEY_CURRENT_USER. A test that starts a runnable waits for the thread to end before it compares
 * the steps, exit code and state left behind. The runnable must outlive its thread, as the worker
 * calls it from there. The registry tests tie names in a tree of keys to local variables; Save
 * writes the variables out and Load fills them again.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/IRegistryBinding.h"
#include "common/IWorkerThread.h"
#include "common/RefCounted.h"
#include "common/StringHolder.h"
#include "testsupport/TestRegistry.h"

namespace {

// A runnable that records the order of its steps and can be told what to return and when to finish.
struct ScriptedRunnable : NotCounted<IRunnable> {
    int initResult = 0;
    int runResult = 0;
    HANDLE release = nullptr;  // Run waits for it when set
    std::vector<std::string> steps;
    int Init() override
    {
        steps.push_back("init");
        return initResult;
    }
    void Exit() override { steps.push_back("exit"); }
    int Run() override
    {
        steps.push_back("run");
        if (release) {
            WaitForSingleObject(release, 10000);
        }
        return runResult;
    }
};

// A thread that is still running after the ten seconds gives STILL_ACTIVE (259), so a hang shows
// up as a wrong exit code.
DWORD ExitCodeAfterEnd(IWorkerThread* w)
{
    WaitForSingleObject(w->GetHandle(), 10000);
    DWORD code = 0;
    GetExitCodeThread(w->GetHandle(), &code);
    return code;
}

}  // namespace

TEST(WorkerThread, RunsInitRunExitAndKeepsTheExitCode)
{
    // Run's result becomes the exit code only when Init returned 0: 0 and 7 end in 7. A failed
    // Init ends in 1 whatever it returned, so -5 gives 1 and not -5.
    struct Case {
        int initResult, runResult;
        DWORD exitCode;
        bool started;
        std::vector<std::string> steps;
    } cases[] = {
        {0, 7, 7, true, {"init", "run", "exit"}},
        {1, 7, 1, false, {"init"}},
        {-5, 0, 1, false, {"init"}},
    };
    for (const Case& c : cases) {
        ScriptedRunnable r;
        r.initResult = c.initResult;
        r.runResult = c.runResult;
        IWorkerThread* w = NewWorkerThread();
        EXPECT_EQ(-1, w->GetThreadId());
        EXPECT_EQ(0, w->SetRunnable(&r));
        EXPECT_EQ(0, w->Start());
        EXPECT_EQ(c.exitCode, ExitCodeAfterEnd(w));
        EXPECT_EQ(c.steps, r.steps);
        EXPECT_EQ(c.started, w->HasStarted());
        EXPECT_FALSE(w->IsRunning());
        EXPECT_EQ(-1, w->GetThreadId());
        EXPECT_EQ(0, w->Release());
    }
}

// The thread's own Init may hand its id and handle on (a component thread's queue is addressed by them): they are
// in place before it runs, every time.
TEST(WorkerThread, ItsIdAndHandleAreSetWhenItsInitRuns)
{
    struct SelfCheck : NotCounted<IRunnable> {
        IWorkerThread* worker = nullptr;
        int wrong = 0;
        int Init() override
        {
            const bool idRight = worker->GetThreadId() == static_cast<int>(GetCurrentThreadId());
            // A thread's handle is signalled when the thread ends, so a wait of zero time that
            // reports WAIT_TIMEOUT proves a valid handle to a thread still alive.
            const bool handleRight = worker->GetHandle() && WaitForSingleObject(worker->GetHandle(), 0) == WAIT_TIMEOUT;
            wrong += !(idRight && handleRight);
            return 1;  // nothing more to run
        }
        void Exit() override {}
        int Run() override { return 0; }
    } check;
    IWorkerThread* w = NewWorkerThread();
    check.worker = w;
    w->SetRunnable(&check);
    // Whether the new thread overtakes Start's own bookkeeping is a matter of timing, so one good
    // start would prove little.
    const int kStarts = 300;
    for (int i = 0; i < kStarts; ++i) {
        ASSERT_EQ(0, w->Start());
        ExitCodeAfterEnd(w);  // the running flag is cleared before the thread ends
    }
    EXPECT_EQ(0, check.wrong) << "of " << kStarts << " starts";
    EXPECT_EQ(0, w->Release());
}

TEST(WorkerThread, StartAndStopRules)
{
    IWorkerThread* w = NewWorkerThread();
    EXPECT_EQ(-1, w->Start());  // no runnable
    EXPECT_EQ(-1, w->RequestStop());
    EXPECT_FALSE(w->IsStopRequested());
    EXPECT_EQ(-1, w->Terminate());
    EXPECT_EQ(0, w->Reserved(3));

    ScriptedRunnable r;
    // Manual reset: once set it stays set, so the Run of the restart below passes straight
    // through. An auto-reset event would be used up by the first Run and hold the second for ten
    // seconds.
    r.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    w->SetRunnable(&r);
    ASSERT_EQ(0, w->Start());
    EXPECT_TRUE(w->IsRunning());
    EXPECT_NE(-1, w->GetThreadId());
    EXPECT_EQ(-1, w->Start());  // already running
    EXPECT_EQ(0, w->RequestStop());
    EXPECT_TRUE(w->IsStopRequested());
    SetEvent(r.release);
    ExitCodeAfterEnd(w);
    EXPECT_TRUE(w->IsStopRequested());  // until the next start

    // A restart keeps only the newest handle (the old one is closed, not leaked) and clears the stop flag.
    HANDLE first = w->GetHandle();
    ASSERT_EQ(0, w->Start());
    EXPECT_FALSE(w->IsStopRequested());
    EXPECT_NE(first, w->GetHandle());
    DWORD flags = 0;
    // The call fails for a value that names no open handle, so FALSE means the first handle was
    // closed.
    EXPECT_FALSE(GetHandleInformation(first, &flags));
    ExitCodeAfterEnd(w);
    CloseHandle(r.release);
    EXPECT_EQ(0, w->Release());
}

TEST(WorkerThread, TerminateAndLastReleaseKillWithoutExit)
{
    for (bool byRelease : {false, true}) {
        ScriptedRunnable r;
        r.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        IWorkerThread* w = NewWorkerThread();
        w->SetRunnable(&r);
        ASSERT_EQ(0, w->Start());
        // Two steps mean that Run has been entered, so the kill falls inside it and not before or
        // during Init.
        while (r.steps.size() < 2) {
            Sleep(1);
        }
        HANDLE h = nullptr;
        // The worker is gone after its last Release, and its handle with it. The duplicate keeps
        // the thread object reachable, so its end and exit code can still be read.
        DuplicateHandle(GetCurrentProcess(), w->GetHandle(), GetCurrentProcess(), &h, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        if (byRelease) {
            EXPECT_EQ(0, w->Release());
        } else {
            EXPECT_EQ(0, w->Terminate());
            EXPECT_FALSE(w->IsRunning());
            EXPECT_EQ(0, w->Release());
        }
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 10000));
        DWORD code = 0;
        GetExitCodeThread(h, &code);
        // Run would have returned 0, so 1 shows that the thread was killed.
        EXPECT_EQ(1u, code);
        EXPECT_EQ((std::vector<std::string>{"init", "run"}), r.steps);
        CloseHandle(h);
        CloseHandle(r.release);
    }
}

TEST(WorkerThread, RunnableIsKeptByTheKeepingRule)
{
    struct Counted : RefCounted<IRunnable> {
        int Init() override { return 0; }
        void Exit() override {}
        int Run() override { return 0; }
    };
    // Each object starts with one reference, the test's own. The worker adds one for the runnable
    // it holds, so a stands at 2; setting a again leaves 2, and changing to b brings a back to 1.
    // The worker's own end gives b back too.
    auto* a = new Counted;
    auto* b = new Counted;
    IWorkerThread* w = NewWorkerThread();
    w->SetRunnable(a);
    EXPECT_EQ(2, a->GetRefCount());
    w->SetRunnable(a);
    EXPECT_EQ(2, a->GetRefCount());
    w->SetRunnable(b);
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(2, b->GetRefCount());
    EXPECT_EQ(b, w->GetRunnable());
    w->Release();
    EXPECT_EQ(1, b->GetRefCount());
    a->Release();
    b->Release();
}

namespace {

struct BindingFixture : testing::Test {
    TestRegistryKey reg{"binding"};
    IRegistryBinding* binding = NewRegistryBinding();
    void TearDown() override { binding->Release(); }
};

}  // namespace

TEST_F(BindingFixture, TreeBuildingRefusesBadAndDuplicateNames)
{
    IRegistryKey* root = binding->GetRoot();
    char name[8];
    EXPECT_EQ(0, root->GetName(name, sizeof name));
    EXPECT_STREQ("/", name);
    DWORD v = 0;
    EXPECT_EQ(0, root->AddValue("Runs", REG_DWORD, &v));
    EXPECT_EQ(-1, root->AddValue("Runs", REG_DWORD, &v));
    EXPECT_EQ(0, root->AddValue("runs", REG_DWORD, &v));  // names are case-sensitive
    EXPECT_EQ(-1, root->AddValue(nullptr, REG_DWORD, &v));
    EXPECT_EQ(-1, root->AddValue("x", REG_DWORD, nullptr));
    IRegistryKey* veve = root->AddSubKey("Veve");
    ASSERT_NE(nullptr, veve);
    EXPECT_EQ(nullptr, root->AddSubKey("Veve"));
    EXPECT_EQ(nullptr, root->AddSubKey(nullptr));
    // Room for two characters and the terminator, so Veve comes back cut to Ve.
    char small[3];
    veve->GetName(small, sizeof small);
    EXPECT_STREQ("Ve", small);
    EXPECT_EQ(0, root->RemoveSubKeys());
    EXPECT_EQ(0, root->RemoveValues());
    EXPECT_EQ(0, root->AddValue("Runs", REG_DWORD, &v));
}

TEST_F(BindingFixture, LoadsAndSavesEveryTypeAndKeepsDefaultsForWhatIsMissing)
{
    IRegistryKey* root = binding->GetRoot();
    IRegistryKey* sub = root->AddSubKey("Sub");
    IRegistryKey* missing = root->AddSubKey("Missing");
    DWORD number = 11, subNumber = 22, missingNumber = 33;
    ULONGLONG wide = 0x1122334455667788ull;
    StringHolder text("default"), empty;
    // The tree keeps the address and not the value: Save reads the variables later and Load writes
    // into them. They must therefore outlive both calls.
    root->AddValue("Number", REG_DWORD, &number);
    root->AddValue("Wide", REG_QWORD, &wide);
    root->AddValue("Text", REG_SZ, &text);
    root->AddValue("Empty", REG_SZ, &empty);  // holds nothing: skipped at save
    sub->AddValue("Number", REG_DWORD, &subNumber);
    missing->AddValue("Number", REG_DWORD, &missingNumber);

    EXPECT_EQ(-1, binding->Load(HKEY_CURRENT_USER, reg.Path()));  // nothing there yet
    EXPECT_EQ(11u, number);
    EXPECT_STREQ("default", text.Get());

    ASSERT_EQ(0, binding->Save(HKEY_CURRENT_USER, reg.Path()));
    EXPECT_TRUE(reg.Exists("Missing"));  // every key of the tree is made
    DWORD type = 0, size = 16;
    char buf[16];
    EXPECT_FALSE(reg.Read("", "Empty", &type, buf, &size));

    // With the variables cleared, 11 and 22 can only come from the registry. The zero in
    // missingNumber is now its default, since a default is whatever the variable holds when Load
    // runs.
    number = subNumber = missingNumber = 0;
    wide = 0;
    text.Set("x");
    DeleteKeyTree(HKEY_CURRENT_USER, reg.Sub("Missing").c_str());
    EXPECT_EQ(0, binding->Load(HKEY_CURRENT_USER, reg.Path()));
    EXPECT_EQ(11u, number);
    EXPECT_EQ(22u, subNumber);
    EXPECT_EQ(0u, missingNumber);  // its key is gone: default kept
    EXPECT_EQ(0x1122334455667788ull, wide);
    EXPECT_STREQ("default", text.Get());
}

TEST_F(BindingFixture, StoredBytesAreTakenAsTheyAreButNeverReadPast)
{
    IRegistryKey* root = binding->GetRoot();
    DWORD shortValue = 0xAABBCCDD, longValue = 5;
    StringHolder unterminated, huge, plain;
    root->AddValue("Short", REG_DWORD, &shortValue);
    root->AddValue("Long", REG_DWORD, &longValue);
    root->AddValue("Unterminated", REG_SZ, &unterminated);
    root->AddValue("Huge", REG_SZ, &huge);
    root->AddValue("Plain", REG_SZ, &plain);
    // Stored in little-endian order as 34 12, these bytes replace the DD CC at the start of
    // 0xAABBCCDD and leave the upper half, which gives 0xAABB1234.
    WORD two = 0x1234;
    ASSERT_TRUE(reg.Write("", "Short", REG_BINARY, &two, sizeof two));
    ULONGLONG eight = 1;
    ASSERT_TRUE(reg.Write("", "Long", REG_BINARY, &eight, sizeof eight));
    ASSERT_TRUE(reg.Write("", "Unterminated", REG_SZ, "abcd", 4));
    std::string big(3000, 'q');
    ASSERT_TRUE(reg.Write("", "Huge", REG_SZ, big.c_str(), static_cast<DWORD>(big.size() + 1)));
    // The stored type is not compared with the bound one: four bytes marked REG_DWORD still load
    // as the text xyz, whose terminator is the fourth byte.
    ASSERT_TRUE(reg.Write("", "Plain", REG_DWORD, "xyz", 4));
    ASSERT_EQ(0, binding->Load(HKEY_CURRENT_USER, reg.Path()));
    EXPECT_EQ(0xAABB1234u, shortValue);  // low two bytes only
    EXPECT_EQ(5u, longValue);            // longer than the variable: unchanged
    EXPECT_STREQ("abcd", unterminated.Get());
    ASSERT_NE(nullptr, huge.Get());
    EXPECT_EQ(1023u, strlen(huge.Get()));
    EXPECT_STREQ("xyz", plain.Get());
}

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "hook/PseudoMaximize.h"
#include "host/Entry.h"
#include "host/ProxyWindow.h"
#include "common/RefCounted.h"
#include "common/Window.h"
#include "testsupport/PeExports.h"
#include "testsupport/TestRegistry.h"

// The entry as real processes: the test build of the program (the entry and the host over fake modules) is
// started with each command line, with and without a running instance. Its message boxes and the commands its
// fake Strip receives are written to a journal file that the test reads.

namespace {

constexpr DWORD kExitLimit = 20000;  // generous: a Wine process start is slow on a loaded machine
constexpr DWORD kLineLimit = 10000;
const char kAlreadyRunningBox[] = "box 0x40040 Marrowins is already running";
const char kCommunicateBox[] = "box 0x40010 Unable to communicate with Marrowins";

std::string TempFolder()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    std::string t = temp;
    if (!t.empty() && t.back() == '\\') {
        t.pop_back();
    }
    return t;
}

struct Child {
    HANDLE process = nullptr;
    DWORD pid = 0;
};

Child Start(const std::string& arguments, const char* folder = nullptr)
{
    const std::string program = BesideProgram("marrowins_testhost.exe");
    std::string line = "\"" + program + "\"";
    if (!arguments.empty()) {
        line += " " + arguments;
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    Child c;
    if (CreateProcessA(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi)) {
        CloseHandle(pi.hThread);
        c.process = pi.hProcess;
        c.pid = pi.dwProcessId;
    }
    return c;
}

// The exit code, or STILL_ACTIVE when the process did not end in time (it is then ended).
DWORD WaitExit(Child& c, DWORD limit = kExitLimit)
{
    if (!c.process) {
        return STILL_ACTIVE;
    }
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(c.process, limit) == WAIT_OBJECT_0) {
        GetExitCodeProcess(c.process, &code);
    } else {
        TerminateProcess(c.process, 99);
        WaitForSingleObject(c.process, 5000);
    }
    CloseHandle(c.process);
    c.process = nullptr;
    return code;
}

HWND FindProxy(bool enabledOnly)
{
    for (HWND w = FindWindowExA(nullptr, nullptr, kProxyClass, kProxyTitle); w;
         w = FindWindowExA(nullptr, w, kProxyClass, kProxyTitle)) {
        if (!enabledOnly || IsWindowEnabled(w)) {
            return w;
        }
    }
    return nullptr;
}

HWND WaitProxy(bool enabledOnly, DWORD limit = kLineLimit)
{
    const DWORD start = GetTickCount();
    HWND w;
    while (!(w = FindProxy(enabledOnly)) && GetTickCount() - start < limit) {
        Sleep(20);
    }
    return w;
}

DWORD ProcessOf(HWND w)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid;
}

// Ends a running instance the way the session's end does, and gives its exit code.
DWORD EndInstance(HWND proxy, Child* started)
{
    Child c;
    if (started) {
        c = *started;
        started->process = nullptr;
    } else {
        c.pid = ProcessOf(proxy);
        c.process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, c.pid);
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(proxy, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    return WaitExit(c);
}

class Journal {
public:
    Journal()
    {
        char name[64];
        snprintf(name, sizeof name, "\\mw-entry-%lu-%lu.log", GetCurrentProcessId(), GetTickCount());
        path_ = TempFolder() + name;
        DeleteFileA(path_.c_str());
    }
    ~Journal() { DeleteFileA(path_.c_str()); }
    const std::string& Path() const { return path_; }
    std::string Text() const
    {
        std::string text;
        HANDLE f = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            return text;
        }
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) {
            text.append(buffer, n);
        }
        CloseHandle(f);
        return text;
    }
    // The lines of one process, without its id.
    std::vector<std::string> LinesOf(DWORD pid) const
    {
        std::vector<std::string> lines;
        const std::string text = Text();
        const std::string prefix = std::to_string(pid) + " ";
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                end = text.size();
            }
            std::string line = text.substr(at, end - at);
            if (line.compare(0, prefix.size(), prefix) == 0) {
                lines.push_back(line.substr(prefix.size()));
            }
            at = end + 1;
        }
        return lines;
    }
    bool Has(DWORD pid, const std::string& line) const
    {
        for (const std::string& l : LinesOf(pid)) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    bool WaitFor(DWORD pid, const std::string& line, DWORD limit = kLineLimit) const
    {
        const DWORD start = GetTickCount();
        while (!Has(pid, line)) {
            if (GetTickCount() - start >= limit) {
                return false;
            }
            Sleep(20);
        }
        return true;
    }
    int Count(DWORD pid, const std::string& start) const
    {
        int n = 0;
        for (const std::string& l : LinesOf(pid)) {
            n += l.compare(0, start.size(), start) == 0;
        }
        return n;
    }
    // The count once it has reached n (or what it is after the limit): lines of posted commands come in later.
    int CountReaching(DWORD pid, const std::string& start, int n, DWORD limit = kLineLimit) const
    {
        const DWORD begin = GetTickCount();
        int count;
        while ((count = Count(pid, start)) < n && GetTickCount() - begin < limit) {
            Sleep(20);
        }
        return count;
    }

private:
    std::string path_;
};

struct Switches {
    const char* name;
    const char* value;
};

struct EntryProcessFixture : testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(nullptr, FindProxy(false)) << "an instance of an earlier test still runs";
        Set({{"MW_TESTHOST_JOURNAL", journal.Path().c_str()},
             {"MW_TESTHOST_KEY", key.Path()},
             {"MW_TESTHOST_PROXYDELAY", "100"},
             {"MW_TESTHOST_PROXYWAIT", "8000"},
             {"MW_TESTHOST_COPYLIMIT", "3000"},
             {"MW_TESTHOST_OS", nullptr},
             {"MW_TESTHOST_FAIL", nullptr},
             {"MW_TESTHOST_CRASH", nullptr},
             {"MW_TESTHOST_HOLD", nullptr}});
    }
    void TearDown() override
    {
        // Instances the test started, or that a forwarding process started hidden.
        if (instance.process) {
            HWND w = FindProxy(false);
            if (w) {
                EndInstance(w, &instance);
            } else {
                WaitExit(instance, 1);
            }
        }
        for (int i = 0; i < 4; ++i) {
            HWND w = FindProxy(false);
            if (!w) {
                break;
            }
            EndInstance(w, nullptr);
        }
        for (const char* name : {"MW_TESTHOST_JOURNAL", "MW_TESTHOST_KEY", "MW_TESTHOST_PROXYDELAY",
                                 "MW_TESTHOST_PROXYWAIT", "MW_TESTHOST_COPYLIMIT", "MW_TESTHOST_OS",
                                 "MW_TESTHOST_FAIL", "MW_TESTHOST_CRASH", "MW_TESTHOST_HOLD"}) {
            SetEnvironmentVariableA(name, nullptr);
        }
    }
    static void Set(std::initializer_list<Switches> switches)
    {
        for (const Switches& s : switches) {
            SetEnvironmentVariableA(s.name, s.value);
        }
    }
    // Starts an instance without arguments and waits until its proxy takes requests.
    void StartInstance(bool waitEnabled = true)
    {
        instance = Start("");
        ASSERT_NE(nullptr, instance.process);
        HWND w = WaitProxy(waitEnabled);
        ASSERT_NE(nullptr, w);
        ASSERT_EQ(instance.pid, ProcessOf(w));
        proxy = w;
    }
    Journal journal;
    TestRegistryKey key{"entry"};
    Child instance;
    HWND proxy = nullptr;
};

TEST_F(EntryProcessFixture, CommandLineWithARunningInstance)
{
    StartInstance();
    const std::string folder = TempFolder();
    const struct {
        const char* arguments;
        const char* box;          // the forwarding process's message, or null for none
        std::string instanceLine; // what the running instance does, or empty for nothing to see
    } cases[] = {
        {"", kAlreadyRunningBox, ""},
        {"-showdesktop", nullptr, "cmd 8 0"},
        {"-playtutorial", nullptr, ""},
        {"work.lp", nullptr, "cmd 40 " + folder + "\\work.lp"},  // made absolute where the user meant it
        {"-other", kAlreadyRunningBox, ""},
        {"-SHOWDESKTOP", kAlreadyRunningBox, ""},
    };
    for (const auto& c : cases) {
        Child second = Start(c.arguments, folder.c_str());
        const DWORD pid = second.pid;
        EXPECT_EQ(static_cast<DWORD>(-1), WaitExit(second)) << c.arguments;
        EXPECT_EQ(c.box ? 1 : 0, journal.Count(pid, "box ")) << c.arguments;
        if (c.box) {
            EXPECT_TRUE(journal.Has(pid, c.box)) << c.arguments;
        }
        if (!c.instanceLine.empty()) {
            EXPECT_TRUE(journal.WaitFor(instance.pid, c.instanceLine)) << c.arguments << "\n" << journal.Text();
        }
    }
    EXPECT_EQ(1, journal.Count(instance.pid, "cmd 8 "));
    EXPECT_EQ(1, journal.Count(instance.pid, "cmd 40 "));
    EXPECT_EQ(0, journal.Count(instance.pid, "box "));
    // The instance was the only one all along, and ends with the session.
    EXPECT_EQ(0u, EndInstance(proxy, &instance));
}

TEST_F(EntryProcessFixture, CommandLineWithoutARunningInstance)
{
    const std::string folder = TempFolder();
    const struct {
        const char* arguments;
        bool relaunches;
        std::string instanceLine;
    } cases[] = {
        {"-showdesktop", false, ""},
        {"-other", false, ""},
        {"-playtutorial", true, ""},
        {"other.lp", true, "cmd 40 " + folder + "\\other.lp"},
    };
    for (const auto& c : cases) {
        Child first = Start(c.arguments, folder.c_str());
        const DWORD pid = first.pid;
        EXPECT_EQ(static_cast<DWORD>(-1), WaitExit(first)) << c.arguments;
        EXPECT_EQ(0, journal.Count(pid, "box ")) << c.arguments;
        HWND w = FindProxy(true);
        EXPECT_EQ(c.relaunches, w != nullptr) << c.arguments;
        if (!w) {
            continue;
        }
        const DWORD hidden = ProcessOf(w);
        EXPECT_NE(pid, hidden) << c.arguments;
        if (!c.instanceLine.empty()) {
            EXPECT_TRUE(journal.WaitFor(hidden, c.instanceLine)) << c.arguments << "\n" << journal.Text();
        }
        EXPECT_EQ(0u, EndInstance(w, nullptr)) << c.arguments;
        EXPECT_EQ(0, journal.Count(hidden, "box ")) << c.arguments;
    }
}

TEST_F(EntryProcessFixture, FirstRunStartsPlaysTheTutorialAndCountsTheRun)
{
    StartInstance();
    EXPECT_TRUE(journal.WaitFor(instance.pid, "updater"));
    EXPECT_TRUE(journal.Has(instance.pid, "tutorial"));
    const DWORD pid = instance.pid;
    EXPECT_EQ(0u, EndInstance(proxy, &instance));
    EXPECT_TRUE(journal.Has(pid, "exit 0"));
    DWORD runs = 0, size = sizeof runs, type = 0;
    EXPECT_TRUE(key.Read("", "Runs", &type, &runs, &size));
    EXPECT_EQ(1u, runs);
}

TEST_F(EntryProcessFixture, FailuresBeforeAndDuringStartUp)
{
    const struct {
        const char* what;
        Switches change;
        const char* box;
    } cases[] = {
        {"Windows 2000", {"MW_TESTHOST_OS", "5.0"}, "box 0x40010 Invalid OS version"},
        {"Vista", {"MW_TESTHOST_OS", "6.0"}, "box 0x40010 Invalid OS version"},
        {"a module's Init fails", {"MW_TESTHOST_FAIL", "init"}, "box 0x40010 Unable to create the system"},
        {"the store export gives no store", {"MW_TESTHOST_FAIL", "store"}, "box 0x40010 Unable to create the system"},
    };
    for (const auto& c : cases) {
        Set({c.change});
        Child p = Start("");
        const DWORD pid = p.pid;
        EXPECT_EQ(static_cast<DWORD>(-1), WaitExit(p)) << c.what;
        EXPECT_EQ(1, journal.Count(pid, "box ")) << c.what;
        EXPECT_TRUE(journal.Has(pid, c.box)) << c.what;
        EXPECT_EQ(nullptr, FindProxy(false)) << c.what;
        Set({{c.change.name, nullptr}});
    }
}

TEST_F(EntryProcessFixture, ADisabledProxyIsWaitedForWithinTheLimit)
{
    Set({{"MW_TESTHOST_PROXYDELAY", "60000"}});
    StartInstance(false);
    Set({{"MW_TESTHOST_PROXYWAIT", "300"}});
    Child second = Start("C:\\late.lp");
    const DWORD pid = second.pid;
    EXPECT_EQ(static_cast<DWORD>(-1), WaitExit(second));
    EXPECT_TRUE(journal.Has(pid, kCommunicateBox));
    EXPECT_EQ(0, journal.Count(instance.pid, "cmd 40 "));
    EXPECT_FALSE(IsWindowEnabled(proxy));
}

// The running instance takes requests only once its proxy is enabled, and turns the system's notices into
// commands.
TEST_F(EntryProcessFixture, RequestsAndNoticesReachTheRunningInstance)
{
    Set({{"MW_TESTHOST_PROXYDELAY", "1500"}});
    StartInstance(false);
    HWND picture = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    const std::string pictureArg = std::to_string(reinterpret_cast<intptr_t>(picture));
    DWORD_PTR answer = 0;
    auto sendPath = [&](const char* path) {
        COPYDATASTRUCT data = {0, static_cast<DWORD>(strlen(path) + 1), const_cast<char*>(path)};
        return SendMessageTimeoutA(proxy, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                                   &answer);
    };
    // Before it is enabled: all dropped.
    PostMessageA(proxy, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(picture));
    PostMessageA(proxy, WM_NOTIFY, 2, 0);
    EXPECT_NE(0, sendPath("C:\\early.lp"));
    EXPECT_EQ(static_cast<DWORD_PTR>(FALSE), answer);
    ASSERT_FALSE(IsWindowEnabled(proxy)) << "the proxy was enabled too early for this test";

    ASSERT_NE(nullptr, WaitProxy(true));
    PostMessageA(proxy, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(picture));
    PostMessageA(proxy, WM_NOTIFY, 2, 0);
    PostMessageA(proxy, WM_NOTIFY, 3, 0);
    EXPECT_NE(0, sendPath("C:\\late.lp"));
    EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), answer);
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } notices[] = {
        {0x02B1, 7, 0},  // lock
        {0x02B1, 8, 0},  // unlock
        {WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)},
        {WM_SETTINGCHANGE, 0, 0},
        {WM_QUERYENDSESSION, 0, 0},
        {WM_ENDSESSION, FALSE, 0},  // another program cancelled the end
    };
    for (const auto& n : notices) {
        SendMessageTimeoutA(proxy, n.message, n.wParam, n.lParam, SMTO_ABORTIFHUNG, 5000, &answer);
    }
    const std::vector<std::string> expected = {"cmd 14 " + pictureArg, "cmd 8 0", "cmd 40 C:\\late.lp", "cmd 5 1",
                                               "cmd 4 1", "cmd 26 0", "cmd 41 0"};
    for (const std::string& line : expected) {
        EXPECT_TRUE(journal.WaitFor(instance.pid, line)) << line << "\n" << journal.Text();
    }
    EXPECT_EQ(1, journal.Count(instance.pid, "cmd 14 "));
    EXPECT_EQ(1, journal.Count(instance.pid, "cmd 8 "));
    EXPECT_EQ(1, journal.Count(instance.pid, "cmd 40 "));
    EXPECT_EQ(2, journal.CountReaching(instance.pid, "cmd 41 ", 2));  // display change and setting change
    // Still running after the query and the cancelled end, its windows still where the Veve keeps them.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(instance.process, 0));
    EXPECT_EQ(0, journal.Count(instance.pid, "thread exit "));
    // The real end: the component threads' exits (where the Veve brings back the windows it parked) have run
    // when the notice is answered, since the session may end the process right after that.
    ASSERT_NE(0, SendMessageTimeoutA(proxy, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 30000, &answer));
    for (const char* line : {"thread exit Veve", "thread exit Hook"}) {
        EXPECT_TRUE(journal.Has(instance.pid, line)) << line << "\n" << journal.Text();
    }
    EXPECT_EQ(0u, WaitExit(instance));
    DestroyWindow(picture);
}

// The session ends while a component thread waits in Execute for the main thread, which is itself held in a
// command's wait: the waiting thread is answered, every thread's exit has run when the notice is answered, and
// the program ends.
TEST_F(EntryProcessFixture, TheSessionsEndAnswersAThreadWaitingForTheMainThread)
{
    Set({{"MW_TESTHOST_HOLD", "veve-waits"}});
    instance = Start("");
    ASSERT_TRUE(journal.WaitFor(instance.pid, "main holds")) << journal.Text();
    ASSERT_TRUE(journal.Has(instance.pid, "veve executes")) << journal.Text();
    HWND proxy = FindProxy(false);
    ASSERT_NE(nullptr, proxy);
    DWORD_PTR answer = 0;
    ASSERT_NE(0, SendMessageTimeoutA(proxy, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 30000, &answer));
    for (const char* line : {"veve answered -1", "thread exit Veve", "thread exit Hook", "thread exit Strip"}) {
        EXPECT_TRUE(journal.Has(instance.pid, line)) << line << " before the notice was answered\n" << journal.Text();
    }
    EXPECT_EQ(0u, WaitExit(instance));
}

// A stand-in for the running instance inside the test: it holds the instance mutex and a proxy window of its
// own, so that what a forwarding process sends can be seen as it arrives, and so that it can stop answering.
class StandInProxy : public NotCounted<DefaultWindowEvents<IWindowEvents>> {
public:
    StandInProxy()
    {
        mutex_ = CreateMutexA(nullptr, FALSE, kInstanceMutexName);
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Main, this, 0, nullptr);
        WaitForSingleObject(ready_, 5000);
    }
    ~StandInProxy()
    {
        SetEvent(release_);
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 5000);
        for (HANDLE h : {thread_, ready_, release_, mutex_}) {
            CloseHandle(h);
        }
    }
    // The window's thread stops taking messages until the stand-in goes.
    void Hang() { hang_ = true; PostMessageA(hwnd_, WM_NULL, 0, 0); }

    int OnCopyData(COPYDATASTRUCT* data) override
    {
        sizes.push_back(data->cbData);
        paths.emplace_back(static_cast<const char*>(data->lpData), data->cbData ? data->cbData - 1 : 0);
        return TRUE;
    }
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_NOTIFY) {
            notices.emplace_back(wParam, lParam);
            return 0;
        }
        return -1;
    }
    std::vector<DWORD> sizes;
    std::vector<std::string> paths;
    std::vector<std::pair<WPARAM, LPARAM>> notices;

private:
    static DWORD WINAPI Main(LPVOID p)
    {
        auto* self = static_cast<StandInProxy*>(p);
        self->threadId_ = GetCurrentThreadId();
        IWindow* window = NewWindow();
        window->Create(kProxyTitle, 0, 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), self);
        self->hwnd_ = window->GetHwnd();
        SetEvent(self->ready_);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (self->hang_) {
                WaitForSingleObject(self->release_, 30000);
                self->hang_ = false;
            }
            DispatchMessageA(&msg);
        }
        window->Release();
        return 0;
    }
    HANDLE mutex_, ready_, release_, thread_;
    DWORD threadId_ = 0;
    HWND hwnd_ = nullptr;
    std::atomic<bool> hang_{false};
};

TEST_F(EntryProcessFixture, WhatAForwardingProcessSends)
{
    StandInProxy standIn;
    const std::string folder = TempFolder();
    const struct {
        const char* arguments;
        std::vector<std::string> paths;
        std::vector<std::pair<WPARAM, LPARAM>> notices;
    } cases[] = {
        {"-showdesktop", {}, {{2, 0}}},
        {"-playtutorial", {}, {{3, 0}}},
        {"sub\\x.lp", {folder + "\\sub\\x.lp"}, {}},
        {"C:\\abs\\y.lp", {"C:\\abs\\y.lp"}, {}},
    };
    for (const auto& c : cases) {
        standIn.paths.clear();
        standIn.sizes.clear();
        standIn.notices.clear();
        Child p = Start(c.arguments, folder.c_str());
        const DWORD pid = p.pid;
        EXPECT_EQ(static_cast<DWORD>(-1), WaitExit(p)) << c.arguments;
        EXPECT_EQ(0, journal.Count(pid, "box ")) << c.arguments;
        // A posted notice may still be on its way when the sender has ended.
        const DWORD start = GetTickCount();
        while (standIn.notices.size() < c.notices.size() && GetTickCount() - start < 3000) {
            Sleep(10);
        }
        EXPECT_EQ(c.paths, standIn.paths) << c.arguments;
        EXPECT_EQ(c.notices, standIn.notices) << c.arguments;
        for (size_t i = 0; i < standIn.sizes.size() && i < c.paths.size(); ++i) {
            EXPECT_EQ(c.paths[i].size() + 1, standIn.sizes[i]) << c.arguments << ": the end of the path is sent";
        }
    }
    // An instance that stops answering does not hold the forwarding process for longer than its limit.
    Set({{"MW_TESTHOST_COPYLIMIT", "300"}});
    standIn.Hang();
    Child p = Start("C:\\hung.lp");
    const DWORD pid = p.pid;
    EXPECT_EQ(static_cast<DWORD>(-1), WaitExit(p));
    EXPECT_TRUE(journal.Has(pid, kCommunicateBox));
}

// Windows of this process parked where the Veve leaves them, for a crashing instance to bring back: on a thread
// that takes its messages (one of them pseudo-maximized), and one on a thread that hangs until it is released.
class ParkedWindows {
public:
    ParkedWindows()
    {
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        // The hung window first: maximizing it activates it, and the foreground window is chosen last.
        hung_ = std::thread([this] { Hanging(); });
        const DWORD start = GetTickCount();
        while (!hungReady_ && GetTickCount() - start < 5000) {
            Sleep(10);
        }
        answering_ = std::thread([this] { Answering(); });
        while (!ready_ && GetTickCount() - start < 10000) {
            Sleep(10);
        }
    }
    ~ParkedWindows()
    {
        SetEvent(release_);
        stop_ = true;
        answering_.join();
        hung_.join();
        CloseHandle(release_);
    }
    // The hung thread takes its messages again: the moves asked of it meanwhile happen now.
    void Release() { SetEvent(release_); }
    HWND Hung() const { return hungWindow_; }

    struct Parked {
        const char* what;
        HWND window;
        int x, y;  // where it must stand once back
    };
    std::vector<Parked> parked;
    HWND pseudo = nullptr;
    HWND foreground = nullptr;

private:
    static HWND Make(const char* title, int x, int y)
    {
        return CreateWindowExA(0, "STATIC", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    }
    void Answering()
    {
        const int cx = GetSystemMetrics(SM_CXSCREEN);
        foreground = Make("mw-foreground", 0, 300);
        parked.push_back({"parked right", Make("mw-parked", 3 * cx, 40), 0, 40});
        parked.push_back({"parked left", Make("mw-parked", -2 * cx, 60), 0, 60});
        parked.push_back({"parked below", Make("mw-parked", 2 * cx, 30000), 0, 0});
        pseudo = Make("mw-pseudo", 120, 110);
        ShowWindow(pseudo, SW_SHOWMAXIMIZED);
        PseudoMaximize(pseudo, nullptr);
        SetWindowPos(pseudo, nullptr, 4 * cx, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetForegroundWindow(foreground);
        ready_ = true;
        MSG msg;
        while (!stop_) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
        for (const Parked& p : parked) {
            DestroyWindow(p.window);
        }
        DestroyWindow(pseudo);
        DestroyWindow(foreground);
    }
    void Hanging()
    {
        const int cx = GetSystemMetrics(SM_CXSCREEN);
        // Pseudo-maximized: ending that state is where the crash path would have to wait for the window.
        hungWindow_ = Make("mw-hung", 100, 80);
        ShowWindow(hungWindow_, SW_SHOWMAXIMIZED);
        PseudoMaximize(hungWindow_, nullptr);
        SetWindowPos(hungWindow_, nullptr, 3 * cx, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        hungReady_ = true;
        WaitForSingleObject(release_, 60000);
        MSG msg;
        while (!stop_) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
            }
            Sleep(5);
        }
        DestroyWindow(hungWindow_);
    }

    HANDLE release_ = nullptr;
    std::thread answering_, hung_;
    std::atomic<bool> ready_{false}, hungReady_{false}, stop_{false};
    HWND hungWindow_ = nullptr;
};

bool WaitUntil(bool (*done)(const ParkedWindows&), const ParkedWindows& w, DWORD limit)
{
    const DWORD start = GetTickCount();
    while (!done(w)) {
        if (GetTickCount() - start >= limit) {
            return false;
        }
        Sleep(20);
    }
    return true;
}

bool ParkedBack(const ParkedWindows& w)
{
    RECT r;
    for (const ParkedWindows::Parked& p : w.parked) {
        if (!GetWindowRect(p.window, &r) || r.left != p.x || r.top != p.y) {
            return false;
        }
    }
    return true;
}

bool AllBack(const ParkedWindows& w)
{
    RECT r;
    if (!ParkedBack(w)) {
        return false;
    }
    // The hung window could not be asked to take its style back, but it stands where a maximized one does.
    RECT max;
    GetMaximizedRect(&max);
    return IsZoomed(w.pseudo) && GetWindowRect(w.Hung(), &r) && EqualRect(&r, &max);
}

// Every crash brings the parked windows back before anything else, also when the crash message itself faults,
// when the exception is a C++ one that nobody catches, and when a worker crashes after the main loop ended; a
// hung window does not keep the process from ending, and nothing takes the activation. A Veve that goes on
// placing the windows off screen (as at the end of the show-desktop's making room) moves none of them while the
// crash message is up.
TEST_F(EntryProcessFixture, CrashesBringTheParkedWindowsBackFirst)
{
    const struct {
        const char* what;
        const char* crash;
        bool boxWaits;  // the crash message stays up until the test has looked at the windows
    } cases[] = {
        {"a fault on the main thread, and another in the crash message", "main", false},
        {"an exception that nobody catches on a worker thread", "worker-throw", false},
        {"a module's runtime aborting on a worker thread", "worker-abort", false},
        {"a worker's fault while it stops after the main loop", "after-quit", false},
        {"a worker's fault while the Veve's thread places the windows", "veve-places", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParkedWindows windows;
        ASSERT_NE(nullptr, windows.Hung());
        Set({{"MW_TESTHOST_CRASH", c.crash}});
        HANDLE answer = CreateEventA(nullptr, TRUE, FALSE, "MarrowinsTestCrashBoxAnswer");
        Child host = Start("");
        ASSERT_NE(nullptr, host.process);
        const DWORD pid = host.pid;
        if (c.boxWaits) {
            EXPECT_EQ(1, journal.CountReaching(pid, "veve placed ", 1)) << journal.Text();
            EXPECT_TRUE(journal.Has(pid, "veve placed 0 of 3 while the box was up")) << journal.Text();
            EXPECT_TRUE(WaitUntil(ParkedBack, windows, 5000))
                << "a window was off screen while the crash message was up";
            SetEvent(answer);
        }
        EXPECT_EQ(1u, WaitExit(host)) << "the crashed instance did not end with exit code 1";
        CloseHandle(answer);
        EXPECT_TRUE(journal.Has(pid, "crash box 0x40010 There was an internal error, Marrowins will now close."));
        EXPECT_FALSE(journal.Has(pid, "exit -1"));
        windows.Release();
        EXPECT_TRUE(WaitUntil(AllBack, windows, 5000)) << "a parked window stayed off screen";
        for (const ParkedWindows::Parked& p : windows.parked) {
            RECT r;
            GetWindowRect(p.window, &r);
            EXPECT_EQ(p.x, r.left) << p.what;
            EXPECT_EQ(p.y, r.top) << p.what;
            EXPECT_EQ(300, r.right - r.left) << p.what;
        }
        // The pseudo-maximized window is maximized again where a maximized window stands, with its maximize box.
        // (Its restore place is put back too; the platform here applies placements only to windows of the
        // calling process, so the crash path's unit test checks that part.)
        RECT max, r;
        GetMaximizedRect(&max);
        GetWindowRect(windows.pseudo, &r);
        EXPECT_TRUE(EqualRect(&max, &r));
        EXPECT_TRUE(GetWindowLongA(windows.pseudo, GWL_STYLE) & WS_MAXIMIZEBOX);
        EXPECT_FALSE(IsPseudoMaximizedWindow(windows.pseudo));
        EXPECT_EQ(windows.foreground, GetForegroundWindow()) << "a window took the activation";
        Set({{"MW_TESTHOST_CRASH", nullptr}});
    }
}

}  // namespace

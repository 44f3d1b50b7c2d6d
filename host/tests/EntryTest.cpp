#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeGui.h"
#include "testsupport/StandInRoutingHost.h"
#include "host/CommandQueue.h"
#include "host/Entry.h"
#include "host/ProgramEnvironment.h"
#include "host/ProgramFolder.h"
#include "host/ProxyWindow.h"
#include "host/System.h"
#include "common/ObjectFactory.h"
#include "host/WaitWindows.h"
#include "resources/ResourceManager.h"
#include "loopfiles/IVeveStore.h"
#include "testsupport/TestRegistry.h"
#include "testsupport/StandInModules.h"

namespace {

TEST(EntryRules, OnlyXpAndServer2003AreSupported)
{
    const struct {
        DWORD major, minor;
        bool supported;
    } cases[] = {
        {5, 1, true}, {5, 2, true}, {5, 0, false}, {4, 10, false}, {6, 0, false}, {6, 1, false}, {0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.supported, IsSupportedOs(c.major, c.minor)) << c.major << "." << c.minor;
    }
}

TEST(EntryRules, FirstArgumentClassification)
{
    const struct {
        const char* argument;
        WPARAM request;
        bool start, path;
    } cases[] = {
        {"-showdesktop", ProxyRequestShowDesktop, false, false},
        {"-playtutorial", ProxyRequestTutorial, true, false},
        {"-SHOWDESKTOP", 0, false, false},  // matched exactly: another case is an unknown option
        {"-showdesktopx", 0, false, false},
        {"-", 0, false, false},
        {"C:\\Loops\\work.lp", 0, true, true},
        {"work.lp", 0, true, true},
        {"", 0, false, false},
    };
    for (const auto& c : cases) {
        const CommandLineRequest r = ClassifyArgument(c.argument);
        EXPECT_EQ(c.request, r.request) << c.argument;
        EXPECT_EQ(c.start, r.start) << c.argument;
        EXPECT_EQ(c.path, r.path) << c.argument;
    }
}

TEST(EntryRules, ProgramFolderIsCutAtTheLastSeparator)
{
    const struct {
        const char* path;
        int result;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\Marrowins\\Marrowins.exe", 0, "C:\\Program Files\\Marrowins"},
        {"C:/a/b.exe", 0, "C:/a"},
        {"C:\\a/b\\c.exe", 0, "C:\\a/b"},  // the last backslash wins over a later slash
        {"plain.exe", -1, ""},
    };
    for (const auto& c : cases) {
        char folder[MAX_PATH] = "";
        EXPECT_EQ(c.result, FolderOfPath(c.path, folder, sizeof folder)) << c.path;
        if (c.result == 0) {
            EXPECT_STREQ(c.folder, folder) << c.path;
        }
    }
    char small[4];
    EXPECT_EQ(-1, FolderOfPath("C:\\long\\x.exe", small, sizeof small));
    char folder[MAX_PATH];
    ASSERT_EQ(0, GetProgramFolder(folder, sizeof folder));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((std::string(folder) + "\\host_entry_tests.exe").c_str()));
}

// Nothing full-screen on the test display: the desktop window found at the corner is not one; a window of ours
// covering the screen is, unless disabled or smaller.
TEST(EntryRules, FullScreenWindowAtTheCorner)
{
    EXPECT_EQ(nullptr, FindFullScreenWindow());
    EXPECT_FALSE(IsFullScreenWindow(GetDesktopWindow(), 1, 1));
    EXPECT_FALSE(IsFullScreenWindow(nullptr, 1, 1));
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // A class of its own: a static control would let the point through to what lies below it.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MwFullScreenTest";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, "full", WS_POPUP, 0, 0, cx, cy, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_NE(nullptr, w);
    ShowWindow(w, SW_SHOWNA);
    UpdateWindow(w);
    EXPECT_TRUE(IsFullScreenWindow(w, cx, cy));
    EXPECT_EQ(w, FindFullScreenWindow());
    EXPECT_FALSE(IsFullScreenWindow(w, cx + 1, cy));  // smaller than the screen
    EnableWindow(w, FALSE);
    EXPECT_FALSE(IsFullScreenWindow(w, cx, cy));
    DestroyWindow(w);
}

// A host that records what the proxy window hands out.
class RecordingHost : public StandInRoutingHost {
public:
    int Post(int cmd, intptr_t arg) override
    {
        if (cmd == CmdOpenVeveFile) {
            char* path = reinterpret_cast<char*>(arg);
            paths.push_back(path);
            Free(path);
        }
        posts.emplace_back(cmd, arg);
        return postResult;
    }
    int Execute(int cmd, intptr_t arg) override
    {
        executes.emplace_back(cmd, arg);
        return 0;
    }
    char* StrDup(const char* text) override
    {
        char* copy = static_cast<char*>(Alloc(static_cast<int>(strlen(text) + 1)));
        memcpy(copy, text, strlen(text) + 1);
        return copy;
    }
    std::vector<std::pair<int, intptr_t>> posts, executes;
    std::vector<std::string> paths;
    int postResult = 0;
};

typedef std::vector<std::pair<int, intptr_t>> Commands;

void PumpUntil(bool (*done)(HWND), HWND w, DWORD limit)
{
    const DWORD start = GetTickCount();
    while (!done(w) && GetTickCount() - start < limit) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
}

// Not a command: the mark of the proxy's session-end step among the executed commands.
constexpr int kWindowsBroughtBack = -100;
void PumpFor(DWORD ms)
{
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

struct ProxyFixture : testing::Test {
    void SetUp() override
    {
        proxy = new ProxyWindow(&host, CreateObject);
        // Written among the executed commands, so that the rows show when the parked windows come back.
        proxy->SetSessionEnd([this] { host.executes.emplace_back(kWindowsBroughtBack, 0); });
        ASSERT_EQ(0, proxy->Create());
        hwnd = proxy->GetHwnd();
        ASSERT_NE(nullptr, hwnd);
    }
    void TearDown() override { delete proxy; }
    void Open()
    {
        proxy->SetEnableDelay(10);
        proxy->SetActive(true);
        PumpUntil([](HWND w) -> bool { return IsWindowEnabled(w); }, hwnd, 3000);
        ASSERT_TRUE(IsWindowEnabled(hwnd));
        host.posts.clear();
    }
    RecordingHost host;
    ProxyWindow* proxy = nullptr;
    HWND hwnd = nullptr;
};

TEST_F(ProxyFixture, IsTheDisabledHiddenWindowThatOtherInstancesLookFor)
{
    EXPECT_EQ(hwnd, FindWindowA(kProxyClass, kProxyTitle));
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // An overlapped window (the system adds its caption), disabled, never shown.
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    EXPECT_EQ(static_cast<LONG>(WS_DISABLED), style & (WS_DISABLED | WS_POPUP | WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(0, GetWindowLongA(hwnd, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE);
    EXPECT_EQ(-1, proxy->Create());  // one window only
    EXPECT_EQ(0, SendMessageA(hwnd, WM_CLOSE, 0, 0));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(nullptr, WaitForProxyWindow(50, 10));  // disabled: not found
}

TEST_F(ProxyFixture, EnablesOnlyAfterTheDelayAndDisablesAtOnce)
{
    proxy->SetEnableDelay(60000);
    proxy->SetActive(true);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    // A second activation restarts the timer with the delay it has then.
    proxy->SetEnableDelay(10);
    proxy->SetActive(true);
    PumpUntil([](HWND w) -> bool { return IsWindowEnabled(w); }, hwnd, 3000);
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    EXPECT_EQ(hwnd, WaitForProxyWindow(50, 10));
    proxy->SetActive(false);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    // Deactivated before the timer fired: it stays disabled.
    proxy->SetActive(true);
    proxy->SetActive(false);
    PumpUntil([](HWND w) -> bool { return IsWindowEnabled(w); }, hwnd, 200);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
}

TEST_F(ProxyFixture, MessagesBecomeCommands)
{
    HWND other = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    const intptr_t otherArg = reinterpret_cast<intptr_t>(other);
    NMHDR header = {other, 2, 0};
    const struct {
        const char* what;
        bool open;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        Commands posts, executes;
        bool fromAnotherThread = false;  // sent from another thread, as another process's message arrives
    } cases[] = {
        {"thumbnail request", true, WM_NOTIFY, 1, otherArg, 0, {{CmdInvalidateThumbnail, otherArg}}, {}},
        {"show desktop with a notification header", true, WM_NOTIFY, 2, reinterpret_cast<LPARAM>(&header), 0, {},
         {}},
        {"a notification sent from another thread", true, WM_NOTIFY, 2, 0, 0, {}, {}, true},
        {"a thumbnail notification sent from another thread", true, WM_NOTIFY, 1, otherArg, 0, {}, {}, true},
        {"thumbnail of no window", true, WM_NOTIFY, 1, 0, 0, {}, {}},
        {"thumbnail of a stale handle", true, WM_NOTIFY, 1, 0x7ff0, 0, {}, {}},
        {"show desktop", true, WM_NOTIFY, 2, 0, 0, {{CmdShowDesktop, 0}}, {}},
        {"tutorial: accepted, no effect", true, WM_NOTIFY, 3, 0, 0, {}, {}},
        {"unknown request", true, WM_NOTIFY, 4, 0, 0, {}, {}},
        {"show desktop while disabled", false, WM_NOTIFY, 2, 0, 0, {}, {}},
        {"thumbnail while disabled", false, WM_NOTIFY, 1, otherArg, 0, {}, {}},
        {"logon", false, 0x02B1, 5, 0, 0, {{CmdEnable, 1}}, {}},
        {"logoff", false, 0x02B1, 6, 0, 0, {{CmdDisable, 1}}, {}},
        {"lock", true, 0x02B1, 7, 0, 0, {{CmdDisable, 1}}, {}},
        {"unlock", true, 0x02B1, 8, 0, 0, {{CmdEnable, 1}}, {}},
        {"remote connect", true, 0x02B1, 3, 0, 0, {}, {}},
        {"display change", false, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768), 0,
         {{CmdDisplayChanged, 0}, {CmdRecollectDesktop, 0}}, {}},
        {"setting change", false, WM_SETTINGCHANGE, 0, 0, 0, {{CmdRecollectDesktop, 0}}, {}},
        {"session end asked: yes, and stay", true, WM_QUERYENDSESSION, 0, 0, TRUE, {}, {}},
        {"session end cancelled", true, WM_ENDSESSION, FALSE, 0, 0, {}, {}},
        {"session ends", true, WM_ENDSESSION, TRUE, 0, 0, {},
         {{CmdSaveSettings, 0}, {kWindowsBroughtBack, 0}, {CmdExit, 0}}},
    };
    for (const auto& c : cases) {
        if (c.open) {
            Open();
        } else {
            proxy->SetActive(false);
        }
        host.posts.clear();
        host.executes.clear();
        LRESULT result = -2;
        if (c.fromAnotherThread) {
            std::atomic<bool> done{false};
            std::thread sender([&] {
                result = SendMessageA(hwnd, c.message, c.wParam, c.lParam);
                done = true;
            });
            const DWORD start = GetTickCount();
            while (!done && GetTickCount() - start < 5000) {
                PumpFor(5);
            }
            sender.join();
        } else {
            result = SendMessageA(hwnd, c.message, c.wParam, c.lParam);
        }
        EXPECT_EQ(c.result, result) << c.what;
        EXPECT_EQ(c.posts, host.posts) << c.what;
        EXPECT_EQ(c.executes, host.executes) << c.what;
    }
    DestroyWindow(other);
}

TEST_F(ProxyFixture, CopyDataOpensAPathOnlyWhenEnabledAndWellFormed)
{
    std::string longPath(300, 'a');
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    const struct {
        const char* what;
        bool open;
        const void* data;
        DWORD size;
        LRESULT result;
        std::vector<std::string> paths;
    } cases[] = {
        {"a path", true, "C:\\Loops\\a.lp", 14, TRUE, {"C:\\Loops\\a.lp"}},
        {"a path with bytes after its end", true, "C:\\b.lp\0junk", 12, TRUE, {"C:\\b.lp"}},
        {"no end within the data", true, unterminated, sizeof unterminated, TRUE, {}},
        {"no data", true, nullptr, 0, TRUE, {}},
        {"longer than a path buffer", true, longPath.c_str(), 301, TRUE, {}},
        {"while disabled", false, "C:\\c.lp", 8, FALSE, {}},
    };
    for (const auto& c : cases) {
        if (c.open) {
            Open();
        } else {
            proxy->SetActive(false);
        }
        host.paths.clear();
        COPYDATASTRUCT data = {0, c.size, const_cast<void*>(c.data)};
        EXPECT_EQ(c.result, SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data))) << c.what;
        EXPECT_EQ(c.paths, host.paths) << c.what;
    }
}

// The host's start-up with modules that start at once; the loop store is what differs.
IVeveStore* storeToGive = nullptr;
int storeResult = 0;
struct NoComponent final : MainThreadComponent {
    int Init() override { return 0; }
    int OnTimer() override { return 0; }
};
IHost* startHost = nullptr;
int MakeComponent(IDispatcher** out)
{
    *out = startHost->CreateDispatcher();
    (*out)->SetOwner(new NoComponent);
    return 0;
}
std::vector<std::string> teardownOrder;
int WINAPI DropComponent(IDispatcher* d)
{
    teardownOrder.push_back("module");
    delete static_cast<NoComponent*>(d->GetOwner());
    return startHost->DestroyDispatcher(d);
}
int WINAPI MakeStrip(IHost* h, IDispatcher** out, IStrip**) { return startHost = h, MakeComponent(out); }
int WINAPI MakeVeve(IHost* h, IDispatcher** out, IVeveInfo**) { return startHost = h, MakeComponent(out); }
int WINAPI SetHost(IHost*) { return 0; }
int WINAPI MakeInput(IDispatcher** out, IInputManager**) { return MakeComponent(out); }
int WINAPI MakeCapture(IDispatcher** out, ICaptureManager**) { return MakeComponent(out); }
int WINAPI MakeHook(IDispatcher** out, IHookManager**) { return MakeComponent(out); }
int WINAPI MakeStore(IHost*, IVeveStore** out) { return *out = storeToGive, storeResult; }
int destroyedStores = 0;
int WINAPI DropStore(IVeveStore*)
{
    teardownOrder.push_back("store");
    return ++destroyedStores, 0;
}

struct EmptyStore final : StandInVeveStore {
    int LoadPlugins(const char* folder) override { return plugins = folder, 0; }
    int UnloadPlugins() override { return 0; }
    std::string plugins;
};

HostLibraries StartUpLibraries()
{
    HostLibraries l = {};
    l.CreateObject = CreateObject;
    l.CreateStrip = MakeStrip;
    l.CreateVeve = MakeVeve;
    l.SetManagersHost = SetHost;
    l.CreateInputManager = MakeInput;
    l.CreateCaptureManager = MakeCapture;
    l.CreateHookManager = MakeHook;
    l.DestroyStrip = l.DestroyVeve = l.DestroyInputManager = l.DestroyCaptureManager = l.DestroyHookManager =
        DropComponent;
    l.CreateVeveStore = MakeStore;
    l.DestroyVeveStore = DropStore;
    return l;
}

TEST(HostStartUp, AStoreExportThatGivesNoStoreFailsStartUp)
{
    const HostLibraries l = StartUpLibraries();
    EmptyStore store;
    const struct {
        const char* what;
        IVeveStore* store;
        int result;
        int startUp;
    } cases[] = {
        {"success without a store", nullptr, 0, -1},
        {"failure", &store, -1, -1},
        {"a store", &store, 0, 0},
    };
    TestRegistryKey key("startup");
    for (const auto& c : cases) {
        storeToGive = c.store;
        storeResult = c.result;
        destroyedStores = 0;
        {
            System system;
            system.SetRegistryLocation(HKEY_CURRENT_USER, key.Path());
            system.SetLibraries(l);
            EXPECT_EQ(c.startUp, system.StartUp()) << c.what;
            EXPECT_EQ(-1, system.StartUp()) << c.what << ": start-up runs once";
            EXPECT_EQ(c.startUp == 0, system.GetProxy() != nullptr) << c.what;
            EXPECT_EQ(c.startUp == 0 ? &store : nullptr, system.GetLoadSave()) << c.what;
            system.Teardown();
            EXPECT_EQ(nullptr, FindWindowA(kProxyClass, kProxyTitle)) << c.what;
        }
        EXPECT_EQ(c.startUp == 0 ? 1 : 0, destroyedStores) << c.what;
        EXPECT_FALSE(CommandQueue::IsOpen()) << c.what << ": the teardown closes the main thread's queue";
    }
    char folder[MAX_PATH];
    ASSERT_EQ(0, GetProgramFolder(folder, sizeof folder));
    EXPECT_EQ(std::string(folder) + "\\zpl", store.plugins);
}

// The Veve's thread may be inside the store (a save, a relaunch running plug-in code) until the modules are gone.
TEST(HostStartUp, TheStoreGoesAfterTheModules)
{
    const HostLibraries l = StartUpLibraries();
    EmptyStore store;
    TestRegistryKey key("teardown");
    storeToGive = &store;
    storeResult = 0;
    {
        System system;
        system.SetRegistryLocation(HKEY_CURRENT_USER, key.Path());
        system.SetLibraries(l);
        ASSERT_EQ(0, system.StartUp());
        teardownOrder.clear();
        system.Teardown();
    }
    EXPECT_EQ(std::vector<std::string>({"module", "module", "module", "module", "module", "store"}), teardownOrder);
}


// Nothing but the start-up opens the main thread's command queue: a command that a worker thread executes or
// posts to a main-thread component runs there once the main thread takes its messages.
TEST(HostStartUp, OpensTheMainThreadsCommandQueue)
{
    EmptyStore store;
    storeToGive = &store;
    storeResult = 0;
    TestRegistryKey key("queue");
    ASSERT_FALSE(CommandQueue::IsOpen());
    System system;
    system.SetRegistryLocation(HKEY_CURRENT_USER, key.Path());
    system.SetLibraries(StartUpLibraries());
    ASSERT_EQ(0, system.StartUp());
    EXPECT_TRUE(CommandQueue::IsOpen());
    std::atomic<int> executed{-2}, posted{-2};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        executed = system.Execute(CmdEnable, EnableLevelAutomatic);
        posted = system.Post(CmdDisable, EnableLevelAutomatic);
        done = true;
    });
    const DWORD start = GetTickCount();
    while (!done && GetTickCount() - start < 10000) {
        PumpFor(10);
    }
    worker.join();
    EXPECT_EQ(0, executed.load()) << "the executed command did not run on the main thread";
    EXPECT_EQ(0, posted.load());
    PumpFor(50);
    EXPECT_FALSE(system.IsEnabled()) << "the posted command did not run on the main thread";
    system.Teardown();
    EXPECT_FALSE(CommandQueue::IsOpen());
}

// The proxy takes requests only in normal mode, and the session's notices go through the host's enable levels.
TEST(HostStartUp, ProxyFollowsTheModeAndSessionNoticesTheLevels)
{
    EmptyStore store;
    storeToGive = &store;
    storeResult = 0;
    TestRegistryKey key("proxy");
    {
        System system;
        system.SetRegistryLocation(HKEY_CURRENT_USER, key.Path());
        system.SetLibraries(StartUpLibraries());
        system.SetProxyDelay(10);
        ASSERT_EQ(0, system.StartUp());
        HWND proxy = system.GetProxy()->GetHwnd();
        auto enabledSoon = [&] {
            PumpUntil([](HWND w) -> bool { return IsWindowEnabled(w); }, proxy, 3000);
            return IsWindowEnabled(proxy) != FALSE;
        };
        EXPECT_EQ(0, system.Execute(CmdEnable, EnableLevelAutomatic));
        system.ActivateProxy(true);
        EXPECT_TRUE(enabledSoon());
        EXPECT_EQ(0, system.Execute(CmdSetMode, HostModeScrolling));
        EXPECT_FALSE(IsWindowEnabled(proxy));  // at once
        EXPECT_EQ(0, system.Execute(CmdSetMode, HostModeNormal));
        EXPECT_TRUE(enabledSoon());

        const struct {
            const char* what;
            int userLevel;  // 0: the user did nothing; else the user's last command
            int userCmd;
            std::vector<WPARAM> events;
            bool enabled;
        } cases[] = {
            {"lock", 0, 0, {7}, false},
            {"lock and unlock", 0, 0, {7, 8}, true},
            {"logoff and logon", 0, 0, {6, 5}, true},
            {"lock while the user disabled the system", EnableLevelUser, CmdDisable, {7, 8}, false},
        };
        for (const auto& c : cases) {
            system.Execute(CmdDisable, EnableLevelUser);
            system.Execute(CmdEnable, EnableLevelUser);
            if (c.userCmd) {
                system.Execute(c.userCmd, c.userLevel);
            }
            for (WPARAM e : c.events) {
                SendMessageA(proxy, 0x02B1, e, 0);
                PumpFor(20);  // the notice's posted command runs on this thread
            }
            EXPECT_EQ(c.enabled, system.IsEnabled()) << c.what;
        }
        system.Teardown();
    }
}


// The start-up's GUI and resource steps over the program's own resource package and a recording GUI manager.
FakeGui* guiToGive = nullptr;
int WINAPI MakeGui(IGuiManager** out)
{
    guiToGive->AddRef();
    return *out = guiToGive, 0;
}
int WINAPI FailGui(IGuiManager** out) { return *out = nullptr, -1; }
int WINAPI MakeResources(IResourceManager** out) { return *out = new ResourceManager(), 0; }
void WINAPI NoSleep(DWORD) {}

TEST(HostStartUp, OpensThePackageShowsTheSplashAndHandsTheSkinToTheGui)
{
    EmptyStore store;
    storeToGive = &store;
    storeResult = 0;
    TestRegistryKey key("windows");
    char program[MAX_PATH], previous[MAX_PATH], elsewhere[MAX_PATH];
    ASSERT_EQ(0, GetProgramFolder(program, sizeof program));
    GetCurrentDirectoryA(sizeof previous, previous);
    GetTempPathA(sizeof elsewhere, elsewhere);
    WaitWindowServices services;
    services.sleep = NoSleep;
    // Files that a killed run of the program left in its temporary folder would keep the folder there.
    char temp[MAX_PATH];
    System::GetTempFolder(temp, sizeof temp);
    WIN32_FIND_DATAA item;
    HANDLE found = FindFirstFileA((std::string(temp) + "\\*").c_str(), &item);
    if (found != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileA((std::string(temp) + "\\" + item.cFileName).c_str());
        } while (FindNextFileA(found, &item));
        FindClose(found);
    }
    RemoveDirectoryA(temp);
    const struct {
        const char* what;
        const char* folder;  // the current folder, where the package is looked for
        bool guiFails;
        const char* failure;
    } cases[] = {
        {"the program's folder", program, false, nullptr},
        {"no package in the current folder", elsewhere, false, "resource package"},
        {"no GUI manager", program, true, "GUI manager"},
    };
    for (const auto& c : cases) {
        FakeGui gui;
        guiToGive = &gui;
        HostLibraries l = StartUpLibraries();
        l.CreateGuiManager = c.guiFails ? FailGui : MakeGui;
        l.CreateResourceManager = MakeResources;
        SetCurrentDirectoryA(c.folder);
        CommandQueue::Open();
        {
            System system;
            system.SetRegistryLocation(HKEY_CURRENT_USER, key.Path());
            system.SetLibraries(l);
            system.SetWaitWindowServices(services);
            ProgramEnvironment environment;
            environment.SetSystem(&system);
            system.SetEnvironment(&environment);
            int result = system.StartUp();
            EXPECT_EQ(c.failure ? -1 : 0, result) << c.what;
            EXPECT_STREQ(c.failure, system.GetStartUpFailure()) << c.what;
            // The splash is gone either way; the loading window waits hidden.
            EXPECT_EQ(nullptr, FindWindowA("QVWnd", "Marrowins Splash Window")) << c.what;
            if (!c.failure) {
                EXPECT_EQ(&gui, system.GetGui());
                ASSERT_TRUE(system.GetResources());
                EXPECT_TRUE(gui.provider) << "skin 129";
                EXPECT_EQ(1, gui.shadowPatterns) << "image 205";
                EXPECT_EQ(1u, gui.layered.size()) << "the splash was shown";
                HWND loading = FindWindowA("QVWnd", "Marrowins Loading Window");
                ASSERT_TRUE(loading);
                EXPECT_FALSE(IsWindowVisible(loading));
                // The busy mode shows it over the screen and normal mode hides it.
                EXPECT_EQ(0, system.Execute(CmdEnable, EnableLevelAutomatic));
                EXPECT_EQ(0, system.Execute(CmdSetMode, HostModeBusy));
                EXPECT_TRUE(IsWindowVisible(loading));
                EXPECT_EQ(0, system.Execute(CmdSetMode, HostModeNormal));
                EXPECT_FALSE(IsWindowVisible(loading));
            }
            system.Teardown();
            EXPECT_EQ(nullptr, FindWindowA("QVWnd", "Marrowins Loading Window")) << c.what;
            EXPECT_EQ(1, gui.GetRefCount()) << c.what << ": the host and the resource manager let the GUI go";
        }
        CommandQueue::Close();
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(temp)) << c.what << ": the empty temporary folder goes";
    }
    SetCurrentDirectoryA(previous);
}

}  // namespace

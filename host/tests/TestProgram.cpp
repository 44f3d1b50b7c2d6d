#include <windows.h>

// marrowins_testhost.exe: the program's entry and host object over fake modules that start at once, so that
// tests can run the single instance, the forwarding and the proxy window as real processes. Only this program
// reads its switches, from the environment (a hidden relaunch inherits them):
//   MW_TESTHOST_JOURNAL     file that gets one line per message box shown and per command the fake Strip gets
//   MW_TESTHOST_KEY         settings key under HKCU; anything outside the tests' own key is ignored
//   MW_TESTHOST_PROXYDELAY, MW_TESTHOST_PROXYWAIT, MW_TESTHOST_COPYLIMIT   time limits in ms
//   MW_TESTHOST_OS          "major.minor", the version the gate sees
//   MW_TESTHOST_FAIL        "init": a module's Init fails; "store": the store export gives no store
//   MW_TESTHOST_CRASH       "main": the main-thread component faults on its 20th tick, and the crash message
//                           faults again; "worker-throw": the Strip's thread throws an exception that nobody
//                           catches on its 20th tick; "worker-abort": the Strip's thread aborts on its 20th tick;
//                           "after-quit": the main-thread component asks to exit on its
//                           20th tick and the Veve's thread faults while it stops; "veve-places": the Veve's
//                           thread places the windows titled "mw-parked" beyond the screen's right edge on every
//                           tick, as it does when it comes to rest, and the Strip's thread faults on its 20th
//                           tick; the crash message stays up until the event "MarrowinsTestCrashBoxAnswer" is set
//   MW_TESTHOST_HOLD        "veve-waits": on its 20th tick the Veve's thread executes a command on the main
//                           thread, whose handler holds the main thread in a wait until the shutdown begins

#include "host/Entry.h"
#include "host/MessageWait.h"
#include "host/ProgramEnvironment.h"
#include "host/System.h"
#include "common/ObjectFactory.h"
#include "common/Text.h"
#include "loopfiles/IVeveStore.h"
#include "testsupport/StandInModules.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr const char kTestKeyRoot[] = "Software\\Quorvane\\MarrowinsTests\\";

std::string Switch(const char* name)
{
    char value[MAX_PATH] = "";
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? value : "";
}

DWORD SwitchMs(const char* name, DWORD fallback)
{
    const std::string v = Switch(name);
    return v.empty() ? fallback : static_cast<DWORD>(strtoul(v.c_str(), nullptr, 10));
}

// One line per call. Appends of several processes are not atomic here (two writers may both write at the old
// end), so a named mutex takes them in turn.
void Journal(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Journal(const char* format, ...)
{
    const std::string path = Switch("MW_TESTHOST_JOURNAL");
    if (path.empty()) {
        return;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const std::string line = std::to_string(GetCurrentProcessId()) + " " + text + "\n";
    HANDLE turn = CreateMutexA(nullptr, FALSE, "MarrowinsTestJournal");
    const DWORD waited = turn ? WaitForSingleObject(turn, 5000) : WAIT_FAILED;
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        ReleaseMutex(turn);
    }
    if (turn) {
        CloseHandle(turn);
    }
}

IHost* moduleHost = nullptr;

// A module's component: the Strip's logs the commands that the proxy window and the host hand out.
void Fault()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

enum Role { RoleStrip, RoleVeve, RoleInput, RoleOther };

// The crash message is up (from before the Veve's next placing), and the Veve has placed once since.
volatile LONG crashBoxUp = 0;
HANDLE placedWhileBoxUp = CreateEventA(nullptr, TRUE, FALSE, nullptr);

struct Placing {
    int tried = 0;
    int moved = 0;
};

BOOL CALLBACK PlaceParked(HWND window, LPARAM param)
{
    // Only other processes' windows: the text of this one's would be asked of their thread, which may be held in
    // the crash message.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[32] = "";
    RECT r;
    if (process == GetCurrentProcessId() || !GetWindowTextA(window, title, sizeof title) ||
        strcmp(title, "mw-parked") != 0 || !GetWindowRect(window, &r)) {
        return TRUE;
    }
    auto* placing = reinterpret_cast<Placing*>(param);
    ++placing->tried;
    const int x = 3 * GetSystemMetrics(SM_CXSCREEN);
    placing->moved += moduleHost->GetWindowServices()->MoveTopWindow(window, x, r.top, 0) == 0;
    return TRUE;
}

void PlaceParkedWindows()
{
    const bool boxUp = crashBoxUp != 0;
    Placing placing;
    EnumWindows(PlaceParked, reinterpret_cast<LPARAM>(&placing));
    if (boxUp && WaitForSingleObject(placedWhileBoxUp, 0) == WAIT_TIMEOUT) {
        Journal("veve placed %d of %d while the box was up", placing.moved, placing.tried);
        SetEvent(placedWhileBoxUp);
    }
}

struct FakeComponent : IComponent {
    FakeComponent(IDispatcher* d, const char* name) : dispatcher(d), name(name) {}
    virtual ~FakeComponent() = default;
    int Init() override;
    int OnTimer() override;
    int ThreadInit() override { return 0; }
    int Run() override { return dispatcher->RunMessageVeve(); }
    // The real components bring other applications' windows back here (the Veve) and end the pseudo-maximized
    // state (the hook manager).
    int ThreadExit() override
    {
        Journal("thread exit %s", name);
        if (role == RoleVeve && Switch("MW_TESTHOST_CRASH") == "after-quit") {
            Fault();
        }
        return 0;
    }
    void OnThreadMessage(MSG*) override {}
    IDispatcher* dispatcher;
    const char* name;
    bool logs = false;
    Role role = RoleOther;
    int ticks = 0;
};

int FakeComponent::OnTimer()
{
    const std::string crash = Switch("MW_TESTHOST_CRASH");
    if (role == RoleVeve && crash == "veve-places") {
        PlaceParkedWindows();
    }
    if (++ticks != 20) {
        return 0;
    }
    if (role == RoleVeve && Switch("MW_TESTHOST_HOLD") == "veve-waits") {
        Journal("veve executes");
        const int result = moduleHost->Execute(CmdWheel, 0);
        Journal("veve answered %d", result);
    }
    if (role == RoleInput && crash == "main") {
        Fault();
    } else if (role == RoleInput && crash == "after-quit") {
        moduleHost->Post(CmdExit, 0);
    } else if (role == RoleStrip && crash == "worker-throw") {
        throw std::runtime_error("nobody catches this");
    } else if (role == RoleStrip && crash == "veve-places") {
        Fault();
    } else if (role == RoleStrip && crash == "worker-abort") {
        abort();  // as a module's own C++ runtime ends an exception that nobody catches
    }
    return 0;
}

int WINAPI CrashBox(HWND, LPCSTR text, LPCSTR, UINT type)
{
    Journal("crash box %#x %s", type, text);
    const std::string crash = Switch("MW_TESTHOST_CRASH");
    if (crash == "main") {
        Fault();
    }
    if (crash == "veve-places") {
        InterlockedExchange(&crashBoxUp, 1);
        WaitForSingleObject(placedWhileBoxUp, 10000);
        HANDLE answer = OpenEventA(SYNCHRONIZE, FALSE, "MarrowinsTestCrashBoxAnswer");
        if (answer) {
            WaitForSingleObject(answer, 10000);
            CloseHandle(answer);
        }
    }
    return IDOK;
}

template <int Cmd>
int LogCommand(IComponent*, intptr_t arg)
{
    if (Cmd == CmdOpenVeveFile) {
        char* path = reinterpret_cast<char*>(arg);
        Journal("cmd %d %s", Cmd, path ? path : "(null)");
        moduleHost->Free(path);
    } else {
        Journal("cmd %d %ld", Cmd, static_cast<long>(arg));
    }
    return 0;
}

// Holds the main thread in a wait (which takes sent messages, the session's end among them) until the shutdown.
int HoldMainThread(IComponent*, intptr_t)
{
    Journal("main holds");
    HANDLE shutdown = moduleHost->GetShutdownEvent();
    WaitWithMessages(1, &shutdown, FALSE, 20000);
    return 0;
}

int FakeComponent::Init()
{
    if (role == RoleInput && Switch("MW_TESTHOST_HOLD") == "veve-waits") {
        dispatcher->RegisterCommand(CmdWheel, HoldMainThread);
    }
    if (Switch("MW_TESTHOST_FAIL") == "init" && !logs) {
        return -1;
    }
    if (!logs) {
        return 0;
    }
    const struct {
        int cmd;
        CommandHandler handler;
    } logged[] = {
        {CmdEnable, LogCommand<CmdEnable>},
        {CmdDisable, LogCommand<CmdDisable>},
        {CmdShowDesktop, LogCommand<CmdShowDesktop>},
        {CmdInvalidateThumbnail, LogCommand<CmdInvalidateThumbnail>},
        {CmdDisplayChanged, LogCommand<CmdDisplayChanged>},
        {CmdOpenVeveFile, LogCommand<CmdOpenVeveFile>},
        {CmdRecollectDesktop, LogCommand<CmdRecollectDesktop>},
    };
    for (const auto& l : logged) {
        dispatcher->RegisterCommand(l.cmd, l.handler);
    }
    return 0;
}

int MakeComponent(IHost* host, const char* name, bool threaded, bool logs, IDispatcher** out, Role role = RoleOther)
{
    moduleHost = host;
    *out = threaded ? host->CreateThreadedDispatcher() : host->CreateDispatcher();
    if (!*out) {
        return -1;
    }
    auto* c = new FakeComponent(*out, name);
    c->logs = logs;
    c->role = role;
    (*out)->SetOwner(c);
    return 0;
}

int WINAPI DestroyComponent(IDispatcher* d)
{
    IComponent* owner = d->GetOwner();
    moduleHost->DestroyDispatcher(d);
    delete static_cast<FakeComponent*>(owner);
    return 0;
}

int WINAPI CreateStrip(IHost* h, IDispatcher** out, IStrip**)
{
    return MakeComponent(h, "Strip", true, true, out, RoleStrip);
}
int WINAPI CreateVeve(IHost* h, IDispatcher** out, IVeveInfo**)
{
    return MakeComponent(h, "Veve", true, false, out, RoleVeve);
}
int WINAPI SetManagersHost(IHost* h) { return moduleHost = h, 0; }
int WINAPI CreateInput(IDispatcher** out, IInputManager**)
{
    return MakeComponent(moduleHost, "Input", false, false, out, RoleInput);
}
int WINAPI CreateCapture(IDispatcher** out, ICaptureManager**)
{
    return MakeComponent(moduleHost, "Capture", true, false, out);
}
int WINAPI CreateHook(IDispatcher** out, IHookManager**) { return MakeComponent(moduleHost, "Hook", true, false, out); }

struct FakeStore final : StandInVeveStore {
    int LoadPlugins(const char*) override { return 0; }
    int UnloadPlugins() override { return 0; }
};

int WINAPI CreateStore(IHost*, IVeveStore** out)
{
    *out = Switch("MW_TESTHOST_FAIL") == "store" ? nullptr : new FakeStore;
    return 0;
}

int WINAPI DestroyStore(IVeveStore* store)
{
    delete static_cast<FakeStore*>(store);
    return 0;
}

HostLibraries FakeLibraries()
{
    HostLibraries l = {};
    l.CreateObject = CreateObject;
    l.CreateStrip = CreateStrip;
    l.DestroyStrip = DestroyComponent;
    l.CreateVeve = CreateVeve;
    l.DestroyVeve = DestroyComponent;
    l.SetManagersHost = SetManagersHost;
    l.CreateInputManager = CreateInput;
    l.DestroyInputManager = DestroyComponent;
    l.CreateCaptureManager = CreateCapture;
    l.DestroyCaptureManager = DestroyComponent;
    l.CreateHookManager = CreateHook;
    l.DestroyHookManager = DestroyComponent;
    l.CreateVeveStore = CreateStore;
    l.DestroyVeveStore = DestroyStore;
    return l;
}

class TestEnvironment final : public ProgramEnvironment {
public:
    void PlayTutorial() override { Journal("tutorial"); }
    void StartUpdater() override { Journal("updater"); }
};

class TestProgram final : public EntryParts {
public:
    TestProgram()
    {
        proxyWaitLimit = SwitchMs("MW_TESTHOST_PROXYWAIT", proxyWaitLimit);
        copyDataLimit = SwitchMs("MW_TESTHOST_COPYLIMIT", copyDataLimit);
        proxyPollInterval = 20;
        crashMessage = CrashBox;
    }
    int ShowMessage(const char* text, UINT type) override
    {
        Journal("box %#x %s", type, text);
        return IDOK;
    }
    void GetOsVersion(DWORD* major, DWORD* minor) override
    {
        const std::string v = Switch("MW_TESTHOST_OS");
        unsigned a = 0, b = 0;
        if (v.empty() || sscanf(v.c_str(), "%u.%u", &a, &b) != 2) {
            EntryParts::GetOsVersion(major, minor);
            return;
        }
        *major = a;
        *minor = b;
    }
    void Configure(System& system) override
    {
        system.SetLibraries(FakeLibraries());
        environment_.SetSystem(&system);
        system.SetEnvironment(&environment_);
        system.SetProxyDelay(SwitchMs("MW_TESTHOST_PROXYDELAY", 1000));
        // Never the program's own settings key.
        std::string key = Switch("MW_TESTHOST_KEY");
        if (key.compare(0, strlen(kTestKeyRoot), kTestKeyRoot) != 0) {
            key = std::string(kTestKeyRoot) + "testhost";
        }
        system.SetRegistryLocation(HKEY_CURRENT_USER, key.c_str());
    }

private:
    TestEnvironment environment_;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    TestProgram program;
    const int result = RunProgram(__argc, __argv, program);
    Journal("exit %d", result);
    return result;
}

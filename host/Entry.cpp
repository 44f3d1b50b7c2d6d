/*
 * Takes the process from its command line to its exit code. RunProgram checks the system version,
 * then opens the named mutex to learn whether another instance runs. Next, ForwardCommandLine
 * either settles the first argument through a proxy window, which ends this process, or lets
 * RunSystem build the host object and run its main loop. The mutex state is passed along because a
 * relaunch has to give it up. The thread id and host pointer kept here serve the getters at the
 * end.
 */
#include <windows.h>

#include "Entry.h"
#include "CrashPath.h"

#include "ProgramFolder.h"
#include "ProxyWindow.h"
#include "System.h"
#include "common/Raii.h"

#include <shellapi.h>

#include <cstring>

namespace {

constexpr const char kInvalidOs[] = "Invalid OS version";
constexpr const char kAlreadyRunning[] = "Marrowins is already running";
constexpr const char kUnableToLoad[] = "Unable to load Marrowins";
constexpr const char kUnableToCommunicate[] = "Unable to communicate with Marrowins";
constexpr const char kUnableToCreate[] = "Unable to create the system";

DWORD mainThreadId = 0;
IHost* programHost = nullptr;

struct InstanceState {
    HANDLE mutex = nullptr;  // held until the process ends, closed only before a hidden relaunch
    bool otherRuns = false;
};

void ShowError(EntryParts& parts, const char* text)
{
    parts.ShowMessage(text, MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// The relaunched copy must become the single instance, so this process lets go of the mutex first.
int RelaunchHidden(InstanceState& instance)
{
    // Cleared after closing, so that the cleanup in RunProgram does not close the handle a second
    // time.
    if (instance.mutex) {
        CloseHandle(instance.mutex);
        instance.mutex = nullptr;
    }
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result equal to the buffer size means the path was cut off, and a cut path must not be
    // started.
    if (length == 0 || length >= sizeof path) {
        return -1;
    }
    // The copy gets no arguments: this process stays to hand the request over once the copy's
    // proxy window is up. ShellExecuteA reports success by a value above 32.
    const HINSTANCE r = ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_HIDE);
    return reinterpret_cast<INT_PTR>(r) > 32 ? 0 : -1;
}

// The running instance's current directory is its program folder, so a relative path is resolved here, where
// the user meant it.
bool MakeAbsolute(const char* path, char* out, DWORD size)
{
    const DWORD length = GetFullPathNameA(path, size, out, nullptr);
    // On success the length excludes the terminator, otherwise it is the size needed: with 260
    // bytes, a 259 character path returns 259 and fits, one of 260 returns 261 and is refused.
    return length > 0 && length < size;
}

int SendPath(HWND proxy, const char* path, DWORD limit)
{
    COPYDATASTRUCT data = {};
    data.dwData = 0;
    // The terminator travels too: a path of 4 characters is sent as 5 bytes.
    data.cbData = static_cast<DWORD>(strlen(path) + 1);
    data.lpData = const_cast<char*>(path);
    DWORD_PTR answer = 0;
    // A hung instance must not hang this process too.
    const LRESULT sent = SendMessageTimeoutA(proxy, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_ABORTIFHUNG, limit, &answer);
    // Tells only whether the message was processed in time; the window's own answer is not looked
    // at.
    return sent ? 0 : -1;
}

// A negative result ends the process; 0 lets the entry go on.
int ForwardCommandLine(int argc, char** argv, InstanceState& instance, EntryParts& parts)
{
    if (argc < 2 || !argv[1]) {
        return 0;
    }
    const CommandLineRequest what = ClassifyArgument(argv[1]);
    char path[MAX_PATH] = "";
    if (what.path && !MakeAbsolute(argv[1], path, sizeof path)) {
        ShowError(parts, kUnableToCommunicate);
        return -1;
    }
    // With no instance running, a request that needs none started, such as -showdesktop, ends here
    // without a message.
    if (!instance.otherRuns) {
        if (!what.start) {
            return -1;
        }
        if (RelaunchHidden(instance) != 0) {
            ShowError(parts, kUnableToLoad);
            return -1;
        }
    }
    const HWND proxy = WaitForProxyWindow(parts.proxyWaitLimit, parts.proxyPollInterval);
    if (!proxy) {
        ShowError(parts, kUnableToCommunicate);
        return -1;
    }
    if (what.request) {
        PostMessageA(proxy, WM_NOTIFY, what.request, 0);
        return -1;
    }
    if (what.path) {
        if (SendPath(proxy, path, parts.copyDataLimit) != 0) {
            ShowError(parts, kUnableToCommunicate);
        }
        return -1;
    }
    return 0;  // an unknown option forwards nothing
}

int RunSystem(EntryParts& parts, const char* previousDirectory)
{
    System system;
    parts.Configure(system);
    // Published before StartUp, so code that runs during start-up can already get the host;
    // cleared on every return, before the system object is destroyed.
    programHost = &system;
    defer { programHost = nullptr; };
    if (system.StartUp() != 0) {
        system.Teardown();
        if (previousDirectory) {
            SetCurrentDirectoryA(previousDirectory);
        }
        ShowError(parts, kUnableToCreate);
        return -1;
    }
    InstallCrashFilter(mainThreadId, parts.crashMessage);
    const int result = system.RunMainVeve();
    system.Teardown();
    // Checked after Teardown, since the main loop can no longer notice such a crash; the call ends
    // the process with exit code 1, not with the loop's result.
    if (IsCrashNoticed()) {
        RunCrashPath();  // a worker crashed while the teardown stopped it
    }
    if (previousDirectory) {
        SetCurrentDirectoryA(previousDirectory);
    }
    return result;
}

}  // namespace

int EntryParts::ShowMessage(const char* text, UINT type)
{
    return MessageBoxA(nullptr, text, kProgramCaption, type);
}

void EntryParts::GetOsVersion(DWORD* major, DWORD* minor)
{
    OSVERSIONINFOA info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) {
        *major = *minor = 0;
        return;
    }
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
}

bool IsSupportedOs(DWORD major, DWORD minor)
{
    // Admits 5.1 and 5.2; 5.0, 6.0 and the 0.0 of a failed version query are refused.
    return major == 5 && minor >= 1;
}

CommandLineRequest ClassifyArgument(const char* argument)
{
    if (!argument || !*argument) {
        return {0, false, false};
    }
    if (strcmp(argument, "-showdesktop") == 0) {
        return {ProxyRequestShowDesktop, false, false};
    }
    if (strcmp(argument, "-playtutorial") == 0) {
        return {ProxyRequestTutorial, true, false};
    }
    // Comes after the known options, so any other argument with a leading dash is an unknown
    // option, even if a file has that name.
    if (argument[0] == '-') {
        return {0, false, false};
    }
    return {0, true, true};
}

HWND WaitForProxyWindow(DWORD limit, DWORD interval)
{
    const DWORD start = GetTickCount();
    for (;;) {
        // A stale or busy instance's window may be there too: any enabled one will do.
        for (HWND w = FindWindowExA(nullptr, nullptr, kProxyClass, kProxyTitle); w;
             w = FindWindowExA(nullptr, w, kProxyClass, kProxyTitle)) {
            if (IsWindowEnabled(w)) {
                return w;
            }
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms. Tested after the search, so even a limit of 0 looks once.
        if (GetTickCount() - start >= limit) {
            return nullptr;
        }
        Sleep(interval);
    }
}

DWORD GetProgramMainThreadId()
{
    return mainThreadId;
}

IHost* GetProgramHost()
{
    return programHost;
}

int RunProgram(int argc, char** argv, EntryParts& parts)
{
    mainThreadId = GetCurrentThreadId();
    DWORD major = 0, minor = 0;
    parts.GetOsVersion(&major, &minor);
    if (!IsSupportedOs(major, minor)) {
        ShowError(parts, kInvalidOs);
        return -1;
    }
    InstanceState instance;
    // Created unowned and never waited on: the existence of the name is the signal, so the handle
    // has to stay open while this instance runs.
    instance.mutex = CreateMutexA(nullptr, FALSE, kInstanceMutexName);
    // The last error has to be read right after the creation. A mutex that cannot be opened counts
    // as another instance.
    instance.otherRuns = !instance.mutex || GetLastError() == ERROR_ALREADY_EXISTS;
    defer {
        if (instance.mutex) {
            CloseHandle(instance.mutex);
        }
    };
    if (ForwardCommandLine(argc, argv, instance, parts) < 0) {
        return -1;
    }
    if (instance.otherRuns) {
        parts.ShowMessage(kAlreadyRunning, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return -1;
    }
    char previous[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof previous, previous);
    const bool restore = length > 0 && length < sizeof previous;
    char folder[MAX_PATH];
    // Done only after the command line was handled, because a relative path there refers to the
    // directory the user started from.
    if (GetProgramFolder(folder, sizeof folder) == 0) {
        SetCurrentDirectoryA(folder);
    }
    return RunSystem(parts, restore ? previous : nullptr);
}

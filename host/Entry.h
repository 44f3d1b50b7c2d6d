#pragma once
#include <windows.h>

#include "CrashPath.h"

class System;

// The single-instance mutex: one per user session.
constexpr const char kInstanceMutexName[] = "Quorvane_Marrowins";
// Every message of the entry has this caption.
constexpr const char kProgramCaption[] = "Marrowins";

// What the entry's run depends on besides the command line: the messages it shows, the version the system
// reports, its time limits and how the host object gets its libraries. The program gives the real pieces; the
// test build answers the messages itself and gives fake modules.
struct EntryParts {
    virtual ~EntryParts() = default;
    // Shows a message with the program's caption; the button pressed.
    virtual int ShowMessage(const char* text, UINT type);
    virtual void GetOsVersion(DWORD* major, DWORD* minor);
    // Gives the host object its libraries, environment and settings location before its start-up.
    virtual void Configure(System& system) = 0;

    // Tells the user of a crash before the process ends.
    CrashMessageFn crashMessage = MessageBoxA;

    DWORD proxyWaitLimit = 20000;   // how long a second instance looks for the enabled proxy window
    DWORD proxyPollInterval = 100;  // and how often
    DWORD copyDataLimit = 10000;    // how long it waits for the running instance to take a path
};

// The program: admits the supported versions, keeps one instance, forwards a request given on the command line
// to the running instance (starting a hidden one first when none runs), else builds and runs the host object.
// The process exit code: the main loop's result after a normal run, -1 in every other case.
int RunProgram(int argc, char** argv, EntryParts& parts);

// Windows XP and Server 2003 only.
bool IsSupportedOs(DWORD major, DWORD minor);

// What the first argument asks for: a request code for the proxy window (0 none), whether a hidden instance is
// started when none runs, and whether the argument is a loop file path.
struct CommandLineRequest {
    WPARAM request;
    bool start;
    bool path;
};
CommandLineRequest ClassifyArgument(const char* argument);

// The running instance's proxy window once it is enabled, looked for every interval for at most limit ms; null
// when none was found enabled in time.
HWND WaitForProxyWindow(DWORD limit, DWORD interval);

// The thread that entered RunProgram (for the crash path).
DWORD GetProgramMainThreadId();
// The running host object's interface, for the program's own use; null outside its run.
struct IHost;
IHost* GetProgramHost();

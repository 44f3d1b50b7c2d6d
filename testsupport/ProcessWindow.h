#pragma once
#include <windows.h>

// The first visible, unowned top-level window of a process (another application the test started), or null.
HWND FindProcessWindow(DWORD processId);
// The same, waited for at most limitMs.
HWND WaitForProcessWindow(DWORD processId, DWORD limitMs);

// Another application started for a test (Wine's notepad, by default) and its first window. It is ended, and
// waited for with a time limit, by End or at the latest when it goes out of scope.
class OtherApplication {
public:
    OtherApplication() = default;
    explicit OtherApplication(const char* commandLine, DWORD windowLimitMs = 15000)
    {
        Start(commandLine, windowLimitMs);
    }
    ~OtherApplication() { End(); }
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;

    // Starts it and waits for its window; false when it cannot start or shows no window in time.
    bool Start(const char* commandLine = "notepad.exe", DWORD windowLimitMs = 15000);
    void End();

    HWND Window() const { return window_; }
    DWORD ProcessId() const { return pi_.dwProcessId; }

private:
    PROCESS_INFORMATION pi_ = {};
    HWND window_ = nullptr;
};

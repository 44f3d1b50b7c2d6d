#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "HookTargetProtocol.h"
#include "hook/HookApi.h"
#include "hook/HookDll.h"

// Waits, handling this thread's messages, until done() holds or the limit passes; false on the limit.
template <class F>
bool PollUntil(F done, DWORD limitMs = 5000);

// Everything posted to this thread (the tests' main thread) by the target program.
struct TargetReport {
    int window;  // TargetWindow
    UINT message;
    WPARAM wParam;
};

class Observer {
public:
    // Handles this thread's pending messages, keeping the target's reports.
    void Pump();
    void Clear() { reports_.clear(); }
    const std::vector<TargetReport>& reports() const { return reports_; }
    bool Saw(int window, UINT message, WPARAM wParam) const;
    HWND ready[kTargetWindowCount] = {};

private:
    std::vector<TargetReport> reports_;
};

Observer& TheObserver();

template <class F>
bool PollUntil(F done, DWORD limitMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        TheObserver().Pump();
        if (done()) {
            return true;
        }
        if (GetTickCount() - start >= limitMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Plays the hook manager's thread: a thread with a message queue that keeps every thread message it gets.
class HookManagerStandIn {
public:
    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    bool Start();
    void Stop();
    DWORD threadId() const { return threadId_; }
    // Returns once everything posted to the thread before the call has been received (bounded).
    bool Flush();
    void Clear();
    std::vector<Posted> Received();
    // The event codes reported for one window, in order.
    std::vector<WPARAM> EventsFor(HWND window);
    std::vector<WPARAM> Wheels();

private:
    static DWORD WINAPI Main(LPVOID self);
    HANDLE thread_ = nullptr;
    HANDLE ready_ = nullptr;
    DWORD threadId_ = 0;
    CRITICAL_SECTION lock_;
    std::vector<Posted> received_;
    DWORD flushes_ = 0;
};

// The second process: hook_target.exe with its windows.
class TargetProcess {
public:
    bool Start();
    void Stop();
    HWND window(int index) const { return windows_[index]; }
    // Sends a command to the main window (bounded); 0 on a timeout.
    LRESULT Command(UINT command, LPARAM lParam = 0);
    // Returns once the window's thread has handled everything sent to it before (bounded).
    bool Sync(HWND window);
    bool MakeForeground(HWND window);
    bool IsRunning() const { return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

private:
    PROCESS_INFORMATION process_ = {};
    HWND windows_[kTargetWindowCount] = {};
};

// Real input through SendInput.
void SendKey(WORD vk, bool up);
void SendMouse(DWORD flags, DWORD data = 0);

bool HasProp(HWND window, const char* name);
LONG PropNumber(HWND window, const char* name);
std::string WindowText(HWND window);

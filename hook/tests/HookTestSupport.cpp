/*
 * Runs the other side of the hook tests: a thread that collects what is posted to it, and a second
 * process whose windows are acted on. TargetProcess::Start passes the calling thread's id to
 * hook_target.exe, and Observer::Pump on that same thread picks up the window handles and reports
 * that come back. Waiting goes through PollUntil, which pumps the shared Observer between checks.
 * HookManagerStandIn stores messages on its own thread under a lock, so a test calls Flush before
 * it reads them. The free functions at the end inject input and read window properties and titles.
 */
#include <windows.h>

#include "HookTestSupport.h"

#include <cstring>

#include "common/Messages.h"
#include "testsupport/PeExports.h"

Observer& TheObserver()
{
    // One instance for the whole program, since PollUntil pumps it while the tests read it. It has
    // no lock, so it belongs to the thread whose id the target was given.
    static Observer observer;
    return observer;
}

void Observer::Pump()
{
    MSG msg;
    // Runs until the queue is empty and never waits. Thread messages carry no window handle, which
    // tells the target's reports from ordinary window messages.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!msg.hwnd && msg.message == kReportReady && msg.wParam < kTargetWindowCount) {
            ready[msg.wParam] = reinterpret_cast<HWND>(msg.lParam);
        } else if (!msg.hwnd && msg.message >= kReportBase && msg.message < kReportBase + kTargetWindowCount) {
            // The window index travels in the message number and the payload moves down one place.
            // Message kReportBase + 2 with wParam M and lParam W is kept as window 2, message M,
            // wParam W.
            reports_.push_back({static_cast<int>(msg.message - kReportBase), static_cast<UINT>(msg.wParam),
                                static_cast<WPARAM>(msg.lParam)});
        } else {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

bool Observer::Saw(int window, UINT message, WPARAM wParam) const
{
    for (const TargetReport& r : reports_) {
        if (r.window == window && r.message == message && r.wParam == wParam) {
            return true;
        }
    }
    return false;
}

namespace {

// Stored in received_ like any other message, so Received() returns the markers too.
const UINT kFlushMarker = WM_APP + 50;

}  // namespace

bool HookManagerStandIn::Start()
{
    InitializeCriticalSection(&lock_);
    ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, Main, this, 0, &threadId_);
    // Waiting for the event guarantees that the thread has a queue before anyone posts to it.
    return thread_ && WaitForSingleObject(ready_, 5000) == WAIT_OBJECT_0;
}

void HookManagerStandIn::Stop()
{
    if (thread_) {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 5000);
        CloseHandle(thread_);
        CloseHandle(ready_);
        DeleteCriticalSection(&lock_);
        // A null handle turns a second Stop into a no-op.
        thread_ = nullptr;
    }
}

DWORD WINAPI HookManagerStandIn::Main(LPVOID param)
{
    auto* self = static_cast<HookManagerStandIn*>(param);
    MSG msg;
    // The first peek creates the thread's message queue. Without it, a PostThreadMessageA right
    // after Start could fail.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    SetEvent(self->ready_);
    // WM_QUIT gives 0 and an error gives -1, and both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd) {
            EnterCriticalSection(&self->lock_);
            self->received_.push_back({msg.message, msg.wParam, msg.lParam});
            LeaveCriticalSection(&self->lock_);
        }
    }
    return 0;
}

bool HookManagerStandIn::Flush()
{
    // A new number for each call keeps a marker left by an earlier Flush from satisfying this one.
    // Posted messages arrive in order, so once marker 3 is stored, whatever was posted before it
    // is stored as well.
    DWORD mark = ++flushes_;
    PostThreadMessageA(threadId_, kFlushMarker, mark, 0);
    return PollUntil([&] {
        EnterCriticalSection(&lock_);
        bool seen = false;
        for (const Posted& p : received_) {
            seen = seen || (p.message == kFlushMarker && p.wParam == mark);
        }
        LeaveCriticalSection(&lock_);
        return seen;
    });
}

void HookManagerStandIn::Clear()
{
    EnterCriticalSection(&lock_);
    received_.clear();
    LeaveCriticalSection(&lock_);
}

std::vector<HookManagerStandIn::Posted> HookManagerStandIn::Received()
{
    // Returns a copy, so callers can walk the list without holding the lock while the thread goes
    // on adding to it.
    EnterCriticalSection(&lock_);
    std::vector<Posted> copy = received_;
    LeaveCriticalSection(&lock_);
    return copy;
}

std::vector<WPARAM> HookManagerStandIn::EventsFor(HWND window)
{
    std::vector<WPARAM> codes;
    for (const Posted& p : Received()) {
        if (p.message == WM_MW_HOOKEVENT && p.lParam == reinterpret_cast<LPARAM>(window)) {
            codes.push_back(p.wParam);
        }
    }
    return codes;
}

std::vector<WPARAM> HookManagerStandIn::Wheels()
{
    std::vector<WPARAM> data;
    for (const Posted& p : Received()) {
        if (p.message == WM_MW_HOOKWHEEL) {
            // A wheel message is expected to have lParam 0. Any other value puts 0xBAD in the
            // list, so a comparison with the expected wheel data fails.
            data.push_back(p.lParam == 0 ? p.wParam : 0xBAD);
        }
    }
    return data;
}

bool TargetProcess::Start()
{
    Observer& observer = TheObserver();
    // Handles from an earlier run would make the wait below succeed at once.
    for (HWND& w : observer.ready) {
        w = nullptr;
    }
    std::string commandLine = "\"" + BesideProgram("hook_target.exe") + "\" " + std::to_string(GetCurrentThreadId());
    // CreateProcessA takes a non-const buffer, so the text is copied and given its terminating
    // zero.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_)) {
        return false;
    }
    bool ready = PollUntil([&] {
        for (HWND w : observer.ready) {
            if (!w) {
                return false;
            }
        }
        return true;
    }, 20000);
    // Copied after a timeout too; a window that did not report stays null.
    for (int i = 0; i < kTargetWindowCount; ++i) {
        windows_[i] = observer.ready[i];
    }
    return ready;
}

void TargetProcess::Stop()
{
    if (!process_.hProcess) {
        return;
    }
    PostMessageA(windows_[kTargetMain], WM_CLOSE, 0, 0);
    // The target gets five seconds to close by itself before it is ended by force.
    if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    // Clearing the handles makes another Stop return early and IsRunning answer false.
    process_ = {};
}

LRESULT TargetProcess::Command(UINT command, LPARAM lParam)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(windows_[kTargetMain], command, 0, lParam, SMTO_NORMAL, 5000, &result)) {
        // A command that itself answers 0 looks the same as a timeout.
        return 0;
    }
    return static_cast<LRESULT>(result);
}

bool TargetProcess::Sync(HWND window)
{
    DWORD_PTR result = 0;
    // The result is whether the call was answered in time; the reply to WM_NULL carries no
    // information.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

bool TargetProcess::MakeForeground(HWND window)
{
    Command(kCmdSetForeground, reinterpret_cast<LPARAM>(window));
    // The command's answer is ignored, and only the actual foreground window counts.
    return PollUntil([&] { return GetForegroundWindow() == window; }, 3000);
}

void SendKey(WORD vk, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(vk, 0));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // The arrow keys share their scan codes with the numeric keypad; the extended flag marks them
    // as the separate arrows.
    if (vk == VK_RIGHT || vk == VK_LEFT) {
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    }
    SendInput(1, &input, sizeof(input));
}

void SendMouse(DWORD flags, DWORD data)
{
    // No movement is filled in, so a button or wheel event happens at the current pointer
    // position.
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    SendInput(1, &input, sizeof(input));
}

namespace {

struct PropSearch {
    const char* name;
    bool found;
};

BOOL CALLBACK FindProp(HWND, LPSTR name, HANDLE, ULONG_PTR context)
{
    auto* search = reinterpret_cast<PropSearch*>(context);
    // Properties named by atom come as small numbers instead of strings.
    if (reinterpret_cast<UINT_PTR>(name) > 0xFFFF && strcmp(name, search->name) == 0) {
        search->found = true;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

bool HasProp(HWND window, const char* name)
{
    PropSearch search = {name, false};
    // GetPropA returns null for a missing property and for a stored zero alike, so presence is
    // decided by looking for the name.
    EnumPropsExA(window, FindProp, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

LONG PropNumber(HWND window, const char* name)
{
    return static_cast<LONG>(reinterpret_cast<INT_PTR>(GetPropA(window, name)));
}

std::string WindowText(HWND window)
{
    char text[512] = "";
    // Longer titles are cut to 511 characters.
    GetWindowTextA(window, text, sizeof(text));
    text[sizeof(text) - 1] = 0;
    return text;
}

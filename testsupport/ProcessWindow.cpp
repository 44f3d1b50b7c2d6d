// Other applications started for tests, and their windows.
#include <windows.h>

#include "ProcessWindow.h"

#include <cstring>
#include <vector>

namespace {

// Carries the wanted process id into Visit and the window back out, through the one parameter
// EnumWindows passes on.
struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK Visit(HWND window, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == s->process && IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
        s->found = window;
        // Ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindProcessWindow(DWORD processId)
{
    Search s = {processId, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
    // EnumWindows also returns FALSE when Visit stops it, so only the found field tells the
    // outcome.
    return s.found;
}

HWND WaitForProcessWindow(DWORD processId, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = FindProcessWindow(processId)) {
            return found;
        }
        // Tested after the search, so a limit of 0 still looks once; the unsigned difference
        // survives the tick count's wrap.
        if (GetTickCount() - start >= limitMs) {
            return nullptr;
        }
        Sleep(50);
    }
}

bool OtherApplication::Start(const char* commandLine, DWORD windowLimitMs)
{
    // An application started earlier is ended first, before its handles are overwritten.
    End();
    STARTUPINFOA si = {sizeof si};
    std::vector<char> line(commandLine, commandLine + strlen(commandLine) + 1);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) {
        pi_ = {};
        return false;
    }
    WaitForInputIdle(pi_.hProcess, windowLimitMs);
    // Each wait has the full limit, so 15000 can take about 30 seconds.
    window_ = WaitForProcessWindow(pi_.dwProcessId, windowLimitMs);
    return window_ != nullptr;
}

void OtherApplication::End()
{
    if (pi_.hProcess) {
        TerminateProcess(pi_.hProcess, 0);
        // TerminateProcess returns before the process is gone.
        WaitForSingleObject(pi_.hProcess, 5000);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    pi_ = {};
    window_ = nullptr;
}

// One case of a test program run again in a child process under a time limit: a case that may hang or crash
// (hostile input given to a reader) ends as a failure of its parent instead of a run that never ends.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/Text.h"

namespace childcase {

// The child's side: the case number its parent handed down, or -1 in a run that no parent started.
inline int CaseNumber(const char* variable)
{
    char value[16] = "";
    if (!GetEnvironmentVariableA(variable, value, sizeof value)) {
        return -1;
    }
    return atoi(value);
}

// The parent's side: runs this program's test `filter` with `variable` set to `number`; true when it ended within
// limitMs with exit code 0. `why` says what went wrong otherwise.
inline bool Run(const char* filter, const char* variable, int number, DWORD limitMs, std::string* why)
{
    char program[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, program, sizeof program);
    if (n == 0 || n >= sizeof program) {
        *why = "no program path";
        return false;
    }
    char value[16];
    FormatText(value, sizeof value, "%d", number);
    char line[MAX_PATH + 128];
    FormatText(line, sizeof line, "\"%s\" --gtest_brief=1 --gtest_filter=%s", program, filter);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    SetEnvironmentVariableA(variable, value);
    const BOOL started = CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA(variable, nullptr);
    if (!started) {
        *why = "the child did not start";
        return false;
    }
    const bool ended = WaitForSingleObject(child.hProcess, limitMs) == WAIT_OBJECT_0;
    DWORD code = 1;
    if (ended) {
        GetExitCodeProcess(child.hProcess, &code);
    } else {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, 10000);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    *why = !ended ? "did not end within its limit" : code ? "failed (exit code " + std::to_string(code) + ")" : "";
    return ended && code == 0;
}

}  // namespace childcase

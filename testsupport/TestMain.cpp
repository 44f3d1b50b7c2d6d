#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/TestRegistry.h"

namespace {

// The name of the test that runs, for the watchdog's report.
char g_running[256] = "(before the first test)";
volatile LONG g_progress = 0;

class RunningTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override
    {
        snprintf(g_running, sizeof g_running, "%s.%s", info.test_suite_name(), info.name());
        InterlockedIncrement(&g_progress);
    }
};

// A test that hangs ends the program with its name instead of waiting for ctest's time limit in silence.
DWORD WINAPI Watchdog(LPVOID param)
{
    const DWORD limitMs = static_cast<DWORD>(reinterpret_cast<uintptr_t>(param));
    LONG seen = -1;
    DWORD since = GetTickCount();
    for (;;) {
        Sleep(1000);
        LONG now = g_progress;
        if (now != seen) {
            seen = now;
            since = GetTickCount();
        } else if (GetTickCount() - since > limitMs) {
            fprintf(stderr, "\nwatchdog: %s has run for more than %lu s; ending the program\n", g_running,
                    static_cast<unsigned long>(limitMs / 1000));
            fflush(stderr);
            // Ending here skips every destructor: the registry keys of this program's tests go first. The
            // process is terminated rather than exited: a hung thread may hold the loader lock that an exit's
            // library detaching would wait for.
            RemoveThisProcessTestKeys();
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A crash must fail the test, not open Wine's crash dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new RunningTest);
    const char* limit = getenv("MW_TEST_HANG_LIMIT_S");
    DWORD seconds = limit ? static_cast<DWORD>(strtoul(limit, nullptr, 10)) : 90;
    if (seconds > 0) {
        CloseHandle(CreateThread(nullptr, 0, Watchdog, reinterpret_cast<LPVOID>(uintptr_t(seconds) * 1000), 0,
                                 nullptr));
    }
    return RUN_ALL_TESTS();
}

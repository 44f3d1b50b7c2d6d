// The real program's start-up, from its process start to its main loop's first turn (when its proxy window is
// activated, which then enables itself 1000 ms later; those 1000 ms are taken off, and so is any wait of the
// splash for its 500 ms), against starting Wine's notepad to its first window in the same run. Each program is
// ended before the next round: Marrowins through its proxy window's end of session.
//   wine build/bin/bench_startup.exe          (on a display; best inside the desktop that scripts/run uses)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "testsupport/DesktopDriver.h"
#include "testsupport/PeExports.h"
#include "testsupport/ProcessWindow.h"

namespace {

constexpr DWORD kProxyDelayMs = 1000;
constexpr DWORD kSplashMinimumMs = 500;

bool Start(const std::string& command, PROCESS_INFORMATION* pi)
{
    STARTUPINFOA si = {sizeof si};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi) != FALSE;
}

void End(PROCESS_INFORMATION* pi)
{
    if (WaitForSingleObject(pi->hProcess, 20000) != WAIT_OBJECT_0) {
        TerminateProcess(pi->hProcess, 1);
        WaitForSingleObject(pi->hProcess, 5000);
    }
    CloseHandle(pi->hThread);
    CloseHandle(pi->hProcess);
}

}  // namespace

int main()
{
    const std::string program = "\"" + BesideProgram("Marrowins.exe") + "\"";
    const int rounds = 3;
    double marrowins = 0, splashShown = 0, notepad = 0;
    for (int i = 0; i < rounds; ++i) {
        PROCESS_INFORMATION pi = {};
        double start = NowMs(), splashAt = 0;
        if (!Start(program, &pi)) {
            fprintf(stderr, "bench_startup: cannot start %s\n", program.c_str());
            return 1;
        }
        HWND proxy = nullptr;
        bool up = WaitUntil(
            [&] {
                if (!splashAt && FindWindowA("QVWnd", "Marrowins Splash Window")) {
                    splashAt = NowMs();
                }
                proxy = FindWindowA("QVWnd", "MWProxy");
                return proxy && IsWindowEnabled(proxy);
            },
            60000);
        double ready = NowMs();
        if (!up) {
            fprintf(stderr, "bench_startup: the program did not reach its main loop\n");
            TerminateProcess(pi.hProcess, 1);
            End(&pi);
            return 1;
        }
        double toFirstTurn = ready - start - kProxyDelayMs;
        // The splash waits out its minimum only when the start-up after it was quicker than that.
        double afterSplash = splashAt ? ready - kProxyDelayMs - splashAt : 0;
        if (splashAt && afterSplash < kSplashMinimumMs) {
            toFirstTurn -= kSplashMinimumMs - afterSplash;
        }
        marrowins += toFirstTurn;
        splashShown += splashAt ? splashAt - start : 0;
        SendMessageTimeoutA(proxy, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        SendMessageTimeoutA(proxy, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
        End(&pi);

        start = NowMs();
        if (!Start("notepad.exe", &pi)) {
            fprintf(stderr, "bench_startup: cannot start notepad\n");
            return 1;
        }
        WaitForProcessWindow(pi.dwProcessId, 30000);
        notepad += NowMs() - start;
        TerminateProcess(pi.hProcess, 0);
        End(&pi);
    }
    marrowins /= rounds;
    notepad /= rounds;
    printf("start-up to the first main-loop turn, mean of %d (splash wait and proxy delay excluded)\n", rounds);
    printf("  Marrowins.exe: %8.0f ms   (its splash showed after %.0f ms)\n", marrowins, splashShown / rounds);
    printf("  notepad.exe:   %8.0f ms   (to its first window)\n", notepad);
    printf("  ratio:         %8.1f x\n", notepad > 0 ? marrowins / notepad : 0.0);
    return 0;
}

// Placing N real windows where the Veve puts them at rest, for N = 10, 30 and 60: one
// IWindowServices::MoveTopWindow each (with owned windows and pseudo-maximize handling, as the upkeep does)
// against the same moves made by a plain SetWindowPos loop (the honest baseline) and by one DeferWindowPos
// batch. Every side starts from the same places and makes the same moves, on screen and two screens off it;
// the sides take turns over several batches after a warm-up, and the best and the median are printed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchClock.h"
#include "testsupport/StandInRoutingHost.h"
#include "testsupport/StandInWindowServices.h"

namespace {

const int kBatches = 9;
const UINT kMove = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

void Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
}

}  // namespace

int main()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PlacementBenchWindow";
    RegisterClassA(&wc);
    StandInRoutingHost host;
    StandInWindowServices services(&host);
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    printf("Placing N windows, ms per placing (best / median of %d batches); ratios against the SetWindowPos loop\n",
           kBatches);
    printf("%4s %21s %21s %21s %14s %14s\n", "N", "MoveTopWindow", "SetWindowPos loop", "DeferWindowPos",
           "Move/SWP", "Defer/SWP");
    for (int n : {10, 30, 60}) {
        std::vector<HWND> windows;
        for (int i = 0; i < n; ++i) {
            windows.push_back(CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 * i,
                                              30, 300, 200, nullptr, nullptr, wc.hInstance, nullptr));
        }
        Pump();
        // The same moves for every side: from the start places to `shift` screens away and the same rows.
        auto reset = [&] {
            for (int i = 0; i < n; ++i) {
                SetWindowPos(windows[i], nullptr, 20 * i, 30, 0, 0, kMove);
            }
            Pump();
        };
        const std::function<void(int)> sides[3] = {
            [&](int shift) {
                for (int i = 0; i < n; ++i) {
                    services.MoveTopWindow(windows[i], shift + 20 * i, 30, MovePseudoMaximize | MoveOwnedWindows);
                }
            },
            [&](int shift) {
                for (int i = 0; i < n; ++i) {
                    SetWindowPos(windows[i], nullptr, shift + 20 * i, 30, 0, 0, kMove);
                }
            },
            [&](int shift) {
                HDWP batch = BeginDeferWindowPos(n);
                for (int i = 0; i < n && batch; ++i) {
                    batch = DeferWindowPos(batch, windows[i], nullptr, shift + 20 * i, 30, 0, 0, kMove);
                }
                if (batch) {
                    EndDeferWindowPos(batch);
                }
            },
        };
        std::vector<double> times[3];
        for (int batch = -1; batch < kBatches; ++batch) {  // batch -1 warms up
            const int shift = (batch % 2 == 0) ? screen * 2 : screen / 4;
            for (int k = 0; k < 3; ++k) {
                const int side = (k + (batch < 0 ? 0 : batch)) % 3;  // each side leads in turn
                reset();
                const double start = NowSeconds();
                sides[side](shift);
                const double spent = NowSeconds() - start;
                Pump();
                if (batch >= 0) {
                    times[side].push_back(spent);
                }
            }
        }
        const double swp = Median(times[1]);
        printf("%4d", n);
        for (auto& t : times) {
            printf("   %8.3f / %8.3f", *std::min_element(t.begin(), t.end()) * 1e3, Median(t) * 1e3);
        }
        printf(" %14.2f %14.2f\n", swp > 0 ? Median(times[0]) / swp : 0.0, swp > 0 ? Median(times[2]) / swp : 0.0);
        for (HWND w : windows) {
            DestroyWindow(w);
        }
    }
    return 0;
}

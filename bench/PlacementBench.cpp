// Placing N real windows where the Veve puts them at rest (one WindowServices::MoveTopWindow each, with owned
// windows and pseudo-maximize handling, as the upkeep does) against the same N moves made by one DeferWindowPos
// batch, in the same run, for N = 10, 30 and 60.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "TestHost.h"
#include "host/WindowServices.h"

namespace {

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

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
    TestHost host;
    WindowServices services(&host);
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    printf("%4s %14s %14s %8s\n", "N", "MoveTopWindow", "DeferWindowPos", "ratio");
    for (int n : {10, 30, 60}) {
        std::vector<HWND> windows;
        for (int i = 0; i < n; ++i) {
            windows.push_back(CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 * i,
                                              30, 300, 200, nullptr, nullptr, wc.hInstance, nullptr));
        }
        Pump();
        const int rounds = 20;
        double moveTime = 0, deferTime = 0;
        for (int r = 0; r < rounds; ++r) {
            const int shift = (r % 2) ? screen * 2 : 0;  // parked off screen and back, as scrolling does
            double a = Now();
            for (int i = 0; i < n; ++i) {
                services.MoveTopWindow(windows[i], shift + 20 * i, 30, MovePseudoMaximize | MoveOwnedWindows);
            }
            double b = Now();
            HDWP batch = BeginDeferWindowPos(n);
            for (int i = 0; i < n && batch; ++i) {
                batch = DeferWindowPos(batch, windows[i], nullptr, shift + 20 * i + 1, 30, 0, 0,
                                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            if (batch) {
                EndDeferWindowPos(batch);
            }
            double c = Now();
            moveTime += b - a;
            deferTime += c - b;
            Pump();
        }
        moveTime /= rounds;
        deferTime /= rounds;
        printf("%4d %11.3f ms %11.3f ms %8.2f\n", n, moveTime * 1e3, deferTime * 1e3,
               deferTime > 0 ? moveTime / deferTime : 0.0);
        for (HWND w : windows) {
            DestroyWindow(w);
        }
    }
    return 0;
}

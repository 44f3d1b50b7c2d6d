// Thumbnail capture of one 1024 x 768 window against a plain BitBlt of the same window into the same surface,
// both measured in the same run:
// - the usual copy into a reused thumbnail (the window lies on the screen uncovered and painted, so it is copied
//   from the screen; covered or unpainted windows are made layered for the copy, then put back);
// - the same with a new thumbnail surface each time (a window whose size changed);
// - the copy by printing (WM_PRINT), the way windows marked for it are copied.
#include <windows.h>

#include <cstdio>

#include "ManagersFakes.h"
#include "common/RefCounted.h"
#include "host/WindowServices.h"
#include "managers/CaptureManager.h"
#include "video/IVideoSurface.h"

namespace {

const int kWidth = 1024, kHeight = 768;

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) * 1000.0 / double(f.QuadPart);
}

// Milliseconds per run of `work`, the best of a few batches (the least disturbed by the rest of the machine).
template <class Work>
double BestMs(int repeats, Work work)
{
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
        double start = Now();
        for (int i = 0; i < repeats; ++i) {
            work();
        }
        double ms = (Now() - start) / repeats;
        best = ms < best ? ms : best;
    }
    return best;
}

class BenchHost : public RecordingHost {
public:
    IVideoDevice* video = nullptr;
    IVideoDevice* GetVideo() override { return video; }
};

// The real clock and input; the window marked for printing when asked.
struct BenchSource : CaptureSource {
    DWORD flags = 0;
    DWORD Now() override { return GetTickCount(); }
    bool ReadLastInput(DWORD* tick) override
    {
        *tick = 0;
        return true;
    }
    IVeveModel* QueryVeveModel() override { return nullptr; }
    DWORD GetWindowFlags(HWND) override { return flags; }
    float GetMonitorCoverage(HWND) override { return 0.0f; }
    int GetWorkArea(RECT* out) override { return SystemParametersInfoA(SPI_GETWORKAREA, 0, out, 0) ? 0 : -1; }
};

// Bands of colour with a grid over them: something for every copy to carry.
void Paint(HWND window, HDC dc)
{
    RECT client;
    GetClientRect(window, &client);
    for (int band = 0; band < 16; ++band) {
        RECT r = {client.right * band / 16, 0, client.right * (band + 1) / 16, client.bottom};
        HBRUSH brush = CreateSolidBrush(RGB(band * 16, 255 - band * 16, (band * 53) & 0xFF));
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    for (int y = 0; y < client.bottom; y += 32) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, client.right, y);
    }
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        Paint(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(window, reinterpret_cast<HDC>(wp));
        return 0;
    }
    return DefWindowProcA(window, msg, wp, lp);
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
    IVideoDevice* device = nullptr;
    if (CreateVideoDevice(&device) != 0) {
        std::printf("no video device\n");
        return 1;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MarrowinsCaptureBench";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "capture bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                  kWidth, kHeight, nullptr, nullptr, wc.hInstance, nullptr);
    UpdateWindow(window);
    Pump();

    BenchHost host;
    host.video = device;
    BenchSource source;
    FakeDispatcher dispatcher;
    {
        CaptureManager manager(&host, &dispatcher, &source);
        manager.ThreadInit();
        Ref<IVideoSurface> thumbnail(manager.CaptureWindow(window, nullptr, 0));
        if (!thumbnail) {
            std::printf("the window cannot be captured\n");
            return 1;
        }
        const double blit = BestMs(10, [&] {
            HDC target = thumbnail->GetDC();
            HDC windowDc = GetWindowDC(window);
            BitBlt(target, 0, 0, kWidth, kHeight, windowDc, 0, 0, SRCCOPY);
            ReleaseDC(window, windowDc);
            thumbnail->ReleaseDC(target);
        });
        const double reused = BestMs(10, [&] { Ref<IVideoSurface> s(manager.CaptureWindow(window, thumbnail.Get(), 0)); });
        const double fresh = BestMs(10, [&] { Ref<IVideoSurface> s(manager.CaptureWindow(window, nullptr, 0)); });
        source.flags = MarrowinsFlagCaptureByPrint;
        const double printed = BestMs(10, [&] { Ref<IVideoSurface> s(manager.CaptureWindow(window, thumbnail.Get(), 0)); });
        std::printf("plain BitBlt of the window %dx%d into its thumbnail: %.3f ms\n", kWidth, kHeight, blit);
        std::printf("capture, thumbnail reused:    %.3f ms per window; ratio capture/BitBlt %.2f\n", reused,
                    reused / blit);
        std::printf("capture, new thumbnail:       %.3f ms per window; ratio capture/BitBlt %.2f\n", fresh,
                    fresh / blit);
        std::printf("capture by printing (reused): %.3f ms per window; ratio capture/BitBlt %.2f\n", printed,
                    printed / blit);
        thumbnail.Reset();
        manager.ThreadExit();
    }
    DestroyWindow(window);
    device->Release();
    return 0;
}

// Thumbnail capture of a window of another thread, and of a window of another process (Wine's notepad), against
// a plain BitBlt of the same window into the same surface and against a BitBlt after a forced repaint (what a
// copy of a window that is not on the screen has to pay), all in the same run:
// - the usual copy into a reused thumbnail (a window that lies on the screen uncovered and painted is copied from
//   the screen; covered or unpainted windows are made layered for the copy, then put back);
// - the same with a new thumbnail surface each time (a window whose size changed);
// - the copy by printing (WM_PRINT), the way windows of this process marked for it are copied.
// The sides take turns over several batches after a warm-up; the best and the median are printed.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "BenchClock.h"
#include "ManagersFakes.h"
#include "common/RefCounted.h"
#include "host/IWindowServices.h"
#include "managers/CaptureManager.h"
#include "testsupport/ProcessWindow.h"
#include "video/IVideoSurface.h"

namespace {

const int kWidth = 1024, kHeight = 768;

const int kBatches = 7;
const int kRepeats = 5;

struct Side {
    const char* name;
    std::function<void()> work;
    std::vector<double> ms;  // per run, one figure per batch
};

// Milliseconds per run of each side, the sides taking turns in every batch, after one warm-up run of each.
void Measure(std::vector<Side>& sides)
{
    for (Side& side : sides) {
        side.work();
    }
    for (int batch = 0; batch < kBatches; ++batch) {
        for (size_t k = 0; k < sides.size(); ++k) {
            Side& side = sides[(k + batch) % sides.size()];
            const double start = NowMs();
            for (int i = 0; i < kRepeats; ++i) {
                side.work();
            }
            side.ms.push_back((NowMs() - start) / kRepeats);
        }
    }
}

void Print(const char* title, const std::vector<Side>& sides)
{
    std::printf("%s (ms per window, best / median of %d batches; ratios of medians)\n", title, kBatches);
    const double blit = Median(sides[0].ms), repaint = Median(sides[1].ms);
    for (const Side& side : sides) {
        std::printf("  %-32s %8.3f / %8.3f   /BitBlt %6.2f   /repaint+BitBlt %6.2f\n", side.name, Best(side.ms),
                    Median(side.ms), blit > 0 ? Median(side.ms) / blit : 0.0,
                    repaint > 0 ? Median(side.ms) / repaint : 0.0);
    }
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

// A thread of this process that owns the window and runs its message loop, as another component's would.
class WindowThread {
public:
    explicit WindowThread(const char* className)
    {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this, className, ready] {
            window_ = CreateWindowExA(WS_EX_TOOLWINDOW, className, "capture bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                      kWidth, kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
            UpdateWindow(window_);
            id_ = GetCurrentThreadId();
            SetEvent(ready);
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            DestroyWindow(window_);
        });
        WaitForSingleObject(ready, 10000);
        CloseHandle(ready);
    }
    ~WindowThread()
    {
        PostThreadMessageA(id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    HWND window() const { return window_; }

private:
    std::thread thread_;
    HWND window_ = nullptr;
    DWORD id_ = 0;
};

// Wine's notepad at the bench's window size; null window when it cannot be started.
struct OtherProcess : OtherApplication {
    OtherProcess() : OtherApplication("notepad.exe", 10000), window(Window())
    {
        if (window) {
            SetWindowPos(window, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    const HWND window;
};

std::vector<Side> SidesFor(CaptureManager& manager, BenchSource& source, HWND window, IVideoSurface* thumbnail,
                           bool ownProcess)
{
    const int width = kWidth, height = kHeight;
    std::vector<Side> sides = {
        {"plain BitBlt",
         [=] {
             HDC target = thumbnail->GetDC();
             HDC windowDc = GetWindowDC(window);
             BitBlt(target, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
             ReleaseDC(window, windowDc);
             thumbnail->ReleaseDC(target);
         }},
        {"forced repaint, then BitBlt",
         [=] {
             RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
             HDC target = thumbnail->GetDC();
             HDC windowDc = GetWindowDC(window);
             BitBlt(target, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
             ReleaseDC(window, windowDc);
             thumbnail->ReleaseDC(target);
         }},
        {"capture, thumbnail reused",
         [&manager, &source, window, thumbnail] {
             source.flags = 0;
             Ref<IVideoSurface> s(manager.CaptureWindow(window, thumbnail, 0));
         }},
        {"capture, new thumbnail",
         [&manager, &source, window] {
             source.flags = 0;
             Ref<IVideoSurface> s(manager.CaptureWindow(window, nullptr, 0));
         }},
    };
    if (ownProcess) {
        sides.push_back({"capture by printing (reused)", [&manager, &source, window, thumbnail] {
                             source.flags = MarrowinsFlagCaptureByPrint;
                             Ref<IVideoSurface> s(manager.CaptureWindow(window, thumbnail, 0));
                             source.flags = 0;
                         }});
    }
    return sides;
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

    BenchHost host;
    host.video = device;
    BenchSource source;
    FakeDispatcher dispatcher;
    {
        CaptureManager manager(&host, &dispatcher, &source);
        manager.ThreadInit();
        {
            WindowThread other(wc.lpszClassName);
            Ref<IVideoSurface> thumbnail(manager.CaptureWindow(other.window(), nullptr, 0));
            if (!thumbnail) {
                std::printf("the window of another thread cannot be captured\n");
                return 1;
            }
            std::vector<Side> sides = SidesFor(manager, source, other.window(), thumbnail.Get(), true);
            Measure(sides);
            Print("A 1024 x 768 window of another thread of this process", sides);
        }
        {
            OtherProcess notepad;
            Ref<IVideoSurface> thumbnail(notepad.window ? manager.CaptureWindow(notepad.window, nullptr, 0) : nullptr);
            if (!thumbnail) {
                std::printf("a window of another process (notepad) cannot be captured here\n");
            } else {
                std::vector<Side> sides = SidesFor(manager, source, notepad.window, thumbnail.Get(), false);
                Measure(sides);
                Print("A 1024 x 768 window of another process (notepad)", sides);
            }
        }
        manager.ThreadExit();
    }
    device->Release();
    return 0;
}

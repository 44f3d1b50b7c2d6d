// Blit costs of the video library against baselines measured in the same run:
// - a full-screen surface-to-surface blit (1024 x 768 x 32) against a memcpy of the same bytes;
// - a frame of 30 thumbnails (200 x 150) blitted into a screen-sized back buffer, as a share of a 60 Hz frame
//   (16.7 ms) and against a memcpy of the thumbnails' bytes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchClock.h"
#include "common/RefCounted.h"
#include "video/IVideoSurface.h"

namespace {

// Milliseconds per run of `work`, the best of a few batches (the least disturbed by the rest of the machine).
// `finish` ends each batch inside the timing: a driver may queue blits, and a lock waits for all of them.
template <class Work, class Finish>
double BestMs(int repeats, Work work, Finish finish)
{
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
        double start = NowMs();
        for (int i = 0; i < repeats; ++i) {
            work();
        }
        finish();
        double ms = (NowMs() - start) / repeats;
        best = ms < best ? ms : best;
    }
    return best;
}

volatile unsigned char sink;

double MemcpyMs(size_t bytes, int repeats)
{
    std::vector<unsigned char> from(bytes, 1), to(bytes);
    double ms = BestMs(repeats, [&] {
        std::memcpy(to.data(), from.data(), bytes);
        sink = to[bytes / 2];
    }, [] {});
    return ms;
}

void Run(IVideoDevice* device, bool systemMemory)
{
    const char* memory = systemMemory ? "system memory" : "video memory first";
    const int kWidth = 1024, kHeight = 768;
    {
        Ref<IVideoSurface> screenA(device->CreateSurface(kWidth, kHeight, false, false, systemMemory));
        Ref<IVideoSurface> screenB(device->CreateSurface(kWidth, kHeight, false, false, systemMemory));
        if (!screenA || !screenB) {
            std::printf("no screen-sized surfaces\n");
            return;
        }
        screenA->Clear(RGB(10, 20, 30));
        const size_t screenBytes = size_t(kWidth) * kHeight * 4;
        double blit = BestMs(20, [&] {
            screenB->BltFastAll(screenA.Get(), 0, 0);
            screenB->WaitBltDone();
        }, [&] { screenB->Lock(); screenB->Unlock(); });
        double copy = MemcpyMs(screenBytes, 20);
        std::printf("[%s] full-screen blit %dx%dx32: %.3f ms; memcpy of %zu bytes: %.3f ms; ratio blit/memcpy %.2f\n",
                    memory, kWidth, kHeight, blit, screenBytes, copy, blit / copy);

        const int kThumbs = 30, kThumbW = 200, kThumbH = 150;
        std::vector<Ref<IVideoSurface>> thumbs;
        for (int i = 0; i < kThumbs; ++i) {
            thumbs.emplace_back(device->CreateSurface(kThumbW, kThumbH, false, false, systemMemory));
            if (!thumbs.back()) {
                std::printf("no thumbnail surfaces\n");
                return;
            }
            thumbs.back()->Clear(RGB(i * 8, 100, 200));
        }
        double frame = BestMs(10, [&] {
            for (int i = 0; i < kThumbs; ++i) {
                int x = (i % 5) * kThumbW, y = (i / 5) * (kThumbH - 25);  // 5 columns, rows overlapping
                screenB->BltFastAll(thumbs[i].Get(), x, y);
            }
            screenB->WaitBltDone();
        }, [&] { screenB->Lock(); screenB->Unlock(); });
        const double kFrameMs = 1000.0 / 60.0;
        double thumbCopy = MemcpyMs(size_t(kThumbs) * kThumbW * kThumbH * 4, 10);
        std::printf("[%s] frame of %d thumbnails %dx%d: %.3f ms = %.1f%% of a 60 Hz frame (%.1f ms); memcpy of their "
                    "bytes %.3f ms; ratio blit/memcpy %.2f\n",
                    memory, kThumbs, kThumbW, kThumbH, frame, 100.0 * frame / kFrameMs, kFrameMs, thumbCopy,
                    frame / thumbCopy);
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
    Run(device, false);
    Run(device, true);
    device->Release();
    return 0;
}

// Writing and reading a loop of 60 windows with 320 x 240 thumbnails through the loop store, against writing
// and reading the same bytes with plain file I/O, both measured in the same run.
#include <windows.h>

#include <cstdio>

#include "BenchClock.h"
#include "StoreTestKit.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "video/IVideoSurface.h"

namespace {

const int kWindows = 60;

// Milliseconds per run of `work`, the best of a few batches (the least disturbed by the rest of the machine).
template <class Work>
double BestMs(int repeats, Work work)
{
    double best = 1e30;
    for (int batch = 0; batch < 3; ++batch) {
        double start = NowMs();
        for (int i = 0; i < repeats; ++i) {
            work();
        }
        double ms = (NowMs() - start) / repeats;
        best = ms < best ? ms : best;
    }
    return best;
}

// A thumbnail with something on it, so that the encoder has work like a real window's picture.
Ref<IVideoSurface> Picture(IVideoDevice* video, int seed)
{
    Ref<IVideoSurface> s(video->CreateSurface(320, 240, false, false, true));
    if (!s) {
        return s;
    }
    s->ColorFill(nullptr, RGB(240, 240, 240));
    HDC dc = s->GetDC();
    for (int y = 0; y < 240; y += 12) {
        char line[64];
        FormatText(line, sizeof line, "window %d line %d: some text of a document", seed, y / 12);
        TextOutA(dc, 4, y, line, lstrlenA(line));
    }
    s->ReleaseDC(dc);
    return s;
}

}  // namespace

int main()
{
    std::string folder = MakeTestFolder("bench");
    StoreTestHost host(true);
    if (!host.GetVideo()) {
        printf("no video device\n");
        return 1;
    }
    TestStore kit(&host, folder);
    Ref<IVeveModel> model(host.CreateVeveModel());
    model->SetLength(kWindows * 0.5);
    for (int i = 0; i < kWindows; ++i) {
        IVeveWindow* w = model->AddWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(0x1000 + i)));
        const double rect[4] = {0.5 * i, 0.1, 0.5 * i + 0.45, 0.8};
        w->SetRect(rect);
        char text[128];
        FormatText(text, sizeof text, "Document %d - Editor", i);
        w->SetTitle(text);
        w->SetHandlerClass("OpusApp");
        FormatText(text, sizeof text, "C:\\Documents\\report-%d.doc|1|0", i);
        w->SetStateText(text);
        w->SetThumbnail(Picture(host.GetVideo(), i).Get());
    }
    const std::string path = folder + "\\bench.lp", plain = folder + "\\plain.bin";
    const double writeMs = BestMs(5, [&] { kit.store.WriteVeveFile(model.Get(), path.c_str()); });
    const double readMs = BestMs(5, [&] { Ref<IVeveModel> back(kit.store.ReadVeveFile(path.c_str())); });
    const std::vector<uint8_t> bytes = ReadBytesFrom(path);
    const double plainWriteMs = BestMs(5, [&] { WriteBytesTo(plain, bytes); });
    const double plainReadMs = BestMs(5, [&] { ReadBytesFrom(plain); });
    printf("loop of %d windows with 320x240 thumbnails: %u bytes\n", kWindows, static_cast<unsigned>(bytes.size()));
    printf("write: store %.2f ms, plain %.3f ms, ratio %.1f\n", writeMs, plainWriteMs, writeMs / plainWriteMs);
    printf("read:  store %.2f ms, plain %.3f ms, ratio %.1f\n", readMs, plainReadMs, readMs / plainReadMs);
    model.Reset();
    RemoveTree(folder);
    return 0;
}

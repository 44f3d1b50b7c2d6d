// Writing and reading a loop of 60 windows with 320 x 240 thumbnails through the loop store, against writing
// and reading the same bytes with plain file I/O, and the write against the plainest form of its own work: every
// thumbnail coded with the store's own JPEG coder, then the coded pictures and the rest of the file's bytes
// written with plain file I/O. All in the same run, in batches that take turns; best and median per loop.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "StoreTestKit.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "loopfiles/StoreEnvironment.h"
#include "video/IVideoSurface.h"

namespace {

const int kWindows = 60;

const int kBatches = 7;
const int kRunsPerBatch = 3;

// Milliseconds per run of `work` in each batch.
struct Figures {
    std::vector<double> runs;
};

template <class Work>
double BatchMs(Work work)
{
    const double start = NowMs();
    for (int i = 0; i < kRunsPerBatch; ++i) {
        work();
    }
    return (NowMs() - start) / kRunsPerBatch;
}

// Both sides in batches that take turns, after a warm-up of each.
template <class A, class B>
void Compare(A a, B b, Figures* fa, Figures* fb)
{
    a();
    b();
    for (int batch = 0; batch < kBatches; ++batch) {
        if (batch % 2 == 0) {
            fa->runs.push_back(BatchMs(a));
            fb->runs.push_back(BatchMs(b));
        } else {
            fb->runs.push_back(BatchMs(b));
            fa->runs.push_back(BatchMs(a));
        }
    }
}

void Print(const char* what, const char* ours, const Figures& a, const char* plain, const Figures& b)
{
    printf("%s\n", what);
    printf("  %-34s best %9.3f ms, median %9.3f ms\n", ours, Best(a.runs), Median(a.runs));
    printf("  %-34s best %9.3f ms, median %9.3f ms\n", plain, Best(b.runs), Median(b.runs));
    printf("  ratio: best %.2f, median %.2f\n", Best(a.runs) / Best(b.runs), Median(a.runs) / Median(b.runs));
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
    std::vector<Ref<IVideoSurface>> thumbnails;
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
        thumbnails.push_back(Picture(host.GetVideo(), i));
        w->SetThumbnail(thumbnails.back().Get());
    }
    const std::string path = folder + "\\bench.lp", plain = folder + "\\plain.bin";
    kit.store.WriteVeveFile(model.Get(), path.c_str());
    const std::vector<uint8_t> bytes = ReadBytesFrom(path);
    // The plainest write: the same coder on the same thumbnails, then the file's bytes in one plain write. The
    // bytes that are not pictures come from the store's own file, so that both write as much.
    std::unique_ptr<ThumbnailCodec> codec(NewImageCodec(&host));
    size_t coded = 0;
    auto plainWrite = [&] {
        std::vector<uint8_t> out;
        out.reserve(bytes.size());
        std::vector<uint8_t> jpeg, rows;
        for (const Ref<IVideoSurface>& t : thumbnails) {
            codec->Encode(t.Get(), &jpeg, &rows);
            out.insert(out.end(), jpeg.begin(), jpeg.end());
        }
        coded = out.size();
        if (out.size() < bytes.size()) {
            out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(out.size()), bytes.end());
        }
        WriteBytesTo(plain, out);
    };
    Figures write, writePlain, writeAgain, writeBytes, read, readPlain;
    Compare([&] { kit.store.WriteVeveFile(model.Get(), path.c_str()); }, plainWrite, &write, &writePlain);
    Compare([&] { kit.store.WriteVeveFile(model.Get(), path.c_str()); }, [&] { WriteBytesTo(plain, bytes); },
            &writeAgain, &writeBytes);
    Compare([&] { Ref<IVeveModel> back(kit.store.ReadVeveFile(path.c_str())); }, [&] { ReadBytesFrom(plain); },
            &read, &readPlain);
    printf("loop of %d windows with 320x240 thumbnails: %u bytes, %u of them coded pictures\n", kWindows,
           static_cast<unsigned>(bytes.size()), static_cast<unsigned>(coded));
    Print("write: store against the same JPEG coding and a plain write", "store", write, "same coding + plain write",
          writePlain);
    Print("write: store against a plain write of its bytes", "store", writeAgain, "plain write", writeBytes);
    Print("read: store against a plain read of its bytes", "store", read, "plain read", readPlain);
    codec.reset();
    thumbnails.clear();
    model.Reset();
    RemoveTree(folder);
    return 0;
}

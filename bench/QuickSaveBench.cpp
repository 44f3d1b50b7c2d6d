// Quick save per window: the loop store writing loops of 10 windows whose thumbnails are full-size window
// pictures as captures make them, against the plainest way of the same work in the same run (each picture's
// pixels read from its surface and JPEG-coded at its own size and the same quality with stb's coder, then
// written to a file); beside them the store's own coder alone on the same pixels, read beforehand. With the
// argument "memory" it holds thumbnails for a measurement of their memory from outside.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "StoreTestKit.h"
#include "common/RefCounted.h"
#include "common/Text.h"
#include "loopfiles/JpegCoder.h"
#include "video/IVideoDevice.h"
#include "video/IVideoSurface.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

const int kWindows = 10;
const int kBatches = 7;

// A window's picture: a caption, a menu line and lines of text on white, as a notepad shows.
Ref<IVideoSurface> Picture(IVideoDevice* video, int width, int height, int seed, bool systemMemory)
{
    Ref<IVideoSurface> s(video->CreateSurface(width, height, false, false, systemMemory));
    if (!s) {
        return s;
    }
    s->ColorFill(nullptr, RGB(255, 255, 255));
    RECT caption = {0, 0, width, 22};
    s->ColorFill(&caption, RGB(10, 36, 106));
    HDC dc = s->GetDC();
    SetBkMode(dc, TRANSPARENT);
    for (int y = 44; y < height; y += 16) {
        char line[96];
        FormatText(line, sizeof line, "window %d line %d: the quick brown fox jumps over the lazy dog", seed, y / 16);
        TextOutA(dc, 4, y, line, lstrlenA(line));
    }
    s->ReleaseDC(dc);
    return s;
}

void Append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// The same work the plainest way: lock, turn the rows into RGB, code, write.
size_t PlainSave(const std::vector<Ref<IVideoSurface>>& pictures, const std::string& path)
{
    FILE* f = fopen(path.c_str(), "wb");
    size_t total = 0;
    for (const Ref<IVideoSurface>& p : pictures) {
        IDirectDrawSurface7* s = p->GetDirectDrawSurface();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        if (FAILED(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
            continue;
        }
        const int w = int(desc.dwWidth), h = int(desc.dwHeight);
        std::vector<uint8_t> rgb(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y) {
            const uint8_t* from = static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch;
            for (int x = 0; x < w; ++x) {
                rgb[(size_t(y) * w + x) * 3] = from[4 * x + 2];
                rgb[(size_t(y) * w + x) * 3 + 1] = from[4 * x + 1];
                rgb[(size_t(y) * w + x) * 3 + 2] = from[4 * x];
            }
        }
        s->Unlock(nullptr);
        std::vector<uint8_t> jpeg;
        stbi_write_jpg_to_func(Append, &jpeg, w, h, 3, rgb.data(), 10);
        fwrite(jpeg.data(), 1, jpeg.size(), f);
        total += jpeg.size();
    }
    fclose(f);
    return total;
}

// The pictures' pixels as the surfaces hold them, read once, for timing the coder alone.
std::vector<std::vector<uint8_t>> PixelsOf(const std::vector<Ref<IVideoSurface>>& pictures)
{
    std::vector<std::vector<uint8_t>> all;
    for (const Ref<IVideoSurface>& p : pictures) {
        IDirectDrawSurface7* s = p->GetDirectDrawSurface();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        all.emplace_back();
        if (FAILED(s->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
            continue;
        }
        const size_t line = desc.dwWidth * 4;
        all.back().resize(line * desc.dwHeight);
        for (DWORD y = 0; y < desc.dwHeight; ++y) {
            memcpy(all.back().data() + y * line, static_cast<const uint8_t*>(desc.lpSurface) + y * desc.lPitch, line);
        }
        s->Unlock(nullptr);
    }
    return all;
}

size_t CodeAlone(const std::vector<std::vector<uint8_t>>& all, SIZE size)
{
    size_t total = 0;
    std::vector<uint8_t> jpeg;
    for (const std::vector<uint8_t>& rows : all) {
        JpegPixels p;
        p.rows = rows.data();
        p.pitch = size.cx * 4;
        p.width = size.cx;
        p.height = size.cy;
        p.bytesPerPixel = 4;
        p.red = 2;
        p.blue = 0;
        EncodeJpeg(p, 10, &jpeg);
        total += jpeg.size();
    }
    return total;
}

Ref<IVeveModel> LoopOf(IHost* host, const std::vector<Ref<IVideoSurface>>& pictures)
{
    Ref<IVeveModel> model(host->CreateVeveModel());
    model->SetLength(pictures.size() * 0.5 + 1);
    for (size_t i = 0; i < pictures.size(); ++i) {
        IVeveWindow* w = model->AddWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(0x1000 + i)));
        const double rect[4] = {0.5 * i, 0.1, 0.5 * i + 0.45, 0.8};
        w->SetRect(rect);
        char text[128];
        FormatText(text, sizeof text, "Untitled %d - Notepad", int(i));
        w->SetTitle(text);
        w->SetHandlerClass("Notepad");
        FormatText(text, sizeof text, "C:\\Documents\\note-%d.txt", int(i));
        w->SetStateText(text);
        w->SetThumbnail(pictures[i].Get());
    }
    return model;
}

// Holds 20 thumbnails of 1024 x 768 made as captures make them (drawn into through their DC, with an atlas cell),
// first in video memory, then in system memory, announcing each phase and keeping it for a few seconds, so that
// the process's resident memory can be read from outside at every phase (the README says how).
void HoldThumbnails(IVideoDevice* video)
{
    const DWORD kHoldMs = 3000;
    for (bool systemMemory : {false, true}) {
        const char* kind = systemMemory ? "system" : "video";
        printf("phase %s: none\n", kind);
        fflush(stdout);
        Sleep(kHoldMs);
        std::vector<Ref<IVideoSurface>> kept;
        for (int i = 0; i < 20; ++i) {
            kept.push_back(Picture(video, 1024, 768, i, systemMemory));
            if (kept.back()) {
                kept.back()->AttachToAtlas(nullptr);
            }
        }
        printf("phase %s: 20 thumbnails\n", kind);
        fflush(stdout);
        Sleep(kHoldMs);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder = MakeTestFolder("bench");
    StoreTestHost host(true);
    IVideoDevice* video = host.GetVideo();
    if (!video) {
        printf("no video device\n");
        return 1;
    }
    if (argc > 1 && strcmp(argv[1], "memory") == 0) {
        HoldThumbnails(video);
        return 0;
    }
    TestStore kit(&host, folder);
    const std::string path = folder + "\\quick.lp", plain = folder + "\\plain.bin";
    for (SIZE size : {SIZE{640, 480}, SIZE{1024, 768}}) {
        for (bool systemMemory : {false, true}) {
            std::vector<Ref<IVideoSurface>> pictures;
            for (int i = 0; i < kWindows; ++i) {
                pictures.push_back(Picture(video, size.cx, size.cy, i, systemMemory));
            }
            Ref<IVeveModel> model = LoopOf(&host, pictures);
            const std::vector<std::vector<uint8_t>> pixels = PixelsOf(pictures);
            std::vector<double> store, baseline, coder;
            for (int batch = 0; batch < kBatches; ++batch) {
                double start = NowMs();
                kit.store.WriteVeveFile(model.Get(), path.c_str());
                store.push_back((NowMs() - start) / kWindows);
                start = NowMs();
                PlainSave(pictures, plain);
                baseline.push_back((NowMs() - start) / kWindows);
                start = NowMs();
                CodeAlone(pixels, size);
                coder.push_back((NowMs() - start) / kWindows);
            }
            printf("%ldx%ld thumbnails in %s memory, ms per window: store best %.2f median %.2f, "
                   "plain read+code+write best %.2f median %.2f; the store's coder alone best %.2f median %.2f\n",
                   size.cx, size.cy, systemMemory ? "system" : "video", Best(store), Median(store), Best(baseline),
                   Median(baseline), Best(coder), Median(coder));
        }
    }
    RemoveTree(folder);
    return 0;
}

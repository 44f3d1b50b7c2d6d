// One Veve View frame with 10, 40 and 60 thumbnails, as a share of a 60 Hz frame (16.7 ms), against a plain blit
// of the same thumbnails into the same back buffer with the same present, in interleaved batches of the same run
// (best and median):
// - 2D: the pieces computed, the visible parts copied, the frame presented;
// - 3D: the same with the overview drawn over it;
// and the pieces alone. The banded present keeps behind the display's beam, so a frame that is presented takes
// at least one refresh period: the plain blit shows that floor.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "veve/VeveModel.h"
#include "veve/VeveView.h"
#include "veve/tests/ViewDoubles.h"
#include "video/IRenderContext3D.h"
#include "video/IVideoDevice.h"
#include "video/IVideoSurface.h"

namespace {

const double kFrameMs = 1000.0 / 60;
const RECT kWork = {0, 0, 1024, 768};

double Now()
{
    return NowMs();
}

// Milliseconds per run of each piece of work, in batches that take turns, so that the rest of the machine weighs
// on each alike: the best and the median batch of each.
struct Figures {
    double best, median;
};
std::vector<Figures> Measure(int repeats, const std::vector<std::function<void()>>& works)
{
    std::vector<std::vector<double>> ms(works.size());
    for (int batch = 0; batch < 7; ++batch) {
        for (size_t w = 0; w < works.size(); ++w) {
            const double start = Now();
            for (int i = 0; i < repeats; ++i) {
                works[w]();
            }
            ms[w].push_back((Now() - start) / repeats);
        }
    }
    std::vector<Figures> out;
    for (const std::vector<double>& m : ms) {
        out.push_back(Figures{Best(m), Median(m)});
    }
    return out;
}

// Windows of 240 x 180 on a grid over the screen and beyond it, each overlapping its neighbours, with thumbnails
// of their own size (those that get one, with a cell of the atlas).
void Fill(IVeveModel* model, IVideoDevice* device, int n, std::vector<Ref<IVideoSurface>>* thumbnails)
{
    model->SetLength(4);
    for (int i = 0; i < n; ++i) {
        const int x = (i % 8) * 110, y = (i / 8) * 80 % 600;
        IVeveWindow* e = model->AddWindow(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x4000 + 4 * i)));
        const double loop[4] = {x / 1024.0, y / 768.0, (x + 240) / 1024.0, (y + 180) / 768.0};
        e->SetRect(loop);
        Ref<IVideoSurface> t(device->CreateSurface(240, 180, false, false, true));
        if (!t) {
            continue;
        }
        t->ColorFill(nullptr, RGB(40 + i * 3, 200 - i * 2, 90));
        t->AttachToAtlas(nullptr);
        e->SetThumbnail(t.Get());
        thumbnails->push_back(t);
    }
}

}  // namespace

int main()
{
    IVideoDevice* made = nullptr;
    if (CreateVideoDevice(&made) != 0 || !made) {
        printf("no video device\n");
        return 1;
    }
    Ref<IVideoDevice> device(made);
    printf("Veve View frame, ms (share of a 60 Hz frame), against a plain blit of the thumbnails + the same present\n");
    printf("%8s %-6s %22s %22s %22s\n", "windows", "", "plain blit", "2D view", "3D view");
    for (int n : {10, 40, 60}) {
        viewtest::Host host;
        viewtest::Capture capture;
        host.video = device.Get();
        host.capture = &capture;
        Ref<IVideoSurface> desktop(device->CreateSurface(1024, 768, false, false, true));
        capture.snapshot = desktop.Get();
        Ref<IVeveModel> model(VeveModel::Make(&host.screen));
        std::vector<Ref<IVideoSurface>> thumbnails;
        Fill(model.Get(), device.Get(), n, &thumbnails);
        VeveViewSeams seams;
        seams.screen = &host.screen;
        std::unique_ptr<VeveViewWnd> view(new VeveViewWnd(&host, seams));
        view->SetModel(model.Get());
        WindowDc screen(nullptr);
        if (view->CreateViewWindow() != 0 || view->PrepareDevice(screen.Get(), &kWork) != 0 ||
            view->ShowViewWindow() != 0) {
            printf("no view\n");
            return 1;
        }
        IRenderContext3D* context = view->GetContext();
        const std::vector<Figures> f = Measure(20, {
            [&] {
                IVideoSurface* back = context->GetBackBuffer();
                back->BltFast(desktop.Get(), 0, 0, &kWork);
                VeveCursor cursor;
                for (IVeveWindow* e = model->Last(&cursor); e; e = model->Prev(&cursor, false)) {
                    double loop[4];
                    RECT r;
                    e->GetRect(loop);
                    model->VeveRectToScreen(loop, &r);
                    if (IVideoSurface* t = e->GetThumbnail()) {
                        back->BltFastAll(t, r.left, r.top);
                    }
                }
                context->Present(2);
            },
            [&] {
                view->ComputePieces();
                view->DrawView(VeveViewThumbnails);
            },
            [&] {
                view->ComputePieces();
                view->DrawView(VeveViewThumbnails | VeveViewOverview);
            },
            [&] { view->ComputePieces(); },
        });
        const Figures plain = f[0], flat = f[1], round = f[2], pieces = f[3];
        for (int median = 0; median < 2; ++median) {
            auto at = [&](const Figures& x) { return median ? x.median : x.best; };
            printf("%8d %-6s %10.2f (%5.1f%%) %10.2f (%5.1f%%) %10.2f (%5.1f%%)   2D %.2fx, 3D %.2fx plain; %d pieces "
                   "in %.3f ms\n",
                   n, median ? "median" : "best", at(plain), 100 * at(plain) / kFrameMs, at(flat),
                   100 * at(flat) / kFrameMs, at(round), 100 * at(round) / kFrameMs, at(flat) / at(plain),
                   at(round) / at(plain), view->GetPieceCount(), at(pieces));
        }
        view->HideViewWindow();
        view.reset();
        model.Reset();
        thumbnails.clear();
    }
    return 0;
}

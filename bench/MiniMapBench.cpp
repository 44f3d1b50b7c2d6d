// The mini-map with 10, 30 and 60 windows, against the Strip's 30 ms timer period and against one StretchBlt of
// the same thumbnails in the same run:
// - a Refresh that finds nothing new (the usual one after the Veve rested);
// - a Refresh that remakes every picture (every thumbnail newer), with the test doubles' surface scaling;
// - a Paint of the map into a memory DC;
// - the baseline: one StretchBlt per thumbnail of the same size into the same kind of DC.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "gui/GuiManager.h"
#include "minimap/MapControl.h"
#include "minimap/VeveMiniMap.h"
#include "testsupport/ModuleDoubles.h"
#include "veve/VeveModel.h"

namespace {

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

void Run(int count)
{
    GuiManager* manager = GuiManager::Create();
    auto* skin = new doubles::Skin();
    manager->SetResourceProvider(skin);
    manager->RegisterControlKind(224, CreateMapControl);
    RECT frame = {0, 0, 820, 130};
    ISkinWindow* window = manager->CreateWindow(0, &frame, nullptr, nullptr, nullptr);
    window->Show();
    RECT rect = {0, 0, 800, 110};
    IGuiControl* control = window->CreateControl(224, "", 0, &rect, 223);
    ShowWindow(control->GetQvWnd()->GetHwnd(), SW_SHOWNA);

    auto* resources = new doubles::Resources();
    doubles::Surface surface;
    doubles::Host host;
    host.gui = manager;
    host.resources = resources;
    host.settings.FX = 0;
    VeveModel* live = VeveModel::Make();
    live->SetLength(count * 0.6 + 1.0);
    for (int i = 0; i < count; ++i) {
        IVeveWindow* w = live->AddWindow(reinterpret_cast<HWND>(static_cast<intptr_t>(0x20000 + 4 * i)));
        double r[4] = {i * 0.6, 0.1, i * 0.6 + 0.5, 0.8};
        w->SetRect(r);
        w->SetThumbnail(surface.AsSurface());
        w->SetThumbnailTime(100);
    }
    host.services.copier = [live]() -> IVeveModel* {
        IVeveModel* copy = nullptr;
        return CloneVeve(live, 0, &copy) == 0 ? copy : nullptr;
    };
    host.services.workArea = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    auto* miniMap = new VeveMiniMap(&host);
    miniMap->Attach(control);
    miniMap->Refresh(1);

    double steady = BestMs(20, [&] { miniMap->Refresh(0); });
    unsigned tick = 100;
    double remake = BestMs(5, [&] {
        ++tick;
        VeveCursor cursor;
        for (IVeveWindow* w = live->First(&cursor); w; w = live->Next(&cursor, false)) {
            w->SetThumbnailTime(tick);
        }
        miniMap->Refresh(0);
    });
    doubles::Canvas canvas(800, 110);
    double paint = BestMs(20, [&] { control->Paint(canvas.dc()); });
    // The same thumbnails, stretched once each at their size on the map.
    std::vector<HBITMAP> pictures;
    std::vector<RECT> places;
    for (auto* item = reinterpret_cast<MapItem*>(control->Command(MapCommand::NextItem, 0, 0)); item;
         item = reinterpret_cast<MapItem*>(control->Command(MapCommand::NextItem, (intptr_t)item, 0))) {
        RECT r = {};
        control->Command(MapCommand::GetMapRect, (intptr_t)item, (intptr_t)&r);
        places.push_back(r);
        pictures.push_back(MakeDib(r.right - r.left, r.bottom - r.top, 0xFF336699));
    }
    HDC source = CreateCompatibleDC(canvas.dc());
    double blits = BestMs(20, [&] {
        for (size_t i = 0; i < pictures.size(); ++i) {
            HGDIOBJ old = SelectObject(source, pictures[i]);
            const RECT& r = places[i];
            StretchBlt(canvas.dc(), r.left, r.top, r.right - r.left, r.bottom - r.top, source, 0, 0, r.right - r.left,
                       r.bottom - r.top, SRCCOPY);
            SelectObject(source, old);
        }
        GdiFlush();
    });
    DeleteDC(source);
    for (HBITMAP b : pictures) {
        DeleteObject(b);
    }

    std::printf("%2d windows: Refresh %.3f ms (%.1f%% of 30 ms), Refresh remaking pictures %.3f ms, Paint %.3f ms; "
                "StretchBlt of the thumbnails %.3f ms (Paint %.1fx)\n",
                count, steady, steady * 100.0 / 30.0, remake, paint, blits, blits > 0 ? paint / blits : 0.0);

    delete miniMap;
    manager->DestroyWindow(window);
    manager->Release();
    skin->Release();
    live->Release();
    resources->Release();
}

}  // namespace

int main()
{
    for (int count : {10, 30, 60}) {
        Run(count);
    }
    return 0;
}

// One scroller frame (IVeveScroller::ScrollerTick) while the user scrolls, with N windows on the Veve, as a share
// of a 60 Hz frame (16.7 ms), and against a plain walk over the same loop that converts every window's
// rectangle to the screen once, in the same run:
// - scroll: the user's velocity, the visible-window hash before and after, the view's frame;
// - scroll + movers: every window also pushing its neighbours aside (make-room movers).
#include <windows.h>

#include <cstdio>

#include "veve/tests/ScrollerDoubles.h"

using namespace scrollertest;

namespace {

const double kFrameMs = 1000.0 / 60;

double Ms(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Windows 0.5 wide side by side, each overlapping the next, so that make-room movers have work.
void Fill(Rig& rig, int n)
{
    rig.model->SetLength(n * 0.5 + 1);
    for (int i = 0; i < n; ++i) {
        rig.Add(i + 1, i * 0.45, i * 0.45 + 0.5);
    }
}

void AttachMovers(Rig& rig)
{
    VeveCursor cursor;
    for (IVeveWindow* e = rig.model->First(&cursor); e; e = rig.model->Next(&cursor, false)) {
        rig.component->Movers()->MakeRoom(e);
    }
}

double BaselineWalk(IVeveModel* model, int rounds)
{
    LARGE_INTEGER a, b;
    volatile LONG sink = 0;
    QueryPerformanceCounter(&a);
    for (int r = 0; r < rounds; ++r) {
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            double loop[4];
            RECT screen;
            e->GetRect(loop);
            model->VeveRectToScreen(loop, &screen);
            sink = sink + screen.left;
        }
    }
    QueryPerformanceCounter(&b);
    return Ms(a, b) / rounds;
}

double Ticks(Rig& rig, int rounds, bool movers)
{
    double total = 0;
    for (int r = 0; r < rounds; ++r) {
        if (movers && r % 20 == 0) {
            AttachMovers(rig);
        }
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        rig.Scroller()->ScrollerTick();
        QueryPerformanceCounter(&b);
        total += Ms(a, b);
        Now() += 16;
    }
    return total / rounds;
}

}  // namespace

int main()
{
    const int sizes[] = {10, 30, 60};
    const int rounds = 2000;
    std::printf("%-4s %-16s %12s %14s %12s\n", "N", "frame", "ms per tick", "share of 60Hz", "vs walk");
    for (int n : sizes) {
        for (int withMovers = 0; withMovers < 2; ++withMovers) {
            Now() = 100000;
            Rig rig;
            if (!rig.Start()) {
                std::printf("the scroller could not be made\n");
                return 1;
            }
            Fill(rig, n);
            rig.host.input.velocity = 12;
            rig.Scroller()->BeginUserScroll();
            Ticks(rig, 50, withMovers != 0);  // warm up; the view is shown from the first tick
            const double walk = BaselineWalk(rig.model, rounds);
            const double tick = Ticks(rig, rounds, withMovers != 0);
            std::printf("%-4d %-16s %12.5f %13.3f%% %11.1fx\n", n, withMovers ? "scroll + movers" : "scroll", tick,
                        100.0 * tick / kFrameMs, walk > 0 ? tick / walk : 0.0);
        }
    }
    return 0;
}

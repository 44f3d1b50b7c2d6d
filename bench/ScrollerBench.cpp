// The scroller's tick (IVeveScroller::ScrollerTick) with 5 and 40 windows, with the real primary screen behind
// the conversions, in interleaved batches of the same run (best and median, ms per tick):
// - scrolling: the user's velocity, the visible-window hash before and after, the view's frame, with the
//   library's kept screen size; the same tick with the size asked of the system at every conversion; and the
//   plainest form of the same work, one walk over the loop converting and clipping every window twice;
// - at rest (nothing can move): the tick with the kept size and with the size asked of the system, against one
//   GetCursorPos, the least that a tick of a program following the mouse asks of the system.
//   wine build/bin/bench_scroller.exe
#include <windows.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "BenchClock.h"
#include "veve/VeveModel.h"
#include "veve/tests/ScrollerDoubles.h"

using namespace scrollertest;

namespace {

const int kBatches = 7;
const int kRounds = 200;

// The screen as the conversions asked for it before the size was kept: two questions per conversion.
class AskingScreen : public IScreenMetrics {
public:
    SIZE GetScreenSize() override { return SIZE{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }
};

// Windows 0.5 wide side by side, each overlapping the next, over the screen and beyond it.
void Fill(Rig& rig, int n)
{
    rig.model->SetLength(n * 0.5 + 1);
    for (int i = 0; i < n; ++i) {
        rig.Add(i + 1, i * 0.45, i * 0.45 + 0.5, 0.1, 0.6);
    }
}

// The hash's work without the scroller: every window converted and clipped to the screen, twice.
void PlainWalk(IVeveModel* model)
{
    static volatile unsigned sink = 0;
    const SIZE size = PrimaryScreenMetrics()->GetScreenSize();
    const RECT view = {0, 0, size.cx, size.cy};
    for (int pass = 0; pass < 2; ++pass) {
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            double loop[4];
            RECT screen, seen;
            e->GetRect(loop);
            if (model->VeveRectToScreen(loop, &screen) == 0 && IntersectRect(&seen, &screen, &view)) {
                sink = sink + static_cast<unsigned>(seen.left + seen.bottom);
            }
        }
    }
}

struct Subject {
    const char* name;
    std::function<void()> run;
    std::vector<double> ms;
};

// The subjects take turns batch by batch, so that the rest of the machine weighs on each alike.
void Measure(std::vector<Subject>& subjects)
{
    for (int batch = 0; batch < kBatches; ++batch) {
        for (Subject& s : subjects) {
            const double start = NowMs();
            for (int r = 0; r < kRounds; ++r) {
                s.run();
            }
            s.ms.push_back((NowMs() - start) / kRounds);
        }
    }
}

void Print(int n, const char* what, std::vector<Subject>& subjects)
{
    const double base = Median(subjects.back().ms);
    for (Subject& s : subjects) {
        std::printf("%-4d %-9s %-30s %10.4f %10.4f %8.1fx\n", n, what, s.name, Best(s.ms), Median(s.ms),
                    base > 0 ? Median(s.ms) / base : 0.0);
    }
}

bool Start(Rig& rig, int n, bool scrolling)
{
    Now() = 100000;
    if (!rig.Start()) {
        return false;
    }
    Fill(rig, n);
    if (scrolling) {
        rig.host.input.velocity = 12;
        rig.Scroller()->BeginUserScroll();
    }
    for (int i = 0; i < 20; ++i) {
        rig.Tick();  // scrolling: the view is shown from the first tick; at rest: nothing moves
    }
    return true;
}

}  // namespace

int main()
{
    AskingScreen asking;
    std::printf("%-4s %-9s %-30s %10s %10s %9s\n", "N", "state", "ms per tick", "best", "median", "/ base");
    for (int n : {5, 40}) {
        for (int scrolling = 1; scrolling >= 0; --scrolling) {
            Rig kept, asked;
            asked.host.metrics = &asking;
            kept.host.metrics = PrimaryScreenMetrics();
            if (!Start(kept, n, scrolling != 0) || !Start(asked, n, scrolling != 0)) {
                std::printf("the scroller could not be made\n");
                return 1;
            }
            std::vector<Subject> subjects;
            subjects.push_back({"tick, kept screen size", [&] { kept.Tick(); }, {}});
            subjects.push_back({"tick, size asked each time", [&] { asked.Tick(); }, {}});
            if (scrolling) {
                subjects.push_back({"plain walk, two conversions", [&] { PlainWalk(kept.model); }, {}});
            } else {
                subjects.push_back({"one GetCursorPos", [] {
                                        POINT p;
                                        GetCursorPos(&p);
                                    },
                                    {}});
            }
            Measure(subjects);
            Print(n, scrolling ? "scrolling" : "at rest", subjects);
        }
    }
    return 0;
}

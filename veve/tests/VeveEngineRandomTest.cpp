// Seeded random sequences of what happens to the Veve (windows joining, leaving, pinned, dragged, the user
// scrolling, stepping to windows, arranging, the desktop shown and hidden) run against the real model, movers
// and scroller with a set clock; after every step what must always hold is checked. A failing sequence names
// its seed: MW_VEVE_SEED=<seed> replays only that one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "veve/tests/ScrollerDoubles.h"

using namespace scrollertest;

namespace {

// Seeds 1 to 40 run by default, each for up to 60 steps.
const int kSequences = 40;
const int kSteps = 60;
// The limit for one wait after one step, counted in clock ticks; a Veve still moving after that
// many counts as a failure.
const int kMostTicksToRest = 4000;
// It must stay above every number Step gives to a joining window. Those count up from 1 by at most
// one a step, so 60 steps reach 60 at most; with kSteps at 99 or more a user's window could take
// the placeholder's handle.
const int kDesktop = 99;  // the desktop placeholder's window number

// One run of one seed. Every choice comes from random_ in the order the code asks for it, so
// within one build a seed gives the same sequence again; an added, dropped or moved draw changes
// all that follows it, and seeds noted before then lead elsewhere.
class Sequence {
public:
    explicit Sequence(unsigned seed) : random_(seed) {}

    // Runs the sequence; an empty string when every check held, else what failed and the steps that led there.
    std::string Run()
    {
        // The clock starts from the same value in each sequence, so a seed replayed alone sees the
        // times it saw among the forty.
        Now() = 100000;
        Rig rig;
        // The rig lives on Run's stack, so the helpers that go through rig_ work only while Run is
        // going.
        rig_ = &rig;
        if (!rig.Start()) {
            return "the rig did not start";
        }
        rig.host.settings.VeveAnimation = Chance(0.5) ? 1 : 0;
        rig.host.settings.ExpDir = static_cast<int>(Uniform(0, 3));
        for (int step = 0; step < kSteps; ++step) {
            // Reading back comes before the snapshot: it rewrites pinned places too, rounded to
            // whole pixels, and Check compares pinned places exactly. Taken the other way round,
            // that rounding would look like the Veve moving a pinned window.
            ReadBack();
            const std::map<int, Rect> pinnedBefore = PinnedRects();
            acted_ = 0;
            const std::string what = Step();
            log_ << step << ": " << what << "\n";
            // Checked at once, while movers may still be under way: these rules hold for the
            // places in the model, not for where the windows have got to. The text "arrange" is
            // what turns on the overlap check, so it must match what Step returns.
            std::string broken = Check(pinnedBefore, what == "arrange");
            if (broken.empty() && !ToRest()) {
                broken = "the Veve never came to rest";
            }
            if (broken.empty()) {
                broken = CheckAtRest();
            }
            if (!broken.empty()) {
                return broken + "\nafter:\n" + log_.str();
            }
        }
        return "";
    }

private:
    // A struct round the array, because a bare array cannot be copied into a map.
    struct Rect {
        double r[4];
    };

    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random_); }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    IVeveModel* Model() { return rig_->model; }
    VeveComponent* Component() { return rig_->component; }
    static intptr_t Arg(int n) { return reinterpret_cast<intptr_t>(Window(n)); }

    // A window on the Veve chosen at random: present ones, or any with a window.
    int AnyWindow(bool presentOnly)
    {
        std::vector<int> found;
        VeveCursor c;
        for (IVeveWindow* e = Model()->First(&c); e; e = Model()->Next(&c, false)) {
            if (e->GetHwnd() && (!presentOnly || e->IsPresent())) {
                // Turns the handle back into its number, so 0x200C gives 3; this must stay the
                // inverse of Window().
                found.push_back(static_cast<int>((reinterpret_cast<intptr_t>(e->GetHwnd()) - 0x2000) / 4));
            }
        }
        return found.empty() ? 0 : found[static_cast<size_t>(Uniform(0, double(found.size())))];
    }

    // A window of the user's joins where it stands (as the refresh adds it) and the Veve makes room.
    void Join(int n, double width, int flags)
    {
        if (Model()->FindByHwnd(Window(n), nullptr)) {
            return;
        }
        // The position is the left edge of the visible screen and places are counted in screens,
        // so a window starts anywhere from half a screen left of the view to half a screen past
        // its right edge.
        const double x = Model()->GetPosition() + Uniform(-0.5, 1.5);
        const double top = Uniform(0, 0.6);
        // The bottom may lie below the screen: a top of 0.6 with a height of 0.9 ends at 1.5.
        IVeveWindow* e = rig_->Add(n, x, x + width, top, top + Uniform(0.1, 0.9));
        e->SetFlags(flags);
        double r[4];
        RECT screen;
        e->GetRect(r);
        if (Model()->VeveRectToScreen(r, &screen) == 0) {
            // Recorded before the component hears of the window, so that a place recorded in
            // answer to it is not overwritten by this one. CheckAtRest also fails any present,
            // unpinned window without a record.
            rig_->GetUpkeep()->placed[Window(n)] = screen;
        }
        Component()->OnWindowAppeared(Arg(n));
    }

    std::string Step()
    {
        // Gives 0 to 9. Joining has two of the ten numbers, so the Veve tends to fill up and the
        // other steps find windows to work on.
        const int op = static_cast<int>(Uniform(0, 10));
        char what[96];
        switch (op) {
        case 0:
        case 1: {
            const int n = ++lastWindow_;
            Join(n, Uniform(0.05, 1.2), Chance(0.1) ? VeveWindowMakeRoomWhenSmall : 0);
            snprintf(what, sizeof what, "window %d joins", n);
            return what;
        }
        case 2: {
            const int n = AnyWindow(true);
            Component()->OnWindowVanished(Arg(n));
            snprintf(what, sizeof what, "window %d vanishes", n);
            return what;
        }
        case 3: {
            // What the refresh does once a window has been missing for its grace time.
            const int n = AnyWindow(false);
            IVeveWindow* e = Model()->FindByHwnd(Window(n), nullptr);
            // Only an entry already marked missing goes; for any other window, or none, the step
            // changes nothing.
            if (e && (e->GetFlags() & VeveWindowMissing)) {
                Model()->RemoveWindow(e);
            }
            snprintf(what, sizeof what, "window %d removed if missing", n);
            return what;
        }
        case 4: {
            const int n = AnyWindow(true);
            Component()->OnTogglePinned(Arg(n));
            // Tells Check that the user handled this window, so a change of its place is not
            // blamed on the Veve.
            acted_ = n;
            snprintf(what, sizeof what, "window %d pinned or unpinned", n);
            return what;
        }
        case 5: {
            // The user drags a window elsewhere; while held it is pinned and read back from where it is.
            const int n = AnyWindow(true);
            // A refused drag leaves the window where it is, but the end is still sent, so the
            // component also meets an end without a begin.
            const bool began = Component()->OnDragBegin(Arg(n)) == 0;
            IVeveWindow* e = Model()->FindByHwnd(Window(n), nullptr);
            if (began && e) {
                double r[4];
                e->GetRect(r);
                const double dx = Uniform(-1.5, 1.5);
                // Both side edges shift by the same amount, so the width stays. The result may lie
                // past the wrap point.
                const double moved[4] = {r[0] + dx, r[1], r[2] + dx, r[3]};
                e->SetRect(moved);
                RECT screen;
                if (Model()->VeveRectToScreen(moved, &screen) == 0) {
                    rig_->GetUpkeep()->placed[Window(n)] = screen;
                }
            }
            Component()->OnDragEnd(Arg(n));
            acted_ = n;
            snprintf(what, sizeof what, "window %d dragged (%s)", n, began ? "began" : "refused");
            return what;
        }
        case 6: {
            const float v = static_cast<float>(Uniform(2, 20)) * (Chance(0.5) ? 1 : -1);
            const int ticks = static_cast<int>(Uniform(1, 40));
            rig_->host.input.velocity = v;
            Component()->OnUserScrollBegin(0);
            for (int i = 0; i < ticks; ++i) {
                rig_->Tick();
            }
            // Set back to zero so that the speed does not stay in the input for the ticks of later
            // steps.
            rig_->host.input.velocity = 0;
            Component()->OnUserScrollEnd(0);
            snprintf(what, sizeof what, "scroll at %.1f for %d ticks", v, ticks);
            return what;
        }
        case 7: {
            const int n = AnyWindow(true);
            Component()->OnMoveToWindow(Arg(n));
            snprintf(what, sizeof what, "step to window %d", n);
            return what;
        }
        case 8:
            Component()->OnArrangeVeve(0);
            return "arrange";
        default:
            // The desktop placeholder joins at the screen centre and the Veve moves to it; shown again, it goes.
            if (Model()->FindByHwnd(Window(kDesktop), nullptr) &&
                Model()->FindByHwnd(Window(kDesktop), nullptr)->IsPresent()) {
                Component()->OnWindowVanished(Arg(kDesktop));
                return "desktop hidden";
            }
            if (IVeveWindow* old = Model()->FindByHwnd(Window(kDesktop), nullptr)) {
                Model()->RemoveWindow(old);
            }
            Join(kDesktop, 1.0, VeveWindowMakeRoomWhenSmall);
            Component()->OnMoveToWindow(Arg(kDesktop));
            return "desktop shown";
        }
    }

    // What the window-list refresh does at rest before a command: every present window's place is read back
    // from where its window stands (the stand-in windows cannot be asked, so `placed` says where they are).
    void ReadBack()
    {
        VeveCursor c;
        for (IVeveWindow* e = Model()->First(&c); e; e = Model()->Next(&c, false)) {
            auto placed = rig_->GetUpkeep()->placed.find(e->GetHwnd());
            double r[4];
            // A window without a record, or whose pixels cannot be converted, keeps the place the
            // model has.
            if (e->IsPresent() && placed != rig_->GetUpkeep()->placed.end() &&
                Model()->ScreenRectToVeve(&placed->second, r) == 0) {
                e->SetRect(r);
            }
        }
    }

    // Looks before each tick, so a Veve already at rest uses none. Both the scroller and the
    // movers must be done, since windows can still be gliding when the view has stopped.
    bool ToRest()
    {
        for (int i = 0; i < kMostTicksToRest; ++i) {
            if (!Component()->IsScrollerMoving() && !MoversRunning()) {
                return true;
            }
            rig_->Tick();
        }
        return false;
    }

    bool MoversRunning()
    {
        VeveCursor c;
        for (IVeveWindow* e = Model()->First(&c); e; e = Model()->Next(&c, false)) {
            // Pinned windows are passed over, so a mover left on one does not hold up the rest.
            if (e->IsUnpinned() && static_cast<VeveWindow*>(e)->GetMover()) {
                return true;
            }
        }
        return false;
    }

    // Keyed by the entry's id, which Check makes sure no two entries share; with a shared id one
    // place would hide the other.
    std::map<int, Rect> PinnedRects()
    {
        std::map<int, Rect> pinned;
        VeveCursor c;
        for (IVeveWindow* e = Model()->First(&c); e; e = Model()->Next(&c, false)) {
            if (!e->IsUnpinned()) {
                Rect r;
                e->GetRect(r.r);
                pinned[e->GetId()] = r;
            }
        }
        return pinned;
    }

    std::string Check(const std::map<int, Rect>& pinnedBefore, bool arranged)
    {
        IVeveModel* m = Model();
        const double length = m->GetLength();
        // The finite tests are needed beside the bounds: every comparison with NaN is false, so
        // NaN would slip through those. The 1e-9 allows for rounding at the wrap point.
        if (!std::isfinite(length) || length < 2.5 || !std::isfinite(m->GetPosition()) ||
            std::fabs(m->GetPosition()) > length / 2 + 1e-9) {
            char line[120];
            snprintf(line, sizeof line, "the length or the position is out of bounds: %.17g at %.17g", length,
                     m->GetPosition());
            return line;
        }
        std::set<int> ids;
        VeveCursor c;
        for (IVeveWindow* e = m->First(&c); e; e = m->Next(&c, false)) {
            double r[4];
            e->GetRect(r);
            for (double v : r) {
                if (!std::isfinite(v)) {
                    return "a place is not finite";
                }
            }
            // A stored left edge may lie past the wrap point, so it is wrapped before it is
            // judged: on a length of 2.5, 1.5 becomes -1. The right edge is judged only by the
            // width, which may not exceed one turn.
            const double left = m->Normalize(r[0]);
            if (left < -length / 2 - 1e-9 || left >= length / 2 + 1e-9 || r[2] < r[0] || r[2] - r[0] > length) {
                char line[160];
                snprintf(line, sizeof line, "a place lies outside the Veve after wrapping: %g..%g (left %g) on %g",
                         r[0], r[2], left, length);
                return line;
            }
            if (!ids.insert(e->GetId()).second) {
                return "two entries share an id";
            }
            auto before = pinnedBefore.find(e->GetId());
            const bool actedOn = e->GetHwnd() == Window(acted_);
            // Covers windows pinned both before and after the step. One pinned during it has no
            // earlier place, and one unpinned during it may be moved.
            if (before != pinnedBefore.end() && !e->IsUnpinned() && !actedOn) {
                for (int i = 0; i < 4; ++i) {
                    // Exact on purpose: a pinned place must be left alone, not worked out again to
                    // nearly the same value.
                    if (before->second.r[i] != r[i]) {
                        return "the Veve moved a pinned window";
                    }
                }
            }
        }
        if (arranged) {
            VeveCursor a;
            for (IVeveWindow* x = m->First(&a); x; x = m->Next(&a, false)) {
                // The inner walk goes on from a copy of the outer cursor, so each pair is met once
                // and no window is compared with itself.
                VeveCursor b = a;
                for (IVeveWindow* y = m->Next(&b, false); y; y = m->Next(&b, false)) {
                    if (!x->IsPresentUnpinned() || !y->IsPresentUnpinned()) {
                        continue;
                    }
                    double rx[4], ry[4];
                    x->GetRect(rx);
                    y->GetRect(ry);
                    // Only the horizontal extent counts: arranging lays the windows side by side.
                    rx[1] = ry[1] = 0;
                    rx[3] = ry[3] = 1;
                    double overlap[4];
                    // Neighbours that touch may overlap by a rounding error; a millionth of a
                    // screen is let through.
                    if (m->IntersectOnVeve(overlap, rx, ry) && overlap[2] - overlap[0] > 1e-6) {
                        return "two windows overlap after arranging";
                    }
                }
            }
        }
        return "";
    }

    // At rest every present, unpinned window stands where the model puts it.
    std::string CheckAtRest()
    {
        IVeveModel* m = Model();
        VeveCursor c;
        for (IVeveWindow* e = m->First(&c); e; e = m->Next(&c, false)) {
            if (!e->IsPresentUnpinned()) {
                continue;
            }
            double r[4];
            RECT expected;
            e->GetRect(r);
            // Uses the model's own conversion, so both sides are rounded alike and can be compared
            // as whole pixels. Only the top left corner is compared, not the size.
            m->VeveRectToScreen(r, &expected);
            auto placed = rig_->GetUpkeep()->placed.find(e->GetHwnd());
            if (placed == rig_->GetUpkeep()->placed.end() || placed->second.left != expected.left ||
                placed->second.top != expected.top) {
                return "at rest a window is not at its place on the Veve";
            }
        }
        return "";
    }

    std::mt19937 random_;
    Rig* rig_ = nullptr;
    int lastWindow_ = 0;
    // The number of the window the user handled in this step; 0 for none.
    int acted_ = 0;
    std::ostringstream log_;
};

TEST(VeveEngineRandom, SequencesKeepEveryRule)
{
    unsigned first = 1, count = kSequences;
    if (const char* replay = getenv("MW_VEVE_SEED")) {
        // Text that is not a number gives seed 0, which the default run does not use.
        first = static_cast<unsigned>(strtoul(replay, nullptr, 10));
        count = 1;
    }
    for (unsigned seed = first; seed < first + count; ++seed) {
        // A new Sequence for each seed, so nothing carries over from the seed before. The first
        // failing seed ends the test.
        const std::string broken = Sequence(seed).Run();
        ASSERT_EQ("", broken) << "seed " << seed << " (replay with MW_VEVE_SEED=" << seed << ")";
    }
}

}  // namespace

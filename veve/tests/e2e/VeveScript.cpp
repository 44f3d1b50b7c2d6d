// The end-to-end script's view of the live Veve.
#include <windows.h>

#include "VeveScript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/Commands.h"
#include "host/IWindowServices.h"
#include "testsupport/DesktopDriver.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveWindow.h"

namespace {

// Empty when the entry's window stands where the model puts it, within the frame rounding.
std::string Difference(IVeveModel& m, IVeveWindow& e)
{
    double r[4];
    RECT expected;
    e.GetRect(r);
    m.VeveRectToScreen(r, &expected);
    const RECT actual = WindowPlaceInSight(e.GetHwnd());
    // Only the top left corner counts, so a wrong size goes unnoticed here. With the model's left
    // at 100, a window at 102 passes and one at 103 is reported.
    if (std::abs(expected.left - actual.left) > 2 || std::abs(expected.top - actual.top) > 2) {
        char line[160];
        snprintf(line, sizeof line, "at (%ld,%ld), model (%ld,%ld)", actual.left, actual.top, expected.left,
                 expected.top);
        return line;
    }
    return "";
}

}  // namespace

// Asked for anew on each call, so a condition that is polled sees the Veve as it is now. The Ref
// is empty while there are no window services or no model, which callers test before using it.
Ref<IVeveModel> VeveScript::Model()
{
    IWindowServices* services = host_.GetWindowServices();
    return Ref<IVeveModel>(services ? services->QueryVeveModel(0) : nullptr);
}

bool VeveScript::OnVeve(HWND w)
{
    Ref<IVeveModel> m = Model();
    VeveCursor c;
    IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
    // An entry can outlive its window's presence: a closed window first stops being present here,
    // and only later does WaitRemoved find its entry gone.
    return e && e->IsPresent();
}

bool VeveScript::WaitOnVeve(HWND w, bool on, DWORD limitMs)
{
    return WaitUntil([&] { return OnVeve(w) == on; }, limitMs);
}

bool VeveScript::WaitRemoved(HWND w, DWORD limitMs)
{
    return WaitUntil(
        [&] {
            Ref<IVeveModel> m = Model();
            VeveCursor c;
            // A missing model does not pass for a removal, whereas WaitOnVeve with `on` false
            // accepts it.
            return m && !m->FindByHwnd(w, &c);
        },
        limitMs);
}

double VeveScript::Position()
{
    Ref<IVeveModel> m = Model();
    return m ? m->GetPosition() : 0.0;
}

bool VeveScript::Overlap(HWND a, HWND b)
{
    Ref<IVeveModel> m = Model();
    VeveCursor c1, c2;
    IVeveWindow* x = m ? m->FindByHwnd(a, &c1) : nullptr;
    IVeveWindow* y = m ? m->FindByHwnd(b, &c2) : nullptr;
    // A window without an entry overlaps nothing, so a wait for the overlap to end means something
    // only once both have joined.
    if (!x || !y) {
        return false;
    }
    double rx[4], ry[4], out[4];
    x->GetRect(rx);
    y->GetRect(ry);
    return m->IntersectOnVeve(out, rx, ry);
}

bool VeveScript::Pinned(HWND w)
{
    Ref<IVeveModel> m = Model();
    VeveCursor c;
    IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
    return e && (e->GetFlags() & VeveWindowPinned);
}

std::string VeveScript::Overlaps()
{
    Ref<IVeveModel> m = Model();
    std::string found;
    VeveCursor a;
    for (IVeveWindow* x = m ? m->First(&a) : nullptr; x; x = m->Next(&a, false)) {
        // Starting from a copy of the outer cursor takes each pair once: for A, B, C that is AB,
        // AC, BC.
        VeveCursor b = a;
        for (IVeveWindow* y = m->Next(&b, false); y; y = m->Next(&b, false)) {
            if (!x->IsPresent() || !y->IsPresent()) {
                continue;
            }
            double rx[4], ry[4];
            x->GetRect(rx);
            y->GetRect(ry);
            // Only the horizontal extents are compared, so windows one above the other count too.
            // The margin lets neighbours touch: 0 to 1 beside 1 to 2 is no overlap.
            if (rx[0] < ry[2] - 1e-6 && ry[0] < rx[2] - 1e-6) {
                found += "overlap; ";
            }
        }
    }
    return found;
}

std::vector<std::pair<HWND, RECT>> VeveScript::ScreenRects()
{
    std::vector<std::pair<HWND, RECT>> out;
    Ref<IVeveModel> m = Model();
    VeveCursor c;
    for (IVeveWindow* e = m ? m->First(&c) : nullptr; e; e = m->Next(&c, false)) {
        double r[4];
        RECT screen;
        // Entries left out do not count in the index, and the model's order is kept: callers take
        // an index as the number of windows above.
        if (e->IsPresent() && e->GetRect(r) == 0 && m->VeveRectToScreen(r, &screen) == 0) {
            out.emplace_back(e->GetHwnd(), screen);
        }
    }
    return out;
}

unsigned VeveScript::ThumbnailTime(HWND w)
{
    Ref<IVeveModel> m = Model();
    VeveCursor c;
    IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
    return e && e->GetThumbnail() ? e->GetThumbnailTime() : 0;
}

unsigned VeveScript::LastApply()
{
    IVeveInfo* info = host_.GetVeveInfo();
    return info ? info->GetLastApplyTime() : 0;
}

bool VeveScript::Resting()
{
    return host_.GetMode() == HostModeNormal;
}

bool VeveScript::WaitForRest(unsigned since, DWORD limitMs)
{
    // `since` has to be read before the action that moves the Veve. Resting alone would already
    // hold before the movement begins, and an apply that came before the reading would not count.
    return WaitUntil([&] { return LastApply() != since && Resting(); }, limitMs);
}

bool VeveScript::WaitSettled(DWORD limitMs)
{
    unsigned seen = LastApply();
    DWORD since = GetTickCount();
    return WaitUntil(
        [&] {
            unsigned now = LastApply();
            if (now != seen || !Resting()) {
                seen = now;
                since = GetTickCount();
            }
            // A new apply or a moment out of rest restarts the 1500 ms, so the limit must be
            // longer than that. An apply seen 1000 ms into the wait puts success past 2500 ms.
            return GetTickCount() - since > 1500;
        },
        limitMs);
}

std::string VeveScript::Misplaced()
{
    Ref<IVeveModel> m = Model();
    if (!m) {
        // Not empty, so that Rests fails without a model.
        return "no model";
    }
    std::string wrong;
    VeveCursor c;
    for (IVeveWindow* e = m->First(&c); e; e = m->Next(&c, false)) {
        // The overload for one window has no such exceptions, so it can be asked about a maximized
        // window.
        if (!e->IsPresentUnpinned() || !IsWindow(e->GetHwnd()) || IsIconic(e->GetHwnd()) ||
            IsZoomed(e->GetHwnd())) {
            continue;
        }
        const std::string difference = Difference(*m.Get(), *e);
        if (!difference.empty()) {
            char window[32];
            snprintf(window, sizeof window, "%p ", static_cast<void*>(e->GetHwnd()));
            wrong += window + difference + "; ";
        }
    }
    return wrong;
}

std::string VeveScript::Misplaced(HWND w)
{
    Ref<IVeveModel> m = Model();
    VeveCursor c;
    IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
    return e ? Difference(*m.Get(), *e) : "not on the Veve";
}

HWND VeveScript::Neighbour(HWND from, int step)
{
    Ref<IVeveModel> m = Model();
    if (!m) {
        return nullptr;
    }
    // The program's own order of a focus step: by left edge, windows standing level by id.
    struct Stop {
        double left;
        int id;
        HWND hwnd;
    };
    std::vector<Stop> stops;
    VeveCursor c;
    for (IVeveWindow* e = m->First(&c); e; e = m->Next(&c, false)) {
        double rect[4];
        e->GetRect(rect);
        stops.push_back(Stop{rect[0], e->GetId(), e->GetHwnd()});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& x, const Stop& y) {
        return x.left < y.left || (x.left == y.left && x.id < y.id);
    });
    const size_t count = stops.size();
    for (size_t i = 0; i < count; ++i) {
        if (stops[i].hwnd == from) {
            // Only the sign of `step` matters, and the ends wrap. Adding count - 1 steps back
            // without going below zero in size_t: of three stops, index 0 goes back to (0 + 3 + 2)
            // % 3 = 2.
            return stops[(i + count + (step > 0 ? 1 : count - 1)) % count].hwnd;
        }
    }
    return nullptr;
}

bool VeveScript::Rests()
{
    return Resting() && Misplaced().empty();
}

bool VeveScript::RestsShowing(HWND w)
{
    RECT r, screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, on;
    if (!GetWindowRect(w, &r) || !IntersectRect(&on, &r, &screen)) {
        return false;
    }
    const double area = double(r.right - r.left) * (r.bottom - r.top);
    const double shown = double(on.right - on.left) * (on.bottom - on.top);
    // Clipping by the screen's edges counts, cover by other windows does not. An 800 pixel wide
    // window cut at one side needs 712 columns on screen. Rests comes last because it walks the
    // whole model.
    return area > 0 && shown >= 0.89 * area && Rests();
}

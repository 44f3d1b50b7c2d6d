/*
 * Moves places along the loop: closes the gap of a vanished window, makes room for a new one,
 * swaps in a placeholder during a drag and packs the whole loop on request. MakeRoom and CloseGap
 * set up a mover and attach it to its entry; the scroller's tick then calls Step until a negative
 * result takes it off. Movers shift through the IMoverSupport set with SetMotion, and without one
 * neither operation starts. Dragging and arranging write to the model directly. The placeholder's
 * id, kept by the component, links DragBegin to DragEnd.
 */
#include <windows.h>

#include "veve/VeveMovers.h"

#include <cmath>
#include <new>

#include "host/Commands.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "veve/IVeveModel.h"
#include "veve/VeveComponent.h"
#include "veve/VeveScroller.h"
#include "veve/VeveWindow.h"

namespace {

const double kCloseGapSpare = 0.1;
const double kCloseGapDone = 0.001;
const double kMakeRoomLeast = 1.4;
const double kMakeRoomWidths = 3.0;
const double kNotSmallArea = 0.1;
const double kStickReach = 0.5;
const double kOverlapDone = 0.01;
const double kUndecided = 0.001;

enum ExpansionDirection { ExpandBoth = 0, ExpandRight = 1, ExpandLeft = 2 };

double Padding(IMoverSupport* support)
{
    return support->MoverSettings()->OrderPadding;
}

double StepLength(IMoverSupport* support)
{
    return support->MoverFrameDistance() * support->MoverSpeed();
}

bool Intersects(IVeveModel* model, const double* a, const double* b, double* overlapWidth = nullptr)
{
    // The intersection rectangle is read only after a hit; a miss reports a width of 0.
    double out[4];
    bool hit = model->IntersectOnVeve(out, a, b);
    if (overlapWidth) {
        *overlapWidth = hit ? out[2] - out[0] : 0;
    }
    return hit;
}

VeveWindow* AsEntry(IVeveWindow* entry)
{
    // Every entry of a loop model of this library is a VeveWindow.
    return static_cast<VeveWindow*>(entry);
}

}  // namespace

// ---- Closing a gap ----

void CloseGapMover::SetUp(IVeveWindow* entry)
{
    // The most this closing may shrink the loop in total: a window 0.5 wide with padding 0.02 gets
    // 0.5 + 0.02 + 0.1 = 0.62.
    budget_ = entry->GetWidth() + Padding(support_) + kCloseGapSpare;
}

int CloseGapMover::Step(IVeveWindow* entry)
{
    if (!(entry->GetFlags() & VeveWindowMissing)) {
        return -1;  // the window came back
    }
    IVeveModel* model = support_->MoverModel();
    const double pad = Padding(support_);
    double rect[4];
    entry->GetRect(rect);
    // The probe is the old place widened by one padding on both sides and spans the full height,
    // so a neighbour counts at whatever height it stands.
    const double probe[4] = {rect[0] - pad, 0, rect[2] + pad, 1};
    double gapLeft = model->Normalize(probe[0]);
    double gapRight = model->Normalize(probe[2]);
    VeveCursor cursor;
    for (IVeveWindow* q = model->First(&cursor); q; q = model->Next(&cursor, false)) {
        double r[4];
        q->GetRect(r);
        if (q == entry || !q->IsPresentUnpinned() || !Intersects(model, probe, r)) {
            continue;
        }
        // With d > 0 and e < 0 the window sticks out of the probe on the left only, so it bounds
        // the gap with its right edge; the opposite signs make it a right neighbour. The
        // differences are normalized before their signs are read because positions wrap around the
        // loop.
        const double d = model->Normalize(probe[0] - r[0]);
        const double e = model->Normalize(r[2] - probe[2]);
        if (d > 0 && e < 0) {
            // Of several left neighbours the one reaching furthest right bounds the gap; the right
            // side mirrors this.
            if (model->Normalize(r[2] - gapLeft) > 0) {
                gapLeft = r[2];
            }
        } else if (d < 0 && e > 0) {
            if (model->Normalize(r[0] - gapRight) < 0) {
                gapRight = r[0];
            }
        } else {
            return -1;  // something lies across the gap: nothing to close
        }
    }
    const double gap = model->Normalize(gapRight - gapLeft);
    if (gap < 0) {
        return -1;
    }
    const double mid = gapLeft + gap / 2;
    // One padding has to remain between the neighbours. An old place from 0.4 to 0.6 with padding
    // 0.02 and nothing near it gives a gap of 0.24, so 0.22 can be closed.
    const double room = gap - pad;
    double step = StepLength(support_);
    if (room < step) {
        step = room;
    }
    if (step <= 0) {
        return -1;
    }
    // A negative shift draws both sides towards mid by half a step and shortens the loop by a
    // whole one. It can move this entry too, so the entry's own rectangle is written afterwards.
    support_->ShiftAround(mid, -step);
    // The last padding of the gap closes after the vanished place has shrunk to nothing: a place is never
    // narrower than that (a right edge left of its left edge would read as a place of any width).
    const double shrunk = rect[2] - rect[0] - step;
    const double width = shrunk > 0 ? shrunk : 0;
    rect[0] = mid - width / 2;
    rect[2] = rect[0] + width;
    entry->SetRect(rect);
    if (room - step <= 0) {
        return -1;
    }
    // The budget ends the mover even if other movements keep reopening the gap.
    budget_ -= step;
    return budget_ <= kCloseGapDone ? -1 : 0;
}

// ---- Making room ----

int MakeRoomMover::SetUp(IVeveWindow* entry)
{
    const double width = entry->GetWidth();
    // Three widths, but at least 1.4: a window 0.3 wide gets 1.4, one 0.6 wide gets 1.8. It bounds
    // the pushing when the neighbours never come clear.
    budget_ = kMakeRoomWidths * width > kMakeRoomLeast ? kMakeRoomWidths * width : kMakeRoomLeast;
    forced_ = false;
    direction_ = 0;
    const bool asked = !entry->IsOrdinary();
    const double area = width * entry->GetHeight();
    // A window that is not ordinary makes room whatever its size. For the others a small area
    // gives -1, and the caller then attaches no mover.
    if (!asked && area <= support_->MoverSettings()->NoAddToVeveArea) {
        return -1;
    }
    IVeveModel* model = support_->MoverModel();
    const bool nearCentre = model->DistanceOnVeve(entry->GetCenterX(), model->GetPosition() + 0.5) <= kStickReach;
    // Sticking lets the screen follow the window while it is pushed about. Without it a window
    // that appeared in view could slide out of sight.
    if ((area >= kNotSmallArea && nearCentre) || asked) {
        support_->SetStickTarget(entry->GetHwnd());
    }
    return 0;
}

NeighbourReport MakeRoomMover::Report(IVeveWindow* entry)
{
    NeighbourReport report;
    IVeveModel* model = support_->MoverModel();
    const double pad = Padding(support_);
    double r[4];
    entry->GetRect(r);
    const double c = entry->GetCenterX();
    const double probe[4] = {r[0] - pad, 0, r[2] + pad, 1};
    const double probeLeft[4] = {probe[0], 0, c, 1};
    const double probeRight[4] = {c, 0, probe[2], 1};
    VeveCursor cursor;
    for (IVeveWindow* q = model->First(&cursor); q; q = model->Next(&cursor, false)) {
        if (q == entry || !q->IsPresentUnpinned()) {
            continue;
        }
        double qr[4];
        q->GetRect(qr);
        const double qc = q->GetCenterX();
        const double rightHalf[4] = {qc, qr[1], qr[2], qr[3]};
        const double leftHalf[4] = {qr[0], qr[1], qc, qr[3]};
        // Halves are compared, not whole windows: a left neighbour touches this window's left half
        // with its own right half. The first match in model order is kept, and one window can be
        // both neighbours.
        if (!report.left && Intersects(model, probeLeft, rightHalf)) {
            report.left = q;
            // The left overlap normally comes out positive and the right one negative, so each has
            // the sign of the direction in which it pushes this window. Step relies on that when
            // it adds them.
            report.leftOverlap = model->Normalize(qr[2] - probe[0]);
        }
        if (!report.right && Intersects(model, probeRight, leftHalf)) {
            report.right = q;
            report.rightOverlap = model->Normalize(qr[0] - probe[2]);
        }
        double width = 0;
        if (Intersects(model, probe, qr, &width) && width > report.largestOverlap) {
            report.largestOverlap = width;
            report.mostOverlapping = q;
        }
    }
    return report;
}

int MakeRoomMover::Step(IVeveWindow* entry)
{
    const NeighbourReport report = Report(entry);
    // The overlap is measured against the padded probe, so the mover finishes when the padding is
    // free as well, to within 0.01.
    if (report.largestOverlap < kOverlapDone) {
        return -1;
    }
    const int expansion = support_->MoverSettings()->ExpDir;
    double s = 0;
    int direction = 1;
    if (expansion == ExpandRight && !forced_) {
        s = 1;
        direction = 1;
    } else if (expansion == ExpandLeft && !forced_) {
        s = -1;
        direction = -1;
    } else {
        // Other values of the setting mean nothing of their own: the window goes where it is pushed.
        const double a = report.leftOverlap;
        const double b = report.rightOverlap;
        const double sum = std::fabs(a) + std::fabs(b);
        // The net push as a share of the total, from -1 to 1. Overlaps of 0.10 and -0.04 give 0.06
        // / 0.14, about 0.43, to the right; a single neighbour gives a full 1 or -1.
        s = sum > 0 ? (a + b) / sum : 0;
        // Balanced pushes would leave the window where it is, so a tiny step to the right breaks
        // the tie. Once forced, the neighbours are pushed apart instead and no tie-break is
        // needed.
        if (std::fabs(s) <= kUndecided && !forced_) {
            s = kUndecided;
            direction = 1;
        } else {
            direction = s >= 0 ? 1 : -1;
        }
    }
    // Caught between two different windows, or turned back since the last step, the window cannot
    // get clear by moving alone. From then on the neighbours are pushed apart as well and the
    // direction setting is ignored; only SetUp clears this state.
    if ((report.left && report.right && report.left != report.right) ||
        (direction_ != 0 && direction != direction_)) {
        forced_ = true;
    }
    const double both = forced_ ? 1 : 0;
    direction_ = direction;
    const double step = StepLength(support_);
    const double self = step * s;
    const double around = step * both;
    if (self != 0) {
        support_->ShiftWindow(entry, self);
    }
    if (around != 0) {
        support_->ShiftAround(entry->GetCenterX(), around);
    }
    // Both kinds of movement use up the budget: a forced step of 0.02 with s at 0.5 costs 0.02 +
    // 0.01 = 0.03.
    budget_ -= around + std::fabs(self);
    return budget_ <= 0 ? -1 : 0;
}

// ---- The component's operations ----

int VeveMovers::Refresh()
{
    return component_->Refresh();
}

int VeveMovers::MakeRoom(IVeveWindow* entry)
{
    if (!entry || !support_ || (entry->GetFlags() & (VeveWindowMissing | VeveWindowPinned))) {
        return -1;
    }
    MakeRoomMover* mover = new (std::nothrow) MakeRoomMover(support_);
    if (!mover) {
        return -1;
    }
    int result = mover->SetUp(entry);
    if (result == 0) {
        AsEntry(entry)->SetMover(mover);
    }
    // This gives up the reference from creation. An attached mover lives on through its entry; one
    // refused by SetUp ends here.
    mover->Release();
    return result;
}

int VeveMovers::CloseGap(IVeveWindow* entry)
{
    // The missing mark has to be set before this call, since both this test and the mover's first
    // step demand it.
    if (!entry || !support_ || !entry->IsUnpinned() || !(entry->GetFlags() & VeveWindowMissing)) {
        return -1;
    }
    CloseGapMover* mover = new (std::nothrow) CloseGapMover(support_);
    if (!mover) {
        return -1;
    }
    mover->SetUp(entry);
    AsEntry(entry)->SetMover(mover);
    mover->Release();
    return 0;
}

int VeveMovers::DropAndCloseGap(IVeveWindow* entry, IVeveWindow* placeholder)
{
    // Neither result matters here: a window too small to make room still leaves a gap to close.
    MakeRoom(entry);
    if (placeholder) {
        component_->Upkeep()->MarkMissing(placeholder);
        CloseGap(placeholder);
    }
    return 0;
}

int VeveMovers::DragBegin(HWND window)
{
    Refresh();
    IVeveModel* model = component_->Model();
    IVeveWindow* entry = component_->FindOnVeve(window);
    if (!entry || !entry->IsPresentUnpinned()) {
        return -1;
    }
    // Pinned while the user holds it: the Veve neither moves it nor overwrites its rectangle.
    entry->SetFlags(entry->GetFlags() | VeveWindowPinned);
    // A placeholder left from an earlier drag goes first. The handle is tested because its id may
    // meanwhile belong to a real window, which must stay.
    if (IVeveWindow* old = model->FindById(component_->GetDragPlaceholderId(), nullptr)) {
        if (!old->GetHwnd()) {
            model->RemoveWindow(old);
        }
    }
    component_->SetDragPlaceholderId(-1);
    // An entry without a window handle holds the old place while the window is away.
    if (IVeveWindow* placeholder = model->AddWindow(nullptr)) {
        double rect[4];
        entry->GetRect(rect);
        placeholder->SetRect(rect);
        component_->SetDragPlaceholderId(placeholder->GetId());
    }
    // A screen still stuck to a window would move along with it during the drag.
    if (support_) {
        support_->SetStickTarget(nullptr);
    }
    return 0;
}

int VeveMovers::DragEnd(HWND)
{
    // The window comes from the component and the argument is ignored.
    HWND window = component_->GetDraggedWindow();
    if (!window) {
        return 0;
    }
    Refresh();
    IVeveModel* model = component_->Model();
    IVeveWindow* placeholder = model->FindById(component_->GetDragPlaceholderId(), nullptr);
    if (placeholder && placeholder->GetHwnd()) {
        placeholder = nullptr;  // the id went to a real window: the placeholder is long gone
    }
    IVeveWindow* entry = component_->FindOnVeve(window);
    if (!entry) {
        // Without its window the old place has nothing to wait for: it goes with the next refresh but one.
        if (placeholder) {
            component_->Upkeep()->MarkMissing(placeholder);
        }
        return -1;
    }
    // The pin has to go first: SetStickTarget and MakeRoom both refuse a pinned entry.
    entry->SetFlags(entry->GetFlags() & ~VeveWindowPinned);
    if (support_) {
        support_->SetStickTarget(window);
        if (component_->GetSettingsBlock()->AutoArrange) {
            DropAndCloseGap(entry, placeholder);
        }
    }
    return 0;
}

int VeveMovers::MaximizeAll()
{
    IWindowServices* services = component_->Host()->GetWindowServices();
    IVeveModel* model = component_->Model();
    if (!services || !model) {
        return -1;
    }
    VeveCursor cursor;
    for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
        if (entry->IsPresent()) {
            services->MaximizeWindow(entry->GetHwnd());
        }
    }
    return 0;
}

int VeveMovers::ArrangeVeveWindows(int flags)
{
    IHost* host = component_->Host();
    IVeveModel* model = component_->Model();
    IVeveUpkeep* upkeep = component_->Upkeep();
    Refresh();
    IVeveWindow* anchor = upkeep->FindCurrentWindow(2);
    if (IWindowServices* services = host->GetWindowServices()) {
        services->SetBusyText("Arranging Veve...");
    }
    bool busy = false;
    // Busy mode is entered only from normal mode and only when thumbnails or maximizing were asked
    // for; busy records that it has to be left again.
    if (host->GetMode() == HostModeNormal && (flags & 3)) {
        if (component_->ExecuteOnMainThread(CmdSetMode, HostModeBusy) < 0) {
            return -1;
        }
        busy = true;
    }
    if (flags & 2) {
        // The refresh may replace or drop entries, so the anchor is carried over by its window
        // handle and looked up again.
        HWND anchorWindow = anchor ? anchor->GetHwnd() : nullptr;
        MaximizeAll();
        Refresh();
        anchor = component_->FindOnVeve(anchorWindow);
    }
    double offset = 0;
    if (anchor) {
        // The anchor's distance from the screen's left edge, restored at the end so that it stays
        // put for the user. At position 2.0 an anchor at 2.3 gives 0.3; if it is packed to 1.1,
        // the position becomes 0.8.
        offset = anchor->GetLeft() - model->GetPosition();
        if (support_) {
            support_->SetStickTarget(anchor->GetHwnd());
        }
    }
    // Packing follows the model's order, so sorting by left edge keeps the windows in their
    // present sequence.
    model->Sort(VeveSortByLeft);
    const double pad = component_->GetSettingsBlock()->OrderPadding;
    double cursorX = 0;
    VeveCursor cursor;
    for (IVeveWindow* entry = model->First(&cursor); entry; entry = model->Next(&cursor, false)) {
        if (!entry->IsPresent()) {
            continue;
        }
        if ((flags & 1) && !upkeep->IsThumbnailFresh(entry)) {
            upkeep->CaptureThumbnail(entry, 1);
        }
        // Pinned windows may get a new thumbnail but keep their place and take no room in the
        // packing.
        if (!entry->IsUnpinned()) {
            continue;
        }
        double rect[4];
        entry->GetRect(rect);
        const double width = rect[2] - rect[0];
        rect[0] = cursorX;
        rect[2] = cursorX + width;
        entry->SetRect(rect);
        cursorX += width + pad;
    }
    // The length includes the padding after the last window, which separates it from the first
    // across the seam. Widths 0.5 and 0.8 with padding 0.02 give 1.34.
    model->SetLength(cursorX);
    model->SetPosition(anchor ? anchor->GetLeft() - offset : 0);
    upkeep->ApplyPositions();
    host->Post(CmdRefreshMap, 1);
    if (busy) {
        component_->ExecuteOnMainThread(CmdSetMode, HostModeNormal);
    }
    return 0;
}

IVeveMovers* MakeVeveMovers(VeveComponent* component)
{
    return new (std::nothrow) VeveMovers(component);
}

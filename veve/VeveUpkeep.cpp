/*
 * Matches the model's entries to the real top-level windows and moves those windows to where the
 * model puts them. A refresh marks every present entry that has a window as missing, lets the
 * window enumeration clear the mark on those it finds, then sweeps what is still marked. Applying
 * positions goes the other way, from loop rectangles to screen moves, and ends with a refresh.
 * Restoring starts with a refresh, then unpins windows, fits them into the screen and corrects the
 * stored places of minimized ones. The enumeration callbacks get the object through their LPARAM
 * and read what the calling method left in its fields.
 */
#include <windows.h>

#include "veve/VeveUpkeep.h"

#include "host/Commands.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "host/WindowServices.h"
#include "managers/ICaptureManager.h"
#include "managers/IHookManager.h"
#include "strip/IStrip.h"
#include "veve/VeveComponent.h"
#include "veve/VeveEligibility.h"
#include "veve/VeveWindow.h"
#include "video/IVideoSurface.h"

#include <cmath>
#include <new>

namespace {

// The comparison is strict, so an entry missing for 9999 ms stays and one missing for 10000 ms is
// removed. Until then a window that comes back finds its old entry.
const DWORD kMissingGraceMs = 9999;     // removed once now - missing-since exceeds this
const DWORD kFreshThumbnailMs = 15001;  // a thumbnail younger than this is fresh

// A window of another thread that does not answer at once is moved without waiting for it.
bool IsAnswering(HWND window)
{
    // A message to a window of the calling thread runs its window procedure directly and the
    // timeout does not apply, so the probe would tell nothing.
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        return true;
    }
    DWORD_PTR ignored = 0;
    // A thread the system already regards as hung fails at once; a merely slow one can cost the
    // full 200 ms. The probe is made per window, so ten slow windows can hold a pass up for about
    // two seconds.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kHungWindowLimitMs, &ignored) != 0;
}

class VeveUpkeep final : public IVeveUpkeep {
public:
    explicit VeveUpkeep(VeveComponent* component) : c_(component) {}

    int RefreshWindows() override
    {
        IVeveModel* model = c_->Model();
        if (!model) {
            return 0;
        }
        // Taken before any entry is marked, so every mark made below has a time at or after it.
        // Visit and SweepMissing rely on this to tell an entry marked by this pass from one that
        // was missing earlier.
        start_ = GetTickCount();
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            // Entries already missing keep their first time; marking them again would restart
            // their grace period at each refresh and they would never be removed.
            if (e->GetHwnd() && !(e->GetFlags() & VeveWindowMissing)) {
                e->SetFlags(e->GetFlags() | VeveWindowMissing);
                e->SetMissingSince(GetTickCount());
            }
        }
        // Read once, so that the whole enumeration treats unpinned windows alike.
        moving_ = c_->IsScrollerMoving();
        EnumWindows(VisitWindow, reinterpret_cast<LPARAM>(this));
        // Must follow the enumeration: only then does a remaining mark mean that the window was
        // not found.
        SweepMissing(model);
        c_->SetLastRefreshTime(GetTickCount());
        return 0;
    }

    IVeveWindow* FindCurrentWindow(int flags) override
    {
        IVeveModel* model = c_->Model();
        if (!model) {
            return nullptr;
        }
        VeveCursor cursor;
        // Bit 1 is tested first, so with both bits set bit 2 has no effect. A foreground window
        // that is absent, pinned, or two or more screen widths from the middle of the view is
        // passed over, and the nearest entry is chosen instead.
        if (flags & 1) {
            IVeveWindow* e = model->FindByHwnd(GetForegroundWindow(), &cursor);
            if (e && e->GetHwnd() && e->IsPresentUnpinned() &&
                model->DistanceOnVeve(model->GetPosition() + 0.5, e->GetCenterX()) < 2.0) {
                return e;
            }
        } else if (flags & 2) {
            // Refreshes leave the found windows in z-order, top first, so the first match is the
            // uppermost ordinary window. A topmost one is taken only when there is no other.
            IVeveWindow* firstPresent = nullptr;
            for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
                if (!e->IsPresentUnpinned()) {
                    continue;
                }
                if (!(GetWindowLongA(e->GetHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST)) {
                    return e;
                }
                if (!firstPresent) {
                    firstPresent = e;
                }
            }
            if (firstPresent) {
                return firstPresent;
            }
        }
        // Nearest entry by distance round the loop. At position 3.0 with an offset of 0.5 the
        // centre is 3.5, so a window centred at 3.9 (0.4 away) beats one at 3.0 (0.5 away). On a
        // tie the earlier entry stays; the result is null when no entry is present and unpinned.
        const double centre = model->GetPosition() + ScreenCentreOffset();
        IVeveWindow* best = nullptr;
        double bestDistance = 0;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            if (!e->IsPresentUnpinned()) {
                continue;
            }
            double d = model->DistanceOnVeve(centre, e->GetCenterX());
            if (!best || d < bestDistance) {
                best = e;
                bestDistance = d;
            }
        }
        return best;
    }

    int CaptureThumbnail(IVeveWindow* entry, int captureFlags) override
    {
        if (!entry || !entry->GetHwnd()) {
            return -1;
        }
        IHost* host = c_->Host();
        ICaptureManager* capture = host ? host->GetCaptureManager() : nullptr;
        IVideoSurface* surface = capture ? capture->CaptureWindow(entry->GetHwnd(), entry->GetThumbnail(), captureFlags)
                                         : nullptr;
        // On failure the entry keeps its previous thumbnail and that thumbnail's time.
        if (!surface) {
            return -1;
        }
        entry->SetThumbnail(surface);
        entry->SetThumbnailTime(GetTickCount());
        surface->Release();  // the entry holds it now
        IStrip* strip = host->GetStrip();
        if (strip && strip->IsVisibleOrShowing()) {
            host->Post(CmdRefreshMap, 0);
        }
        return 0;
    }

    bool IsThumbnailFresh(IVeveWindow* entry) override
    {
        IVeveModel* model = c_->Model();
        IVideoSurface* surface = entry ? entry->GetThumbnail() : nullptr;
        if (!model || !surface || surface->IsLost()) {
            return false;
        }
        double rect[4];
        RECT screen;
        entry->GetRect(rect);
        model->VeveRectToScreen(rect, &screen);
        // A window resized since the capture fails on size whatever the thumbnail's age. The
        // unsigned subtraction stays right when the tick count wraps: captured at 0xFFFFFF00 and
        // checked at 0x100, the age is 0x200, or 512 ms.
        return surface->GetWidth() == screen.right - screen.left &&
               surface->GetHeight() == screen.bottom - screen.top &&
               GetTickCount() - entry->GetThumbnailTime() < kFreshThumbnailMs;
    }

    int ApplyPositions() override
    {
        IVeveModel* model = c_->Model();
        WindowServices* services = Services();
        if (model && services) {
            VeveCursor cursor;
            for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
                if (!e->IsPresentUnpinned() || !e->GetHwnd()) {
                    continue;
                }
                double rect[4];
                RECT target;
                e->GetRect(rect);
                model->VeveRectToScreen(rect, &target);
                // A hung application must not hold up the others: its window is moved without waiting.
                int flags = MovePseudoMaximize | MoveOwnedWindows;
                if (!IsAnswering(e->GetHwnd())) {
                    flags |= MoveAsync;
                }
                services->MoveTopWindow(e->GetHwnd(), target.left, target.top, flags);
            }
        }
        // Runs after the walk because a refresh reorders the entries and may remove some. Unless
        // the Veve is moving, it also reads back where the windows really ended up.
        RefreshWindows();
        c_->SetLastApplyTime(GetTickCount());
        return 0;
    }

    int MoveIntoArea(IVeveWindow* entry, const RECT* area) override
    {
        IVeveModel* model = c_->Model();
        WindowServices* services = Services();
        if (!entry || !model || !services || !area) {
            return -1;
        }
        double rect[4];
        RECT target;
        entry->GetRect(rect);
        model->VeveRectToScreen(rect, &target);
        int x, y;
        // A pseudo-maximized window is not fitted, since the area's margins would displace it. It
        // is put one frame width left of the screen edge, so a frame of 8 pixels gives x = -8, and
        // it keeps its vertical place.
        if (services->IsPseudoMaximized(entry->GetHwnd())) {
            x = -GetSystemMetrics(SM_CXFRAME);
            y = target.top;
        } else {
            RECT fitted;
            services->FitRect(&fitted, &target, area, true, true);
            x = fitted.left;
            y = fitted.top;
        }
        int flags = MoveOwnedWindows;
        if (!IsAnswering(entry->GetHwnd())) {
            flags |= MoveAsync;
        }
        services->MoveTopWindow(entry->GetHwnd(), x, y, flags);
        return 0;
    }

    int RestoreAllWindows() override
    {
        // Brings the entries up to date first, so that windows opened or closed since the last
        // refresh are accounted for.
        RefreshWindows();
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        // Two percent of the width, truncated, is kept free on each side: a width of 1024 gives
        // 20, so the area runs from 20 to 1004.
        const int margin = static_cast<int>(static_cast<float>(width) * 0.02f);
        const RECT area = {margin, 0, width - margin, height};
        if (IVeveModel* model = c_->Model()) {
            VeveCursor cursor;
            for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
                // Unpinning comes before the test below, so that a window pinned until now can be
                // fitted in the same pass.
                if (e->IsPresent() && (e->GetFlags() & VeveWindowPinned)) {
                    c_->TogglePinned(e);
                    static_cast<VeveWindow*>(e)->SetMover(nullptr);
                }
                if (e->IsPresentUnpinned() && e->GetHwnd() &&
                    !(GetWindowLongA(e->GetHwnd(), GWL_STYLE) & WS_MAXIMIZE)) {
                    MoveIntoArea(e, &area);
                }
            }
        }
        // Must be set before the enumeration, whose callback fits windows into it. That pass looks
        // at all top-level windows, with or without an entry in the model.
        restoreArea_ = area;
        EnumWindows(RestoreMinimized, reinterpret_cast<LPARAM>(this));
        return 0;
    }

    int MarkMissing(IVeveWindow* entry) override
    {
        // Refusing an entry that is already missing preserves its first missing time, and with it
        // the end of its grace period.
        if (!entry || (entry->GetFlags() & VeveWindowMissing)) {
            return -1;
        }
        entry->SetFlags(entry->GetFlags() | VeveWindowMissing);
        entry->SetMissingSince(GetTickCount());
        return 0;
    }

private:
    WindowServices* Services()
    {
        IHost* host = c_->Host();
        return host ? host->GetWindowServices() : nullptr;
    }

    IHookManager* Hooks()
    {
        IHost* host = c_->Host();
        return host ? host->GetHookManager() : nullptr;
    }

    // The horizontal centre of the work area in screen widths.
    double ScreenCentreOffset()
    {
        // The whole screen stands in when there are no window services, which gives about 0.5.
        // With a work area from 60 to 1920 on a screen 1920 wide, the centre is 990 and the result
        // 0.515625.
        RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (WindowServices* services = Services()) {
            services->GetWorkArea(&work);
        }
        const int width = GetSystemMetrics(SM_CXSCREEN);
        return width > 0 ? double((work.left + work.right) / 2) / double(width) : 0.5;
    }

    void ReadRect(IVeveModel* model, IVeveWindow* e)
    {
        RECT r;
        double rect[4];
        // If either step fails, the entry keeps the rectangle it had.
        if (GetWindowRect(e->GetHwnd(), &r) && model->ScreenRectToVeve(&r, rect) == 0) {
            e->SetRect(rect);
        }
    }

    static BOOL CALLBACK VisitWindow(HWND window, LPARAM param)
    {
        static_cast<VeveUpkeep*>(reinterpret_cast<void*>(param))->Visit(window);
        return TRUE;
    }

    void Visit(HWND window)
    {
        IVeveModel* model = c_->Model();
        // A window that is refused here keeps its entry's missing mark, so the sweep treats it
        // like one that has closed.
        if (!IsVeveWindow(window)) {
            return;
        }
        VeveCursor cursor;
        IVeveWindow* e = model->FindByHwnd(window, &cursor);
        if (e && !(e->GetFlags() & VeveWindowMissing && e->GetMissingSince() < start_)) {
            // Present before this refresh: an unpinned window keeps its loop rectangle while the Veve moves.
            if ((e->GetFlags() & VeveWindowPinned) || !moving_) {
                ReadRect(model, e);
            }
        } else {
            // Reached by new windows and by those missing since before this refresh. Both count as
            // just shown: any mover is dropped, the hook manager is told, and the rectangle is
            // read even while the Veve moves, as an old one may no longer fit.
            if (!e) {
                e = model->AddWindow(window);
                if (!e) {
                    return;
                }
            }
            static_cast<VeveWindow*>(e)->SetMover(nullptr);
            if (IHookManager* hooks = Hooks()) {
                hooks->ReportWindowShown(window);
            }
            ReadRect(model, e);
        }
        int flags = e->GetFlags() & ~VeveWindowMissing;
        WindowServices* services = Services();
        if (services && (services->GetWindowFlags(window) & MarrowinsFlagMakeRoom)) {
            flags |= VeveWindowMakeRoomWhenSmall;
        }
        e->SetFlags(flags);
        // EnumWindows goes from the top of the z-order down, so moving each window to the tail as
        // it comes leaves the found entries in that order. FindCurrentWindow depends on it.
        model->MoveToTail(e);
    }

    void SweepMissing(IVeveModel* model)
    {
        const DWORD now = GetTickCount();
        VeveCursor cursor;
        IVeveWindow* e = model->First(&cursor);
        while (e) {
            if (!(e->GetFlags() & VeveWindowMissing)) {
                e = model->Next(&cursor, false);
                continue;
            }
            if (now - e->GetMissingSince() > kMissingGraceMs) {
                model->RemoveWindow(e);
                // The cursor stood on the removed entry, so the walk cannot go on from there.
                e = model->First(&cursor);  // the walk starts again
                continue;
            }
            // Entries missing since an earlier time skip this block and just wait for their grace
            // period to end.
            if (e->GetMissingSince() >= start_) {
                // Vanished in this refresh.
                if (e->GetFlags() & VeveWindowPinned) {
                    c_->TogglePinned(e);
                }
                static_cast<VeveWindow*>(e)->SetMover(nullptr);
                if (IHookManager* hooks = Hooks()) {
                    hooks->ReportWindowGone(e->GetHwnd());
                }
            }
            e = model->Next(&cursor, false);
        }
    }

    static BOOL CALLBACK RestoreMinimized(HWND window, LPARAM param)
    {
        auto* self = static_cast<VeveUpkeep*>(reinterpret_cast<void*>(param));
        const LONG style = GetWindowLongA(window, GWL_STYLE);
        // Leaves only visible, minimized windows that have a system menu and neither parent nor
        // owner.
        if (!IsWindowVisible(window) || !IsIconic(window) || GetParent(window) || !(style & WS_SYSMENU)) {
            return TRUE;
        }
        WINDOWPLACEMENT wp = {sizeof wp};
        if (!GetWindowPlacement(window, &wp) || IsRectEmpty(&wp.rcNormalPosition)) {
            return TRUE;
        }
        WindowServices* services = self->Services();
        if (services) {
            RECT fitted;
            services->FitRect(&fitted, &wp.rcNormalPosition, &self->restoreArea_, true, true);
            wp.rcNormalPosition = fitted;
        }
        // With this flag set the window would come back maximized and ignore the fitted rectangle.
        if (wp.flags & WPF_RESTORETOMAXIMIZED) {
            SetWindowLongA(window, GWL_STYLE, style & ~WS_MAXIMIZE);
            wp.flags &= ~WPF_RESTORETOMAXIMIZED;
        }
        // The show command is still the one read above, so the window stays minimized and the new
        // place counts when it is next restored.
        SetWindowPlacement(window, &wp);
        return TRUE;
    }

    VeveComponent* c_;
    // Tick count at the start of the current refresh, the dividing line between old and new
    // missing marks.
    DWORD start_ = 0;
    bool moving_ = false;
    RECT restoreArea_ = {};
};

}  // namespace

IVeveUpkeep* NewVeveUpkeep(VeveComponent* component)
{
    // Null when memory runs out. The component is kept as a plain pointer, so it must outlive the
    // returned object.
    return new (std::nothrow) VeveUpkeep(component);
}

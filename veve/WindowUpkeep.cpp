#include <windows.h>

#include "veve/WindowUpkeep.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "host/Commands.h"
#include "host/IWindowServices.h"
#include "managers/ICaptureManager.h"
#include "managers/IHookManager.h"
#include "strip/IStrip.h"
#include "veve/VeveComponent.h"
#include "veve/VeveModel.h"
#include "veve/WindowEligibility.h"
#include "video/IVideoSurface.h"

namespace {

const DWORD kMissingGrace = 9999;      // removed once missing for longer than this
const DWORD kThumbnailFreshFor = 15001;
const double kForegroundReach = 2.0;
const float kRestoreMargin = 0.02f;

// A foreign window is never placed where its title bar cannot be reached: a loop rectangle that came from a
// file may hold any value.
const int kTopSlack = 32;
const int kTitleKeptVisible = 32;

bool IsFinite(const double* rect)
{
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(rect[i])) {
            return false;
        }
    }
    return true;
}

bool IsOwnProcessWindow(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

class WindowUpkeep final : public IVeveUpkeep {
public:
    WindowUpkeep(VeveComponent* component, const UpkeepSeams& seams)
        : c_(component),
          seams_(seams),
          metrics_(seams.metrics ? seams.metrics : PrimaryScreenMetrics())
    {
        if (!seams_.enumerate) {
            seams_.enumerate = EnumWindows;
        }
        if (!seams_.setPlacement) {
            seams_.setPlacement = SetWindowPlacement;
        }
    }

    int RefreshWindows() override;
    IVeveWindow* FindCurrentWindow(int flags) override;
    int CaptureThumbnail(IVeveWindow* entry, int captureFlags) override;
    bool IsThumbnailFresh(IVeveWindow* entry) override;
    int ApplyPositions() override;
    int MoveIntoArea(IVeveWindow* entry, const RECT* area) override;
    // As MoveIntoArea; a window whose place would be one that a window brought back before already took (its
    // top-left corner in `taken`) goes one cascade step further, so that no window hides another exactly.
    int MoveIntoArea(IVeveWindow* entry, const RECT* area, std::vector<POINT>* taken);
    int RestoreAllWindows() override;
    int MarkMissing(IVeveWindow* entry) override;
    bool MayWaitFor(HWND window) override;

private:
    // One limit for all the waits of one operation (placing, restoring, a refresh), however the operation is
    // composed: operations that run inside another one share the outer one's budget.
    class Budget {
    public:
        explicit Budget(WindowUpkeep* u) : u_(u)
        {
            if (u_->budgetDepth_++ == 0) {
                u_->budgetStart_ = GetTickCount();
            }
        }
        ~Budget() { --u_->budgetDepth_; }
        Budget(const Budget&) = delete;
        Budget& operator=(const Budget&) = delete;

    private:
        WindowUpkeep* u_;
    };
    struct Walk {
        WindowUpkeep* self;
        bool moving;
        DWORD start;
    };
    static BOOL CALLBACK FoundWindow(HWND window, LPARAM param);
    static BOOL CALLBACK RestoreMinimized(HWND window, LPARAM param);
    void Found(HWND window, const Walk& walk);
    void ReadRect(IVeveWindow* entry);
    static void DropMover(IVeveWindow* entry) { static_cast<VeveWindow*>(entry)->SetMover(nullptr); }
    int MoveFlags(HWND window, int flags);
    SIZE Screen() { return metrics_->GetScreenSize(); }
    IWindowServices* Services() { return c_->Host()->GetWindowServices(); }
    IHookManager* Hooks() { return c_->Host()->GetHookManager(); }

    // A window moved without waiting for its thread still stands where it was until that thread runs again:
    // reading it back then would undo its place on the Veve. Its place is kept until it has arrived.
    struct SentWithoutWaiting {
        HWND window;
        LONG left;  // where it was sent
    };
    bool KeepsSentPlace(IVeveWindow* entry);
    void ForgetSent(HWND window);

    VeveComponent* const c_;
    UpkeepSeams seams_;
    IScreenMetrics* const metrics_;
    DWORD budgetStart_ = 0;
    int budgetDepth_ = 0;
    std::vector<SentWithoutWaiting> sent_;
};

// ---- Refresh ----

int WindowUpkeep::RefreshWindows()
{
    IVeveModel* model = c_->Model();
    if (!model) {
        return 0;
    }
    Budget budget(this);  // unpinning a vanished window changes its z-order
    const DWORD start = c_->Now();
    VeveCursor cursor;
    for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
        if (e->GetHwnd() && !(e->GetFlags() & VeveWindowMissing)) {
            e->SetFlags(e->GetFlags() | VeveWindowMissing);
            e->SetMissingSince(c_->Now());
        }
    }
    Walk walk = {this, c_->IsScrollerMoving(), start};
    seams_.enumerate(FoundWindow, reinterpret_cast<LPARAM>(&walk));

    const DWORD now = c_->Now();
    IVeveWindow* e = model->First(&cursor);
    while (e) {
        // Every missing entry goes after its grace time, also one without a window (a drag's placeholder, marked
        // missing when the window was dropped). Entries of a loop file that are not running are never marked.
        if (e->GetFlags() & VeveWindowMissing) {
            const DWORD since = e->GetMissingSince();
            if (now - since > kMissingGrace) {
                model->RemoveWindow(e);
                e = model->First(&cursor);
                continue;
            }
            if (e->GetHwnd() && static_cast<int>(since - start) >= 0) {
                if (!e->IsUnpinned()) {
                    c_->TogglePinned(e);
                }
                DropMover(e);
                if (IHookManager* hooks = Hooks()) {
                    hooks->ReportWindowGone(e->GetHwnd());
                }
            }
        }
        e = model->Next(&cursor, false);
    }
    c_->SetLastRefreshTime(c_->Now());
    return 0;
}

BOOL CALLBACK WindowUpkeep::FoundWindow(HWND window, LPARAM param)
{
    const Walk* walk = reinterpret_cast<const Walk*>(param);
    if (IsVeveWindow(window, walk->self->metrics_)) {
        walk->self->Found(window, *walk);
    }
    return TRUE;
}

void WindowUpkeep::Found(HWND window, const Walk& walk)
{
    IVeveModel* model = c_->Model();
    IVeveWindow* entry = model->FindByHwnd(window, nullptr);
    if (entry && static_cast<int>(entry->GetMissingSince() - walk.start) >= 0 &&
        (entry->GetFlags() & VeveWindowMissing)) {
        // Present before this refresh: while the Veve moves, an unpinned window keeps its place on the loop.
        if (!entry->IsUnpinned()) {
            ForgetSent(window);
            ReadRect(entry);
        } else if (!walk.moving && !KeepsSentPlace(entry)) {
            ReadRect(entry);
        }
    } else {
        ForgetSent(window);
        if (!entry) {
            entry = model->AddWindow(window);
            if (!entry) {
                return;
            }
        }
        DropMover(entry);
        if (IHookManager* hooks = Hooks()) {
            hooks->ReportWindowShown(window);
        }
        ReadRect(entry);
    }
    int flags = entry->GetFlags() & ~VeveWindowMissing;
    if (ReadMarrowinsFlags(window) & MarrowinsFlagMakeRoom) {
        flags |= VeveWindowMakeRoomWhenSmall;
    }
    entry->SetFlags(flags);
    model->MoveToTail(entry);
}

bool WindowUpkeep::KeepsSentPlace(IVeveWindow* entry)
{
    HWND window = entry->GetHwnd();
    auto sent = std::find_if(sent_.begin(), sent_.end(), [window](const SentWithoutWaiting& s) {
        return s.window == window;
    });
    if (sent == sent_.end()) {
        return false;
    }
    RECT r;
    if (GetWindowRect(window, &r) && r.left != sent->left) {
        return true;  // not there yet
    }
    sent_.erase(sent);
    return false;
}

void WindowUpkeep::ForgetSent(HWND window)
{
    sent_.erase(std::remove_if(sent_.begin(), sent_.end(),
                               [window](const SentWithoutWaiting& s) { return s.window == window; }),
                sent_.end());
}

void WindowUpkeep::ReadRect(IVeveWindow* entry)
{
    RECT r;
    double rect[4];
    if (GetWindowRect(entry->GetHwnd(), &r) && c_->Model()->ScreenRectToVeve(&r, rect) == 0) {
        entry->SetRect(rect);
    }
}

// ---- The current window and thumbnails ----

IVeveWindow* WindowUpkeep::FindCurrentWindow(int flags)
{
    IVeveModel* model = c_->Model();
    if (!model) {
        return nullptr;
    }
    if (flags & 1) {
        IVeveWindow* e = c_->FindOnVeve(GetForegroundWindow());
        if (e && e->IsPresentUnpinned() &&
            model->DistanceOnVeve(model->GetPosition() + 0.5, e->GetCenterX()) < kForegroundReach) {
            return e;
        }
    } else if (flags & 2) {
        IVeveWindow* first = nullptr;
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            if (!e->IsPresentUnpinned()) {
                continue;
            }
            if (!(GetWindowLongA(e->GetHwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST)) {
                return e;
            }
            if (!first) {
                first = e;
            }
        }
        if (first) {
            return first;
        }
    }
    const SIZE screen = Screen();
    RECT work = {0, 0, screen.cx, screen.cy};
    if (IWindowServices* services = Services()) {
        if (services->GetWorkArea(&work) < 0) {
            work = RECT{0, 0, screen.cx, screen.cy};
        }
    }
    const double centre = model->GetPosition() + double((work.left + work.right) / 2) / double(screen.cx);
    IVeveWindow* best = nullptr;
    double bestDistance = 0;
    VeveCursor cursor;
    for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
        if (!e->IsPresentUnpinned()) {
            continue;
        }
        const double d = model->DistanceOnVeve(e->GetCenterX(), centre);
        if (!best || d < bestDistance) {
            best = e;
            bestDistance = d;
        }
    }
    return best;
}

int WindowUpkeep::CaptureThumbnail(IVeveWindow* entry, int captureFlags)
{
    if (!entry || !entry->GetHwnd()) {
        return -1;
    }
    ICaptureManager* capture = c_->Host()->GetCaptureManager();
    IVideoSurface* surface =
        capture ? capture->CaptureWindow(entry->GetHwnd(), entry->GetThumbnail(), captureFlags) : nullptr;
    if (!surface) {
        return -1;
    }
    entry->SetThumbnail(surface);
    entry->SetThumbnailTime(c_->Now());
    surface->Release();
    IStrip* strip = c_->Host()->GetStrip();
    if (strip && strip->IsVisibleOrShowing()) {
        c_->Host()->Post(CmdRefreshMap, 0);
    }
    return 0;
}

bool WindowUpkeep::IsThumbnailFresh(IVeveWindow* entry)
{
    IVideoSurface* surface = entry ? entry->GetThumbnail() : nullptr;
    if (!surface || surface->IsLost()) {
        return false;
    }
    double rect[4];
    RECT r;
    entry->GetRect(rect);
    if (c_->Model()->VeveRectToScreen(rect, &r) != 0) {
        return false;
    }
    return surface->GetWidth() == r.right - r.left && surface->GetHeight() == r.bottom - r.top &&
           c_->Now() - entry->GetThumbnailTime() < kThumbnailFreshFor;
}

// ---- Moving real windows ----

// A window of another thread that does not answer in time (a hung application) is moved without waiting for
// it, so that one application cannot hold up the placing of all the others; once the waits of this placing
// have used up their limit, every further window of another thread is moved that way at once.
bool WindowUpkeep::MayWaitFor(HWND window)
{
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        return true;
    }
    if (budgetDepth_ > 0 && GetTickCount() - budgetStart_ >= seams_.placingLimitMs) {
        return false;
    }
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, seams_.answerLimitMs, &answer) != 0;
}

int WindowUpkeep::MoveFlags(HWND window, int flags)
{
    return MayWaitFor(window) ? flags : flags | MoveAsync;
}

int WindowUpkeep::ApplyPositions()
{
    IVeveModel* model = c_->Model();
    IWindowServices* services = Services();
    Budget budget(this);
    // Every window is sent again now; what an earlier placing sent is out of date.
    sent_.clear();
    if (model && services) {
        const SIZE screen = Screen();
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            if (!e->IsPresentUnpinned()) {
                continue;  // pinned windows stay where the user put them
            }
            double rect[4];
            RECT target;
            e->GetRect(rect);
            if (!IsFinite(rect) || model->VeveRectToScreen(rect, &target) != 0) {
                continue;
            }
            HWND window = e->GetHwnd();
            if (!IsOwnProcessWindow(window)) {
                const LONG lowest = screen.cy - kTitleKeptVisible;
                target.top = target.top < -kTopSlack ? -kTopSlack : target.top > lowest ? lowest : target.top;
            }
            const int flags = MoveFlags(window, MovePseudoMaximize | MoveOwnedWindows);
            if (services->MoveTopWindow(window, target.left, target.top, flags) == 0 && (flags & MoveAsync)) {
                RECT now;
                if (GetWindowRect(window, &now) && now.left != target.left) {
                    sent_.push_back(SentWithoutWaiting{window, target.left});
                }
            }
        }
    }
    RefreshWindows();
    c_->SetLastApplyTime(c_->Now());
    return 0;
}

int WindowUpkeep::MoveIntoArea(IVeveWindow* entry, const RECT* area)
{
    return MoveIntoArea(entry, area, nullptr);
}

int WindowUpkeep::MoveIntoArea(IVeveWindow* entry, const RECT* area, std::vector<POINT>* taken)
{
    Budget budget(this);  // inside RestoreAllWindows, that one's
    IWindowServices* services = Services();
    if (!entry || !area || !services) {
        return -1;
    }
    HWND window = entry->GetHwnd();
    double rect[4];
    RECT target;
    entry->GetRect(rect);
    // A place that cannot be read is replaced by where the window stands.
    if (!IsFinite(rect) || c_->Model()->VeveRectToScreen(rect, &target) != 0) {
        if (!GetWindowRect(window, &target)) {
            return -1;
        }
    }
    int x, y;
    if (services->IsPseudoMaximized(window)) {
        x = -GetSystemMetrics(SM_CXFRAME);
        y = target.top;
    } else {
        RECT fitted;
        services->FitRect(&fitted, &target, area, true, true);
        x = fitted.left;
        y = fitted.top;
        if (taken) {
            // Windows that stood beyond the same edge all fit to the same corner.
            const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
            const int width = fitted.right - fitted.left, height = fitted.bottom - fitted.top;
            for (size_t tries = 0; tries <= taken->size(); ++tries) {
                const bool used = std::any_of(taken->begin(), taken->end(),
                                              [&](const POINT& p) { return p.x == x && p.y == y; });
                if (!used) {
                    break;
                }
                x += step;
                y += step;
                if (x + width > area->right) {
                    x = area->left;
                }
                if (y + height > area->bottom) {
                    y = area->top;
                }
            }
            taken->push_back(POINT{x, y});
        }
    }
    services->MoveTopWindow(window, x, y, MoveFlags(window, MoveOwnedWindows));
    return 0;
}

int WindowUpkeep::RestoreAllWindows()
{
    Budget budget(this);
    RefreshWindows();
    IVeveModel* model = c_->Model();
    const SIZE screen = Screen();
    const int m = static_cast<int>(static_cast<float>(screen.cx) * kRestoreMargin);
    const RECT area = {m, 0, screen.cx - m, screen.cy};
    if (model) {
        std::vector<POINT> taken;
        VeveCursor cursor;
        for (IVeveWindow* e = model->First(&cursor); e; e = model->Next(&cursor, false)) {
            if (e->IsPresent() && !e->IsUnpinned()) {
                c_->TogglePinned(e);
                DropMover(e);
            }
            if (e->IsPresentUnpinned() && !(GetWindowLongA(e->GetHwnd(), GWL_STYLE) & WS_MAXIMIZE)) {
                MoveIntoArea(e, &area, &taken);
            }
        }
    }
    struct Restore {
        WindowUpkeep* self;
        RECT area;
    } restore = {this, area};
    seams_.enumerate(RestoreMinimized, reinterpret_cast<LPARAM>(&restore));
    return 0;
}

// Windows minimized while they stood off the screen would also restore there.
BOOL CALLBACK WindowUpkeep::RestoreMinimized(HWND window, LPARAM param)
{
    struct Restore {
        WindowUpkeep* self;
        RECT area;
    };
    const Restore* restore = reinterpret_cast<const Restore*>(param);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if (!(style & WS_VISIBLE) || !(style & WS_MINIMIZE) || GetParent(window) || !(style & WS_SYSMENU)) {
        return TRUE;
    }
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement) || IsRectEmpty(&placement.rcNormalPosition)) {
        return TRUE;
    }
    // A window whose thread does not answer gets its new placement posted, without waiting; its style change
    // would wait for it, so it keeps its style (the placement's flag alone says how it restores).
    const bool mayWait = restore->self->MayWaitFor(window);
    IWindowServices* services = restore->self->Services();
    if (!services) {
        return TRUE;
    }
    RECT fitted;
    services->FitRect(&fitted, &placement.rcNormalPosition, &restore->area, true, true);
    placement.rcNormalPosition = fitted;
    if (placement.flags & WPF_RESTORETOMAXIMIZED) {
        if (mayWait) {
            SetWindowLongA(window, GWL_STYLE, style & ~WS_MAXIMIZE);
        }
        placement.flags &= ~WPF_RESTORETOMAXIMIZED;
    }
    if (!mayWait) {
        placement.flags |= WPF_ASYNCWINDOWPLACEMENT;
    }
    restore->self->seams_.setPlacement(window, &placement);
    return TRUE;
}

int WindowUpkeep::MarkMissing(IVeveWindow* entry)
{
    if (!entry || (entry->GetFlags() & VeveWindowMissing)) {
        return -1;
    }
    entry->SetFlags(entry->GetFlags() | VeveWindowMissing);
    entry->SetMissingSince(c_->Now());
    return 0;
}

}  // namespace

IVeveUpkeep* NewWindowUpkeep(VeveComponent* component, const UpkeepSeams& seams)
{
    return new (std::nothrow) WindowUpkeep(component, seams);
}

/*
 * Drives the motion of the Veve one tick at a time. A tick lets the window movers, the user's
 * scrolling and a running move to a window change the model, then keeps the screen stuck to its
 * target window and compares what is visible before and after. From that it decides whether to
 * start a motion, show the view and draw a frame, or bring the motion to rest. While a motion runs
 * only the model changes for unpinned windows; EndMotion puts the real windows in their places.
 * SetModel has to come before the first useful tick, and the same object serves the movers as
 * their IMoverSupport.
 */
#include <windows.h>

#include "veve/VeveScroller.h"

#include <cmath>
#include <new>

#include "common/Raii.h"
#include "common/Text.h"
#include "host/Commands.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "managers/ICaptureManager.h"
#include "managers/IHookManager.h"
#include "managers/IInputManager.h"
#include "veve/IVeveModel.h"
#include "veve/VeveComponent.h"
#include "veve/VeveModel.h"
#include "veve/VeveMovers.h"
#include "veve/VeveView.h"
#include "veve/VeveWindow.h"

namespace {

// Milliseconds assumed per frame when a motion starts; showing the view replaces it with a value
// derived from the display.
const double kStartFrameTime = 20.0;
const double kRestMargin = 60.0;
// Milliseconds the view stays hidden before it may show again, which prevents flicker between
// motions that follow closely.
const DWORD kShowAfterHide = 100;
const double kArrivedDistance = 0.0001;
// The least a move to a window advances per frame, in screen widths, unless less than that is left
// to go.
const double kShortestMove = 0.01;
const double kStickBreaks = 0.4;
const double kDefaultRefreshRate = 60.0;
const double kDefaultPixelsPerInch = 96.0;
const unsigned kEfficiencyFrames = 100;
// A motion renews its frame time from the frames it has drawn once they span this long and are this many.
const DWORD kRenewSpanMs = 1000;
const unsigned kRenewFrames = 10;
const double kLowestEfficiency = 0.1;
const double kFullEfficiency = 0.9;
const double kStillMoverSpeed = 25.0;
// Layered windows would show through the view; they wait out of sight until the windows are placed.
const int kParkedTop = 6000;
const int kParkFlags = MovePseudoMaximize | MoveOwnedWindows;

class PrimaryDisplay final : public IScrollerDisplay {
public:
    int RefreshRate() override { return Caps(VREFRESH); }
    int PixelsPerInch() override { return Caps(LOGPIXELSX); }
    int ScreenWidth() override { return PrimaryScreenMetrics()->GetScreenSize().cx; }

private:
    // Gives 0 when there is no screen device context; SetupViewMetrics then falls back to its
    // defaults.
    static int Caps(int index)
    {
        WindowDc screen(nullptr);
        return screen ? GetDeviceCaps(screen.Get(), index) : 0;
    }
};

VeveWindow* AsEntry(IVeveWindow* entry)
{
    // Every entry of a loop model of this library is a VeveWindow.
    return static_cast<VeveWindow*>(entry);
}

}  // namespace

IScrollerDisplay* PrimaryScrollerDisplay()
{
    static PrimaryDisplay display;
    return &display;
}

VeveScroller::VeveScroller(VeveComponent* component, VeveMovers* movers, const ScrollerSeams& seams)
    : component_(component), movers_(movers), seams_(seams), view_(seams.view)
{
    // From here on the movers can shift windows through this object; until then MakeRoom and
    // CloseGap refuse.
    if (movers_) {
        movers_->SetMotion(this);
    }
}

VeveScroller::~VeveScroller()
{
    // The order matters: ending the motion still needs the view and the model, and attached movers
    // hold a plain pointer to this object, so they have to go before it does.
    EndMotion();
    delete view_;
    view_ = nullptr;
    ClearMovers();
    if (movers_) {
        movers_->SetMotion(nullptr);
    }
}

// ---- Set-up ----

int VeveScroller::CreateView()
{
    if (!view_) {
        view_ = MakeVeveView(component_->Host());
    }
    // A failed view is deleted and cleared, because the other methods take a null view_ to mean
    // that there is nothing to draw on.
    if (!view_ || view_->CreateViewWindow() != 0) {
        delete view_;
        view_ = nullptr;
        return -1;
    }
    SetupViewMetrics();
    return 0;
}

int VeveScroller::SetModel(IVeveModel* model)
{
    model_ = model;
    return view_ ? view_->SetModel(model) : 0;
}

Settings* VeveScroller::MoverSettings()
{
    return component_->GetSettingsBlock();
}

int VeveScroller::SetupViewMetrics()
{
    RECT work = {0, 0, 0, 0};
    IScrollerDisplay* display = seams_.display ? seams_.display : PrimaryScrollerDisplay();
    const int width = display->ScreenWidth();
    IWindowServices* services = component_->Host()->GetWindowServices();
    if (!services || services->GetWorkArea(&work) != 0) {
        work = RECT{0, 0, width, PrimaryScreenMetrics()->GetScreenSize().cy};
    }
    if (view_) {
        WindowDc screen(nullptr);
        view_->PrepareDevice(screen.Get(), &work);
    }
    // A rate of 0 or 1 is the device's default, which says nothing about the display: 60 Hz is assumed.
    const int rate = display->RefreshRate();
    // Milliseconds per refresh: 60 Hz gives about 16.7.
    refreshPeriod_ = 1000.0 / (rate > 1 ? rate : kDefaultRefreshRate);
    const int ppi = display->PixelsPerInch();
    const double screenWidth = width > 0 ? width : 1024;
    // Turns inches of scrolling into screen widths, the unit of the loop: 96 pixels per inch on a
    // screen 1920 wide gives 0.05.
    screensPerInch_ = (ppi > 0 ? ppi : kDefaultPixelsPerInch) / screenWidth;
    // Dividing by the efficiency stretches the expected frame time: at 0.5 a period of 16.7 ms
    // becomes 33.3 ms, and steps grow to match the slower frames.
    frameTime_ = refreshPeriod_ / efficiency_;
    return 0;
}

double VeveScroller::CentreOffset()
{
    // Read each time: the task bar can move at any moment, and the screen centre moves with the work area.
    IScrollerDisplay* display = seams_.display ? seams_.display : PrimaryScrollerDisplay();
    const int width = display->ScreenWidth();
    const double screenWidth = width > 0 ? width : 1024;
    RECT work = {0, 0, width, 0};
    IWindowServices* services = component_->Host()->GetWindowServices();
    if (!services || services->GetWorkArea(&work) != 0) {
        work = RECT{0, 0, width, 0};
    }
    // The middle of the work area as a share of the screen width. A bar 80 pixels wide at the left
    // of a 1920 screen gives 1000 / 1920, about 0.52 instead of 0.5.
    return static_cast<double>((work.left + work.right) / 2) / screenWidth;
}

double VeveScroller::ScreenCentre()
{
    const double c = CentreOffset();
    return model_ ? model_->GetPosition() + c : c;
}

bool VeveScroller::Elapsed(DWORD since, double ms)
{
    return static_cast<double>(component_->Now() - since) >= ms;
}

// Null for a null handle, without a model, and for a window that is unknown, missing or pinned.
IVeveWindow* VeveScroller::PresentUnpinned(HWND window)
{
    IVeveWindow* entry = window && model_ ? model_->FindByHwnd(window, nullptr) : nullptr;
    return entry && entry->IsPresentUnpinned() ? entry : nullptr;
}

// ---- The tick ----

int VeveScroller::ScrollerTick()
{
    if (!model_ || !component_->Host()->IsInteractiveMode()) {
        return -1;
    }
    changed_ = false;
    // The hash before the steps only matters when a step changes something; at rest none can, and the tick
    // then costs nothing per window.
    const unsigned hashBefore = MayChange() ? VisibleHash() : 0;
    // The movers go first, so that a move to a window aims at the place they have just given it.
    // Sticking comes last, because it corrects the position for all of these changes.
    StepMovers();
    UserScrollStep();
    MoveToWindowStep();
    if (changed_) {
        StickStep();
    }
    Settings* settings = component_->GetSettingsBlock();
    const bool overview = settings->ShowOverview != 0;
    bool hashChanged = false;
    // The comparison comes after sticking. When the screen follows a shift so that the visible
    // windows stay put, the hash is unchanged and the motion can run without showing the view.
    if (changed_ && VisibleHash() != hashBefore) {
        hashChanged = true;
        lastHashChangeTime_ = component_->Now();
    }
    const bool wantView = (hashChanged || (overview && changed_)) && (settings->VeveAnimation || userScrolling_);
    const bool wasMoving = moving_;
    if (changed_) {
        if (!moving_) {
            frameTime_ = kStartFrameTime;
            moving_ = true;
        }
        if (wantView) {
            ShowView();
        }
    }
    // Only a motion that was already running can end here, so a motion gets at least one tick.
    if (wasMoving) {
        const double rest = RestTime();
        // Without the overview, changes out of sight do not keep the view up: it ends once the
        // visible windows have rested long enough. The second test ends a motion in which nothing
        // at all has changed; it checks moving_ again because the first may have ended it.
        if (viewShown_ && !overview && !userScrolling_ && Elapsed(lastHashChangeTime_, rest)) {
            EndMotion();
        }
        if (moving_ && !userScrolling_ && Elapsed(lastChangeTime_, rest)) {
            EndMotion();
        }
    }
    if (moving_) {
        FollowPinnedWindows();
        if (viewShown_) {
            DrawFrame();
            RenewFrameTime();
        }
    }
    return 0;
}

// Has to cover each source of change in the tick. If one were left out, the hash before would be 0
// and its changes would count as visible even when they were not.
bool VeveScroller::MayChange()
{
    if (userScrolling_ || moveTarget_) {
        return true;
    }
    VeveCursor cursor;
    for (IVeveWindow* entry = model_->First(&cursor); entry; entry = model_->Next(&cursor, false)) {
        if (AsEntry(entry)->GetMover() && entry->IsUnpinned()) {
            return true;
        }
    }
    return false;
}

void VeveScroller::MarkChanged()
{
    changed_ = true;
    lastChangeTime_ = component_->Now();
}

int VeveScroller::SetPos(double x)
{
    // Setting the same position again is no change, otherwise it would keep the motion from coming
    // to rest.
    if (!model_ || x == model_->GetPosition()) {
        return 0;
    }
    model_->SetPosition(x);
    MarkChanged();
    return 0;
}

unsigned VeveScroller::VisibleHash()
{
    RECT viewRect;
    if (!view_ || !model_ || view_->GetViewRect(&viewRect) != 0) {
        return 0;
    }
    unsigned hash = 0;
    VeveCursor cursor;
    for (IVeveWindow* entry = model_->First(&cursor); entry; entry = model_->Next(&cursor, false)) {
        if (!entry->IsPresent()) {
            continue;
        }
        double loop[4];
        RECT screen, seen;
        entry->GetRect(loop);
        // Only the part inside the view counts, so a window moving wholly out of sight leaves the
        // hash alone.
        if (model_->VeveRectToScreen(loop, &screen) != 0 || !IntersectRect(&seen, &screen, &viewRect)) {
            continue;
        }
        const unsigned handle = static_cast<unsigned>(reinterpret_cast<UINT_PTR>(entry->GetHwnd()));
        // The sides carry different weights so that a shift changes the sum even when the size
        // stays the same. A visible part from 0,0 to 100,50 gives 7 * 50 + 3 * 100 = 650.
        const unsigned sides = 7u * static_cast<unsigned>(seen.bottom) + 5u * static_cast<unsigned>(seen.top) +
                               3u * static_cast<unsigned>(seen.right) + 2u * static_cast<unsigned>(seen.left);
        // Adding makes the result independent of the order of the entries, so sorting the model
        // does not look like movement.
        hash += handle ^ sides;
    }
    return hash;
}

int VeveScroller::StepMovers()
{
    if (!model_) {
        return -1;
    }
    VeveCursor cursor;
    for (IVeveWindow* entry = model_->First(&cursor); entry; entry = model_->Next(&cursor, false)) {
        VeveWindow* window = AsEntry(entry);
        IWindowMover* mover = window->GetMover();
        // A pinned entry keeps its mover, which waits until the entry is unpinned.
        if (!mover || !entry->IsUnpinned()) {
            continue;
        }
        // The extra reference keeps the mover alive through its step even if the entry lets go of
        // it. For the same reason the mover is taken off only if it is still the entry's current
        // one.
        mover->AddRef();
        if (mover->Step(entry) < 0 && window->GetMover() == mover) {
            window->SetMover(nullptr);
        }
        mover->Release();
    }
    return 0;
}

int VeveScroller::ClearMovers()
{
    if (!model_) {
        return 0;
    }
    VeveCursor cursor;
    for (IVeveWindow* entry = model_->First(&cursor); entry; entry = model_->Next(&cursor, false)) {
        AsEntry(entry)->SetMover(nullptr);
    }
    return 0;
}

void VeveScroller::UserScrollStep()
{
    if (!userScrolling_) {
        return;
    }
    IInputManager* input = component_->Host()->GetInputManager();
    const double velocity = input ? input->GetScrollVelocity() : 0.0;
    if (velocity == 0) {
        return;
    }
    moveTarget_ = nullptr;
    // Velocity in inches per second times the frame time in seconds, in screen widths: 10 inches
    // per second over 20 ms at 0.05 per inch moves 0.01.
    const double d = velocity * frameTime_ * 0.001 * screensPerInch_;
    SetPos(model_->GetPosition() + d);
    // The stuck window slides the other way on the screen. Adding this up lets StickStep release
    // it once the user has scrolled far enough.
    if (stickTarget_) {
        stickOffset_ -= d;
    }
}

void VeveScroller::MoveToWindowStep()
{
    if (!moveTarget_) {
        return;
    }
    IVeveWindow* entry = model_->FindByHwnd(moveTarget_, nullptr);
    if (!entry) {
        moveTarget_ = nullptr;
        return;
    }
    // A screen stuck to another window would be pulled back by StickStep in the same tick.
    stickTarget_ = nullptr;
    stickOffset_ = 0;
    const double d = model_->Normalize(entry->GetCenterX() - ScreenCentre());
    const double sign = d < 0 ? -1.0 : 1.0;
    const double distance = std::fabs(d);
    // The move aims each frame at where its window is now. Windows making room can carry it much further away
    // than it was when the move began (a burst of new windows around it); paced by the first distance, the move
    // would then crawl at its shortest step and keep the Veve from resting for minutes. It is paced from the
    // furthest distance seen instead, so that it still arrives in about its duration.
    if (distance > moveDistance_) {
        moveDistance_ = distance;
    }
    // An even pace over the duration: a distance of 1.0 in 400 ms with frames of 20 ms gives 0.05
    // per tick. A duration of 0 covers the whole distance at once.
    double step = moveDuration_ > 0 ? moveDistance_ * frameTime_ / moveDuration_ : distance;
    if (step < kShortestMove) {
        step = kShortestMove;
    }
    const double move = step < distance ? step : distance;
    SetPos(model_->GetPosition() + sign * move);
    // Exact comparison works because move is then a copy of distance. The stick target is set
    // after the position, so the window is held at the centre it has just reached.
    if (move == distance) {
        HWND target = moveTarget_;
        if (IHookManager* hooks = component_->Host()->GetHookManager()) {
            hooks->ActivateWindow(target);
        }
        SetStickTarget(target);
        moveTarget_ = nullptr;
    }
}

void VeveScroller::StickStep()
{
    if (!stickTarget_) {
        return;
    }
    IVeveWindow* entry = model_->FindByHwnd(stickTarget_, nullptr);
    // The link breaks when the window has left the model or stands more than 0.4 of a screen from
    // the centre.
    if (std::fabs(stickOffset_) > kStickBreaks || !entry) {
        stickTarget_ = nullptr;
        stickOffset_ = 0;
        return;
    }
    // The user decides the position while scrolling; the offset is merely kept up to date for
    // afterwards.
    if (userScrolling_) {
        return;
    }
    // Not a change of its own: the screen only follows the window that a mover shifted.
    model_->SetPosition(entry->GetCenterX() - stickOffset_ - CentreOffset());
}

// A pinned window stays where it is on the real screen while the loop moves beneath it, so its
// place in the loop is read back from the screen. If that fails, the last known place stands.
void VeveScroller::FollowPinnedWindows()
{
    VeveCursor cursor;
    for (IVeveWindow* entry = model_->First(&cursor); entry; entry = model_->Next(&cursor, false)) {
        if (!entry->IsPresent() || entry->IsUnpinned()) {
            continue;
        }
        RECT screen;
        double loop[4];
        if (GetWindowRect(entry->GetHwnd(), &screen) && model_->ScreenRectToVeve(&screen, loop) == 0) {
            entry->SetRect(loop);
        }
    }
}

// ---- User scrolling, moves and sticking ----

int VeveScroller::BeginUserScroll()
{
    userScrolling_ = true;
    moveTarget_ = nullptr;
    return 0;
}

int VeveScroller::EndUserScroll()
{
    userScrolling_ = false;
    IHookManager* hooks = component_->Host()->GetHookManager();
    // While a window is being moved the screen stays where the user left it, instead of gliding
    // off to a nearby window.
    if (!hooks || !hooks->IsWindowMoving()) {
        StickToNearest();
    }
    return 0;
}

void VeveScroller::StickToNearest()
{
    IVeveUpkeep* upkeep = component_->Upkeep();
    IVeveWindow* nearest = upkeep && model_ ? upkeep->FindCurrentWindow(0) : nullptr;
    if (!nearest) {
        return;
    }
    Settings* settings = component_->GetSettingsBlock();
    // Beyond the set distance the screen may rest between windows, unless the setting makes it
    // stick in any case.
    if (!settings->AlwaysStickToWindow &&
        model_->DistanceOnVeve(ScreenCentre(), nearest->GetCenterX()) > settings->StickToWindowDist) {
        return;
    }
    BeginMoveToWindow(nearest->GetHwnd(), static_cast<unsigned>(settings->StickToWindowTime));
}

int VeveScroller::BeginMoveToWindow(HWND window, unsigned durationMs)
{
    IVeveWindow* entry = PresentUnpinned(window);
    if (!entry) {
        return -1;
    }
    const double distance = model_->DistanceOnVeve(ScreenCentre(), entry->GetCenterX());
    // Already centred: the window is activated at once and no motion starts.
    if (distance < kArrivedDistance) {
        if (IHookManager* hooks = component_->Host()->GetHookManager()) {
            hooks->ActivateWindow(window);
        }
        return 0;
    }
    // The starting distance sets the pace, and MoveToWindowStep raises it if the window gets
    // carried further away.
    moveDistance_ = distance;
    moveTarget_ = window;
    stickOffset_ = 0;
    moveDuration_ = durationMs;
    stickTarget_ = nullptr;
    return 0;
}

int VeveScroller::SetStickTarget(HWND window)
{
    if (!window) {
        stickTarget_ = nullptr;
        stickOffset_ = 0;
        return 0;
    }
    // A window that cannot be stuck to gives -1 and leaves the earlier target in force.
    IVeveWindow* entry = PresentUnpinned(window);
    if (!entry) {
        return -1;
    }
    stickTarget_ = window;
    // The offset keeps the window at its present distance from the centre instead of centring it.
    // With its centre at 1.2 and the screen's at 1.1 it is 0.1, and StickStep preserves that as
    // the window shifts.
    stickOffset_ = model_->Normalize(entry->GetCenterX() - ScreenCentre());
    return 0;
}

// ---- The view ----

int VeveScroller::ShowView()
{
    if (viewShown_) {
        return 0;
    }
    // The hide time means nothing until the view has been hidden once, hence the extra flag. After
    // a refusal the tick tries again at a later change that wants the view.
    if (viewHiddenOnce_ && component_->Now() - viewHiddenTime_ < kShowAfterHide) {
        return -1;
    }
    SetupViewMetrics();
    if (component_->EnterScrollMode() != 0) {
        return -1;
    }
    // Set only once scroll mode has been entered, because EndMotion leaves that mode exactly when
    // this flag is set.
    viewShown_ = true;
    bool snapshot = false;
    // The desktop has to be captured before the view covers it. If the snapshot fails, a capture
    // of the centre window is requested instead.
    if (ICaptureManager* capture = component_->Host()->GetCaptureManager()) {
        capture->CollectDesktopWindows();
        snapshot = capture->SnapshotDesktop() == 0;
    }
    if (view_) {
        view_->ShowViewWindow();
    }
    if (!snapshot) {
        component_->Host()->Execute(CmdCaptureCentreWindow, 0);
    }
    ParkLayeredWindows();
    // Frame counting starts after the slow set-up, so that its time does not weigh on the measured
    // efficiency.
    viewStartTime_ = component_->Now();
    frames_ = 0;
    return 0;
}

void VeveScroller::ParkLayeredWindows()
{
    IWindowServices* services = component_->Host()->GetWindowServices();
    if (!services) {
        return;
    }
    VeveCursor cursor;
    for (IVeveWindow* entry = model_->First(&cursor); entry; entry = model_->Next(&cursor, false)) {
        HWND window = entry->GetHwnd();
        // Only layered windows that cover part of a monitor are moved away; the others cannot show
        // through the view.
        if (!entry->IsPresentUnpinned() || !(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_LAYERED) ||
            services->GetMonitorCoverage(window) == 0) {
            continue;
        }
        RECT was;
        // Without a known position the window could not be put back, so it is not parked.
        if (!GetWindowRect(window, &was)) {
            continue;
        }
        services->MoveTopWindow(window, 0, kParkedTop, kParkFlags);
        parked_.push_back(Parked{window, POINT{was.left, was.top}});
    }
}

// A parked window lies outside the band where the refresh looks for windows, so it may have dropped off the Veve
// meanwhile; the apply does not move it then, and it goes back to where it was.
void VeveScroller::ReturnParkedWindows()
{
    IWindowServices* services = component_->Host()->GetWindowServices();
    for (const Parked& p : parked_) {
        if (services && IsWindow(p.window) && !PresentUnpinned(p.window)) {
            services->MoveTopWindow(p.window, p.from.x, p.from.y, kParkFlags);
        }
    }
    parked_.clear();
}

int VeveScroller::DrawFrame()
{
    if (view_) {
        int parts = VeveViewThumbnails | VeveViewScrollArrows;
        if (component_->GetSettingsBlock()->ShowOverview) {
            parts |= VeveViewOverview;
        }
        view_->ComputePieces();
        view_->DrawView(parts);
    }
    ++frames_;
    return 0;
}

// The efficiency is otherwise measured only when a motion ends. Slow frames (many windows in the overview, a
// busy machine) would then stretch a long motion, all its moves and window movers, by as much as the frames are
// slower than the refresh, and a motion that new windows keep going never ends to measure them.
int VeveScroller::RenewFrameTime()
{
    // Both limits have to be met, so neither a few slow frames nor a short burst decides the pace.
    // The count then starts afresh for the next span.
    if (frames_ < kRenewFrames || component_->Now() - viewStartTime_ < kRenewSpanMs) {
        return 0;
    }
    MeasureEfficiency();
    frameTime_ = refreshPeriod_ / efficiency_;
    viewStartTime_ = component_->Now();
    frames_ = 0;
    return 0;
}

int VeveScroller::UpdateEfficiency()
{
    // A short count keeps the earlier efficiency; frames are counted from the last renewal or from
    // the showing of the view.
    if (frames_ < kEfficiencyFrames) {
        return 0;
    }
    MeasureEfficiency();
    return 0;
}

void VeveScroller::MeasureEfficiency()
{
    // Both callers make sure that frames_ is above 0. With a period of 16.7 ms, frames of 25 ms
    // give 0.67, frames of 18 ms give 0.93, which counts as 1, and frames of 200 ms are held at
    // 0.1.
    double average = static_cast<double>(component_->Now() - viewStartTime_) / frames_;
    // Frames too quick for the clock give an average of 0, which would otherwise be a divisor.
    if (average == 0) {
        average = 0.001;
    }
    double efficiency = refreshPeriod_ / average;
    if (efficiency > 1) {
        efficiency = 1;
    }
    if (efficiency < kLowestEfficiency) {
        efficiency = kLowestEfficiency;
    }
    if (efficiency >= kFullEfficiency) {
        efficiency = 1;
    }
    if (efficiency != efficiency_) {
        efficiency_ = efficiency;
        char text[32];
        FormatText(text, sizeof text, "new eff: %.2f\n", efficiency);
        OutputDebugStringA(text);
    }
}

int VeveScroller::EndMotion()
{
    // At rest this does nothing, so the tick and the destructor may call it without checking
    // first.
    if (!moving_) {
        return 0;
    }
    if (viewShown_) {
        UpdateEfficiency();
    }
    moving_ = false;
    // The real windows are placed while the view still covers them, so the user does not see them
    // jump. Parked windows come next, since those that the placing has left out need their old
    // position back.
    if (IVeveUpkeep* upkeep = component_->Upkeep()) {
        upkeep->ApplyPositions();
    }
    ReturnParkedWindows();
    if (viewShown_) {
        viewShown_ = false;
        component_->LeaveScrollMode();
        if (view_) {
            view_->HideViewWindow();
        }
        viewHiddenTime_ = component_->Now();
        viewHiddenOnce_ = true;
    }
    component_->Host()->Post(CmdRefreshMap, 0);
    component_->Host()->Post(CmdCaptureAllWindows, 0);
    return 0;
}

int VeveScroller::RecollectDesktop()
{
    return view_ ? view_->RecollectDesktop() : 0;
}

// ---- Shifts for the movers ----

double VeveScroller::MoverSpeed()
{
    Settings* settings = component_->GetSettingsBlock();
    // With animation off the movers run at a fixed speed, as there is nothing to watch.
    return settings->VeveAnimation ? settings->CreateDestroySpeed : kStillMoverSpeed;
}

int VeveScroller::ShiftAround(double x, double delta)
{
    if (delta == 0 || !model_) {
        return 0;
    }
    const double c = model_->Normalize(x);
    VeveCursor cursor;
    for (IVeveWindow* entry = model_->First(&cursor); entry; entry = model_->Next(&cursor, false)) {
        if (!entry->IsUnpinned()) {
            continue;
        }
        double rect[4];
        entry->GetRect(rect);
        const double width = rect[2] - rect[0];
        // The signed distance from the shift's centre decides the side; an entry exactly at the
        // centre stays put.
        const double h = model_->Normalize(model_->Normalize(entry->GetCenterX()) - c);
        // A positive delta opens room and a negative one closes it, half on each side. Around 1.0
        // with delta 0.02, a window centred at 1.3 moves to 1.31.
        const double shift = h > 0 ? delta / 2 : h < 0 ? -delta / 2 : 0;
        rect[0] = c + h + shift - width / 2;
        rect[2] = rect[0] + width;
        entry->SetRect(rect);
    }
    // The length changes after the loop, so that all places are normalized against the same
    // length.
    model_->SetLength(model_->GetLength() + delta);
    MarkChanged();
    return 0;
}

int VeveScroller::ShiftWindow(IVeveWindow* entry, double dx)
{
    if (!entry || !model_ || (entry->GetFlags() & (VeveWindowMissing | VeveWindowPinned))) {
        return -1;
    }
    if (dx == 0) {
        return 0;
    }
    double rect[4];
    entry->GetRect(rect);
    const double width = rect[2] - rect[0];
    // Only the left edge is normalized; the right one follows from the width, so a window crossing
    // the seam keeps its size.
    rect[0] = model_->Normalize(rect[0] + dx);
    rect[2] = rect[0] + width;
    entry->SetRect(rect);
    MarkChanged();
    return 0;
}

IVeveScroller* MakeVeveScroller(VeveComponent* component)
{
    // The movers of this library's parts are always VeveMovers.
    return new (std::nothrow) VeveScroller(component, static_cast<VeveMovers*>(component->Movers()));
}

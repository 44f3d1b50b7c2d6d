#pragma once
#include <windows.h>

#include <vector>

#include "veve/IVeveView.h"
#include "veve/VeveParts.h"

struct IVeveModel;
struct IVeveWindow;
struct Settings;
class VeveComponent;
class VeveMovers;

// What the window movers use of the Veve's motion: the distance of one frame, their speed and the shifts that
// count as changes for the rest test.
struct IMoverSupport {
    virtual IVeveModel* MoverModel() = 0;
    virtual Settings* MoverSettings() = 0;
    // The distance that one inch per second covers in one frame, in screen widths.
    virtual double MoverFrameDistance() = 0;
    // Inches per second.
    virtual double MoverSpeed() = 0;
    // Opens (delta > 0) or closes (delta < 0) space at loop point x: every unpinned entry moves away from (or
    // towards) x by half of delta and the Veve's length changes by delta.
    virtual int ShiftAround(double x, double delta) = 0;
    // -1 for a missing or pinned entry.
    virtual int ShiftWindow(IVeveWindow* entry, double dx) = 0;
    // 0 clears the stick; -1 unless the window's entry is present and unpinned.
    virtual int SetStickTarget(HWND window) = 0;
};

// The display facts that pace the motion, read when the view is readied.
struct IScrollerDisplay {
    // Vertical refresh rate in Hz (0 or 1: the device's default rate).
    virtual int RefreshRate() = 0;
    virtual int PixelsPerInch() = 0;
    virtual int ScreenWidth() = 0;
};
// The primary display: the screen's device context and GetSystemMetrics.
IScrollerDisplay* PrimaryScrollerDisplay();

struct ScrollerSeams {
    IScrollerDisplay* display = PrimaryScrollerDisplay();
    // The view, handed to the scroller (which deletes it); null: the Veve View of the host's video device.
    IVeveView* view = nullptr;
};

// The Veve's motion: the user's scroll, moves to a window and sticking to it, the window movers, the view while
// the Veve moves, and the windows placed once when it comes to rest. Veve thread only; ticks are the component's
// clock.
class VeveScroller final : public IVeveScroller, public IMoverSupport {
public:
    // The movers, when given, shift through this scroller while it lives.
    VeveScroller(VeveComponent* component, VeveMovers* movers, const ScrollerSeams& seams = ScrollerSeams());
    ~VeveScroller() override;
    VeveScroller(const VeveScroller&) = delete;
    VeveScroller& operator=(const VeveScroller&) = delete;

    // IVeveScroller
    int CreateView() override;
    int SetModel(IVeveModel* model) override;
    int ScrollerTick() override;
    int BeginUserScroll() override;
    int EndUserScroll() override;
    int BeginMoveToWindow(HWND window, unsigned durationMs) override;
    int EndMotion() override;
    bool IsMoving() override { return moving_; }
    double GetFrameTime() override { return frameTime_; }
    int RecollectDesktop() override;

    // IMoverSupport
    IVeveModel* MoverModel() override { return model_; }
    Settings* MoverSettings() override;
    double MoverFrameDistance() override { return frameTime_ * 0.001 * screensPerInch_; }
    double MoverSpeed() override;
    int ShiftAround(double x, double delta) override;
    int ShiftWindow(IVeveWindow* entry, double dx) override;
    int SetStickTarget(HWND window) override;

    int SetPos(double x);
    int ShowView();
    int SetupViewMetrics();
    int UpdateEfficiency();
    // During a long motion: the efficiency measured again over the frames of the last second or more, and the
    // frame time from it.
    int RenewFrameTime();
    int DrawFrame();
    int StepMovers();
    int ClearMovers();
    unsigned VisibleHash();

    // For the tests and the benchmark.
    HWND GetMoveTarget() const { return moveTarget_; }
    HWND GetStickTarget() const { return stickTarget_; }
    double GetStickOffset() const { return stickOffset_; }
    bool IsViewShown() const { return viewShown_; }
    bool IsUserScrolling() const { return userScrolling_; }
    double GetEfficiency() const { return efficiency_; }
    double GetRefreshPeriod() const { return refreshPeriod_; }
    double GetScreensPerInch() const { return screensPerInch_; }
    double ScreenCentre();
    // The work area's horizontal centre in screen widths, from the work area as it is now.
    double CentreOffset();
    // Twice the frame time plus 60 ms.
    double RestTime() const { return 2 * frameTime_ + 60; }

private:
    struct Parked {
        HWND window;
        POINT from;
    };

    // Whether a step of this tick can move the position or a window: user scrolling, a move or a mover.
    bool MayChange();
    void MarkChanged();
    void UserScrollStep();
    void MoveToWindowStep();
    void StickStep();
    void StickToNearest();
    void FollowPinnedWindows();
    void ParkLayeredWindows();
    void ReturnParkedWindows();
    IVeveWindow* PresentUnpinned(HWND window);
    bool Elapsed(DWORD since, double ms);
    // The efficiency from the frames drawn since the view was shown (or last measured), kept within its bounds.
    void MeasureEfficiency();

    VeveComponent* const component_;
    VeveMovers* const movers_;
    const ScrollerSeams seams_;
    IVeveModel* model_ = nullptr;
    IVeveView* view_ = nullptr;
    HWND moveTarget_ = nullptr;
    HWND stickTarget_ = nullptr;
    double stickOffset_ = 0;
    bool moving_ = false;
    bool viewShown_ = false;
    double frameTime_ = 20.0;
    double refreshPeriod_ = 1000.0 / 60;
    double efficiency_ = 1.0;
    DWORD viewStartTime_ = 0;
    unsigned frames_ = 0;
    double screensPerInch_ = 96.0 / 1024;
    double moveDistance_ = 0;
    DWORD lastChangeTime_ = 0;
    DWORD lastHashChangeTime_ = 0;
    bool changed_ = false;
    unsigned moveDuration_ = 0;
    bool userScrolling_ = false;
    DWORD viewHiddenTime_ = 0;
    bool viewHiddenOnce_ = false;
    std::vector<Parked> parked_;
};

// The scroller of the library's engine, with its Veve View.
IVeveScroller* MakeVeveScroller(VeveComponent* component);

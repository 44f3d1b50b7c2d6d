#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "common/Clock.h"
#include "host/IComponent.h"
#include "host/IHost.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveModel.h"
#include "veve/VeveParts.h"

struct Settings;

// The high-resolution counter that paces the fast frames (QueryPerformanceFrequency / QueryPerformanceCounter
// unless a test gives another), and the wait for the rest of a frame.
struct IFrameCounter {
    virtual LONGLONG Frequency() = 0;
    virtual LONGLONG Counter() = 0;
    // Returns after about ms milliseconds, the thread asleep meanwhile.
    virtual void Wait(double ms) = 0;
};
IFrameCounter* PerformanceFrameCounter();

// How long a fast frame still waits after its work: half the scroller's frame time (100 ms without a
// scroller, frameTimeMs < 0) less the time spent, never below 0.
double FastFrameWait(double frameTimeMs, double spentMs);

// What the component is built with; tests replace the pieces, the clock and the frame counter.
struct VeveSeams {
    IVeveParts* parts = DefaultVeveParts();
    TickClock clock = GetTickCount;
    IFrameCounter* counter = PerformanceFrameCounter();
};

// The Veve: the live loop and the work on it, on a worker thread of its own. Commands reach it through its
// threaded dispatcher; IVeveInfo is answered directly on the callers' threads.
class VeveComponent final : public IComponent, public IVeveInfo {
public:
    VeveComponent(IHost* host, IDispatcher* dispatcher, const VeveSeams& seams = VeveSeams());
    ~VeveComponent();
    VeveComponent(const VeveComponent&) = delete;
    VeveComponent& operator=(const VeveComponent&) = delete;

    // IComponent
    int Init() override;
    int OnTimer() override;
    int ThreadInit() override;
    int Run() override;
    int ThreadExit() override;
    void OnThreadMessage(MSG* msg) override;

    // IVeveInfo
    bool IsVeveWindow(HWND window) override;
    int WaitThreadEnd() override;
    unsigned GetLastApplyTime() override { return lastApplyTime_; }
    IVeveModel* GetVeveModel() override { return model_; }
    bool IsDesktopShown() override;

    // What the engine's pieces use, on the Veve thread.
    IHost* Host() { return host_; }
    IVeveModel* Model() { return model_; }
    IVeveScroller* Scroller() { return scroller_; }
    IVeveUpkeep* Upkeep() { return upkeep_; }
    IVeveMovers* Movers() { return movers_; }
    Settings* GetSettingsBlock();
    DWORD Now() { return clock_(); }
    void SetLastRefreshTime(DWORD tick) { lastRefreshTime_ = tick; }
    DWORD GetLastRefreshTime() const { return lastRefreshTime_; }
    void SetLastApplyTime(DWORD tick) { lastApplyTime_ = tick; }
    HWND GetDraggedWindow() const { return draggedWindow_; }
    int GetDragPlaceholderId() const { return dragPlaceholderId_; }
    void SetDragPlaceholderId(int id) { dragPlaceholderId_ = id; }
    bool IsInScrollMode() const { return scrollMode_; }
    bool IsScrollerMoving() { return scroller_ && scroller_->IsMoving(); }
    // The live entry of a window; null for 0 (which would name an entry without a window).
    IVeveWindow* FindOnVeve(HWND window);

    // Host mode 2 and fast frames while the view is shown; back to mode 1 when it hides.
    int EnterScrollMode();
    int LeaveScrollMode();
    // Runs a command on the main thread, as the host's mode changes; while the thread is stopping the main
    // thread runs no commands, so it is posted instead. Its result, or 0 once posted then.
    int ExecuteOnMainThread(int cmd, intptr_t arg);
    // The window-list refresh that the commands run first.
    int Refresh();
    // CmdTogglePinned on an entry; also how vanished and restored windows are unpinned.
    int TogglePinned(IVeveWindow* entry);
    // A thumbnail of the entry's window, with the capture flags of the host's current mode.
    int CaptureEntry(IVeveWindow* entry);

    // Loop files and closing the loop, on the Veve thread. SaveVeve takes the reference of a given model and
    // releases it on every path.
    int LoadVeve(const char* path);
    int SaveVeve(const char* path, IVeveModel* model, int flags);
    IVeveModel* SnapshotVeve();
    int CloseVeve();

    // The command handlers (ids in the registration table of Init).
    int OnSetVeveName(intptr_t arg);
    int OnArrangeVeve(intptr_t arg);
    int OnShowDesktop(intptr_t arg);
    int OnCaptureWindow(intptr_t arg);
    int OnCloneVeve(intptr_t arg);
    int OnInvalidateThumbnail(intptr_t arg);
    int OnApplyThumbnails(intptr_t arg);
    int OnSettingsChanged(intptr_t arg);
    int OnUserScrollBegin(intptr_t arg);
    int OnUserScrollEnd(intptr_t arg);
    int OnDragBegin(intptr_t arg);
    int OnDragEnd(intptr_t arg);
    int OnMoveToWindow(intptr_t arg);
    int OnCaptureCentreWindow(intptr_t arg);
    int OnStart(intptr_t arg);
    int OnStop(intptr_t arg);
    int OnLoadVeve(intptr_t arg);
    int OnSaveVeve(intptr_t arg);
    int OnRestoreAllWindows(intptr_t arg);
    int OnCloseVeve(intptr_t arg);
    int OnWindowAppeared(intptr_t arg);
    int OnWindowVanished(intptr_t arg);
    int OnCloseWindow(intptr_t arg);
    int OnMaximizeWindow(intptr_t arg);
    int OnMinimizeWindow(intptr_t arg);
    int OnTogglePinned(intptr_t arg);
    int OnRecollectDesktop(intptr_t arg);
    int OnGetCurrentWindow(intptr_t arg);

private:
    void FastFrame();
    void HandleMessage(MSG* msg, bool timerTicks);
    void DeleteScroller();
    void ReleasePieces();
    int SetBusyText(const char* text);

    IHost* const host_;
    IDispatcher* const dispatcher_;
    IVeveParts* const parts_;
    const TickClock clock_;
    IFrameCounter* const counter_;

    std::atomic<bool> scrollMode_{false};
    std::atomic<IVeveModel*> model_{nullptr};
    IVeveScroller* scroller_ = nullptr;
    // Made by the first Run and kept until the component is deleted, so that a waiter never holds a closed
    // (and perhaps reused) handle.
    std::atomic<HANDLE> threadEnd_{nullptr};
    std::atomic<bool> loopEnded_{false};
    HWND draggedWindow_ = nullptr;
    std::atomic<DWORD> lastApplyTime_{0};
    DWORD lastRefreshTime_ = 0;
    bool refreshed_ = false;
    std::atomic<IVeveDesktop*> desktop_{nullptr};
    int dragPlaceholderId_ = -1;
    float paddingCopy_ = 0;

    IVeveUpkeep* upkeep_ = nullptr;
    IVeveMovers* movers_ = nullptr;
    UINT_PTR timer_ = 0;
    std::atomic<bool> exiting_{false};
};

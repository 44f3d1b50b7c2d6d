#pragma once
#include <windows.h>

struct IVeveModel;
struct IVeveWindow;
class VeveComponent;

// The pieces of the Veve engine that the component drives. Each lives on the Veve thread, belongs to the
// component and is deleted by it; each receives the component it works for when it is made.

// Keeping the live loop in step with the desktop: the window-list refresh, the choice of the current window,
// thumbnails on demand and moving real windows to their places.
struct IVeveUpkeep {
    virtual ~IVeveUpkeep() {}
    // Finds new, moved and vanished windows; stamps the component's last refresh time.
    virtual int RefreshWindows() = 0;
    // Flags 1: prefer the foreground window; 2: prefer the first window that is not topmost. Null for none.
    virtual IVeveWindow* FindCurrentWindow(int flags) = 0;
    virtual int CaptureThumbnail(IVeveWindow* entry, int captureFlags) = 0;
    virtual bool IsThumbnailFresh(IVeveWindow* entry) = 0;
    // Moves every present, unpinned window to its place; stamps the component's last apply time.
    virtual int ApplyPositions() = 0;
    virtual int MoveIntoArea(IVeveWindow* entry, const RECT* area) = 0;
    // Brings every window back onto the screen.
    virtual int RestoreAllWindows() = 0;
    // -1 for null or an entry already marked missing.
    virtual int MarkMissing(IVeveWindow* entry) = 0;
    // Whether a call that waits for the window's thread may be made now: true for this thread's windows; for
    // another thread's, it answered a bounded WM_NULL, and the operation under way has time left for waits.
    virtual bool MayWaitFor(HWND window) = 0;
};

// Animated window moves on the Veve: arranging, dragging, making room and closing gaps.
struct IVeveMovers {
    virtual ~IVeveMovers() {}
    // Flags 1: recapture stale thumbnails; 2: maximize first.
    virtual int ArrangeVeveWindows(int flags) = 0;
    virtual int DragBegin(HWND window) = 0;
    virtual int DragEnd(HWND window) = 0;
    // The window that appeared pushes its neighbours aside, or the gap of the one that vanished closes.
    virtual int MakeRoom(IVeveWindow* entry) = 0;
    virtual int CloseGap(IVeveWindow* entry) = 0;
};

// The Veve's motion with its Veve View. Made by CmdStart, deleted by CmdStop and at thread exit; deleting it
// drops its view and every entry's mover.
struct IVeveScroller {
    virtual ~IVeveScroller() {}
    // Makes the view and its window; -1 when the window cannot be made (the component then deletes the scroller).
    virtual int CreateView() = 0;
    virtual int SetModel(IVeveModel* model) = 0;
    virtual int ScrollerTick() = 0;
    virtual int BeginUserScroll() = 0;
    virtual int EndUserScroll() = 0;
    virtual int BeginMoveToWindow(HWND window, unsigned durationMs) = 0;
    // Brings the motion to rest: windows placed, view hidden, host back in normal mode.
    virtual int EndMotion() = 0;
    virtual bool IsMoving() = 0;
    // Expected time of one frame in ms (finite and above 0).
    virtual double GetFrameTime() = 0;
    // The view collects the desktop windows again at its next show.
    virtual int RecollectDesktop() = 0;
};

// The desktop placeholder window, which holds the desktop's place on the Veve.
struct IVeveDesktop {
    virtual ~IVeveDesktop() {}
    // Exists and is visible; read from other threads.
    virtual bool IsShown() = 0;
    // CmdShowDesktop: shows or hides the desktop.
    virtual int ShowDesktop() = 0;
};

// Makes the pieces for one component. The component asks for the upkeep, movers and desktop on its thread in
// ThreadInit and for a scroller at every CmdStart. IsVeveWindow is called from any thread.
struct IVeveParts {
    virtual IVeveUpkeep* MakeUpkeep(VeveComponent* component) = 0;
    virtual IVeveMovers* MakeMovers(VeveComponent* component) = 0;
    virtual IVeveScroller* MakeScroller(VeveComponent* component) = 0;
    // Null when the desktop window cannot be made: the thread then does not start.
    virtual IVeveDesktop* MakeDesktop(VeveComponent* component) = 0;
    // The eligibility test: whether a top-level window belongs on the Veve.
    virtual bool IsVeveWindow(HWND window) = 0;
};

// The pieces the library ships with: the upkeep, the movers, the scroller with its Veve View, the desktop
// window and the eligibility test.
IVeveParts* DefaultVeveParts();

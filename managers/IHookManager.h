#pragma once
#include <windows.h>

// The queries that the hook manager answers for the other components, on the callers' threads, without locks.
// The slot order is the modules' contract.
struct IHookManager {
    // Some visible top-level window's thread runs an OLE drag.
    virtual bool IsOleDragActive() = 0;
    // A window is in its move or size loop (forgotten once the left button is up).
    virtual bool IsWindowMoving() = 0;
    // A scroll bar is being dragged (forgotten once the left button is up).
    virtual bool IsScrollTracking() = 0;
    // Makes the window the foreground window, through the system hook when another thread holds the foreground;
    // -1 during a window drag or a scroll, or for a window that cannot take the foreground.
    virtual int ActivateWindow(HWND window) = 0;
    // The window of the move or size loop under way; null when none runs.
    virtual HWND GetMovingWindow() = 0;
    // The system hook discards keystrokes typed while a hot key is held (the Strip's settings panel turns it
    // off while the user edits the hot keys). 0.
    virtual int SetKeySwallowing(bool swallow) = 0;
    // A window appeared or went away, as the Veve saw it: handled like a report of the system hook. -1 outside
    // the interactive modes, or while the hook manager's thread does not run.
    virtual int ReportWindowShown(HWND window) = 0;
    virtual int ReportWindowGone(HWND window) = 0;
};

#pragma once
#include <windows.h>

// The queries that the hook manager answers for the other components, on the callers' threads. The slot order
// is the modules' contract; the slots after IsScrollTracking follow in the hook manager's own build.
struct IHookManager {
    // Some visible top-level window's thread runs an OLE drag.
    virtual bool IsOleDragActive() = 0;
    // A window is in its move or size loop (forgotten once the left button is up).
    virtual bool IsWindowMoving() = 0;
    // A scroll bar is being dragged (forgotten once the left button is up).
    virtual bool IsScrollTracking() = 0;
};

#pragma once
#include <windows.h>

// The Strip's query interface, called on the callers' threads. The slot order is the modules' contract; the
// Strip's further queries follow these two when the Strip is built.
struct IStrip {
    virtual bool IsShown() = 0;
    // The strip window is visible or sliding in.
    virtual bool IsVisibleOrShowing() = 0;
};

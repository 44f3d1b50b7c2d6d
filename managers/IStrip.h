#pragma once
#include <windows.h>

// The Strip's queries that the managers call, on the callers' threads. The slot order is the modules' contract;
// the Strip's own header, with the slots after these, takes this one's place once the Strip is built.
struct IStrip {
    virtual bool IsShown() = 0;
    // The strip window is visible or sliding in.
    virtual bool IsVisibleOrShowing() = 0;
};

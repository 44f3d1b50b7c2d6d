#pragma once
#include <windows.h>

// What the input manager tells the rest of the system about user scrolling. Called from the Veve thread without
// a lock: both values are written whole on the main thread. The slot order is the modules' contract.
struct IInputManager {
    // Inches of screen per second; positive scrolls towards the right, 0 while the user does not scroll.
    virtual float GetScrollVelocity() = 0;
    // A user scroll from a side edge runs (not a middle-button drag): the Veve View hides the cursor meanwhile.
    virtual bool IsEdgeScrolling() = 0;
};

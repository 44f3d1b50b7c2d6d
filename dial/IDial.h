#pragma once
#include <windows.h>

// The dial: the tall image at the left of the work area that rides on the Veve, with its hover popup. Not
// reference counted: Dial.dll's CreateDial makes it and DestroyDial ends it. Used on the thread that made it.
// The slot order is the Strip's contract: never reorder.
struct IDial {
    virtual int SetType(int look) = 0;  // 1 to 6; another value leaves the image as it is
    virtual int Show() = 0;
    virtual int Hide() = 0;
    virtual int IsVisible() = 0;
    // Hidden: shows. Shown on a monitor: hides. Shown but scrolled off every monitor: the Veve brings it back.
    virtual int Toggle() = 0;
};

#pragma once
#include <windows.h>

#include "common/IObject.h"

struct IVeveWindow;

// An animated shift of one window on the Veve, attached to its entry while it runs.
struct IWindowMover : IObject {
    // One animation step for the entry; a negative result means the mover is finished and may be detached.
    virtual int Step(IVeveWindow* entry) = 0;
};

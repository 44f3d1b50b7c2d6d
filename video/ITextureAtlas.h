#pragma once
#include <windows.h>

#include "common/IObject.h"

struct IVideoSurface;

// One texture page of rows x columns equal cells holding small copies of thumbnails, so that the 3D overview
// draws every window from a single texture. Cells are numbered row by row from 0. Alloc and Free run under
// the atlas's cell lock (several threads allocate and free); the cell geometry never changes.
struct ITextureAtlas : IObject {
    // Copies the bitmap (or, without one, the owner surface) into the first free cell: the cell, or -1.
    virtual int Alloc(IVideoSurface* owner, HBITMAP bitmap) = 0;
    virtual int GetCellUV(int cell, float* uLeft, float* vTop, float* uRight, float* vBottom) = 0;
    // -1 for a cell outside the atlas or not held by that owner.
    virtual int Free(IVideoSurface* owner, int cell) = 0;
    virtual IVideoSurface* GetSurface() = 0;
    // Remakes a missing or lost page: the new page (null when it cannot be made), or null when nothing had
    // to be done. Cells keep their owners.
    virtual IVideoSurface* Restore() = 0;
};

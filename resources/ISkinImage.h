#pragma once
#include <windows.h>

#include "../common/IObject.h"

// One picture of a skin, lent out by IResourceProvider::GetImage. The bitmap belongs to the image and stays valid
// while the caller holds its reference; the provider's cache may delete it once nobody does.
// The slot order is shared with every module: never reorder.
struct ISkinImage : IObject {
    virtual HBITMAP GetBitmap() = 0;
    virtual int GetId() = 0;  // the image id it was asked for
    // Width and height of the bitmap; -1 for a null out or an unreadable bitmap.
    virtual int GetSize(SIZE* out) = 0;
};

#pragma once
#include <windows.h>

#include "../common/IObject.h"
#include "ISkinImage.h"

// A skin's colours, fonts, pictures and background brush, by id. The GUI manager and its clients take every look
// from here. Colours and fonts are made when the skin is read; pictures are loaded on first use and kept in a
// cache of limited size. A missing id answers 0 or null, never an error.
// The slot order is shared with every module: never reorder.
struct IResourceProvider : IObject {
    virtual COLORREF GetColor(int id) = 0;  // 0 when the skin has no such colour
    virtual HFONT GetFont(int id) = 0;      // owned by the provider; null when there is none
    // A reference for the caller to release, or null when the skin has no such image or it cannot be loaded.
    virtual ISkinImage* GetImage(int id) = 0;
    // The background brush for 0 (owned by the provider); null for any other value.
    virtual HBRUSH GetBrush(int which) = 0;
};

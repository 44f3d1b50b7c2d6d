#pragma once
#include <windows.h>

// The look of a popup menu, optionally passed to IGuiManager::ShowPopupMenu; copied whole. All fields 32-bit, in
// this order.
struct MenuStyle {
    int fontId;            // skin font of the items
    int minWidth;          // minimum item width in pixels; 0 or less = none
    int itemHeight;        // 0 or less = the font's height + 6
    int showEffect;        // the popup's show effect: 0 none, 1 fade, 2 slide
    COLORREF spareColor;   // kept with the record, not drawn
    COLORREF backColor;
    COLORREF hotFillColor; // drawn at alpha 0.5 under the item under the cursor
    COLORREF frameColor;   // frame of the item under the cursor, and separator lines
    COLORREF textColor;
    int flags;             // MenuStyleFlags
};

enum MenuStyleFlags {
    kMenuDefaultWidth = 1,  // items keep the default width instead of their text width
    kMenuHotText = 2,       // the item under the cursor shows its text in skin colour 4 instead of fill and frame
    kMenuShadow = 4,        // the popup has a drop shadow
};

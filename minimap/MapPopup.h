#pragma once
#include <windows.h>

#include <cstdint>

#include "gui/IWindowListener.h"

struct IHost;
struct IGuiControl;
struct ISkinWindow;
struct IVeveMiniMap;
struct MapItem;

// What the hover check reads at each tick.
struct PopupHoverInput {
    POINT cursor;      // screen
    HWND under;        // the window under the cursor
    bool buttonDown;   // the left or right mouse button
};

// The small window next to a hovered thumbnail with the window's title and, for the current loop, its close,
// maximize, minimize and pin buttons. Owned by the mini-map; not reference counted. All on the Strip's thread.
class MapPopup final : public DefaultWindowListener {
public:
    MapPopup(IHost* host, IGuiControl* mapControl, IVeveMiniMap* miniMap);
    ~MapPopup();
    MapPopup(const MapPopup&) = delete;
    MapPopup& operator=(const MapPopup&) = delete;

    // For the item, or the one under the cursor when null; -1 when refused or there is nothing to show.
    int Open(MapItem* item);
    int OpenWith(MapItem* item, bool rightButtonDown, POINT cursor);
    void Hide(int effect);
    // One tick of the hover check; true when the popup stays.
    bool HoverCheck(const PopupHoverInput& input);
    bool IsShown() const;
    ISkinWindow* Window() { return window_; }
    // The item now on the map that shows the popup's window, or null when it has gone.
    MapItem* ShownItem();

    // The popup's screen rectangle for a thumbnail (screen coordinates) and the popup's height: over the
    // thumbnail when it is more than twice as tall as the popup, else below it; at least 100 pixels wide, and at
    // least minimumWidth (what its buttons need); moved sideways to lie inside bounds (the screen).
    static RECT Place(const RECT& thumbnail, int popupHeight, int minimumWidth, const RECT& bounds);

    void OnCommand(int id, int code) override;
    void OnTimer(int id) override;
    int PaintBackground(HDC dc, int dx, int dy) override;
    void OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;

private:
    void Forward(int x, int y, bool down);
    int ButtonsWidth();

    IHost* host_;
    IGuiControl* control_;
    IVeveMiniMap* miniMap_;
    ISkinWindow* window_ = nullptr;
    // The shown item is kept by its key: a refresh of the map may replace the item itself.
    intptr_t key_ = 0;
    int buttonsWidth_ = 0;
};

// Ids of the popup's layout.
enum MapPopupIds : int {
    kPopupLayout = 330,
    kPopupTitleId = 331,
    kPopupCloseId = 234,
    kPopupMaximizeId = 332,
    kPopupMinimizeId = 333,
    kPopupPinId = 334,
};

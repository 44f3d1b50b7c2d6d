#pragma once
#include <windows.h>

struct IVeveModel;
struct IVeveWindow;
struct MapItem;

// The mini-map that the Strip drives: the whole Veve drawn into the Strip's map control (kind 224), in one of three
// modes (1 the current loop, 2 a selection out of it, 3 another loop). Not reference counted: Quintar.dll's
// CreateMiniMap makes it and DestroyMiniMap ends it. Used on the Strip's thread only.
// The slot order is the Strip's contract: never reorder.
struct IVeveMiniMap {
    virtual int ShowCurrentVeve() = 0;
    virtual int ShowVeve(IVeveModel* model) = 0;   // -1 for null; the mini-map keeps a reference
    virtual int Refresh(int flags) = 0;            // flags bit 0: the map also moves to the loop's position
    virtual int UpdateThumbnail(HWND window) = 0;
    virtual int GetMode() = 0;
    virtual int StartSelection(int filter) = 0;    // filter bit 0: served by a handler; bit 1: with documents
    virtual IVeveModel* CreateVeveFromSelection() = 0;  // a new model for the caller, or null outside mode 2
    virtual int SelectAll() = 0;
    virtual int GetItemWindow(MapItem* item, HWND* outWindow, IVeveWindow** outVeveWindow) = 0;
    virtual int ApplySettings() = 0;
    virtual int OnMenuCommand(int id) = 0;
    virtual bool IsVeveMode() = 0;
    virtual bool IsCurrentMode() = 0;
    virtual bool IsDragging() = 0;
    virtual bool IsAutoScrolling() = 0;
    virtual int OnPopupCommand(int id, MapItem* item) = 0;
    virtual bool IsDropBusy() = 0;
    virtual int GetWindowCount() = 0;
    virtual int GetViewStamp() = 0;
};

// The modes of IVeveMiniMap::GetMode.
enum MiniMapMode { MiniMapCurrent = 1, MiniMapSelection = 2, MiniMapOther = 3 };

// The menu entry of the right-click menu, which the Strip forwards to IVeveMiniMap::OnMenuCommand.
constexpr int kMiniMapMenuUpdateImage = 342;

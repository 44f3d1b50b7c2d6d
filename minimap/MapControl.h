#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/IObject.h"
#include "common/RefCounted.h"
#include "gui/IGuiManager.h"

// The map control (control kind 224): a band of window thumbnails that wraps around like the Veve, its numbers
// (commands, properties, flags), the items it holds and the listener it reports gestures to.

struct MapItem;

// What the map control reports to its client. Results are ignored. The slot order is the mini-map's contract
// with the control: never reorder.
struct IMapListener {
    virtual void OnClick(MapItem* item) = 0;
    virtual void OnDropped(MapItem* item, const RECT* rect) = 0;  // rect: loop pixels, or null for the item's
    virtual void OnHover(MapItem* item) = 0;                      // null: nothing hovered any more
    virtual void OnAutoScrollBegin() = 0;
    virtual void OnAutoScrollEnd() = 0;
    virtual void OnDragBegin(MapItem* item) = 0;                  // null: the background is panned
    virtual void OnDragEnd(MapItem* item) = 0;
    virtual void OnRightClick(int x, int y) = 0;                  // client pixels of the control
};

// IGuiControl::Command numbers of kind 224 (a is the first argument, b the second). Never renumber.
namespace MapCommand {
enum : int {
    AddItem = 0,        // a key: the new item, appended
    RemoveItem = 1,     // a item
    FindItem = 2,       // a key
    NextItem = 3,       // a item or null
    HitTest = 6,        // a x, b y in client pixels
    BringToFront = 7,   // a item
    RemoveAll = 8,
    RemoveByMark = 9,   // a mark
    SetPicture = 10,    // a item, b HBITMAP (the item owns it)
    SetIcon = 11,       // a item, b HICON (borrowed)
    SetRect = 12,       // a item, b const RECT* in loop pixels
    SetMark = 13,       // a item, b mark
    SetThumbTime = 14,  // a item, b tick
    SetFlags = 15,      // a item or null for all, b flags; answers -1 even when it worked
    SetZoom = 18,       // a n: zoom 1 + n / 100
    SetStep = 19,       // a step
    SetViewRect = 20,   // a const RECT* in loop pixels
    GetPicture = 21,
    GetIcon = 22,
    GetRect = 23,       // a item, b RECT* out
    GetMark = 24,
    GetThumbTime = 25,
    GetFlags = 26,
    GetMapSize = 27,    // a item, b SIZE* out
    GetMapRect = 28,    // a item, b RECT* out in client pixels
    GetKey = 29,
    SetListener = 30,   // a IMapListener*; answers -1 even when it worked
    StartFade = 31,
    CountVisible = 32,
};
}  // namespace MapCommand

// Property ids of kind 224.
namespace MapProperty {
enum : int { Background = 1, LoopWidth = 2, Step = 3, Flags = 4, Position = 5 };
}

// Map flags (MapProperty::Flags).
namespace MapFlag {
enum : int { Count = 1, Icons = 2, ItemDrag = 4, ViewFrame = 8 };
}

// Item flags.
namespace MapItemFlag {
enum : int { Filtered = 1, Pinned = 2, NotCounted = 4, Selected = 8, Deselected = 0x10 };
}

// Skin ids the control draws with.
namespace MapSkin {
enum : int {
    EdgeLeft = 191, EdgeRight = 192, ArrowLeft = 193, ArrowRight = 194, BadgeSelected = 195, BadgeDeselected = 196,
    FrameLine = 134, FrameFrom = 135, FrameTo = 136, CountText = 137,
};
}

// One thumbnail on the map. Reference counted: the map's list holds one reference, and a gesture that is under
// way holds another, so an item removed in the middle of a press is still readable (and known to be gone).
struct MapItem : RefCounted<IObject> {
    intptr_t key = 0;
    RECT rect = {};          // loop pixels
    HBITMAP picture = nullptr;  // owned
    HICON icon = nullptr;       // borrowed
    DWORD thumbTime = 0;
    int flags = 0;
    int mark = 0;
    bool removed = false;    // taken off the map while someone still held it

protected:
    ~MapItem() override
    {
        if (picture) {
            DeleteObject(picture);
        }
    }
};

// The wrap-around transform from loop pixels to content pixels (the content rectangle's own coordinates).
struct MapGeometry {
    int loopWidth = 0;   // L
    int position = 0;    // P, the loop pixel at the screen's left edge
    RECT view = {};      // the screen's work area on the Veve, loop pixels
    int width = 0;       // W of the content rectangle
    int height = 0;      // H
    float zoom = 1.0f;

    // Whether there is anything to map: a loop width and a view with height.
    bool Usable() const { return loopWidth > 0 && view.bottom > view.top; }
    float Scale() const;
    RECT ToMap(const RECT& loop) const;
    bool Wider() const;  // the band is wider than the control (edge images, arrows, autoscroll)
};

// What the control takes from the system, replaceable by tests (the tick count of wheel runs; the cursor).
struct MapSystem {
    DWORD (*tickCount)();
    BOOL (*getCursorPos)(POINT*);
    BOOL (*setCursorPos)(int, int);
    BOOL (*clipCursor)(const RECT*);
};
MapSystem& MapSystemCalls();

// The three cursors that the library's entry point loads: open hand, closed hand, pointing hand.
struct MapCursors {
    HCURSOR open = nullptr;
    HCURSOR closed = nullptr;
    HCURSOR pointing = nullptr;
};
MapCursors& MapCursorSet();

class MapWindowEvents;

// The behaviour of kind 224.
class MapControl : public ControlBehaviourBase {
public:
    MapControl(IGuiManager* manager, IGuiControl* control);
    ~MapControl() override;

    void MouseMove(int x, int y) override;
    void Wheel(int clicks) override;
    void Timer(int id) override;
    void Paint(HDC dc) override;
    void LButtonDown(int x, int y) override;
    void LButtonUp(int x, int y) override;
    void RButtonUp(int x, int y) override;
    void SetCursor() override;
    int Command(int cmd, intptr_t a, intptr_t b) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

    // The capture went elsewhere (a message box, another window's press): a press under way is dropped and the
    // cursor set free, as if the button had been released outside any item.
    void CaptureLost();
    // Draws the map into a DC whose origin is the content rectangle's top-left.
    void DrawMap(HDC dc);

    MapGeometry Geometry() const;
    // What the control's window reports to: the control, with the capture's loss also told to the map.
    IWindowEvents* WindowEvents() const;
    // The autoscroll direction at a client point: -1, 0 or +1 (a wheel run decides while it lasts).
    int EdgeDirection(int x, int y) const;
    bool IsPressed() const { return buttonDown_; }
    bool IsItemDragging() const { return itemDrag_; }
    bool IsPanning() const { return panning_; }
    bool IsAutoScrolling() const { return autoScroll_; }
    float FadeAmount() const { return fadeBitmap_ ? fade_ : 1.0f; }

    static constexpr int kTimerAutoScroll = 1;
    static constexpr int kTimerFade = 2;

private:
    RECT Content() const;
    HWND Hwnd() const;
    MapItem* Hit(int x, int y) const;  // client pixels
    RECT MapRectOf(const MapItem* item) const;  // content pixels
    int ItemCommand(int cmd, MapItem* item, intptr_t b);  // the commands that read or write one item
    int StartFade();  // the current picture is kept to fade from
    void Redraw();
    void StartAutoScroll();
    void EndAutoScroll();
    void Remove(MapItem* item);
    void Forget(MapItem* item);  // clears the gesture state that refers to an item being removed
    void DrawItem(HDC dc, MapItem* item, const RECT& content);
    void DrawFrame(HDC dc, const RECT& content);
    void DrawEdges(HDC dc, const RECT& content);
    void DrawImage(HDC dc, ISkinImage* image, int x, int y, int width, int height);
    bool EnsureBackBuffer(const RECT& content);
    void FreeBackBuffer();
    void EndFade();
    bool Contains(MapItem* item) const;

    IGuiManager* manager_;
    IGuiControl* control_;
    MapWindowEvents* events_ = nullptr;
    std::vector<MapItem*> items_;  // drawing order: the last is on top

    int loopWidth_ = 0;
    int position_ = 0;
    RECT view_ = {};
    COLORREF background_ = 0;
    int step_ = 40;
    int flags_ = 0;
    float zoom_ = 1.0f;

    bool buttonDown_ = false;
    bool itemDrag_ = false;
    bool panning_ = false;
    bool autoScroll_ = false;
    MapItem* pressed_ = nullptr;   // holds a reference
    POINT press_ = {};
    MapItem* hovered_ = nullptr;   // no reference: cleared when the item goes
    RECT dragRect_ = {};

    DWORD wheelStart_ = 0;
    DWORD wheelDuration_ = 0;
    int wheelDirection_ = 0;

    HDC backDc_ = nullptr;
    HBITMAP backBitmap_ = nullptr;
    HGDIOBJ backOld_ = nullptr;
    SIZE backSize_ = {};
    int backBits_ = 0;
    HBITMAP fadeBitmap_ = nullptr;
    float fade_ = 1.0f;

    IMapListener* listener_ = nullptr;
    ISkinImage* images_[6] = {};
};

// The creator of kind 224 registered with the GUI manager.
IGuiControl* CreateMapControl(IGuiManager* manager, ISkinWindow* parent);

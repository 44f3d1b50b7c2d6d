// The map control: items, the wrap-around transform, hit test, painting, gestures, autoscroll and fade.
#include <windows.h>

#include "minimap/MapControl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/ObjectFactory.h"
#include "common/Raii.h"

namespace {

// Thin wrappers with the compiler's default calling convention; the Win32 functions themselves are
// WINAPI, which is another function type in a 32-bit build.
DWORD SystemTick() { return GetTickCount(); }
BOOL SystemGetCursorPos(POINT* p) { return ::GetCursorPos(p); }
BOOL SystemSetCursorPos(int x, int y) { return ::SetCursorPos(x, y); }
BOOL SystemClipCursor(const RECT* r) { return ::ClipCursor(r); }

// The order must match the enum below: the constructor fills images_ by position in this table,
// and the painting code reads it by the enum's names.
constexpr int kImageIds[6] = {MapSkin::EdgeLeft,      MapSkin::EdgeRight,     MapSkin::ArrowLeft,
                              MapSkin::ArrowRight,    MapSkin::BadgeSelected, MapSkin::BadgeDeselected};
enum { kEdgeLeft, kEdgeRight, kArrowLeft, kArrowRight, kBadgeSelected, kBadgeDeselected };

constexpr int kDragThreshold = 5;
// How far, in pixels, a dragged item's move on the map may differ from the mouse's before it
// counts as a leap over the seam. Rounding makes small differences; a leap is as wide as the whole
// loop on the map.
constexpr int kSeamJump = 10;
constexpr DWORD kWheelRunPerClick = 400;
constexpr UINT kFadePeriod = 30;
// Seven steps reach 0.98 and the eighth passes 1, so a fade takes eight timer ticks, about 240 ms
// at 30 ms each.
constexpr float kFadeStep = 0.14f;
constexpr int kFadeMaxHeight = 400;

// Rectangles that share only an edge do not touch, and an empty one touches nothing, so an item
// scaled down to zero width is not drawn.
bool Touches(const RECT& a, const RECT& b)
{
    RECT overlap;
    return IntersectRect(&overlap, &a, &b) != 0;
}

SIZE ImageSize(ISkinImage* image)
{
    SIZE size = {0, 0};
    if (!image || image->GetSize(&size) != 0) {
        size = SIZE{0, 0};
    }
    return size;
}

// The four 5-pixel strips of a frame: left, right, top, bottom.
void FrameStrips(const RECT& g, RECT out[4])
{
    // The top and bottom strips start and end 5 pixels inside the side strips. No corner is
    // covered twice, which would show as a darker square in the half-transparent shadow.
    out[0] = RECT{g.left, g.top, g.left + 5, g.bottom};
    out[1] = RECT{g.right - 5, g.top, g.right, g.bottom};
    out[2] = RECT{g.left + 5, g.top, g.right - 5, g.top + 5};
    out[3] = RECT{g.left + 5, g.bottom - 5, g.right - 5, g.bottom};
}

// A 32-bit DIB section for the back buffer and the fade picture. A bitmap compatible with the screen would do
// as well on a real display, but under the X server that the tests and the benchmark use, drawing into one is
// four times slower than into a DIB section.
HBITMAP MakeBuffer(SIZE size)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size.cx;
    // A negative height makes the rows run from the top down. The bitmap belongs to the caller,
    // who must delete it.
    info.bmiHeader.biHeight = -size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace

// Returned by reference so that a call can be replaced: the gestures read the table each time they
// need the clock or the cursor, and a replacement takes effect at once.
MapSystem& MapSystemCalls()
{
    static MapSystem calls = {SystemTick, SystemGetCursorPos, SystemSetCursorPos, SystemClipCursor};
    return calls;
}

MapCursors& MapCursorSet()
{
    static MapCursors cursors;
    return cursors;
}

// ---- geometry ----

float MapGeometry::Scale() const
{
    if (!Usable()) {
        return 0.0f;
    }
    // The 10 pixels leave room for the 5-pixel view frame above and below. A 110-pixel control and
    // a view 1000 high give 0.1 at zoom 1: the view is 100 pixels high and the frame fills the
    // rest. The 0 returned above is what MouseMove tests for before it divides by the scale.
    return static_cast<float>(height - 10) * zoom / static_cast<float>(view.bottom - view.top);
}

// Turns a rectangle of the loop into pixels counted from the content's top-left corner, not the
// window's. The loop point at position plus half the view's width lands in the middle of the map;
// vertically the scaled view is centred.
RECT MapGeometry::ToMap(const RECT& loop) const
{
    if (!Usable()) {
        return RECT{0, 0, 0, 0};
    }
    // Brings the distance from position into the half loop on either side, so each item appears
    // once, on its nearer side. In a loop of 4000 at position 0, an item at 3900 becomes -100. The
    // remainder of a negative number is negative in C++, hence the correction; position itself may
    // therefore be any number.
    int r = (loop.left - position) % loopWidth;
    if (r < 0) {
        r += loopWidth;
    }
    if (r > loopWidth / 2) {
        r -= loopWidth;
    }
    float s = Scale();
    int viewWidth = view.right - view.left;
    int viewHeight = view.bottom - view.top;
    RECT out;
    out.left = static_cast<int>(static_cast<float>(r - viewWidth / 2) * s + static_cast<float>(width / 2));
    out.top = static_cast<int>(static_cast<float>(loop.top - view.top) * s) +
              static_cast<int>((static_cast<float>(height) - static_cast<float>(viewHeight) * s) * 0.5f);
    // The size is scaled by itself and added to the rounded corner, so an item keeps its size in
    // pixels while the map scrolls.
    out.right = out.left + static_cast<int>(static_cast<float>(loop.right - loop.left) * s);
    out.bottom = out.top + static_cast<int>(static_cast<float>(loop.bottom - loop.top) * s);
    return out;
}

bool MapGeometry::Wider() const
{
    // Decides whether there is anything to scroll: it enables the wheel, the edge autoscroll and
    // the arrows. At scale 0.1 in a control 700 wide, a loop of 7000 (700 pixels) passes the limit
    // of 600, while one of 5000 (500 pixels) does not.
    return Usable() && static_cast<int>(static_cast<float>(loopWidth) * Scale()) > width - 100;
}

// ---- the window's handler ----

// Stands in front of the control as its window's handler: everything goes on to the control, and the loss of
// the mouse capture also reaches the map, which has no behaviour operation for it.
class MapWindowEvents : public RefCounted<IWindowEvents> {
public:
    // Both pointers are borrowed: taking references here would make the map and its handler keep
    // each other alive.
    MapWindowEvents(IGuiControl* control, MapControl* map) : control_(control), map_(map) {}
    // Called by the map's destructor. Whoever still holds the handler afterwards gets -1 from each
    // operation instead of a call into a destroyed map.
    void Detach()
    {
        control_ = nullptr;
        map_ = nullptr;
    }

#define MW_FORWARD(call) return control_ ? control_->call : -1
    int OnCreate(CREATESTRUCTA* c) override { MW_FORWARD(OnCreate(c)); }
    int OnDestroy() override { MW_FORWARD(OnDestroy()); }
    int OnClose() override { MW_FORWARD(OnClose()); }
    int OnKeyDown(WPARAM k) override { MW_FORWARD(OnKeyDown(k)); }
    int OnKeyUp(WPARAM k) override { MW_FORWARD(OnKeyUp(k)); }
    int OnPaint() override { MW_FORWARD(OnPaint()); }
    int OnSetCursor() override { MW_FORWARD(OnSetCursor()); }
    int OnTimer(WPARAM id) override { MW_FORWARD(OnTimer(id)); }
    int OnLButtonDown(int x, int y) override { MW_FORWARD(OnLButtonDown(x, y)); }
    int OnLButtonUp(int x, int y) override { MW_FORWARD(OnLButtonUp(x, y)); }
    int OnLButtonDblClk(int x, int y) override { MW_FORWARD(OnLButtonDblClk(x, y)); }
    int OnRButtonDown(int x, int y) override { MW_FORWARD(OnRButtonDown(x, y)); }
    int OnRButtonUp(int x, int y) override { MW_FORWARD(OnRButtonUp(x, y)); }
    int OnRButtonDblClk(int x, int y) override { MW_FORWARD(OnRButtonDblClk(x, y)); }
    int OnMouseMove(int x, int y) override { MW_FORWARD(OnMouseMove(x, y)); }
    int OnMouseWheel(int clicks) override { MW_FORWARD(OnMouseWheel(clicks)); }
    int OnMove(int x, int y) override { MW_FORWARD(OnMove(x, y)); }
    int OnSize(WPARAM t, int w, int h) override { MW_FORWARD(OnSize(t, w, h)); }
    int OnSizing(WPARAM e, RECT* r) override { MW_FORWARD(OnSizing(e, r)); }
    int OnMoving(RECT* r) override { MW_FORWARD(OnMoving(r)); }
    int OnShowWindow(bool s) override { MW_FORWARD(OnShowWindow(s)); }
    int OnPrint(HDC dc) override { MW_FORWARD(OnPrint(dc)); }
    int OnCommand(int code, int id, HWND c) override { MW_FORWARD(OnCommand(code, id, c)); }
    int OnSetFocus(HWND h) override { MW_FORWARD(OnSetFocus(h)); }
    int OnKillFocus(HWND h) override { MW_FORWARD(OnKillFocus(h)); }
    int OnEraseBkgnd(HDC dc) override { MW_FORWARD(OnEraseBkgnd(dc)); }
    int OnNcHitTest(int x, int y) override { MW_FORWARD(OnNcHitTest(x, y)); }
    int OnDisplayChange(int w, int h, int b) override { MW_FORWARD(OnDisplayChange(w, h, b)); }
    int OnCopyData(COPYDATASTRUCT* d) override { MW_FORWARD(OnCopyData(d)); }
    int OnUserMessage(WPARAM w, LPARAM l) override { MW_FORWARD(OnUserMessage(w, l)); }
    int OnMessage(UINT message, WPARAM w, LPARAM l) override
    {
        // The map hears of the loss first, and the message still goes on to the control like the
        // others.
        if ((message == WM_CAPTURECHANGED || message == WM_CANCELMODE) && map_) {
            map_->CaptureLost();
        }
        MW_FORWARD(OnMessage(message, w, l));
    }
    int OnEnterSizeMove() override { MW_FORWARD(OnEnterSizeMove()); }
    int OnExitSizeMove() override { MW_FORWARD(OnExitSizeMove()); }
    int OnSysKeyDown(WPARAM k, LPARAM f) override { MW_FORWARD(OnSysKeyDown(k, f)); }
    int OnChar(WPARAM c) override { MW_FORWARD(OnChar(c)); }
    int OnWindowPosChanged(WINDOWPOS* p) override { MW_FORWARD(OnWindowPosChanged(p)); }
#undef MW_FORWARD

private:
    IGuiControl* control_;
    MapControl* map_;
};

// ---- lifetime ----

MapControl::MapControl(IGuiManager* manager, IGuiControl* control) : manager_(manager), control_(control)
{
    // The map holds its own reference to the handler until its destructor. Images may be null, and
    // the drawing code leaves out those it lacks.
    events_ = new MapWindowEvents(control, this);
    for (int i = 0; i < 6; ++i) {
        images_[i] = manager_ ? manager_->GetImage(kImageIds[i]) : nullptr;
    }
}

// The handler is cut off first, so that no window message reaches a half-destroyed map. A pressed
// item carries a second reference beside the list's, and both are given back. Items are marked as
// removed before their release, for holders that keep them longer. The listener is not told.
MapControl::~MapControl()
{
    events_->Detach();
    events_->Release();
    if (pressed_) {
        pressed_->Release();
        pressed_ = nullptr;
    }
    for (MapItem* item : items_) {
        item->removed = true;
        item->Release();
    }
    items_.clear();
    FreeBackBuffer();
    if (fadeBitmap_) {
        DeleteObject(fadeBitmap_);
    }
    for (ISkinImage*& image : images_) {
        if (image) {
            image->Release();
            image = nullptr;
        }
    }
}

// Builds the child window, the control of kind 224 and the map as its behaviour, and returns the
// control, or null when a step fails. The parent must already have its window. The new window has
// no size and is not visible yet: placing and showing it is left to the caller.
IGuiControl* CreateMapControl(IGuiManager* manager, ISkinWindow* parent)
{
    if (!manager || !parent || !parent->GetQvWnd()) {
        return nullptr;
    }
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    if (!window) {
        return nullptr;
    }
    if (window->Create("", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, 0, parent->GetQvWnd()->GetHwnd(), nullptr,
                       GetModuleHandleA(nullptr), nullptr) != 0) {
        window->Release();
        return nullptr;
    }
    IGuiControl* control = manager->CreateControl(window, parent, nullptr, 224);
    if (!control) {
        window->Release();
        return nullptr;
    }
    auto* map = new (std::nothrow) MapControl(manager, control);
    if (!map) {
        window->Release();
        return nullptr;
    }
    control->SetBehaviour(map);
    window->SetHandler(map->WindowEvents());
    map->Release();     // the control keeps its own reference
    window->Release();  // and its own reference to the window
    return control;
}

// ---- helpers ----

IWindowEvents* MapControl::WindowEvents() const { return events_; }

HWND MapControl::Hwnd() const
{
    return control_ && control_->GetQvWnd() ? control_->GetQvWnd()->GetHwnd() : nullptr;
}

RECT MapControl::Content() const
{
    RECT content = {};
    if (control_) {
        control_->GetContentRect(&content);
    }
    return content;
}

// A snapshot taken anew for each use, so a resized control needs no notice. Code that changes
// position_ or zoom_ must not go on using an older one.
MapGeometry MapControl::Geometry() const
{
    RECT content = Content();
    MapGeometry g;
    g.loopWidth = loopWidth_;
    g.position = position_;
    g.view = view_;
    g.width = content.right - content.left;
    g.height = content.bottom - content.top;
    g.zoom = zoom_;
    return g;
}

RECT MapControl::MapRectOf(const MapItem* item) const { return Geometry().ToMap(item->rect); }

// Takes window coordinates, as the mouse messages deliver them, and subtracts the content's corner
// before comparing with ToMap. The search runs from the back of the list because painting runs
// from the front: the item drawn last lies on top and must be hit first. The result carries no
// reference.
MapItem* MapControl::Hit(int x, int y) const
{
    RECT content = Content();
    POINT p = {x, y};
    MapGeometry g = Geometry();
    if (!PtInRect(&content, p) || !g.Usable()) {
        return nullptr;
    }
    POINT local = {x - content.left, y - content.top};
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        RECT r = g.ToMap((*it)->rect);
        if (PtInRect(&r, local)) {
            return *it;
        }
    }
    return nullptr;
}

// Gives -1 for left, 1 for right and 0 for no scrolling. A wheel run that is still going decides
// alone, wherever the cursor is; after it the 4% margins count. In a content 1000 wide these are 0
// to 40 and 960 up to the edge.
int MapControl::EdgeDirection(int x, int y) const
{
    // The unsigned difference stays right when the tick count wraps to zero during a run.
    if (wheelDirection_ != 0 && MapSystemCalls().tickCount() - wheelStart_ <= wheelDuration_) {
        return wheelDirection_;
    }
    RECT content = Content();
    POINT p = {x, y};
    if (!PtInRect(&content, p)) {
        return 0;
    }
    int width = content.right - content.left;
    int margin = static_cast<int>(width * 0.04);  // in double: 200 x 0.04f would truncate to 7
    int local = x - content.left;
    if (local <= margin) {
        return -1;
    }
    if (local >= width - margin) {
        return 1;
    }
    return 0;
}

// Only marks the control for painting, so several changes in a row cost one Paint.
void MapControl::Redraw()
{
    if (control_) {
        control_->Invalidate(nullptr);
    }
}

// Compares addresses and never reads through the pointer, so a caller may ask about an item that
// no longer exists.
bool MapControl::Contains(MapItem* item) const
{
    return item && std::find(items_.begin(), items_.end(), item) != items_.end();
}

// Clears the map's own pointers to an item that is leaving. hovered_ holds no reference and would
// dangle; pressed_ gives its reference back here. The listener gets a null item, since the dragged
// one is no longer in the list.
void MapControl::Forget(MapItem* item)
{
    if (item == hovered_) {
        hovered_ = nullptr;
    }
    if (item == pressed_) {
        // The press goes with its item: nothing is clicked or dropped on release.
        bool wasDragging = itemDrag_;
        itemDrag_ = false;
        pressed_ = nullptr;
        if (wasDragging && listener_) {
            listener_->OnDragEnd(nullptr);
        }
        item->Release();
    }
}

// The list's reference is released last, which keeps the item valid through Forget and its
// callback. Because the listener may be called in between, callers that loop over items_ must not
// rely on its size or on iterators afterwards.
void MapControl::Remove(MapItem* item)
{
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) {
        return;
    }
    items_.erase(it);
    item->removed = true;
    Forget(item);
    item->Release();
}

// Items now move under a cursor that may stand still, so the hover is dropped; the next MouseMove
// looks for it again. The flag is set before the callback, and callers test it first, so the begin
// and end calls stay paired.
void MapControl::StartAutoScroll()
{
    autoScroll_ = true;
    hovered_ = nullptr;
    if (listener_) {
        listener_->OnAutoScrollBegin();
    }
    if (control_) {
        control_->SetTimer(kTimerAutoScroll, 0);
    }
}

void MapControl::EndAutoScroll()
{
    autoScroll_ = false;
    if (control_) {
        control_->KillTimer(kTimerAutoScroll);
    }
    if (listener_) {
        listener_->OnAutoScrollEnd();
    }
}

// ---- gestures ----

void MapControl::LButtonDown(int x, int y)
{
    HWND hwnd = Hwnd();
    RECT windowRect = {};
    if (hwnd && GetWindowRect(hwnd, &windowRect)) {
        MapSystemCalls().clipCursor(&windowRect);
    }
    // The release may happen over another window; with the capture it still comes here, and losing the capture
    // frees the cursor as well.
    if (hwnd) {
        SetCapture(hwnd);
    }
    // A press whose release never arrived may still hold its item; without this its reference
    // would leak.
    if (pressed_) {
        pressed_->Release();
    }
    pressed_ = Hit(x, y);
    if (pressed_) {
        pressed_->AddRef();
    }
    press_ = POINT{x, y};
    itemDrag_ = false;
    if (pressed_ && (flags_ & MapFlag::ItemDrag)) {
        // Moves the item to the end of the list, so it is painted over the others while it is
        // dragged and keeps that place after the drop.
        Command(MapCommand::BringToFront, reinterpret_cast<intptr_t>(pressed_), 0);
        dragRect_ = pressed_->rect;
    }
    buttonDown_ = true;
    Redraw();
    // A press on empty map pans it. The listener tells this from an item drag by the null item,
    // both here and in OnDragEnd.
    if (!pressed_) {
        panning_ = true;
        if (listener_) {
            listener_->OnDragBegin(nullptr);
        }
        SetCursor();
    }
}

// Handles four things in order: turning a press into a drag, panning, moving the dragged item, and
// hovering while no button is down. Last it checks for the edge zones, so an item can be carried
// beyond the visible part of the map.
void MapControl::MouseMove(int x, int y)
{
    MapGeometry g = Geometry();
    float s = g.Scale();
    if (buttonDown_ && !itemDrag_ && pressed_) {
        // Up to 5 pixels of movement still count as a click; the sixth, in either direction,
        // starts the drag.
        if ((std::abs(x - press_.x) > kDragThreshold || std::abs(y - press_.y) > kDragThreshold) &&
            (flags_ & MapFlag::ItemDrag)) {
            itemDrag_ = true;
            if (listener_) {
                listener_->OnDragBegin(pressed_);
            }
        }
    } else if (buttonDown_ && !pressed_ && panning_ && s > 0.0f) {
        // The map follows the mouse, so position_ runs against it: at scale 0.125 a move of 10
        // pixels to the right takes 80 off the position. press_ moves along, which makes each
        // message count only the distance since the last one.
        position_ -= static_cast<int>(static_cast<float>(x - press_.x) / s);
        press_ = POINT{x, y};
        Redraw();
    }
    if (itemDrag_ && pressed_ && s > 0.0f) {
        // The drag is worked out each time from the stored rectangle and the point of the press,
        // so rounding does not add up over many messages. The stored rectangle itself changes only
        // on the drop or by autoscroll.
        dragRect_ = pressed_->rect;
        OffsetRect(&dragRect_, static_cast<int>(static_cast<float>(x - press_.x) / s),
                   static_cast<int>(static_cast<float>(y - press_.y) / s));
        if (dragRect_.top < 0) {
            OffsetRect(&dragRect_, 0, -dragRect_.top);
        } else if (dragRect_.bottom > view_.bottom) {
            OffsetRect(&dragRect_, 0, view_.bottom - dragRect_.bottom);
        }
        RECT dragMap = g.ToMap(dragRect_);
        RECT storedMap = g.ToMap(pressed_->rect);
        // Compares the item's way on the map with the mouse's. In a loop of 4000 at position 0 and
        // scale 0.125, an item at 1992 dragged 8 pixels right reaches 2056, which wraps to -1944:
        // it moves by -492 pixels, so d is -500. Once the cursor has followed, the next message
        // gives a drag one loop away, which ToMap draws at the same spot, and d is small again.
        int d = (dragMap.left - storedMap.left) - (x - press_.x);
        if (std::abs(d) > kSeamJump) {
            // The item jumped across the wrap-around seam: the cursor follows it, in screen coordinates.
            POINT cursor = {press_.x + dragMap.left - storedMap.left, press_.y + dragMap.top - storedMap.top};
            if (Hwnd()) {
                ClientToScreen(Hwnd(), &cursor);
            }
            MapSystemCalls().setCursorPos(cursor.x, cursor.y);
        }
        Redraw();
    }
    if (!buttonDown_ && !itemDrag_) {
        MapItem* hit = Hit(x, y);
        if (hit != hovered_) {
            hovered_ = hit;
            if (listener_) {
                listener_->OnHover(hit);
            }
            Redraw();
        }
    }
    if (!panning_ && !autoScroll_ && g.Wider() && EdgeDirection(x, y) != 0) {
        // Panning is left out of the condition because both would change position_ at once.
        StartAutoScroll();
    }
}

void MapControl::LButtonUp(int, int)
{
    // The whole gesture is moved into locals before a callback runs. A listener that removes the
    // item or causes a capture loss then finds no gesture left to end a second time, and the local
    // reference keeps the item valid until the last use.
    MapItem* item = pressed_;  // the reference moves here
    pressed_ = nullptr;
    bool wasDown = buttonDown_;
    bool wasDragging = itemDrag_;
    bool wasPanning = panning_;
    itemDrag_ = false;
    panning_ = false;
    buttonDown_ = false;
    if (item && wasDown && !item->removed) {
        if (wasDragging) {
            // The drop is stored before OnDropped, so the listener already reads the new place
            // from the item. OnDragEnd follows OnDropped, which makes it the last word on a drag.
            item->rect = dragRect_;
            if (listener_) {
                listener_->OnDropped(item, nullptr);
            }
            Redraw();
        } else if (listener_) {
            listener_->OnClick(item);
        }
    }
    if (wasDragging && listener_) {
        listener_->OnDragEnd(item);
    }
    if (wasPanning && listener_) {
        listener_->OnDragEnd(nullptr);
    }
    if (!item) {
        SetCursor();
    }
    if (item) {
        item->Release();
    }
    MapSystemCalls().clipCursor(nullptr);
    // Releasing the capture sends WM_CAPTURECHANGED straight back to CaptureLost, which returns at
    // once because buttonDown_ is already false. Doing this earlier would turn a normal drop into
    // a cancelled one.
    if (Hwnd() && GetCapture() == Hwnd()) {
        ReleaseCapture();
    }
}

// Ends a gesture that will get no button release. dragRect_ is discarded and the listener gets
// OnDragEnd without OnDropped or OnClick, so an interrupted drag is not taken for a drop.
void MapControl::CaptureLost()
{
    if (!buttonDown_) {
        return;
    }
    MapItem* item = pressed_;
    pressed_ = nullptr;
    bool wasDragging = itemDrag_;
    bool wasPanning = panning_;
    buttonDown_ = false;
    itemDrag_ = false;
    panning_ = false;
    if (wasDragging && listener_) {
        listener_->OnDragEnd(item);
    }
    if (wasPanning && listener_) {
        listener_->OnDragEnd(nullptr);
    }
    if (item) {
        item->Release();
    }
    MapSystemCalls().clipCursor(nullptr);
    Redraw();
}

void MapControl::RButtonUp(int x, int y)
{
    if (listener_) {
        listener_->OnRightClick(x, y);
    }
}

// Turns the wheel into a timed autoscroll of 400 ms per click: -2 clicks scroll left for 800 ms.
// Turning it again during a run replaces time and direction instead of adding to them, and the
// timer already running carries on.
void MapControl::Wheel(int clicks)
{
    if (clicks == 0 || !Geometry().Wider()) {
        return;
    }
    wheelStart_ = MapSystemCalls().tickCount();
    wheelDuration_ = static_cast<DWORD>(std::abs(clicks)) * kWheelRunPerClick;
    wheelDirection_ = clicks > 0 ? 1 : -1;
    if (!autoScroll_) {
        StartAutoScroll();
    }
}

void MapControl::Timer(int id)
{
    if (id == kTimerAutoScroll) {
        // A tick may still arrive after the scroll has ended; it must not move the map any more.
        if (!autoScroll_) {
            if (control_) {
                control_->KillTimer(kTimerAutoScroll);
            }
            return;
        }
        POINT cursor = {};
        MapSystemCalls().getCursorPos(&cursor);
        if (Hwnd()) {
            ScreenToClient(Hwnd(), &cursor);
        }
        // The cursor is read afresh because no mouse message comes while it stands still. Once it
        // has left the margin and no wheel run is left, the scroll ends itself here.
        int direction = EdgeDirection(cursor.x, cursor.y);
        if (direction == 0) {
            EndAutoScroll();
            return;
        }
        int d = step_ * direction;
        // position_ is not wrapped and may leave the loop's range on either side; ToMap reduces it
        // when drawing.
        position_ += d;
        if (itemDrag_ && pressed_) {
            // Both rectangles travel with the map, so the dragged item stays under the cursor.
            // MouseMove starts from the stored one, and without its share the item would jump back
            // at the next move.
            OffsetRect(&dragRect_, d, 0);
            OffsetRect(&pressed_->rect, d, 0);
        }
        Redraw();
    } else if (id == kTimerFade) {
        fade_ += kFadeStep;
        if (fade_ >= 1.0f) {
            EndFade();
        } else {
            Redraw();
        }
    }
}

void MapControl::SetCursor()
{
    if (!control_) {
        return;
    }
    MapCursors& cursors = MapCursorSet();
    // Panning wins over an item, and an item over empty map. A cursor that has not been supplied
    // is null and leaves the present one in place.
    HCURSOR cursor = panning_ ? cursors.closed : (itemDrag_ || hovered_) ? cursors.pointing : cursors.open;
    if (cursor) {
        // The control gets the cursor for later, and the direct call shows it now: Windows sends
        // no WM_SETCURSOR while the mouse is captured, which is the case during a gesture.
        control_->SetCursor(cursor);
        ::SetCursor(cursor);
    }
}

// ---- painting ----

bool MapControl::EnsureBackBuffer(const RECT& content)
{
    SIZE size = {content.right - content.left, content.bottom - content.top};
    if (size.cx <= 0 || size.cy <= 0) {
        return false;
    }
    WindowDc screen(nullptr);
    int bits = GetDeviceCaps(screen.Get(), BITSPIXEL);
    // The buffer is kept as long as the size and the display's colour depth are the same. A change
    // in either builds a new one.
    if (backDc_ && size.cx == backSize_.cx && size.cy == backSize_.cy && bits == backBits_) {
        return true;
    }
    FreeBackBuffer();
    backDc_ = CreateCompatibleDC(screen.Get());
    backBitmap_ = MakeBuffer(size);
    if (!backDc_ || !backBitmap_) {
        // Leaves nothing half made: a backDc_ that is set means that the bitmap is there too, and
        // StartFade relies on that.
        FreeBackBuffer();
        return false;
    }
    backOld_ = SelectObject(backDc_, backBitmap_);
    backSize_ = size;
    backBits_ = bits;
    return true;
}

void MapControl::FreeBackBuffer()
{
    // The old bitmap goes back first, since a bitmap cannot be deleted while it is selected into a
    // DC. backOld_ is null when creation failed before the selection.
    if (backDc_ && backOld_) {
        SelectObject(backDc_, backOld_);
    }
    if (backDc_) {
        DeleteDC(backDc_);
    }
    if (backBitmap_) {
        DeleteObject(backBitmap_);
    }
    backDc_ = nullptr;
    backBitmap_ = nullptr;
    backOld_ = nullptr;
    backSize_ = SIZE{0, 0};
}

// fade_ goes back to 1 and the picture is gone, so Paint takes its plain path again.
void MapControl::EndFade()
{
    if (fadeBitmap_) {
        DeleteObject(fadeBitmap_);
        fadeBitmap_ = nullptr;
    }
    fade_ = 1.0f;
    if (control_) {
        control_->KillTimer(kTimerFade);
    }
}

void MapControl::Paint(HDC dc)
{
    RECT content = Content();
    // Before the first rebuild there is no loop to show: nothing is drawn at all.
    if (!manager_ || !Geometry().Usable() || !EnsureBackBuffer(content)) {
        return;
    }
    DrawMap(backDc_);
    // A bitmap can be selected into one DC only: the back buffer's is given up while it is copied.
    SelectObject(backDc_, backOld_);
    int w = backSize_.cx;
    int h = backSize_.cy;
    // The fade picture is passed 1 - fade_ and the fresh one, drawn over it, fade_: after three
    // ticks about 0.58 and 0.42.
    if (fadeBitmap_) {
        manager_->DrawBitmap(dc, content.left, content.top, w, h, fadeBitmap_, 0, 0, -1, -1, 1.0f - fade_, false);
        manager_->DrawBitmap(dc, content.left, content.top, w, h, backBitmap_, 0, 0, -1, -1, fade_, false);
    } else {
        manager_->DrawBitmap(dc, content.left, content.top, w, h, backBitmap_, 0, 0, -1, -1, 1.0f, false);
    }
    // The next Paint may find the buffer unchanged and draw into backDc_ at once, so its bitmap
    // has to be back in place.
    SelectObject(backDc_, backBitmap_);
}

void MapControl::DrawImage(HDC dc, ISkinImage* image, int x, int y, int width, int height)
{
    if (image && image->GetBitmap()) {
        manager_->DrawBitmap(dc, x, y, width, height, image->GetBitmap(), 0, 0, -1, -1, 1.0f, true);
    }
}

void MapControl::DrawItem(HDC dc, MapItem* item, const RECT& content)
{
    // The dragged item is drawn where the mouse has taken it, while its stored rectangle still
    // holds the old place.
    RECT r = (item == pressed_ && itemDrag_) ? Geometry().ToMap(dragRect_) : MapRectOf(item);
    if (!Touches(r, content)) {
        return;
    }
    BITMAP info = {};
    // GetObjectA also fails for a handle that is no longer a bitmap; such an item gets the grey
    // box, like one without a picture.
    if (item->picture && GetObjectA(item->picture, sizeof info, &info)) {
        MemoryDc source(dc);
        if (source.Get()) {
            SelectedObject selected(source.Get(), item->picture);
            int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
            StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, source.Get(), 0, 0, info.bmWidth,
                       info.bmHeight, SRCCOPY);
            SetStretchBltMode(dc, oldMode);
        }
        // The shadow is two strips, 3 pixels thick and shifted by 3, that meet without
        // overlapping. For an item from (10, 10) to (50, 40) they are (13, 40) to (53, 43) and
        // (50, 13) to (53, 40).
        RECT bottom = {r.left + 3, r.bottom, r.right + 3, r.bottom + 3};
        RECT right = {r.right, r.top + 3, r.right + 3, r.bottom};
        if (Touches(bottom, content) || Touches(right, content)) {
            // A COLORREF holds blue, green and red from the high byte down, so 0x00F0F0 is yellow:
            // a pinned item stands out by its shadow.
            COLORREF shade = (item->flags & MapItemFlag::Pinned) ? COLORREF(0x00F0F0) : COLORREF(0x0A0A0A);
            manager_->FillAlpha(dc, &bottom, shade, 0.6f);
            manager_->FillAlpha(dc, &right, shade, 0.6f);
        }
    } else {
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    }
    if (item->flags & (MapItemFlag::Filtered | MapItemFlag::Deselected)) {
        manager_->FillAlpha(dc, &r, RGB(0, 0, 0), 0.2f);
    }
    // The icon is 32 pixels square and centred; below 40 pixels either way it would hide the
    // picture.
    if ((flags_ & MapFlag::Icons) && item->icon && r.right - r.left >= 40 && r.bottom - r.top >= 40) {
        DrawIconEx(dc, (r.left + r.right) / 2 - 16, (r.top + r.bottom) / 2 - 16, item->icon, 32, 32, 0, nullptr,
                   DI_NORMAL);
    }
    // With both flags set the selected badge wins, though the item has still been darkened for
    // Deselected above.
    ISkinImage* badge = (item->flags & MapItemFlag::Selected)     ? images_[kBadgeSelected]
                        : (item->flags & MapItemFlag::Deselected) ? images_[kBadgeDeselected]
                                                                  : nullptr;
    if (badge) {
        SIZE size = ImageSize(badge);
        DrawImage(dc, badge, r.left + 4, r.top + 4, size.cx, size.cy);
    }
}

void MapControl::DrawFrame(HDC dc, const RECT& content)
{
    // The view is placed on the map like an item. While position_ equals view_.left the frame sits
    // in the middle, and panning moves it aside.
    RECT g = Geometry().ToMap(view_);
    InflateRect(&g, 5, 5);
    if (!Touches(g, content)) {
        return;
    }
    // With a zoom above 1 the view is higher than the control. At zoom 2, 110 pixels and a view
    // 1000 high it reaches from -45 to 155, and without the clamp the top and bottom strips would
    // lie out of sight.
    g.top = std::max<LONG>(g.top, 0);
    g.bottom = std::min<LONG>(g.bottom, content.bottom);
    RECT strips[4];
    RECT shadow = g;
    OffsetRect(&shadow, 4, 4);
    FrameStrips(shadow, strips);
    for (const RECT& strip : strips) {
        manager_->FillAlpha(dc, &strip, RGB(0, 0, 0), 0.2f);
    }
    FrameStrips(g, strips);
    COLORREF from = manager_->GetColor(MapSkin::FrameFrom);
    COLORREF to = manager_->GetColor(MapSkin::FrameTo);
    manager_->GradientRect(dc, &strips[0], from, from, 1);
    manager_->GradientRect(dc, &strips[1], from, to, 1);
    manager_->GradientRect(dc, &strips[2], from, from, 1);
    manager_->GradientRect(dc, &strips[3], from, to, 0);
    UniquePen pen(CreatePen(PS_SOLID, 1, manager_->GetColor(MapSkin::FrameLine)));
    SelectedObject selected(dc, pen.Get());
    MoveToEx(dc, g.right - 1, g.top, nullptr);
    LineTo(dc, g.left, g.top);
    LineTo(dc, g.left, g.bottom);
    // Draws the inner line on the right and at the bottom. LineTo leaves out its end point, so
    // ending at left + 4 fills the corner pixel at left + 5.
    MoveToEx(dc, g.right - 5, g.top + 5, nullptr);
    LineTo(dc, g.right - 5, g.bottom - 5);
    LineTo(dc, g.left + 4, g.bottom - 5);
}

void MapControl::DrawEdges(HDC dc, const RECT& content)
{
    int height = content.bottom - content.top;
    if (images_[kEdgeLeft] && images_[kEdgeRight]) {
        SIZE left = ImageSize(images_[kEdgeLeft]);
        SIZE right = ImageSize(images_[kEdgeRight]);
        DrawImage(dc, images_[kEdgeLeft], content.left, content.top, left.cx, height);
        DrawImage(dc, images_[kEdgeRight], content.right - right.cx, content.top, right.cx, height);
    }
    // The arrows need both images and a height of at least 80. The left arrow's size serves for
    // both, so the two images should be equally large.
    if (images_[kArrowLeft] && images_[kArrowRight] && height >= 80) {
        SIZE arrow = ImageSize(images_[kArrowLeft]);
        int y = content.top + height / 2 - arrow.cy / 2;
        if (y + arrow.cy > content.bottom) {
            y = content.bottom - arrow.cy;
        }
        DrawImage(dc, images_[kArrowLeft], content.left + 5, y, arrow.cx, arrow.cy);
        DrawImage(dc, images_[kArrowRight], content.right - arrow.cx - 5, y, arrow.cx, arrow.cy);
    }
}

void MapControl::DrawMap(HDC dc)
{
    MapGeometry g = Geometry();
    // Drawing starts at (0, 0) because it goes into a buffer of the content's size, for Paint as
    // well as for the fade picture. The order below is the stacking: items, view frame, edges,
    // count.
    RECT content = {0, 0, g.width, g.height};
    if (!g.Usable()) {
        return;
    }
    UniqueBrush background(CreateSolidBrush(background_));
    FillRect(dc, &content, background.Get());
    for (MapItem* item : items_) {
        DrawItem(dc, item, content);
    }
    if (flags_ & MapFlag::ViewFrame) {
        DrawFrame(dc, content);
    }
    if (g.Wider()) {
        DrawEdges(dc, content);
    }
    if (flags_ & MapFlag::Count) {
        char text[16];
        int length = std::snprintf(text, sizeof text, "%d", Command(MapCommand::CountVisible, 0, 0));
        // The number sits in the lower right corner, 14 pixels from the side and 8 from the
        // bottom. DT_BOTTOM works only together with DT_SINGLELINE.
        RECT box = {content.right - 100, content.bottom - 100, content.right - 14, content.bottom - 8};
        manager_->DrawText(dc, text, length, &box, manager_->GetColor(MapSkin::CountText),
                           control_ ? control_->GetFontId() : 0, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    }
}

// ---- commands and properties ----

int MapControl::StartFade()
{
    // Without a back buffer the map has not been painted yet, so there is nothing to fade from,
    // which is not an error. The picture is drawn from the present items and settings, so this
    // must be called before they are changed.
    if (!backDc_) {
        return 0;
    }
    if (backSize_.cy > kFadeMaxHeight) {
        return -1;
    }
    if (fadeBitmap_) {
        DeleteObject(fadeBitmap_);
        fadeBitmap_ = nullptr;
    }
    WindowDc screen(nullptr);
    fadeBitmap_ = MakeBuffer(backSize_);
    if (!fadeBitmap_) {
        return -1;
    }
    {
        // The braces end the selection before Paint uses the picture, since a bitmap can be
        // selected into only one DC at a time. A fade already running is replaced and starts again
        // from 0.
        MemoryDc memory(screen.Get());
        SelectedObject selected(memory.Get(), fadeBitmap_);
        DrawMap(memory.Get());
    }
    fade_ = 0.0f;
    if (control_) {
        control_->SetTimer(kTimerFade, kFadePeriod);
    }
    return 0;
}

// Reads or changes one item, which must be alive: the caller has ruled out null only. The setters
// do not redraw, so many thumbnails can be set before a single repaint.
int MapControl::ItemCommand(int cmd, MapItem* item, intptr_t b)
{
    switch (cmd) {
    case MapCommand::SetPicture:
        // The item takes over the bitmap and the former one is deleted, except when the same
        // handle is set again. Zero takes the picture away. Icons are not deleted when replaced,
        // so they remain the caller's.
        if (item->picture && item->picture != reinterpret_cast<HBITMAP>(b)) {
            DeleteObject(item->picture);
        }
        item->picture = reinterpret_cast<HBITMAP>(b);
        return 0;
    case MapCommand::SetIcon:
        if (!b) {
            return -1;
        }
        item->icon = reinterpret_cast<HICON>(b);
        return 0;
    case MapCommand::SetRect:
        if (!b) {
            return -1;
        }
        item->rect = *reinterpret_cast<const RECT*>(b);
        return 0;
    case MapCommand::SetMark:
        item->mark = static_cast<int>(b);
        return 0;
    case MapCommand::SetThumbTime:
        if (b == 0) {
            return -1;
        }
        item->thumbTime = static_cast<DWORD>(b);
        return 0;
    case MapCommand::GetPicture:
        return static_cast<int>(reinterpret_cast<intptr_t>(item->picture));
    case MapCommand::GetIcon:
        return static_cast<int>(reinterpret_cast<intptr_t>(item->icon));
    case MapCommand::GetRect:
        if (!b) {
            return -1;
        }
        *reinterpret_cast<RECT*>(b) = item->rect;
        return 0;
    case MapCommand::GetMark:
        return item->mark;
    case MapCommand::GetThumbTime:
        return static_cast<int>(item->thumbTime);
    case MapCommand::GetFlags:
        return item->flags;
    case MapCommand::GetMapSize: {
        if (!b) {
            return -1;
        }
        RECT r = MapRectOf(item);
        *reinterpret_cast<SIZE*>(b) = SIZE{r.right - r.left, r.bottom - r.top};
        return 0;
    }
    case MapCommand::GetMapRect: {
        if (!b) {
            return -1;
        }
        RECT r = MapRectOf(item);
        RECT content = Content();
        // Shifts from the content's corner to window coordinates, the system that HitTest expects.
        OffsetRect(&r, content.left, content.top);
        *reinterpret_cast<RECT*>(b) = r;
        return 0;
    }
    case MapCommand::GetKey:
        return static_cast<int>(item->key);
    default:
        return -1;
    }
}

// The meaning of a and b depends on the command: a may be an item, a key, a coordinate, a number
// or a pointer to a rectangle. The item pointer made from it may be used only where the command
// passes an item.
int MapControl::Command(int cmd, intptr_t a, intptr_t b)
{
    auto* item = reinterpret_cast<MapItem*>(a);
    // Two ranges are tested by their ends, so the commands from SetPicture to SetThumbTime and
    // from GetPicture to GetKey must keep consecutive values.
    bool needsItem = cmd == MapCommand::RemoveItem || cmd == MapCommand::BringToFront ||
                     (cmd >= MapCommand::SetPicture && cmd <= MapCommand::SetThumbTime) ||
                     (cmd >= MapCommand::GetPicture && cmd <= MapCommand::GetKey);
    if (needsItem && !item) {
        return -1;
    }
    if ((cmd >= MapCommand::SetPicture && cmd <= MapCommand::SetThumbTime) ||
        (cmd >= MapCommand::GetPicture && cmd <= MapCommand::GetKey)) {
        return ItemCommand(cmd, item, b);
    }
    switch (cmd) {
    case MapCommand::AddItem: {
        auto* added = new (std::nothrow) MapItem();
        if (!added) {
            return 0;
        }
        added->key = a;
        // A new item goes on top of the others. Keys are not checked for duplicates, and FindItem
        // returns the lowest item with the key.
        items_.push_back(added);
        return static_cast<int>(reinterpret_cast<intptr_t>(added));
    }
    case MapCommand::RemoveItem:
        if (!Contains(item)) {
            return -1;
        }
        Remove(item);
        Redraw();
        return 0;
    case MapCommand::FindItem:
        for (MapItem* each : items_) {
            if (each->key == a) {
                return static_cast<int>(reinterpret_cast<intptr_t>(each));
            }
        }
        return 0;
    case MapCommand::NextItem: {
        // A null item starts the walk, and 0 ends it. An item that is not in the list gives 0 too,
        // so a caller that removes items on the way has to fetch the next one first.
        if (!item) {
            return items_.empty() ? 0 : static_cast<int>(reinterpret_cast<intptr_t>(items_.front()));
        }
        auto it = std::find(items_.begin(), items_.end(), item);
        if (it == items_.end() || ++it == items_.end()) {
            return 0;
        }
        return static_cast<int>(reinterpret_cast<intptr_t>(*it));
    }
    case MapCommand::HitTest:
        return static_cast<int>(reinterpret_cast<intptr_t>(Hit(static_cast<int>(a), static_cast<int>(b))));
    case MapCommand::BringToFront: {
        auto it = std::find(items_.begin(), items_.end(), item);
        if (it == items_.end()) {
            return -1;
        }
        // The pointer only changes its place in the list, so the reference count stays as it is.
        items_.erase(it);
        items_.push_back(item);
        return 0;
    }
    case MapCommand::RemoveAll:
        while (!items_.empty()) {
            Remove(items_.back());
        }
        Redraw();
        return 0;
    case MapCommand::RemoveByMark: {
        bool any = false;
        // Runs backwards so that a removal does not shift the items still to be looked at: with
        // marks 1, 2, 1 and a = 1, index 2 goes, 1 stays and 0 goes. The size is tested again
        // because Remove can call the listener, which may shorten the list.
        for (size_t i = items_.size(); i-- > 0;) {
            if (i < items_.size() && items_[i]->mark == static_cast<int>(a)) {
                Remove(items_[i]);
                any = true;
            }
        }
        if (any) {
            Redraw();
        }
        return 0;
    }
    case MapCommand::SetFlags:
        // Without an item the flags of the whole list are replaced, not added to.
        if (item) {
            item->flags = static_cast<int>(b);
        } else {
            for (MapItem* each : items_) {
                each->flags = static_cast<int>(b);
            }
        }
        Redraw();
        return -1;
    case MapCommand::SetZoom: {
        // The value is a percentage on top of the normal size: 0 gives 1.0 and 50 gives 1.5.
        float zoom = 1.0f + static_cast<float>(a) / 100.0f;
        if (zoom != zoom_) {
            zoom_ = zoom;
            Redraw();
        }
        return 0;
    }
    case MapCommand::SetStep:
        step_ = static_cast<int>(a);
        return 0;
    case MapCommand::SetViewRect:
        if (!a) {
            return -1;
        }
        view_ = *reinterpret_cast<const RECT*>(a);
        return 0;
    case MapCommand::SetListener:
        // The listener is borrowed: its owner must pass 0 here before destroying it. Null is
        // allowed, since the calls to it are guarded.
        listener_ = reinterpret_cast<IMapListener*>(a);
        return -1;
    case MapCommand::StartFade:
        return StartFade();
    case MapCommand::CountVisible: {
        int count = 0;
        for (MapItem* each : items_) {
            // Counts an item only if both flags are clear; the comparison adds 1 or 0.
            count += (each->flags & (MapItemFlag::Filtered | MapItemFlag::NotCounted)) == 0;
        }
        return count;
    }
    default:
        return -1;
    }
}

int MapControl::SetProperty(int id, intptr_t value)
{
    int v = static_cast<int>(value);
    switch (id) {
    case MapProperty::Background:
        if (static_cast<COLORREF>(v) != background_) {
            background_ = static_cast<COLORREF>(v);
            Redraw();
        }
        return 0;
    case MapProperty::LoopWidth:
        // Loop width and step do not redraw by themselves; a new width shows at the next paint,
        // for example when a changed position follows.
        loopWidth_ = v;
        return 0;
    case MapProperty::Step:
        step_ = v;
        return 0;
    case MapProperty::Flags:
        if (v != flags_) {
            flags_ = v;
            Redraw();
        }
        return 0;
    case MapProperty::Position:
        // Compares the plain numbers: a position one whole loop away draws the same picture but
        // still causes a repaint.
        if (v != position_) {
            position_ = v;
            Redraw();
        }
        return 0;
    default:
        return -1;
    }
}

// Answers 0 in every case and leaves the output untouched for an unknown id, so the caller should
// set it beforehand. After panning or autoscroll the position may be negative or beyond the loop's
// width; the caller has to reduce it.
int MapControl::GetProperty(int id, int* out)
{
    if (!out) {
        return 0;
    }
    switch (id) {
    case MapProperty::Background:
        *out = static_cast<int>(background_);
        break;
    case MapProperty::LoopWidth:
        *out = loopWidth_;
        break;
    case MapProperty::Step:
        *out = step_;
        break;
    case MapProperty::Flags:
        *out = flags_;
        break;
    case MapProperty::Position:
        *out = position_;
        break;
    default:
        break;
    }
    return 0;
}

// The map's hover popup: placement, content per mode, its buttons and the hover check.
#include <windows.h>

#include "minimap/MapPopup.h"

#include "common/IWindowEvents.h"
#include "gui/IGuiManager.h"
#include "host/IHost.h"
#include "minimap/IVeveMiniMap.h"
#include "minimap/MapControl.h"
#include "resources/IResourceManager.h"
#include "strip/IStrip.h"
#include "veve/IVeveWindow.h"

namespace {

const int kHoverTimer = 0;
// The hover check polls, so the popup can stay up to about this long after the cursor has left.
const int kHoverMs = 100;
const int kMinimumWidth = 100;
const int kPopupBackground = 141;
const float kPopupOpacity = 0.7f;

}  // namespace

// The popup is the handler of the window it builds. If the window cannot be built, the object
// stays usable: OpenWith answers -1 and the other calls do nothing. The buttons are measured once,
// from the positions the layout gave them.
MapPopup::MapPopup(IHost* host, IGuiControl* mapControl, IVeveMiniMap* miniMap)
    : host_(host), control_(mapControl), miniMap_(miniMap)
{
    IResourceManager* resources = host_ ? host_->GetResources() : nullptr;
    if (resources && control_) {
        window_ = resources->BuildLayout(kPopupLayout, control_->GetWindow(), this, nullptr);
    }
    if (window_) {
        window_->SetOpacity(kPopupOpacity);
        buttonsWidth_ = ButtonsWidth();
    }
}

MapPopup::~MapPopup()
{
    if (window_) {
        // The member is cleared before the window is destroyed, so that a callback during the
        // destruction finds no window and returns.
        ISkinWindow* window = window_;
        window_ = nullptr;
        host_->GetGui()->DestroyWindow(window);
    }
}

bool MapPopup::IsShown() const
{
    return window_ && window_->IsVisible();
}

RECT MapPopup::Place(const RECT& r, int h, int minimumWidth, const RECT& bounds)
{
    RECT out;
    // With h 24, a thumbnail 60 high is over 48 and carries the popup along its own top; one 40
    // high would be largely covered, so the popup goes below it.
    out.top = r.bottom - r.top > 2 * h ? r.top : r.bottom;
    out.bottom = out.top + h;
    out.left = r.left;
    const int least = minimumWidth > kMinimumWidth ? minimumWidth : kMinimumWidth;
    out.right = r.right - r.left < least ? r.left + least : r.right;
    // A popup widened past the screen's edge would put its buttons out of reach: it moves back inside.
    if (out.right > bounds.right && bounds.right > bounds.left) {
        // Example: a thumbnail from 900 to 950 is widened to 1000; with the screen ending at 980
        // the popup moves by 20 to 880..980.
        const int shift = out.right - bounds.right;
        out.left -= shift;
        out.right -= shift;
    }
    // The left edge is checked last and so wins when the popup is wider than the screen. Empty
    // bounds, from a monitor query that failed, move nothing.
    if (out.left < bounds.left && bounds.right > bounds.left) {
        const int shift = bounds.left - out.left;
        out.left += shift;
        out.right += shift;
    }
    return out;
}

// The width that holds every button where the layout put it, with the layout's margin on the right as well.
int MapPopup::ButtonsWidth()
{
    int width = 0;
    for (int id : {kPopupCloseId, kPopupMaximizeId, kPopupMinimizeId, kPopupPinId}) {
        IGuiControl* button = window_ ? window_->FindControlById(id) : nullptr;
        RECT r = {};
        // A missing button is skipped. If none is found the width is 0 and Place falls back to its
        // own minimum.
        if (button && button->GetRect(&r) == 0 && r.right + 2 > width) {
            width = r.right + 2;
        }
    }
    return width;
}

// The popup remembers the key and looks the item up each time, since the thumbnail may be removed
// and freed while the popup is open.
MapItem* MapPopup::ShownItem()
{
    if (!key_ || !control_) {
        return nullptr;
    }
    return reinterpret_cast<MapItem*>(control_->Command(MapCommand::FindItem, key_, 0));
}

int MapPopup::Open(MapItem* item)
{
    POINT cursor = {};
    GetCursorPos(&cursor);
    // The high bit means the button is down at this moment; the low bit, a press since an earlier
    // call, is masked out.
    return OpenWith(item, (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0, cursor);
}

int MapPopup::OpenWith(MapItem* item, bool rightButtonDown, POINT cursor)
{
    IStrip* strip = host_ ? host_->GetStrip() : nullptr;
    // A refusal changes nothing: a popup that is already open stays as it is, and its hover timer
    // decides when it goes.
    if (!window_ || !control_ || miniMap_->IsAutoScrolling() || rightButtonDown || !strip || !strip->IsShown()) {
        return -1;
    }
    HWND map = control_->GetQvWnd()->GetHwnd();
    if (!item) {
        POINT p = cursor;
        ScreenToClient(map, &p);
        item = reinterpret_cast<MapItem*>(control_->Command(MapCommand::HitTest, p.x, p.y));
        if (!item) {
            return -1;
        }
    }
    key_ = control_->Command(MapCommand::GetKey, reinterpret_cast<intptr_t>(item), 0);
    RECT r = {};
    control_->Command(MapCommand::GetMapRect, reinterpret_cast<intptr_t>(item), reinterpret_cast<intptr_t>(&r));
    // The map's client pixels become the screen's: the strip does not lie at the origin on every display.
    POINT corner = {r.left, r.top};
    ClientToScreen(map, &corner);
    // Moving by the corner's shift keeps the size: left 40 in a map whose client area starts at
    // screen 100 becomes 140, an offset of 100.
    OffsetRect(&r, corner.x - r.left, corner.y - r.top);
    RECT current;
    window_->GetRect(&current);
    const int mode = miniMap_->GetMode();
    const bool buttons = mode == MiniMapCurrent;
    // The structure's size must be filled in before the call.
    MONITORINFO monitor = {sizeof monitor};
    GetMonitorInfoA(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT placed = Place(r, current.bottom - current.top, buttons ? buttonsWidth_ : 0, monitor.rcMonitor);
    window_->SetRect(&placed);

    char title[257] = "";
    if (mode == MiniMapOther) {
        // In this mode the key is a saved window object and not a window handle, so no window
        // function may be called with it.
        auto* saved = reinterpret_cast<IVeveWindow*>(key_);
        if (saved) {
            saved->GetTitle(title, sizeof title);
        }
    } else {
        HWND window = reinterpret_cast<HWND>(key_);
        GetWindowTextA(window, title, sizeof title);
        if (buttons) {
            const LONG style = GetWindowLongA(window, GWL_STYLE);
            if (IGuiControl* maximize = window_->FindControlById(kPopupMaximizeId)) {
                EnableWindow(maximize->GetQvWnd()->GetHwnd(), (style & WS_MAXIMIZEBOX) != 0);
            }
            if (IGuiControl* minimize = window_->FindControlById(kPopupMinimizeId)) {
                EnableWindow(minimize->GetQvWnd()->GetHwnd(), (style & WS_MINIMIZEBOX) != 0);
            }
        }
    }
    for (int id : {kPopupCloseId, kPopupMaximizeId, kPopupMinimizeId, kPopupPinId}) {
        if (IGuiControl* button = window_->FindControlById(id)) {
            // Set on every opening because the mode may have changed since the last one. SW_SHOWNA
            // shows a button without activating it.
            ShowWindow(button->GetQvWnd()->GetHwnd(), buttons ? SW_SHOWNA : SW_HIDE);
        }
    }
    if (IGuiControl* label = window_->FindControlById(kPopupTitleId)) {
        label->SetText(title);
        label->SetTooltip(title);
    }
    window_->Show();
    window_->SetTimer(kHoverTimer, kHoverMs);
    // Comes after the show, so that the map has the keyboard focus while the popup is up.
    SetFocus(map);
    return 0;
}

void MapPopup::Hide(int effect)
{
    if (!window_) {
        return;
    }
    window_->KillTimer(kHoverTimer);
    // Also while its show is still fading in (not yet "visible" to the skinned window): a hide asked for then is
    // the last word, since no later check comes once the hover timer has gone.
    if (window_->IsVisible() || IsWindowVisible(window_->GetQvWnd()->GetHwnd())) {
        window_->SetShowEffect(effect);
        window_->Hide();
    }
}

// True keeps the popup open, false means it was hidden here. The order counts: buttons and drops
// are settled before the mouse buttons are looked at.
bool MapPopup::HoverCheck(const PopupHoverInput& in)
{
    if (!window_) {
        return false;
    }
    HWND popup = window_->GetQvWnd()->GetHwnd();
    IGuiControl* title = window_->FindControlById(kPopupTitleId);
    HWND titleWindow = title ? title->GetQvWnd()->GetHwnd() : nullptr;
    // A pressed mouse button does not hide the popup here, or a click on one of its buttons could
    // not finish. The title is left out and falls through to the area test below.
    if (in.under && in.under != titleWindow && (GetWindowLongA(in.under, GWL_STYLE) & WS_CHILD) &&
        GetParent(in.under) == popup) {
        return true;  // over one of the buttons
    }
    // A drag holds a mouse button down, which the test below would take as a reason to hide.
    if (miniMap_->IsDropBusy()) {
        return true;
    }
    RECT content = {};
    control_->GetContentRect(&content);
    HWND map = control_->GetQvWnd()->GetHwnd();
    POINT corner = {content.left, content.top};
    ClientToScreen(map, &corner);
    OffsetRect(&content, corner.x - content.left, corner.y - content.top);
    RECT popupRect;
    GetWindowRect(popup, &popupRect);
    IStrip* strip = host_->GetStrip();
    if ((PtInRect(&content, in.cursor) || PtInRect(&popupRect, in.cursor)) && !in.buttonDown && strip &&
        strip->IsVisibleOrShowing()) {
        return true;
    }
    Hide(0);
    return false;
}

void MapPopup::OnCommand(int id, int)
{
    // The item is null when its thumbnail has gone since the popup opened.
    miniMap_->OnPopupCommand(id, ShownItem());
}

void MapPopup::OnTimer(int id)
{
    if (id != kHoverTimer) {
        return;
    }
    PopupHoverInput in = {};
    GetCursorPos(&in.cursor);
    in.under = WindowFromPoint(in.cursor);
    in.buttonDown = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (GetAsyncKeyState(VK_RBUTTON) & 0x8000);
    HoverCheck(in);
}

int MapPopup::PaintBackground(HDC dc, int, int)
{
    RECT r;
    GetClientRect(window_->GetQvWnd()->GetHwnd(), &r);
    // The colour is asked for at each paint, so a changed one shows at the next repaint. The brush
    // must be deleted each time, or every paint would leak a GDI object.
    HBRUSH brush = CreateSolidBrush(host_->GetGui()->GetColor(kPopupBackground));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    return 0;
}

// A press on the popup's background presses the thumbnail beneath.
void MapPopup::Forward(int x, int y, bool down)
{
    // Goes through screen pixels, as the popup and the map have different client origins.
    POINT p = {x, y};
    ClientToScreen(window_->GetQvWnd()->GetHwnd(), &p);
    ScreenToClient(control_->GetQvWnd()->GetHwnd(), &p);
    if (down) {
        control_->OnLButtonDown(p.x, p.y);
    } else {
        control_->OnLButtonUp(p.x, p.y);
    }
}

void MapPopup::OnLButtonDown(int x, int y)
{
    if (!window_ || !control_) {
        return;
    }
    // Hidden before the press is passed on, so the thumbnail is uncovered when its gesture begins.
    window_->Hide();
    Forward(x, y, true);
}

void MapPopup::OnLButtonUp(int x, int y)
{
    // A release that still arrives at the popup is passed on too, so the map is not left with a
    // press that does not end.
    if (window_ && control_) {
        Forward(x, y, false);
    }
}

/*
 * Turns the messages of one control window into calls on a replaceable behaviour, and keeps what
 * the control kinds share: text, font, style, geometry, anchors and the two highlight fades.
 * MakeControl creates the window, gets the control from the manager, attaches the behaviour and
 * only then connects the window's events. Event handlers mostly answer -1, which lets the window's
 * own procedure go on with the message. Moves go through MoveTo, which also tells the parent so
 * that anchored neighbours can follow. Teardown is separate from destruction: TearDown cuts the
 * window off first, and the destructor releases the remaining references later.
 */
#include <windows.h>

#include "GuiControl.h"

#include <new>

#include "../common/ObjectFactory.h"
#include "ControlHelpers.h"
#include "SkinWindow.h"

namespace {

// At one tick every 30 ms the hover fade takes about ten ticks (300 ms) either way. Focus fades in
// over about five ticks (150 ms) and out over eight (240 ms).
constexpr UINT kFadeMs = 30;
constexpr float kHoverStep = 0.1f;
constexpr float kFocusInStep = 0.2f;
constexpr float kFocusOutStep = 0.14f;
constexpr int kScrollBarWidth = 16;

// Edges are numbered so that the opposite of an edge is (edge + 2) % 4, which Reanchor relies on.
// Any number outside 0 to 2 gives the bottom, so outside numbers go through ValidEdge first.
LONG& Edge(RECT& rect, int edge)
{
    switch (edge) {
    case 0:
        return rect.left;
    case 1:
        return rect.top;
    case 2:
        return rect.right;
    default:
        return rect.bottom;
    }
}

bool ValidEdge(int edge) { return edge >= 0 && edge <= 3; }

// Gives null for a null parent or another implementation of the interface; callers then skip
// tooltips and the forwarding of moves.
SkinWindow* AsSkin(ISkinWindow* window) { return dynamic_cast<SkinWindow*>(window); }

// Copies at most size - 1 characters and always terminates.
void CopyCut(const std::string& text, char* buffer, int size)
{
    // The size must be at least 1, which both callers check. With size 5, a text of six characters
    // is cut to four and the terminator goes to index 4.
    size_t count = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

}  // namespace

// The manager and the parent are kept without a reference and must outlive their use here. fontId_
// starts at -1, so the SetFont(0) below counts as a change and loads the font.
GuiControl::GuiControl(IGuiManager* manager, IWindow* window, ISkinWindow* parent, int kind)
    : manager_(manager), window_(window), parent_(parent), kind_(kind), cursor_(LoadCursor(nullptr, IDC_ARROW))
{
    if (window_) {
        window_->AddRef();
    }
    SetFont(0);
}

GuiControl::~GuiControl()
{
    // TearDown leaves the behaviour and the anchor targets alone, so a handler still running
    // during teardown can go on using them.
    if (behaviour_) {
        behaviour_->Release();
    }
    for (Anchor& anchor : anchors_) {
        if (anchor.target) {
            anchor.target->Release();
        }
    }
    if (window_) {
        window_->Release();
    }
}

void GuiControl::TearDown()
{
    if (tornDown_) {
        return;
    }
    // Taking the handler away from the window can drop a reference to this object, which must
    // survive until the last line of this method.
    ScopedHold<GuiControl> hold(this);
    // Set before anything is destroyed: a nested call returns at once, and MakeScrollBar refuses
    // to create a new bar.
    tornDown_ = true;
    if (scrollBar_ && parent_) {
        // The member is cleared before the call, so that code reached from DestroyControl no
        // longer finds the bar through it.
        IGuiControl* scrollBar = scrollBar_;
        scrollBar_ = nullptr;
        parent_->DestroyControl(scrollBar);
    }
    if (SkinWindow* skin = AsSkin(parent_)) {
        skin->SetTooltip(Hwnd(), nullptr);
    }
    if (window_) {
        // Nothing reaches this object from its window any more; the window goes now, or once the message it is
        // handling is done.
        window_->SetHandler(nullptr);
        HWND hwnd = Hwnd();
        // The system may already have destroyed the window together with its parent, hence the
        // IsWindow test.
        if (hwnd && IsWindow(hwnd)) {
            ::KillTimer(hwnd, kTimerHoverFade);
            ::KillTimer(hwnd, kTimerFocusFade);
        }
        window_->Destroy();
    }
    buddy_ = nullptr;
}

// ---- events ----

int GuiControl::OnKeyDown(WPARAM key)
{
    // Tab is taken before the behaviour sees it, so no behaviour can use it while there is a
    // parent.
    if (key == VK_TAB && parent_) {
        FocusNextTabStop(parent_, this);
        return 0;
    }
    return behaviour_ ? behaviour_->KeyDown(key) : -1;
}

int GuiControl::OnKeyUp(WPARAM key) { return behaviour_ ? behaviour_->KeyUp(key) : -1; }

int GuiControl::OnPaint()
{
    if (style_ & ControlStyle::NoPaint) {
        return -1;
    }
    if (IsNative()) {
        if (behaviour_) {
            behaviour_->PaintNative();
        }
        return 0;
    }
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(Hwnd(), &paint);
    if (dc) {
        Paint(dc);
    }
    EndPaint(Hwnd(), &paint);
    return 0;
}

int GuiControl::OnSetCursor()
{
    // The behaviour goes first because it may choose another cursor through SetCursor; the lines
    // below then show that one.
    if (behaviour_) {
        behaviour_->SetCursor();
    }
    if (!cursor_) {
        return -1;
    }
    ::SetCursor(cursor_);
    return 0;
}

int GuiControl::OnTimer(WPARAM id)
{
    // Client timers are shifted up by kClientTimerBase in SetTimer and shifted back here: client
    // timer 3 arrives as the base plus 3, and the behaviour sees 3.
    if (id == kTimerHoverFade) {
        HoverTick();
    } else if (id == kTimerFocusFade) {
        FocusTick();
    } else if (id >= static_cast<WPARAM>(kClientTimerBase) && behaviour_) {
        behaviour_->Timer(static_cast<int>(id - kClientTimerBase));
    }
    return -1;
}

int GuiControl::OnLButtonDown(int x, int y)
{
    // Inside a window that never takes the activation (a popup menu serving an owner control) the focus stays
    // where it is: taking it would activate that window, and giving it back would raise the owner over it.
    if (!(GetWindowLongA(GetAncestor(Hwnd(), GA_ROOT), GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
        ::SetFocus(Hwnd());
    }
    // SetFocus sends messages before it returns, and their handlers may tear this control down, so
    // the flag is tested again.
    if (behaviour_ && !tornDown_) {
        behaviour_->LButtonDown(x, y);
    }
    return -1;
}

int GuiControl::OnLButtonUp(int x, int y)
{
    if (behaviour_) {
        behaviour_->LButtonUp(x, y);
    }
    return -1;
}

int GuiControl::OnLButtonDblClk(int x, int y)
{
    if (behaviour_) {
        behaviour_->LButtonDblClk(x, y);
    }
    return -1;
}

int GuiControl::OnRButtonDown(int x, int y)
{
    if (behaviour_) {
        behaviour_->RButtonDown(x, y);
    }
    return -1;
}

int GuiControl::OnRButtonUp(int x, int y)
{
    if (behaviour_) {
        behaviour_->RButtonUp(x, y);
    }
    return -1;
}

int GuiControl::OnMouseMove(int x, int y)
{
    // The hover starts only when this window is the topmost one under the pointer. Its end is
    // found by HoverTick, which polls the pointer, so the timer started here must keep running for
    // as long as the control is hovered.
    if (!hovered_ && window_ && window_->IsTopAtClient(x, y)) {
        hovered_ = true;
        if (behaviour_) {
            behaviour_->MouseEnter();
        }
        ::SetTimer(Hwnd(), kTimerHoverFade, kFadeMs, nullptr);
    }
    if (behaviour_ && !tornDown_) {
        behaviour_->MouseMove(x, y);
    }
    return -1;
}

int GuiControl::OnMouseWheel(int clicks)
{
    if (behaviour_) {
        behaviour_->Wheel(clicks);
    }
    return -1;
}

int GuiControl::OnSize(WPARAM, int width, int height)
{
    if (behaviour_) {
        behaviour_->Size(width, height);
    }
    Invalidate(nullptr);
    return -1;
}

int GuiControl::OnCommand(int code, int id, HWND)
{
    if (behaviour_) {
        behaviour_->Notify(code, id);
    }
    return -1;
}

int GuiControl::OnSetFocus(HWND lost)
{
    ::SetTimer(Hwnd(), kTimerFocusFade, kFadeMs, nullptr);
    // The behaviour hears of the focus before it moves on to the buddy. A companion scroll bar has
    // its owner as buddy, so clicking the bar leaves the focus on the control it scrolls.
    if (behaviour_) {
        behaviour_->SetFocus(lost);
    }
    if (buddy_ && !tornDown_ && buddy_->GetQvWnd()) {
        ::SetFocus(buddy_->GetQvWnd()->GetHwnd());
    }
    return -1;
}

int GuiControl::OnKillFocus(HWND gets)
{
    // No timer is started for the fade-out: the one from OnSetFocus is still running, and
    // FocusTick notices that the focus is gone.
    if (behaviour_) {
        behaviour_->KillFocus(gets);
    }
    return -1;
}

// Answering 1 tells the system that the background is done, which avoids a flash before Paint
// draws.
int GuiControl::OnEraseBkgnd(HDC) { return (style_ & ControlStyle::NoPaint) ? -1 : 1; }

int GuiControl::OnMessage(UINT, WPARAM, LPARAM)
{
    // A system control's own procedure gets every other message: the Window hands a -1 on to it, once, and its
    // answer stands as it is (an answer of -1 from here after CallOldProc would make the Window call it again).
    return -1;
}

int GuiControl::OnSysKeyDown(WPARAM key, LPARAM flags)
{
    return behaviour_ ? behaviour_->SysKeyDown(key, flags) : -1;
}

int GuiControl::OnChar(WPARAM character)
{
    if ((style_ & ControlStyle::SwallowEnterEsc) && (character == VK_RETURN || character == VK_ESCAPE)) {
        return 0;
    }
    return -1;
}

// ---- fades ----

void GuiControl::HoverTick()
{
    POINT cursor = {};
    ::GetCursorPos(&cursor);
    // This test does not look at hovered_, so MouseLeave is called on each tick of the fade-out
    // while the pointer is elsewhere. Behaviours must accept repeated calls.
    if (!window_->IsTopAtScreen(cursor.x, cursor.y)) {
        hovered_ = false;
        if (behaviour_) {
            behaviour_->MouseLeave();
        }
    }
    if (!hovered_) {
        hoverAmount_ -= kHoverStep;
        if (hoverAmount_ < 0.0f) {
            hoverAmount_ = 0.0f;
        }
        if (behaviour_) {
            behaviour_->HighlightChanged();
        }
        // The exact comparison works because the clamp above stores precisely 0. While the control
        // is hovered the timer runs on even at full highlight, since it alone detects the leave.
        if (hoverAmount_ == 0.0f) {
            ::KillTimer(Hwnd(), kTimerHoverFade);
        }
    } else if (hoverAmount_ < 1.0f) {
        hoverAmount_ += kHoverStep;
        if (hoverAmount_ > 1.0f) {
            hoverAmount_ = 1.0f;
        }
        if (behaviour_) {
            behaviour_->HighlightChanged();
        }
    }
}

void GuiControl::FocusTick()
{
    // Going down from 1.0, seven steps of 0.14 leave about 0.02; the eighth is clamped to 0 and
    // stops the timer. While the focus stays, the timer keeps ticking without changing anything.
    if (GetFocus() != Hwnd()) {
        focusAmount_ -= kFocusOutStep;
        if (focusAmount_ < 0.0f) {
            focusAmount_ = 0.0f;
        }
        if (behaviour_) {
            behaviour_->HighlightChanged();
        }
        if (focusAmount_ == 0.0f) {
            ::KillTimer(Hwnd(), kTimerFocusFade);
        }
    } else if (focusAmount_ < 1.0f) {
        focusAmount_ += kFocusInStep;
        if (focusAmount_ > 1.0f) {
            focusAmount_ = 1.0f;
        }
        if (behaviour_) {
            behaviour_->HighlightChanged();
        }
    }
}

float GuiControl::GetHighlight()
{
    // The stronger fade wins, so a focused control at 1.0 does not dim while its hover amount
    // falls.
    float hover = GetHoverAmount();
    return hover > focusAmount_ ? hover : focusAmount_;
}

// ---- behaviour, text, identity ----

int GuiControl::SetBehaviour(IControlBehaviour* behaviour)
{
    // No FontChanged follows here, although the constructor has already set a font; a new
    // behaviour has to ask for the current font itself.
    KeepObject(behaviour_, behaviour);
    return 0;
}

int GuiControl::Paint(HDC dc)
{
    if (!behaviour_ || !dc) {
        return -1;
    }
    RECT client = {};
    RECT content = {};
    GetClientRect(&client);
    GetContentRect(&content);
    // Restoring this state at the end undoes the clipping and whatever the behaviour selects or
    // changes in the device context, which matters to callers that go on using it.
    int saved = SaveDC(dc);
    if (style_ & ControlStyle::Border) {
        float blend = 0.0f;
        // A nonzero answer means the behaviour has no blend of its own, and whatever it wrote is
        // dropped for 0.
        if (behaviour_->GetBorderBlend(&blend) != 0) {
            blend = 0.0f;
        }
        HBRUSH frame = CreateSolidBrush(manager_->BlendColors(2, 4, blend));
        FrameRect(dc, &client, frame);
        DeleteObject(frame);
    }
    if (style_ & ControlStyle::VScrollBar) {
        HPEN pen = CreatePen(PS_SOLID, 1, manager_->GetColor(2));
        HGDIOBJ old = SelectObject(dc, pen);
        // The separator stands in the first column right of the content, so it has to be drawn
        // before the clipping below. LineTo leaves out its end point, hence the + 1.
        MoveToEx(dc, content.right, 1, nullptr);
        LineTo(dc, content.right, content.bottom - content.top + 1);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    // From here on the behaviour can paint neither over the frame nor into the scroll bar's strip.
    IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
    if ((style_ & ControlStyle::ParentBackground) && parent_) {
        // The negative offset lines the parent's background up with what surrounds the control:
        // one placed at 40,25 asks for it at -40,-25.
        parent_->PaintBackground(dc, -rect_.left, -rect_.top);
    }
    behaviour_->Paint(dc);
    RestoreDC(dc, saved);
    return 0;
}

int GuiControl::SetText(const char* text)
{
    if (!text) {
        return -1;
    }
    // A behaviour that answers 0 keeps the text itself, and text_ stays as it was. GetText asks
    // the behaviour first for the same reason.
    if (behaviour_ && behaviour_->SetText(text) == 0) {
        return 0;
    }
    text_ = text;
    Invalidate(nullptr);
    return 0;
}

int GuiControl::GetText(char* buffer, int size)
{
    if (!buffer || size < 1) {
        return -1;
    }
    if (behaviour_ && behaviour_->GetText(buffer, size) == 0) {
        // Ensures termination even if the behaviour filled the whole buffer.
        buffer[size - 1] = '\0';
        return 0;
    }
    CopyCut(text_, buffer, size);
    return 0;
}

int GuiControl::SetStyle(int style)
{
    // The new style replaces the old one whole, so callers must pass the bits they want to keep.
    // The scroll bar is then created or destroyed to match its bit.
    style_ = style;
    if ((style & ControlStyle::VScrollBar) && !scrollBar_) {
        MakeScrollBar();
    } else if (!(style & ControlStyle::VScrollBar) && scrollBar_ && parent_) {
        IGuiControl* scrollBar = scrollBar_;
        scrollBar_ = nullptr;
        parent_->DestroyControl(scrollBar);
    }
    return 0;
}

void GuiControl::MakeScrollBar()
{
    if (!parent_ || tornDown_) {
        return;
    }
    // An id of the reserved range, so that it never shadows a control of the layout.
    int id = kCompanionIdFirst;
    while (id <= kCompanionIdLast && parent_->FindControlById(id)) {
        ++id;
    }
    // With every reserved id taken there is no bar, but the style bit stays and GetContentRect
    // still leaves the strip free.
    if (id > kCompanionIdLast) {
        return;
    }
    // In the parent's coordinates, just inside the right border: a control at 10,20,110,220 gets a
    // bar at 94,21,109,219. The bar is a sibling of this control, not its child.
    RECT rect = {rect_.right - kScrollBarWidth, rect_.top + 1, rect_.right - 1, rect_.bottom - 1};
    scrollBar_ = parent_->CreateControl(ControlKind::ScrollBar, "", 0, &rect, id);
    if (scrollBar_) {
        // Besides linking the two for focus, this lifts the bar above the control it overlaps.
        scrollBar_->SetBuddy(this);
        if (scrollBar_->GetQvWnd()) {
            scrollBar_->GetQvWnd()->Show(SW_SHOW);
        }
    }
}

int GuiControl::SetId(int id)
{
    id_ = id;
    return 0;
}

int GuiControl::SetGroup(int group)
{
    group_ = group;
    return 0;
}

int GuiControl::SetTooltip(const char* text)
{
    if (SkinWindow* skin = AsSkin(parent_)) {
        skin->SetTooltip(Hwnd(), text);
    }
    return 0;
}

int GuiControl::SetFont(int fontId)
{
    HFONT font = manager_->GetFont(fontId);
    // An unknown font id leaves the current font in place.
    if (!font) {
        return -1;
    }
    if (fontId == fontId_) {
        return 0;
    }
    font_ = font;
    fontId_ = fontId;
    if (IsNative()) {
        // A system control draws its own text, so it must be told about the font; other kinds read
        // it when they paint.
        SendMessageA(Hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (behaviour_) {
        behaviour_->FontChanged();
    }
    return 0;
}

// ---- geometry and anchors ----

bool GuiControl::TargetRect(IWindow* target, RECT* out)
{
    HWND hwnd = target ? target->GetHwnd() : nullptr;
    if (!hwnd || !GetWindowRect(hwnd, out)) {
        return false;
    }
    IWindow* parentWindow = parent_ ? parent_->GetQvWnd() : nullptr;
    // Measured against the parent, the rectangle is moved to 0,0 and keeps its size, so its right
    // and bottom edges are the parent's width and height.
    if (parentWindow == target) {
        OffsetRect(out, -out->left, -out->top);
        return true;
    }
    // Distances are taken in the parent's client coordinates, as the control's own rectangle is, also when the
    // parent is itself a child window somewhere inside another.
    if (parentWindow && parentWindow->GetHwnd()) {
        MapWindowPoints(HWND_DESKTOP, parentWindow->GetHwnd(), reinterpret_cast<POINT*>(out), 2);
    }
    return true;
}

int GuiControl::DistanceOf(int edge)
{
    RECT target = {};
    // Without a measurable target the stored distance is returned, so Reanchor computes a change
    // of 0 and leaves the edge where it is.
    if (!anchors_[edge].target || !TargetRect(anchors_[edge].target, &target)) {
        return anchors_[edge].distance;
    }
    // Positive when the target's edge lies further right or down: a target edge at 400 and an own
    // edge at 390 give 10.
    return Edge(target, anchors_[edge].targetEdge) - Edge(rect_, edge);
}

void GuiControl::StoreDistances()
{
    for (int edge = 0; edge < 4; ++edge) {
        if (anchors_[edge].target) {
            anchors_[edge].distance = DistanceOf(edge);
        }
    }
}

int GuiControl::SetAnchor(int edge, IWindow* target, int targetEdge)
{
    // Anchoring to its own window is refused, since the control would then chase its own moves.
    if (!ValidEdge(edge) || !ValidEdge(targetEdge) || !target || target == window_) {
        return -1;
    }
    // The target is kept referenced so that a target destroyed first is never reached.
    KeepObject(anchors_[edge].target, target);
    anchors_[edge].targetEdge = targetEdge;
    // Cleared first because DistanceOf falls back to this value; otherwise the distance to the
    // former target could survive. The gap recorded is the present one, so the control should be
    // in place before it is anchored.
    anchors_[edge].distance = 0;
    anchors_[edge].distance = DistanceOf(edge);
    return 0;
}

int GuiControl::ClearAnchor(int edge)
{
    if (!ValidEdge(edge)) {
        return -1;
    }
    KeepObject(anchors_[edge].target, static_cast<IWindow*>(nullptr));
    return 0;
}

int GuiControl::GetAnchor(int edge, IWindow** target, int* targetEdge)
{
    if (!ValidEdge(edge)) {
        return -1;
    }
    // Either output may be null. The target is handed out without an added reference.
    if (target) {
        *target = anchors_[edge].target;
    }
    if (targetEdge) {
        *targetEdge = anchors_[edge].targetEdge;
    }
    return 0;
}

bool GuiControl::IsAnchoredTo(IWindow* target) const
{
    for (const Anchor& anchor : anchors_) {
        if (anchor.target == target) {
            return true;
        }
    }
    return false;
}

void GuiControl::MoveTo(const RECT& rect)
{
    rect_ = rect;
    if (window_) {
        // The window must move before the parent is told, because dependents measure this control
        // by its actual window rectangle.
        window_->SetRect(&rect_);
    }
    if (SkinWindow* skin = AsSkin(parent_)) {
        skin->ReanchorTo(window_);
    }
}

void GuiControl::Reanchor(IWindow* target)
{
    // Changes are collected in a copy, so that each edge is still measured from the old rectangle.
    RECT moved = rect_;
    bool changed = false;
    for (int edge = 0; edge < 4; ++edge) {
        if (anchors_[edge].target != target) {
            continue;
        }
        // Example: a right edge at 390 is anchored to the parent's right edge at 400, distance 10.
        // The parent grows to 500, DistanceOf gives 110, the change is 100 and the edge moves to
        // 490, where the distance is 10 again. The stored distance therefore needs no update.
        int delta = DistanceOf(edge) - anchors_[edge].distance;
        if (delta == 0) {
            continue;
        }
        Edge(moved, edge) += delta;
        if (style_ & ControlStyle::KeepSize) {
            // The opposite edge moves by the same amount, so the control shifts instead of
            // stretching.
            Edge(moved, (edge + 2) % 4) += delta;
        }
        changed = true;
    }
    // An unchanged control does not call MoveTo, which ends the chain of updates here.
    if (changed) {
        MoveTo(moved);
    }
}

int GuiControl::SetRect(const RECT* rect)
{
    if (!rect) {
        return -1;
    }
    // An explicit placement redefines the gaps, so the distances are stored after the move.
    // Reanchor calls MoveTo directly, because it has to preserve them.
    MoveTo(*rect);
    StoreDistances();
    return 0;
}

int GuiControl::GetRect(RECT* out)
{
    if (!out) {
        return -1;
    }
    *out = rect_;
    return 0;
}

// ---- timers, painting, forwarding ----

int GuiControl::SetTimer(int id, int milliseconds)
{
    if (id < 0 || !Hwnd()) {
        return -1;
    }
    ::SetTimer(Hwnd(), static_cast<UINT_PTR>(id) + kClientTimerBase, static_cast<UINT>(milliseconds), nullptr);
    return 0;
}

int GuiControl::KillTimer(int id)
{
    if (id < 0) {
        return -1;
    }
    ::KillTimer(Hwnd(), static_cast<UINT_PTR>(id) + kClientTimerBase);
    return 0;
}

int GuiControl::Invalidate(const RECT* rect)
{
    if (Hwnd()) {
        // Nothing is erased, since Paint covers the content itself; a null rectangle means the
        // whole client area.
        InvalidateRect(Hwnd(), rect, FALSE);
    }
    return 0;
}

int GuiControl::SetProperty(int id, intptr_t value) { return behaviour_ ? behaviour_->SetProperty(id, value) : -1; }

int GuiControl::GetProperty(int id, int* out)
{
    return behaviour_ && out ? behaviour_->GetProperty(id, out) : -1;
}

int GuiControl::RedrawNow()
{
    HWND hwnd = Hwnd();
    if (!hwnd) {
        return 0;
    }
    // Draws at once, outside WM_PAINT, and does not validate the window, so a paint message
    // already pending still comes.
    HDC dc = GetDC(hwnd);
    Paint(dc);
    ReleaseDC(hwnd, dc);
    return 0;
}

int GuiControl::Command(int cmd, intptr_t a, intptr_t b) { return behaviour_ ? behaviour_->Command(cmd, a, b) : -1; }

int GuiControl::SetCursor(HCURSOR cursor)
{
    // Stored for later WM_SETCURSOR messages and shown immediately. The control does not destroy
    // the cursor, so it must stay valid while it is set here.
    cursor_ = cursor;
    ::SetCursor(cursor);
    return 0;
}

int GuiControl::GetClientRect(RECT* out)
{
    if (!out || !Hwnd() || !::GetClientRect(Hwnd(), out)) {
        return -1;
    }
    return 0;
}

int GuiControl::GetContentRect(RECT* out)
{
    if (!out || GetClientRect(out) != 0) {
        return -1;
    }
    // A client area of 200 by 100 with both styles gives 1,1,183,99: one pixel goes on each side,
    // then 16 on the right.
    if (style_ & ControlStyle::Border) {
        InflateRect(out, -1, -1);
    }
    if (style_ & ControlStyle::VScrollBar) {
        out->right -= kScrollBarWidth;
    }
    return 0;
}

int GuiControl::GetCursorPos(POINT* out)
{
    if (!out || !::GetCursorPos(out)) {
        return -1;
    }
    ScreenToClient(Hwnd(), out);
    return 0;
}

int GuiControl::OnScroll(int position)
{
    if (behaviour_) {
        behaviour_->OnScroll(position);
    }
    return 0;
}

int GuiControl::SetScrollInfo(int range, int page, int position)
{
    if (!scrollBar_) {
        return 0;
    }
    // A negative value leaves that setting as it is. The position goes last, after the range and
    // page it refers to.
    if (range >= 0) {
        scrollBar_->SetProperty(ControlProperty::ScrollRange, range);
    }
    if (page >= 0) {
        scrollBar_->SetProperty(ControlProperty::ScrollPage, page);
    }
    if (position >= 0) {
        scrollBar_->SetProperty(ControlProperty::ScrollPosition, position);
    }
    return 0;
}

int GuiControl::SetBuddy(IGuiControl* buddy)
{
    // Kept without a reference, so the buddy must outlive the link or be replaced by null. Null
    // leaves the z-order unchanged.
    buddy_ = buddy;
    if (buddy && buddy->GetQvWnd() && Hwnd()) {
        PlaceWindowAbove(Hwnd(), buddy->GetQvWnd()->GetHwnd());
    }
    return 0;
}

int GuiControl::SetTag(const char* tag)
{
    tag_ = tag ? tag : "";
    return 0;
}

int GuiControl::GetTag(char* buffer, int size)
{
    if (!buffer || size < 1) {
        return -1;
    }
    CopyCut(tag_, buffer, size);
    return 0;
}

int GuiControl::Notify(int code)
{
    if (!parent_ || !parent_->GetQvWnd()) {
        return -1;
    }
    // The parent handles this before the call returns and may destroy the control meanwhile, so a
    // caller that goes on using it needs a hold. Only 16 bits of the id travel: 70000 arrives as
    // 4464.
    SendMessageA(parent_->GetQvWnd()->GetHwnd(), WM_COMMAND,
                 MAKEWPARAM(static_cast<WORD>(id_ & 0xFFFF), static_cast<WORD>(code)), 0);
    return 0;
}

// ---- helpers of the control kinds ----

int NotifyParent(IGuiControl* control, int code)
{
    if (GuiControl* mine = dynamic_cast<GuiControl*>(control)) {
        return mine->Notify(code);
    }
    return -1;
}

IGuiControl* MakeControl(IGuiManager* manager, ISkinWindow* parent, int kind, DWORD windowStyle,
                         IControlBehaviour* behaviour)
{
    // Each failure returns null without having touched the behaviour, which then still belongs to
    // the caller.
    if (!manager || !parent || !parent->GetQvWnd()) {
        return nullptr;
    }
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    if (!window) {
        return nullptr;
    }
    // Created with no size; SetRect gives the control its place later.
    if (window->Create("", windowStyle, 0, 0, 0, 0, 0, parent->GetQvWnd()->GetHwnd(), nullptr,
                       GetModuleHandleA(nullptr), nullptr) != 0) {
        window->Release();
        return nullptr;
    }
    IGuiControl* control = manager->CreateControl(window, parent, nullptr, kind);
    if (!control) {
        window->Release();
        return nullptr;
    }
    // The behaviour is attached before the handler, so the first event that reaches the control
    // already finds it.
    control->SetBehaviour(behaviour);
    window->SetHandler(control);
    window->Release();  // the control keeps its own reference
    return control;
}

void DiscardControl(IGuiControl* control)
{
    // Controls of another implementation, and null, are ignored. The caller must not use the
    // pointer afterwards, though the object may live on while a running handler still holds it.
    if (GuiControl* mine = dynamic_cast<GuiControl*>(control)) {
        mine->TearDown();
        mine->Release();  // the creator's hold
    }
}

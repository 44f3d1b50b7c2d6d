#pragma once
#include <windows.h>

#include <cstdint>

#include "../common/IWindow.h"
#include "../common/IWindowEvents.h"

struct ISkinWindow;
struct IControlBehaviour;

// A control inside a skinned window: a child window whose events it receives (slots 0 to 38 are the
// IWindowEvents operations), plus the IControlBehaviour of its kind. It does what all kinds share: identity, text,
// style, font, geometry and anchors, timers, tooltip, hover and focus fades, border, companion scroll bar and the
// window background. It belongs to its skinned window (ISkinWindow::DestroyControl); its IObject operations
// answer 1 and give callers no ownership. Style bits, kinds and property ids are in ControlKinds.h.
// The slot order is shared with every module: never reorder.
struct IGuiControl : IWindowEvents {
    virtual IWindow* GetQvWnd() = 0;         // borrowed
    virtual ISkinWindow* GetWindow() = 0;    // the parent skinned window
    virtual int SetBehaviour(IControlBehaviour* behaviour) = 0;
    virtual IControlBehaviour* GetBehaviour() = 0;  // borrowed
    virtual int Paint(HDC dc) = 0;           // border, scroll-bar line, clip, background, behaviour; -1 without one
    virtual int SetText(const char* text) = 0;
    virtual int GetText(char* buffer, int size) = 0;  // cut to the buffer and terminated
    virtual int SetStyle(int style) = 0;
    virtual int GetStyle() = 0;
    virtual int SetId(int id) = 0;
    virtual int GetId() = 0;
    virtual int SetGroup(int group) = 0;
    virtual int GetGroup() = 0;
    virtual int SetTooltip(const char* text) = 0;  // null removes it
    virtual int SetFont(int fontId) = 0;     // -1 when the skin has no such font
    virtual HFONT GetFontHandle() = 0;
    virtual int GetFontId() = 0;
    virtual int GetKind() = 0;
    // Edges 0 left, 1 top, 2 right, 3 bottom. -1 for a null target or the control's own window.
    virtual int SetAnchor(int edge, IWindow* target, int targetEdge) = 0;
    virtual int ClearAnchor(int edge) = 0;
    virtual int GetAnchor(int edge, IWindow** target, int* targetEdge) = 0;
    virtual int SetRect(const RECT* rect) = 0;  // in the parent's client coordinates
    virtual int GetRect(RECT* out) = 0;         // the stored rectangle
    virtual int SetTimer(int id, int milliseconds) = 0;  // runs as window timer id + 10000; -1 for id < 0
    virtual int KillTimer(int id) = 0;
    virtual int Invalidate(const RECT* rect) = 0;  // null = all; without erasing
    virtual int SetProperty(int id, intptr_t value) = 0;
    virtual int GetProperty(int id, int* out) = 0;
    virtual float GetFocusAmount() = 0;
    virtual float GetHoverAmount() = 0;
    virtual float GetHighlight() = 0;        // the larger of the two
    virtual bool IsHovered() = 0;
    virtual int RedrawNow() = 0;             // paints at once into the window's DC
    virtual int Command(int cmd, intptr_t a, intptr_t b) = 0;
    virtual int SetCursor(HCURSOR cursor) = 0;
    virtual HCURSOR GetCursor() = 0;
    virtual int GetClientRect(RECT* out) = 0;
    virtual int GetContentRect(RECT* out) = 0;  // inset by the border and the companion scroll bar
    virtual int GetCursorPos(POINT* out) = 0;   // client coordinates
    virtual int OnScroll(int position) = 0;
    // Properties 15, 16 and 14 of the companion scroll bar, in that order; a negative value leaves that one.
    virtual int SetScrollInfo(int range, int page, int position) = 0;
    virtual int SetBuddy(IGuiControl* buddy) = 0;  // the focus goes on to it; placed just above it
    virtual IGuiControl* GetBuddy() = 0;
    virtual int SetTag(const char* tag) = 0;
    virtual int GetTag(char* buffer, int size) = 0;
};

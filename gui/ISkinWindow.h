#pragma once
#include <windows.h>

#include "../common/IWindow.h"
#include "../common/IWindowEvents.h"

struct IGuiControl;

// A skinned window: a layered borderless top-level window (or a plain child window inside another window) with a
// nine-cell skin background, controls, show and hide effects, sizing by the outline, size limits, a tooltip, an
// optional drop shadow and client timers. Made by IGuiManager::CreateWindow, which owns it; it ends with
// IGuiManager::DestroyWindow (also from inside its own handlers: it is freed once they have returned).
// Its IObject operations answer 1 and give callers no ownership.
//
// Slots 0 to 38 are the IWindowEvents operations: the window is its Window's event handler.
// The slot order is shared with every module: never reorder.
struct ISkinWindow : IWindowEvents {
    virtual IWindow* GetQvWnd() = 0;         // borrowed
    virtual int Show() = 0;                  // with the effect; -1 while a show runs
    virtual int Hide() = 0;                  // with the effect; -1 while a hide runs
    virtual bool IsVisible() = 0;
    virtual int SetOpacity(float opacity) = 0;  // 0..1; -1 for a child window or a value outside
    virtual float GetOpacity() = 0;
    virtual int SetStyle(int flags) = 0;     // SkinWindowStyle bits
    virtual int GetStyle() = 0;
    virtual int SetColorKey(bool on, COLORREF key) = 0;  // -1 for a child window
    // Made through the kind's ControlCreator, appended and given id, text, rectangle and style in that order;
    // null for an unregistered kind or a failed creator. The control belongs to the window.
    virtual IGuiControl* CreateControl(int kind, const char* text, int style, const RECT* rect, int id) = 0;
    virtual int DestroyControl(IGuiControl* control) = 0;  // -1 for null or a control not in the list
    virtual IGuiControl* FindControlById(int id) = 0;
    virtual IGuiControl* FindControlByHwnd(HWND hwnd) = 0;
    virtual int SetRect(const RECT* rect) = 0;  // moves the window and re-anchors the controls anchored to it
    virtual int GetRect(RECT* out) = 0;         // IWindow::GetRect
    virtual int SetCursor(HCURSOR cursor) = 0;
    virtual HCURSOR GetCursor() = 0;
    // Cells 0 TL, 1 T, 2 TR, 3 L, 4 C, 5 R, 6 BL, 7 B, 8 BR; an id without image clears the cell.
    virtual int SetBackgroundImage(int cell, int imageId) = 0;
    virtual int SetSizingEdge(int cell, bool sizes) = 0;
    virtual int SetSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight) = 0;  // -1: no maximum
    virtual int SetShowEffect(int effect) = 0;  // ShowEffect; -1 for a child window
    virtual int GetShowEffect() = 0;
    // The background moved by dx, dy; 0, or -1 when the listener painted it.
    virtual int PaintBackground(HDC dc, int dx, int dy) = 0;
    virtual int SetTimer(int id, int milliseconds) = 0;  // runs as window timer id + 10000; -1 for id < 0
    virtual int KillTimer(int id) = 0;
    // The screen point lies in the client area and, for a top-level window with a colour key, is not key-coloured.
    virtual bool HitTest(int screenX, int screenY) = 0;
    virtual ISkinWindow* GetOwner() = 0;
    virtual int SetOwner(ISkinWindow* owner) = 0;  // its listener hears this window's show and hide
    virtual IWindow* GetParentQvWnd() = 0;   // null for a top-level window
    virtual int GetCheckedRadio(int group) = 0;  // the id of the checked radio button of the group, or -1
    // Exact, case-sensitive tag match within the group (-1 = any group); null when none.
    virtual IGuiControl* FindControlByTag(const char* tag, int group) = 0;
};

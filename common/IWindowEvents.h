#pragma once
#include <windows.h>

#include "IObject.h"

// The client side of a Window: one operation per message of interest, with the message's parameters already
// unpacked. Every operation returns the message's result, or -1 to ask for the default processing (the previous
// procedure of a subclassed control, otherwise DefWindowProc). Exceptions: OnDestroy's result is ignored, and
// OnUserMessage's result is returned as it stands, -1 included. Every message reaches exactly one operation;
// OnMessage gets every message that has no operation of its own.
//
// Mouse positions of the button and move operations are sign-extended (a click left of the client area arrives
// negative); those of OnMove, OnNcHitTest and OnDisplayChange are not (x = -5 arrives as 65531).
//
// The slot order (IObject's three, then these 36) is shared with every module that implements a handler:
// never reorder.
struct IWindowEvents : IObject {
    virtual int OnCreate(CREATESTRUCTA* create) = 0;
    virtual int OnDestroy() = 0;
    virtual int OnClose() = 0;
    virtual int OnKeyDown(WPARAM key) = 0;
    virtual int OnKeyUp(WPARAM key) = 0;
    virtual int OnPaint() = 0;
    virtual int OnSetCursor() = 0;
    virtual int OnTimer(WPARAM id) = 0;
    virtual int OnLButtonDown(int x, int y) = 0;
    virtual int OnLButtonUp(int x, int y) = 0;
    virtual int OnLButtonDblClk(int x, int y) = 0;
    virtual int OnRButtonDown(int x, int y) = 0;
    virtual int OnRButtonUp(int x, int y) = 0;
    virtual int OnRButtonDblClk(int x, int y) = 0;
    virtual int OnMouseMove(int x, int y) = 0;
    // Whole notches of the wheel, truncated toward zero (a delta of 100 gives 0).
    virtual int OnMouseWheel(int clicks) = 0;
    virtual int OnMove(int x, int y) = 0;
    virtual int OnSize(WPARAM type, int width, int height) = 0;
    virtual int OnSizing(WPARAM edge, RECT* rect) = 0;
    virtual int OnMoving(RECT* rect) = 0;
    virtual int OnShowWindow(bool shown) = 0;
    virtual int OnPrint(HDC dc) = 0;
    // code: the notification code, sign-extended; id: the control or menu id, unsigned.
    virtual int OnCommand(int code, int id, HWND control) = 0;
    virtual int OnSetFocus(HWND lost) = 0;
    virtual int OnKillFocus(HWND gets) = 0;
    virtual int OnEraseBkgnd(HDC dc) = 0;
    virtual int OnNcHitTest(int x, int y) = 0;
    virtual int OnDisplayChange(int width, int height, int bitsPerPixel) = 0;
    virtual int OnCopyData(COPYDATASTRUCT* data) = 0;
    // WM_USER exactly (WM_USER + 1 and above go to OnMessage).
    virtual int OnUserMessage(WPARAM wParam, LPARAM lParam) = 0;
    virtual int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual int OnEnterSizeMove() = 0;
    virtual int OnExitSizeMove() = 0;
    virtual int OnSysKeyDown(WPARAM key, LPARAM flags) = 0;
    virtual int OnChar(WPARAM character) = 0;
    virtual int OnWindowPosChanged(WINDOWPOS* pos) = 0;
};

// A handler that handles nothing: every message operation answers -1. Handlers derive from it and override
// what they handle; `Iface` is IWindowEvents or an interface that extends it (the tray icon's).
template <class Iface = IWindowEvents>
class DefaultWindowEvents : public Iface {
public:
    int OnCreate(CREATESTRUCTA*) override { return -1; }
    int OnDestroy() override { return -1; }
    int OnClose() override { return -1; }
    int OnKeyDown(WPARAM) override { return -1; }
    int OnKeyUp(WPARAM) override { return -1; }
    int OnPaint() override { return -1; }
    int OnSetCursor() override { return -1; }
    int OnTimer(WPARAM) override { return -1; }
    int OnLButtonDown(int, int) override { return -1; }
    int OnLButtonUp(int, int) override { return -1; }
    int OnLButtonDblClk(int, int) override { return -1; }
    int OnRButtonDown(int, int) override { return -1; }
    int OnRButtonUp(int, int) override { return -1; }
    int OnRButtonDblClk(int, int) override { return -1; }
    int OnMouseMove(int, int) override { return -1; }
    int OnMouseWheel(int) override { return -1; }
    int OnMove(int, int) override { return -1; }
    int OnSize(WPARAM, int, int) override { return -1; }
    int OnSizing(WPARAM, RECT*) override { return -1; }
    int OnMoving(RECT*) override { return -1; }
    int OnShowWindow(bool) override { return -1; }
    int OnPrint(HDC) override { return -1; }
    int OnCommand(int, int, HWND) override { return -1; }
    int OnSetFocus(HWND) override { return -1; }
    int OnKillFocus(HWND) override { return -1; }
    int OnEraseBkgnd(HDC) override { return -1; }
    int OnNcHitTest(int, int) override { return -1; }
    int OnDisplayChange(int, int, int) override { return -1; }
    int OnCopyData(COPYDATASTRUCT*) override { return -1; }
    int OnUserMessage(WPARAM, LPARAM) override { return -1; }
    int OnMessage(UINT, WPARAM, LPARAM) override { return -1; }
    int OnEnterSizeMove() override { return -1; }
    int OnExitSizeMove() override { return -1; }
    int OnSysKeyDown(WPARAM, LPARAM) override { return -1; }
    int OnChar(WPARAM) override { return -1; }
    int OnWindowPosChanged(WINDOWPOS*) override { return -1; }
};

#pragma once
#include <windows.h>

#include "IObject.h"
#include "IWindowEvents.h"

// The system's one window object (CreateObject type 0). It owns a window of the class "QVWnd" that it created, or a
// native control that it took over by subclassing, and turns the window's messages into IWindowEvents calls.
//
// States: empty -> Create -> created -> Destroy (or the last Release) -> empty; empty -> Subclass -> subclassed ->
// Unsubclass (or the control's WM_DESTROY) -> empty. Create and Subclass both need an empty object.
//
// Used on the thread that owns the window. The handler is kept with one reference; it may be replaced at any time,
// even from inside one of its own operations. A handler may also release the last reference to its Window from
// inside a message: the object then lives until that message has been dispatched, and is destroyed (with its
// window) afterwards.
//
// Results are 0 for success and -1 for failure unless said otherwise. The slot order is shared with every module:
// never reorder.
struct IWindow : IObject {
    // Keeps the handler (reference the new one, release the old one); null keeps none.
    virtual int SetHandler(IWindowEvents* handler) = 0;
    virtual IWindowEvents* GetHandler() = 0;  // borrowed
    // Takes over a native control: -1 when the object is not empty or the control's procedure cannot be read.
    virtual int Subclass(HWND hwnd) = 0;
    // Puts the control's own procedure back and forgets the control; -1 when nothing is subclassed.
    virtual int Unsubclass() = 0;
    virtual bool IsSubclassed() = 0;
    // Makes a "QVWnd" window. `instance` must be the process's module handle (GetModuleHandle(NULL)): the class
    // is registered for it, and a DLL's own instance does not find the class. A null handler keeps the one set.
    // GetHwnd is valid from inside OnCreate on.
    virtual int Create(const char* title, DWORD style, DWORD exStyle, int x, int y, int width, int height,
                       HWND parent, HMENU menu, HINSTANCE instance, IWindowEvents* handler) = 0;
    // -1 without a live window or when the system refuses.
    virtual int Destroy() = 0;
    virtual int Show(int showCommand) = 0;
    // The handle, or null. A created window's handle stays recorded after the window got WM_DESTROY from
    // elsewhere (its parent went, say); Destroy then answers -1.
    virtual HWND GetHwnd() = 0;
    // Moves and sizes without activating and without changing the Z order.
    virtual int SetRect(const RECT* rect) = 0;
    // Screen coordinates; a child window's rectangle in the client coordinates of its top-level window.
    virtual int GetRect(RECT* out) = 0;
    // alpha in 0..1 (byte = alpha x 255, truncated), with the key colour and LWA_ flags; the window must be layered.
    virtual int SetAlpha(float alpha, COLORREF key, int flags) = 0;
    // The window found at that point is exactly this one (a child of it at the point does not count).
    virtual bool IsTopAtScreen(int x, int y) = 0;
    virtual bool IsTopAtClient(int x, int y) = 0;
    // The subclassed control's own procedure; -1 when nothing is subclassed.
    virtual int CallOldProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual int SetText(const char* text) = 0;
    // At most size - 1 characters and always a NUL.
    virtual int GetText(char* buffer, int size) = 0;
    virtual int SetIcon(int which, HICON icon) = 0;
    virtual HICON GetIcon(int which) = 0;
    // A standard message box owned by this window; the button id.
    virtual int MessageBox(const char* text, const char* caption, unsigned type) = 0;
};

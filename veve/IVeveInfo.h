#pragma once
#include <windows.h>

struct IVeveModel;

// What other threads ask the Veve directly, without a command: each operation reads one field of the component
// or waits on its thread-end event. Not reference counted: it is the Veve component itself, alive until
// DestroyVeve. The slot order is the modules' contract.
struct IVeveInfo {
    // Whether the window belongs on the Veve; reads only the window, never the loop.
    virtual bool IsVeveWindow(HWND window) = 0;
    // Waits until the Veve thread's message loop has ended: 0 at once when it never ran or has ended already,
    // -1 when the wait fails.
    virtual int WaitThreadEnd() = 0;
    // GetTickCount of the last time real windows were moved to their places; 0 before.
    virtual unsigned GetLastApplyTime() = 0;
    // The live loop, borrowed: other threads only read its length and position and convert rectangles with it.
    virtual IVeveModel* GetVeveModel() = 0;
    // The desktop placeholder exists and is visible.
    virtual bool IsDesktopShown() = 0;
};

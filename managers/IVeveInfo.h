#pragma once
#include <windows.h>

// The Veve's queries that the managers call from their own threads. The slot order is the modules' contract;
// the Veve's own header, with the slots after these, takes this one's place once the Veve component is built.
struct IVeveInfo {
    // The window belongs on the Veve.
    virtual bool IsVeveWindow(HWND window) = 0;
    // Waits until the Veve's message loop has ended.
    virtual int WaitThreadEnd() = 0;
    // The tick at which the Veve last moved the real windows.
    virtual unsigned GetLastApplyTime() = 0;
};

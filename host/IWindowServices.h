// The window services every module calls, as an interface: its slot order is the contract between modules.
#pragma once
#include <windows.h>
#include <ole2.h>

struct IVeveModel;

// Flags of IWindowServices::MoveTopWindow.
enum MoveTopWindowFlags {
    MovePseudoMaximize = 1,  // maximized windows become pseudo-maximized to leave the screen, and back
    MoveOwnedWindows = 2,    // owned windows move along
    MoveAsync = 4,           // do not wait for the window's thread
};

// Per-window flags of the "MarrowinsFlags" property.
enum MarrowinsFlags : DWORD {
    MarrowinsFlagOnVeve = 1,         // always on the Veve, managed by the hook even without a system menu
    MarrowinsFlagNeverOnVeve = 2,
    MarrowinsFlagCaptureByPrint = 4, // thumbnails by asking the window to print itself
    MarrowinsFlagMakeRoom = 8,       // makes room on the Veve even when small
};

// The window utilities every module shares; the host makes the one object and hands it out with
// IHost::GetWindowServices. No state and no lock: every operation may be called from any thread. Not reference
// counted and not deleted through this interface (the host deletes its own object at teardown). Modules call
// it through this table only, so its order never changes: WaitWithMessages is slot 11; slots after the
// seventeenth are the system's own additions.
struct IWindowServices {
    virtual int EnumMonitors(RECT* buffer, int max) = 0;                                     // 0
    virtual int FitRect(RECT* out, const RECT* rect, const RECT* area, bool horizontal, bool vertical) = 0;
    virtual bool IsPseudoMaximized(HWND window) = 0;
    virtual int EndPseudoMaximize(HWND window) = 0;
    virtual int MoveTopWindow(HWND window, int x, int y, int flags) = 0;
    virtual int GetWorkArea(RECT* out) = 0;                                                  // 5
    virtual float GetMonitorCoverage(HWND window) = 0;
    virtual int MaximizeWindow(HWND window) = 0;
    virtual HWND GetFullScreenWindow() = 0;
    virtual int GetModulePath(char* buffer, int size) = 0;
    virtual IVeveModel* QueryVeveModel(int flags) = 0;                                       // 10
    virtual DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms) = 0;
    virtual int SetWindowFlags(HWND window, DWORD flags) = 0;
    virtual DWORD GetWindowFlags(HWND window) = 0;
    virtual int RemoveWindowFlags(HWND window) = 0;
    virtual int SetBusyText(const char* text) = 0;                                           // 15
    virtual int DropDataObject(HWND target, IDataObject* data, const POINT* pt) = 0;
    // This run's value for the private system commands, which the hook library honours only with it.
    virtual WORD GetHookRunValue() = 0;                                                      // 17
};

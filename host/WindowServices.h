#pragma once
#include <windows.h>
#include <ole2.h>

struct IHost;
struct IVeveModel;

// Flags of WindowServices::MoveTopWindow.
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

// The window covering the whole primary screen from its top-left corner (a game, a presentation), or null. The
// desktop is not one: neither the shell's "Progman" window nor the system's desktop window, which is what is
// found at the corner when nothing else is there.
HWND FindFullScreenWindow();
// The test of one root window against a screen of the given size.
bool IsFullScreenWindow(HWND root, int screenWidth, int screenHeight);

// The window utilities every module shares. No state and no lock: every operation may be called from any
// thread. Not reference counted: the host deletes it at teardown. The operations are called through this table
// from other modules, so their order never changes (WaitWithMessages is slot 11).
class WindowServices {
public:
    explicit WindowServices(IHost* host);
    WindowServices(const WindowServices&) = delete;
    WindowServices& operator=(const WindowServices&) = delete;
    ~WindowServices() = default;  // not in the table

    virtual int EnumMonitors(RECT* buffer, int max);
    virtual int FitRect(RECT* out, const RECT* rect, const RECT* area, bool horizontal, bool vertical);
    virtual bool IsPseudoMaximized(HWND window);
    virtual int EndPseudoMaximize(HWND window);
    virtual int MoveTopWindow(HWND window, int x, int y, int flags);
    virtual int GetWorkArea(RECT* out);
    virtual float GetMonitorCoverage(HWND window);
    virtual int MaximizeWindow(HWND window);
    virtual HWND GetFullScreenWindow();
    virtual int GetModulePath(char* buffer, int size);
    virtual IVeveModel* QueryVeveModel(int flags);
    virtual DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms);
    virtual int SetWindowFlags(HWND window, DWORD flags);
    virtual DWORD GetWindowFlags(HWND window);
    virtual int RemoveWindowFlags(HWND window);
    virtual int SetBusyText(const char* text);
    virtual int DropDataObject(HWND target, IDataObject* data, const POINT* pt);
    // This run's value for the private system commands, which the hook library honours only with it.
    virtual WORD GetHookRunValue();

private:
    int MoveOwnedWindowsOf(HWND owner, int dx, int dy, UINT positioning);

    IHost* host_;
    WORD runValue_;
};

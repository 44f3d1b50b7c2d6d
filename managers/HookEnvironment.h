#pragma once
#include <windows.h>

struct IHost;

// What the hook manager reads from the desktop and asks of the Veve, behind one interface so that tests can
// set each answer. Called on the hook manager's thread and, for the foreground, on the callers' threads.
struct HookEnvironment {
    virtual DWORD Now() = 0;  // GetTickCount milliseconds; compare only as unsigned differences
    virtual HWND ForegroundWindow() = 0;
    virtual bool SetForegroundWindow(HWND window) = 0;
    // The window that covers the whole screen, if any (the system steps aside for it).
    virtual HWND FullScreenWindow() = 0;
    // False while the input desktop cannot be opened: a locked workstation, the secure desktop or a screen
    // saver's desktop.
    virtual bool IsInputDesktopOpen() = 0;
    virtual void ShowWarning(const char* text, const char* caption) = 0;
    // The Veve's eligibility test: the window belongs on the Veve.
    virtual bool IsVeveWindow(HWND window) = 0;
    // Waits at most limitMs for the end of the Veve's message loop: 0 when it ended (or never ran), -1 when the
    // limit passed or the wait failed.
    virtual int WaitVeveThreadEnd(DWORD limitMs) = 0;

protected:
    ~HookEnvironment() = default;
};

// The real desktop: the clock, the foreground, the host's window services for the full-screen test,
// OpenInputDesktop, a message box without owner.
class Win32HookEnvironment : public HookEnvironment {
public:
    explicit Win32HookEnvironment(IHost* host) : host_(host) {}
    virtual ~Win32HookEnvironment() = default;

    DWORD Now() override;
    HWND ForegroundWindow() override;
    bool SetForegroundWindow(HWND window) override;
    HWND FullScreenWindow() override;
    bool IsInputDesktopOpen() override;
    void ShowWarning(const char* text, const char* caption) override;
    // The Veve's own answers (IHost::GetVeveInfo); without a Veve no window is one and nothing is waited for.
    bool IsVeveWindow(HWND window) override;
    int WaitVeveThreadEnd(DWORD limitMs) override;

protected:
    IHost* host_;
};

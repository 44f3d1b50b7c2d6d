#pragma once
#include <windows.h>

struct IHost;
struct IVeveModel;

// What the capture manager reads from the machine and from the host's window services, behind one small
// interface so that tests can set the clock, the user's input and the window services' answers.
struct CaptureSource {
    virtual DWORD Now() = 0;  // GetTickCount milliseconds; compare only as unsigned differences
    // The tick of the user's last input (GetLastInputInfo); false when it cannot be read.
    virtual bool ReadLastInput(DWORD* tick) = 0;
    // A copy of the live loop model with one reference for the caller, or null.
    virtual IVeveModel* QueryVeveModel() = 0;
    virtual DWORD GetWindowFlags(HWND window) = 0;
    // The largest share of the window that lies on one monitor, 0 to 1.
    virtual float GetMonitorCoverage(HWND window) = 0;
    virtual int GetWorkArea(RECT* out) = 0;

protected:
    ~CaptureSource() = default;
};

// The real machine, and the window services of the host (IHost::GetWindowServices, asked at every call).
class HostCaptureSource final : public CaptureSource {
public:
    explicit HostCaptureSource(IHost* host) : host_(host) {}

    DWORD Now() override;
    bool ReadLastInput(DWORD* tick) override;
    // Without window services there is no copy, no window is marked and every window counts as on screen, so
    // nothing is captured by a pass; the work area is then the system's.
    IVeveModel* QueryVeveModel() override;
    DWORD GetWindowFlags(HWND window) override;
    float GetMonitorCoverage(HWND window) override;
    int GetWorkArea(RECT* out) override;

private:
    IHost* host_;
};

// The tests' stand-in window services: the host's real services underneath, every slot open to a test.
#pragma once
#include <windows.h>

#include <memory>

#include "host/IWindowServices.h"

struct IHost;
class WindowServices;

// Each slot does what the host's own object does (for the given host) until a derived test double overrides it;
// tests of other modules see only IWindowServices, as their modules do.
class StandInWindowServices : public IWindowServices {
public:
    explicit StandInWindowServices(IHost* host);
    virtual ~StandInWindowServices();
    StandInWindowServices(const StandInWindowServices&) = delete;
    StandInWindowServices& operator=(const StandInWindowServices&) = delete;

    int EnumMonitors(RECT* buffer, int max) override;
    int FitRect(RECT* out, const RECT* rect, const RECT* area, bool horizontal, bool vertical) override;
    bool IsPseudoMaximized(HWND window) override;
    int EndPseudoMaximize(HWND window) override;
    int MoveTopWindow(HWND window, int x, int y, int flags) override;
    int GetWorkArea(RECT* out) override;
    float GetMonitorCoverage(HWND window) override;
    int MaximizeWindow(HWND window) override;
    HWND GetFullScreenWindow() override;
    int GetModulePath(char* buffer, int size) override;
    IVeveModel* QueryVeveModel(int flags) override;
    DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms) override;
    int SetWindowFlags(HWND window, DWORD flags) override;
    DWORD GetWindowFlags(HWND window) override;
    int RemoveWindowFlags(HWND window) override;
    int SetBusyText(const char* text) override;
    int DropDataObject(HWND target, IDataObject* data, const POINT* pt) override;
    WORD GetHookRunValue() override;

private:
    std::unique_ptr<WindowServices> real_;
};

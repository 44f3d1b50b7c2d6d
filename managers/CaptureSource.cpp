/*
 * Answers the capture manager's questions straight from Win32 or by forwarding them to the host's
 * window services. The services pointer is not kept between calls, so each forwarding method tests
 * both the host and its services, and has its own answer for when either is null.
 */
#include <windows.h>

#include "CaptureSource.h"
#include "host/IHost.h"
#include "host/IWindowServices.h"

DWORD HostCaptureSource::Now()
{
    return GetTickCount();
}

bool HostCaptureSource::ReadLastInput(DWORD* tick)
{
    // GetLastInputInfo fails unless the structure's size is filled in beforehand.
    LASTINPUTINFO info = {sizeof info, 0};
    if (!tick || !GetLastInputInfo(&info)) {
        return false;
    }
    *tick = info.dwTime;
    return true;
}

IVeveModel* HostCaptureSource::QueryVeveModel()
{
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    return services ? services->QueryVeveModel(0) : nullptr;
}

DWORD HostCaptureSource::GetWindowFlags(HWND window)
{
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    return services ? services->GetWindowFlags(window) : 0;
}

float HostCaptureSource::GetMonitorCoverage(HWND window)
{
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    return services ? services->GetMonitorCoverage(window) : 1.0f;
}

int HostCaptureSource::GetWorkArea(RECT* out)
{
    if (!out) {
        return -1;
    }
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    if (services) {
        return services->GetWorkArea(out);
    }
    // Turns the system's BOOL into this method's convention of 0 for success and -1 for failure.
    return SystemParametersInfoA(SPI_GETWORKAREA, 0, out, 0) ? 0 : -1;
}

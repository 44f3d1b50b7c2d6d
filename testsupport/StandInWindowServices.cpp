/*
 * Forwards each call to a real WindowServices built for the given host and returns its answer
 * unchanged. Results, failures and side effects are therefore the real ones, and the wrapper adds
 * no state beyond that one object.
 */
#include <windows.h>

#include "testsupport/StandInWindowServices.h"

#include "host/WindowServices.h"

StandInWindowServices::StandInWindowServices(IHost* host) : real_(new WindowServices(host)) {}
// Defined here, where WindowServices is a complete type, as an owning smart pointer needs when it
// deletes its object.
StandInWindowServices::~StandInWindowServices() = default;

// Neither the buffer nor the count is checked on this side; limits and null handling are those of
// the real service, as in the other methods.
int StandInWindowServices::EnumMonitors(RECT* buffer, int max) { return real_->EnumMonitors(buffer, max); }
int StandInWindowServices::FitRect(RECT* out, const RECT* rect, const RECT* area, bool horizontal, bool vertical)
{
    return real_->FitRect(out, rect, area, horizontal, vertical);
}
bool StandInWindowServices::IsPseudoMaximized(HWND window) { return real_->IsPseudoMaximized(window); }
int StandInWindowServices::EndPseudoMaximize(HWND window) { return real_->EndPseudoMaximize(window); }
int StandInWindowServices::MoveTopWindow(HWND window, int x, int y, int flags)
{
    return real_->MoveTopWindow(window, x, y, flags);
}
int StandInWindowServices::GetWorkArea(RECT* out) { return real_->GetWorkArea(out); }
float StandInWindowServices::GetMonitorCoverage(HWND window) { return real_->GetMonitorCoverage(window); }
int StandInWindowServices::MaximizeWindow(HWND window) { return real_->MaximizeWindow(window); }
HWND StandInWindowServices::GetFullScreenWindow() { return real_->GetFullScreenWindow(); }
int StandInWindowServices::GetModulePath(char* buffer, int size) { return real_->GetModulePath(buffer, size); }
// The pointer is passed on as received, with no reference added here.
IVeveModel* StandInWindowServices::QueryVeveModel(int flags) { return real_->QueryVeveModel(flags); }
DWORD StandInWindowServices::WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    // Waits on the calling thread, and the wait result comes back untranslated.
    return real_->WaitWithMessages(count, handles, waitAll, ms);
}
int StandInWindowServices::SetWindowFlags(HWND window, DWORD flags) { return real_->SetWindowFlags(window, flags); }
DWORD StandInWindowServices::GetWindowFlags(HWND window) { return real_->GetWindowFlags(window); }
int StandInWindowServices::RemoveWindowFlags(HWND window) { return real_->RemoveWindowFlags(window); }
int StandInWindowServices::SetBusyText(const char* text) { return real_->SetBusyText(text); }
int StandInWindowServices::DropDataObject(HWND target, IDataObject* data, const POINT* pt)
{
    // No reference is taken on the data object here.
    return real_->DropDataObject(target, data, pt);
}
WORD StandInWindowServices::GetHookRunValue() { return real_->GetHookRunValue(); }

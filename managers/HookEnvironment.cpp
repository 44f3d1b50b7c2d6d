/*
 * Gives the hook manager its view of the desktop: plain Win32 calls for the clock, foreground,
 * input desktop and message box, and the host's services for full-screen windows and the Veve.
 * Host pointers are fetched per call and may be null. The wait for the Veve's end is the one step
 * that needs a helper thread.
 */
#include <windows.h>

#include "HookEnvironment.h"
#include "host/IHost.h"
#include "host/IWindowServices.h"
#include "common/IWorkerThread.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "veve/IVeveInfo.h"

#include <new>

DWORD Win32HookEnvironment::Now()
{
    return GetTickCount();
}

HWND Win32HookEnvironment::ForegroundWindow()
{
    return GetForegroundWindow();
}

bool Win32HookEnvironment::SetForegroundWindow(HWND window)
{
    // The leading :: picks the Win32 function; without it the method would call itself.
    return ::SetForegroundWindow(window) != FALSE;
}

HWND Win32HookEnvironment::FullScreenWindow()
{
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    return services ? services->GetFullScreenWindow() : nullptr;
}

bool Win32HookEnvironment::IsInputDesktopOpen()
{
    HDESK desktop = OpenInputDesktop(0, FALSE, MAXIMUM_ALLOWED);
    if (!desktop) {
        return false;
    }
    CloseDesktop(desktop);
    return true;
}

void Win32HookEnvironment::ShowWarning(const char* text, const char* caption)
{
    // Blocks the calling thread until the user closes the box.
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

bool Win32HookEnvironment::IsVeveWindow(HWND window)
{
    IVeveInfo* veve = host_ ? host_->GetVeveInfo() : nullptr;
    return veve && veve->IsVeveWindow(window);
}

namespace {

// The Veve's own wait has no limit: it runs on a worker thread of its own, which the caller waits for with one.
class VeveEndWait final : public RefCounted<IRunnable> {
public:
    explicit VeveEndWait(IVeveInfo* veve) : veve_(veve) {}
    int Init() override { return 0; }
    void Exit() override {}
    int Run() override { return veve_->WaitThreadEnd(); }

private:
    IVeveInfo* veve_;
};

}  // namespace

int Win32HookEnvironment::WaitVeveThreadEnd(DWORD limitMs)
{
    IVeveInfo* veve = host_ ? host_->GetVeveInfo() : nullptr;
    if (!veve) {
        return 0;
    }
    Ref<IWorkerThread> worker(NewObject<IWorkerThread>(ObjectTypeWorkerThread));
    Ref<VeveEndWait> wait(new (std::nothrow) VeveEndWait(veve));
    // The runnable must be set before the thread starts; a failure at any step returns -1 without
    // waiting.
    if (!worker || !wait || worker->SetRunnable(wait.Get()) != 0 || worker->Start() != 0) {
        return -1;
    }
    const DWORD result = WaitForSingleObject(worker->GetHandle(), limitMs);
    // Only the worker's end counts, not what WaitThreadEnd returned; a timeout and a failed wait
    // both give -1.
    return result == WAIT_OBJECT_0 ? 0 : -1;  // a wait still blocked ends with the worker
}

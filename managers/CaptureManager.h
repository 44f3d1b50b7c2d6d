#pragma once
#include <windows.h>

#include <cstdint>

#include "CaptureSource.h"
#include "ICaptureManager.h"
#include "host/IComponent.h"
#include "host/IHost.h"

struct IObjectList;
struct IVideoDevice;

// The component that makes the Veve's thumbnails. On its own thread, at idle priority, it refreshes the
// thumbnails of the Veve windows that lie off the screen, and of those the screen shows whole, while the user
// leaves the machine alone, and it
// answers the Veve's calls to copy a window or the bare desktop. Not reference counted: the library's destroy
// export deletes it.
class CaptureManager final : public IComponent, public ICaptureManager {
public:
    // The dispatcher is borrowed (the host owns it); a null source means the real machine and the host's window
    // services.
    CaptureManager(IHost* host, IDispatcher* dispatcher, CaptureSource* source = nullptr);
    ~CaptureManager();
    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    // IComponent
    int Init() override;
    int OnTimer() override;
    int ThreadInit() override;
    int Run() override;
    int ThreadExit() override;
    void OnThreadMessage(MSG*) override {}

    // ICaptureManager
    IVideoSurface* CaptureWindow(HWND window, IVideoSurface* reuse, int flags) override;
    int CollectDesktopWindows() override;
    int RedrawCollected(UINT redrawFlags) override;
    int ParkCollected() override;
    int RestoreCollected() override;
    int SnapshotDesktop() override;
    IVideoSurface* GetDesktopSnapshot() override { return desktopSnapshot; }

    // CmdCaptureAllWindows
    int OnCaptureAllWindows(intptr_t);
    // Refreshes the stale thumbnails of the off-screen windows of a copy of the loop and hands the copy to the
    // Veve; -1 when there is no copy.
    int CapturePass();

private:
    // mayLayer false: only a window whose whole picture the screen shows is copied, never through layering.
    IVideoSurface* Capture(HWND window, IVideoSurface* reuse, int flags, bool mayLayer);
    IVideoDevice* Video();
    IVideoSurface* SurfaceFor(IVideoSurface* reuse, int width, int height);
    bool UserInputSince(DWORD start);
    bool IsWindowMoving();
    template <class Visit>
    int ForEachCollected(Visit visit);

    IHost* host_;
    HostCaptureSource hostSource_;
    CaptureSource* source_;

    IDispatcher* dispatcher;
    DWORD lastPassTick = 0;
    IObjectList* collected = nullptr;
    IVideoSurface* desktopSnapshot = nullptr;
    bool desktopClear = false;
};

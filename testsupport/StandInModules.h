// The tests' one set of stand-ins for the modules that other modules query: the loop store, the hook manager,
// the Strip, the Veve's information and the resource manager. Every slot answers null, -1 or false (the resource
// manager's setters 0) unless a test sets the field or overrides the slot.
#pragma once
#include <windows.h>

#include <atomic>
#include <vector>

#include "common/RefCounted.h"
#include "loopfiles/IVeveStore.h"
#include "managers/IHookManager.h"
#include "resources/IResourceManager.h"
#include "strip/IStrip.h"
#include "veve/IVeveInfo.h"

class StandInVeveStore : public IVeveStore {
public:
    virtual ~StandInVeveStore() = default;
    int LoadPlugins(const char*) override { return -1; }
    int UnloadPlugins() override { return -1; }
    IVeveModel* ReadVeveFile(const char*) override { return nullptr; }
    int WriteVeveFile(IVeveModel*, const char*) override { return -1; }
    int LaunchVeveWindows(IVeveModel*, const char*) override { return -1; }
    int CaptureVeveWindows(IVeveModel*, int) override { return -1; }
    IAppHandler* FindAppHandler(const char*) override { return nullptr; }
    int GetMyLoopsFolder(char*, int) override { return -1; }
    int GetVeveFileInfo(const char*, VeveFileInfo*) override { return -1; }
    bool HasAppHandler(HWND) override { return false; }
    bool AppHandlerHasDocuments(HWND) override { return false; }
};

// The answers may be read on other threads; the windows asked to activate are noted (on one thread).
class StandInHookManager : public IHookManager {
public:
    virtual ~StandInHookManager() = default;
    bool IsOleDragActive() override { return oleDrag; }
    bool IsWindowMoving() override { return moving; }
    bool IsScrollTracking() override { return scrollTracking; }
    int ActivateWindow(HWND window) override
    {
        activated.push_back(window);
        return activateResult;
    }
    HWND GetMovingWindow() override { return movingWindow; }
    int SetKeySwallowing(bool) override { return reportResult; }
    int ReportWindowShown(HWND) override { return reportResult; }
    int ReportWindowGone(HWND) override { return reportResult; }

    std::atomic<bool> oleDrag{false};
    std::atomic<bool> moving{false};
    std::atomic<bool> scrollTracking{false};
    std::atomic<HWND> movingWindow{nullptr};
    int activateResult = -1;
    int reportResult = -1;  // of the key swallowing and the window reports
    std::vector<HWND> activated;
};

class StandInStrip : public IStrip {
public:
    virtual ~StandInStrip() = default;
    bool IsShown() override { return shown; }
    bool IsVisibleOrShowing() override { return visibleOrShowing; }
    int OpenUrl(const char*) override { return -1; }
    int OpenRelativeUrl(const char*, const char*, int) override { return -1; }
    int CombineUrl(const char*, const char*, char*) override { return -1; }
    bool IsFriendWindowVisible() override { return friendVisible; }

    std::atomic<bool> shown{false};
    std::atomic<bool> visibleOrShowing{false};
    std::atomic<bool> friendVisible{false};
};

class StandInVeveInfo : public IVeveInfo {
public:
    virtual ~StandInVeveInfo() = default;
    bool IsVeveWindow(HWND) override { return false; }
    int WaitThreadEnd() override { return -1; }
    unsigned GetLastApplyTime() override { return 0; }
    IVeveModel* GetVeveModel() override { return live; }
    bool IsDesktopShown() override { return false; }

    IVeveModel* live = nullptr;  // borrowed
};

// Reference counted as the host's own; the setters a module calls at start-up succeed.
class StandInResourceManager : public RefCounted<IResourceManager> {
public:
    int Load(const char*, const char*, const char*) override { return -1; }
    int Unload() override { return 0; }
    int SetGui(IGuiManager*) override { return 0; }
    IGuiManager* GetGui() override { return nullptr; }
    int SetCacheLimit(unsigned) override { return 0; }
    int SetTempFolder(const char*) override { return 0; }
    int GetTempFolder(char*, int) override { return -1; }
    IExtractedFile* GetFile(int, int, const char*, int) override { return nullptr; }
    int ExtractToFile(int, const char*) override { return -1; }
    int ExtractToStream(int, IByteStream*) override { return -1; }
    IResourceProvider* CreateProvider(int, unsigned) override { return nullptr; }
    ISkinWindow* BuildLayout(int, ISkinWindow*, IWindowListener*, IWindow*) override { return nullptr; }
    HBITMAP LoadImage(int, int) override { return nullptr; }
    int ShowInHtmlView(int, IGuiControl*) override { return -1; }
    HBITMAP LoadImageFromStream(IByteStream*, int) override { return nullptr; }
    int SaveBitmap(HBITMAP, IByteStream*, int, int) override { return -1; }
    HBITMAP ScaleSurfaceToBitmap(IVideoSurface*, int, int, float) override { return nullptr; }
    int RescaleInto(HBITMAP, HBITMAP) override { return -1; }
};

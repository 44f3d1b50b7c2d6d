// The tests' one set of stand-ins for the modules that other modules query: the loop store, the hook manager
// and the Strip. Every slot answers null, -1 or false unless a test sets the field or overrides the slot.
#pragma once
#include <windows.h>

#include <atomic>
#include <vector>

#include "loopfiles/IVeveStore.h"
#include "managers/IHookManager.h"
#include "strip/IStrip.h"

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
    int SetKeySwallowing(bool) override { return -1; }
    int ReportWindowShown(HWND) override { return -1; }
    int ReportWindowGone(HWND) override { return -1; }

    std::atomic<bool> oleDrag{false};
    std::atomic<bool> moving{false};
    std::atomic<bool> scrollTracking{false};
    std::atomic<HWND> movingWindow{nullptr};
    int activateResult = -1;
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
    bool IsFriendWindowVisible() override { return false; }

    std::atomic<bool> shown{false};
    std::atomic<bool> visibleOrShowing{false};
};

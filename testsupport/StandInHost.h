// The tests' one stand-in for the host: every slot answers null, -1, false or 0 unless a test sets it.
#pragma once
#include <windows.h>

#include <atomic>

#include "host/IHost.h"

// A test either sets the public fields (the services it hands out, the answers of the queries) or derives and
// overrides the slots it needs to watch. Not thread-safe beyond the atomic answers.
class StandInHost : public IHost {
public:
    StandInHost() = default;
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;
    virtual ~StandInHost() = default;

    int SetResourceProvider(int) override { return -1; }
    IGuiManager* GetGui() override { return gui; }
    IResourceManager* GetResources() override { return resources; }
    IVideoDevice* GetVideo() override { return video; }
    int Execute(int, intptr_t) override { return -1; }
    int Post(int, intptr_t) override { return -1; }
    DWORD GetMainThreadId() override { return mainThreadId; }
    IDispatcher* CreateDispatcher() override { return nullptr; }
    IDispatcher* CreateThreadedDispatcher() override { return nullptr; }
    int DestroyDispatcher(IDispatcher*) override { return -1; }
    bool IsEnabled() override { return enabled; }
    Settings* GetSettings() override { return settingsBlock; }
    IVeveModel* CreateVeveModel() override { return nullptr; }
    IVeveStore* GetLoadSave() override { return loopStore; }
    int GetMode() override { return mode; }
    IWindowServices* GetWindowServices() override { return windowServices; }
    IInputManager* GetInputManager() override { return inputManager; }
    ICaptureManager* GetCaptureManager() override { return captureManager; }
    IStrip* GetStrip() override { return stripQuery; }
    IHookManager* GetHookManager() override { return hookManager; }
    IVeveInfo* GetVeveInfo() override { return veveInfo; }
    int GetRegistryPath(char*, int) override { return -1; }
    void* Alloc(int) override { return nullptr; }
    int Free(void*) override { return -1; }
    char* StrDup(const char*) override { return nullptr; }
    HANDLE GetShutdownEvent() override { return shutdownEvent; }
    bool IsInteractiveMode() override { return interactive; }

    IGuiManager* gui = nullptr;
    IResourceManager* resources = nullptr;
    IVideoDevice* video = nullptr;
    Settings* settingsBlock = nullptr;
    IVeveStore* loopStore = nullptr;
    IWindowServices* windowServices = nullptr;
    IInputManager* inputManager = nullptr;
    ICaptureManager* captureManager = nullptr;
    IStrip* stripQuery = nullptr;
    IHookManager* hookManager = nullptr;
    IVeveInfo* veveInfo = nullptr;
    HANDLE shutdownEvent = nullptr;
    DWORD mainThreadId = static_cast<DWORD>(-1);
    std::atomic<bool> enabled{false};
    std::atomic<bool> interactive{false};
    std::atomic<int> mode{-1};
};

// Alloc, Free and StrDup on the process heap, with the blocks counted, for tests whose commands carry memory.
class StandInHostWithHeap : public StandInHost {
public:
    void* Alloc(int size) override;
    int Free(void* block) override;
    char* StrDup(const char* text) override;
    long Allocated() const { return allocated_; }
    long Freed() const { return freed_; }

private:
    std::atomic<long> allocated_{0};
    std::atomic<long> freed_{0};
};

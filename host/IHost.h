#pragma once
#include <windows.h>

#include <cstdint>

#include "IComponent.h"

struct IGuiManager;
struct IResourceManager;
struct IVideoDevice;
struct IVeveModel;
struct IVeveStore;
struct IInputManager;
struct ICaptureManager;
struct IStrip;
struct IHookManager;
struct IVeveInfo;
struct Settings;
struct IWindowServices;

// The host interface that every module receives. All operations may be called from any thread; the getters
// hand out borrowed pointers that stay valid until the host's teardown. The slot order is the modules' contract.
struct IHost {
    virtual int SetResourceProvider(int resourceId) = 0;
    virtual IGuiManager* GetGui() = 0;
    virtual IResourceManager* GetResources() = 0;
    virtual IVideoDevice* GetVideo() = 0;
    // Runs the command on the first dispatcher of the component list that has it; -1 when none has it.
    virtual int Execute(int cmd, intptr_t arg) = 0;
    // Hands the command to every dispatcher that has it; -1 when none accepted it (the sender then frees what
    // it allocated for the receivers).
    virtual int Post(int cmd, intptr_t arg) = 0;
    virtual DWORD GetMainThreadId() = 0;
    virtual IDispatcher* CreateDispatcher() = 0;
    virtual IDispatcher* CreateThreadedDispatcher() = 0;
    virtual int DestroyDispatcher(IDispatcher* dispatcher) = 0;
    virtual bool IsEnabled() = 0;
    virtual Settings* GetSettings() = 0;
    virtual IVeveModel* CreateVeveModel() = 0;
    virtual IVeveStore* GetLoadSave() = 0;
    virtual int GetMode() = 0;
    virtual IWindowServices* GetWindowServices() = 0;
    virtual IInputManager* GetInputManager() = 0;
    virtual ICaptureManager* GetCaptureManager() = 0;
    virtual IStrip* GetStrip() = 0;
    virtual IHookManager* GetHookManager() = 0;
    virtual IVeveInfo* GetVeveInfo() = 0;
    // Copies the settings key path, always terminated; -1 for a null buffer.
    virtual int GetRegistryPath(char* buffer, int size) = 0;
    // The host's heap, for blocks that cross threads inside posted command arguments.
    virtual void* Alloc(int size) = 0;
    virtual int Free(void* block) = 0;
    virtual char* StrDup(const char* text) = 0;
    virtual HANDLE GetShutdownEvent() = 0;
    virtual bool IsInteractiveMode() = 0;
};

/*
 * Passes Execute and Post straight to one CommandRouter, which a test reaches through Router().
 * SignalShutdown sets the same event that GetShutdownEvent hands out; the host owns that handle
 * and closes it in its destructor, so no wait on it may outlast the host.
 */
#pragma once
#include <windows.h>

#include <cstring>

#include "host/CommandRouter.h"
#include "host/Dispatcher.h"
#include "host/IHost.h"

// A host reduced to what command dispatch needs: the main thread (the one that made it), the shutdown event,
// the routing over a component list, and dispatchers. Every service getter answers null.
class TestHost : public IHost {
public:
    TestHost();
    ~TestHost();

    CommandRouter& Router() { return router_; }
    // The event is manual-reset and nothing here resets it, so once set it releases later waits
    // too.
    void SignalShutdown() { SetEvent(shutdown_); }

    int SetResourceProvider(int) override { return -1; }
    IGuiManager* GetGui() override { return nullptr; }
    IResourceManager* GetResources() override { return nullptr; }
    IVideoDevice* GetVideo() override { return nullptr; }
    int Execute(int cmd, intptr_t arg) override { return router_.Execute(cmd, arg); }
    int Post(int cmd, intptr_t arg) override { return router_.Post(cmd, arg); }
    DWORD GetMainThreadId() override { return mainThread_; }
    IDispatcher* CreateDispatcher() override;
    IDispatcher* CreateThreadedDispatcher() override { return nullptr; }
    int DestroyDispatcher(IDispatcher* dispatcher) override;
    bool IsEnabled() override { return true; }
    Settings* GetSettings() override { return nullptr; }
    IVeveModel* CreateVeveModel() override { return nullptr; }
    IVeveStore* GetLoadSave() override { return nullptr; }
    int GetMode() override { return 1; }
    WindowServices* GetWindowServices() override { return nullptr; }
    IInputManager* GetInputManager() override { return nullptr; }
    ICaptureManager* GetCaptureManager() override { return nullptr; }
    IStrip* GetStrip() override { return nullptr; }
    IHookManager* GetHookManager() override { return nullptr; }
    IVeveInfo* GetVeveInfo() override { return nullptr; }
    int GetRegistryPath(char*, int) override { return -1; }
    // Uses the process heap, which Free must match. The bytes are not zeroed, and a size of 0 or
    // less gives null.
    void* Alloc(int size) override { return size > 0 ? HeapAlloc(GetProcessHeap(), 0, size) : nullptr; }
    // The condition is the whole && expression, so null and a failed HeapFree both give -1.
    int Free(void* block) override { return block && HeapFree(GetProcessHeap(), 0, block) ? 0 : -1; }
    char* StrDup(const char* text) override
    {
        if (!text) {
            return nullptr;
        }
        // Counts the terminator: "abc" takes 4 bytes and an empty string 1, so Alloc never sees 0
        // for it. The caller releases the copy with Free.
        size_t n = strlen(text) + 1;
        char* copy = static_cast<char*>(Alloc(static_cast<int>(n)));
        if (copy) {
            memcpy(copy, text, n);
        }
        return copy;
    }
    HANDLE GetShutdownEvent() override { return shutdown_; }
    bool IsInteractiveMode() override { return true; }

private:
    DWORD mainThread_;
    HANDLE shutdown_;
    CommandRouter router_;
};

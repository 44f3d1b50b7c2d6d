#pragma once
#include <windows.h>

#include "CommandRouter.h"
#include "Commands.h"
#include "HostEnvironment.h"
#include "IHost.h"
#include "Settings.h"

struct IRegistryBinding;

// The host object: made by the program's entry and alive until it returns. It implements the host interface
// that every module receives and, as a main-thread component, owns the host's own commands.
class System : public MainThreadComponent, public IHost {
public:
    System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    virtual ~System();

    // Where the settings live (tests point it elsewhere) and what the handlers act on.
    void SetRegistryLocation(HKEY base, const char* path);
    void SetEnvironment(HostEnvironment* environment) { environment_ = environment; }

    // IComponent
    int Init() override;
    int OnTimer() override { return 0; }

    // IHost
    int SetResourceProvider(int resourceId) override;
    IGuiManager* GetGui() override { return nullptr; }
    IResourceManager* GetResources() override { return nullptr; }
    IVideoDevice* GetVideo() override { return nullptr; }
    int Execute(int cmd, intptr_t arg) override;
    int Post(int cmd, intptr_t arg) override;
    DWORD GetMainThreadId() override { return mainThread_; }
    IDispatcher* CreateDispatcher() override;
    IDispatcher* CreateThreadedDispatcher() override;
    int DestroyDispatcher(IDispatcher* dispatcher) override;
    bool IsEnabled() override { return enabled_; }
    Settings* GetSettings() override { return &settings_; }
    IVeveModel* CreateVeveModel() override { return nullptr; }
    IVeveStore* GetLoadSave() override { return nullptr; }
    int GetMode() override { return enabled_ ? mode_ : 0; }
    WindowServices* GetWindowServices() override { return nullptr; }
    IInputManager* GetInputManager() override { return nullptr; }
    ICaptureManager* GetCaptureManager() override { return nullptr; }
    IStrip* GetStrip() override { return nullptr; }
    IHookManager* GetHookManager() override { return nullptr; }
    IVeveInfo* GetVeveInfo() override { return nullptr; }
    int GetRegistryPath(char* buffer, int size) override;
    void* Alloc(int size) override;
    int Free(void* block) override;
    char* StrDup(const char* text) override;
    HANDLE GetShutdownEvent() override { return shutdown_; }
    bool IsInteractiveMode() override;

    // Settings.
    int BindSettings();
    int SetDefaultSettings();
    int LoadSettings();
    int SaveSettings();

    // The host's own commands (registered in this order: 1, 4, 5, 11, 26, 27, 45).
    int RegisterCommands();
    int OnExit(intptr_t);
    int OnEnable(intptr_t level);
    int OnDisable(intptr_t level);
    int OnSetMode(intptr_t mode);
    int OnDisplayChanged(intptr_t);
    int OnSaveSettings(intptr_t);
    int OnSetBusyText(intptr_t holder);

    IDispatcher* GetHostDispatcher() { return hostDispatcher_; }
    CommandRouter& Components() { return components_; }
    int GetEnableLevel() const { return enableLevel_; }

private:
    DWORD mainThread_;
    CommandRouter components_;
    IDispatcher* hostDispatcher_ = nullptr;
    volatile bool enabled_ = false;
    int enableLevel_ = EnableLevelAutomatic;
    Settings settings_;
    IRegistryBinding* settingsBinding_ = nullptr;
    volatile int mode_ = HostModeNormal;
    HANDLE shutdown_;
    HostEnvironment* environment_ = nullptr;
    HKEY registryBase_ = HKEY_CURRENT_USER;
    char registryPath_[260];
};

#pragma once
#include <windows.h>

#include <atomic>

#include "CommandRouter.h"
#include "Commands.h"
#include "HostEnvironment.h"
#include "HostLibraries.h"
#include "IHost.h"
#include "Settings.h"
#include "WaitWindows.h"
#include "resources/ResourceIds.h"
#include "WindowServices.h"

#include <optional>

struct IRegistryBinding;
class LoadingWindow;
class ProxyWindow;
class TrayMenu;

// What the start-up asks of the resource package.
constexpr const char kResourcePackage[] = "bin.qvp";
constexpr const char kResourceDescription[] = "res.xml";
constexpr unsigned kResourceCacheBytes = 0x1E00000;   // extracted files kept in the temporary folder
constexpr unsigned kSkinImageCacheBytes = 0x200000;   // the skin's pictures kept loaded
constexpr int kSkinResource = resource_ids::kSkin;
constexpr int kSplashImage = resource_ids::kSplash;
constexpr int kShadowImage = resource_ids::kShadowPattern;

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
    // The modules' exports, bound by ordinal by the program and given as fakes by tests.
    void SetLibraries(const HostLibraries& libraries) { libs_ = libraries; }
    // How long start-up waits for the component threads, and shutdown for them to stop.
    void SetThreadLimits(DWORD startMs, DWORD stopMs)
    {
        threadStartLimit_ = startMs;
        threadStopLimit_ = stopMs;
    }

    // How often start-up looks at threads that neither woke it nor ended, and how many of those looks there were.
    void SetThreadStartPoll(DWORD ms) { threadStartPoll_ = ms; }
    unsigned GetThreadStartPollsRunOut() const { return threadStartPollsRunOut_; }

    // How long the proxy window waits in normal mode before it takes requests; tests shorten it.
    void SetProxyDelay(DWORD ms) { proxyDelay_ = ms; }

    // The program's start-up, on the main thread; -1 at the first failure (the caller then tears down).
    // The resource package is "bin.qvp" in the current folder (the program's, as the entry sets it).
    int StartUp();
    // The step at which the last start-up failed, or null.
    const char* GetStartUpFailure() const { return startUpFailure_; }

    // IComponent: opens the main thread's command queue and makes the host's dispatcher, the first things
    // start-up needs.
    int Init() override;
    int OnTimer() override { return 0; }

    // IHost
    int SetResourceProvider(int resourceId) override;
    IGuiManager* GetGui() override { return gui_; }
    IResourceManager* GetResources() override { return resources_; }
    IVideoDevice* GetVideo() override { return video_; }
    int Execute(int cmd, intptr_t arg) override;
    int Post(int cmd, intptr_t arg) override;
    DWORD GetMainThreadId() override { return mainThread_; }
    IDispatcher* CreateDispatcher() override;
    IDispatcher* CreateThreadedDispatcher() override;
    int DestroyDispatcher(IDispatcher* dispatcher) override;
    bool IsEnabled() override { return enabled_; }
    Settings* GetSettings() override { return &settings_; }
    IVeveModel* CreateVeveModel() override;
    IVeveStore* GetLoadSave() override { return store_; }
    int GetMode() override { return enabled_ ? mode_.load() : 0; }
    IWindowServices* GetWindowServices() override { return windowServices_ ? &*windowServices_ : nullptr; }
    IInputManager* GetInputManager() override { return inputManager_; }
    ICaptureManager* GetCaptureManager() override { return captureManager_; }
    IStrip* GetStrip() override { return strip_; }
    IHookManager* GetHookManager() override { return hookManager_; }
    IVeveInfo* GetVeveInfo() override { return veveInfo_; }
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

    // Modules and their threads.
    int CreateModules();
    // The loop store, with the plug-ins of the program's "zpl" folder loaded.
    int CreateStore();
    int AddComponent(IDispatcher* dispatcher);
    int StartThreads();
    int StopThreads();
    // The session ends: every wait for the main thread is answered, the threads stop (their exits bring the
    // parked windows back), and should one not stop in time, the windows are brought back all the same.
    int EndSession();
    int DestroyModules();
    // The main thread's loop after a successful start-up; its result is the program's exit code.
    int RunMainVeve();
    int OnFirstTurn();
    // Takes everything down once, after the main loop or after a failed start-up.
    int Teardown();
    // Starts (true) or stops the proxy window's way to the enabled state.
    void ActivateProxy(bool active);
    ProxyWindow* GetProxy() { return proxy_; }
    TrayMenu* GetTray() { return tray_; }
    LoadingWindow* GetLoadingWindow() { return loading_; }
    // The time sources and screen of the splash and loading windows; tests give their own.
    void SetWaitWindowServices(const WaitWindowServices& services) { waitServices_ = services; }
    // The user's temporary folder followed by "Marrowins"; always terminated.
    static int GetTempFolder(char* buffer, int size);
    // The loops folder's Desktop.ini naming the shell extension's library as the folder's icon.
    int WriteLoopsFolderDesktopIni();

    IDispatcher* GetHostDispatcher() { return hostDispatcher_; }
    CommandRouter& Components() { return components_; }
    int GetEnableLevel() const { return enableLevel_; }

private:
    HostLibraries libs_ = {};
    DWORD threadStartLimit_ = 60000;
    DWORD threadStartPoll_ = 30;
    unsigned threadStartPollsRunOut_ = 0;
    DWORD threadStopLimit_ = 10000;
    IDispatcher* stripDispatcher_ = nullptr;
    IDispatcher* veveDispatcher_ = nullptr;
    IDispatcher* inputDispatcher_ = nullptr;
    IDispatcher* captureDispatcher_ = nullptr;
    IDispatcher* hookDispatcher_ = nullptr;
    IStrip* strip_ = nullptr;
    IVeveInfo* veveInfo_ = nullptr;
    IInputManager* inputManager_ = nullptr;
    ICaptureManager* captureManager_ = nullptr;
    IHookManager* hookManager_ = nullptr;
    IVeveStore* store_ = nullptr;
    bool tornDown_ = false;
    bool started_ = false;
    bool ownsQueue_ = false;  // the main thread's command queue was opened by Init
    const char* startUpFailure_ = nullptr;
    int Failed(const char* step);
    bool oleInitialized_ = false;
    // The GUI and resource managers of the start-up (their steps, and the splash, are in SystemStartUp.cpp).
    int StartGuiAndResources();
    IGuiManager* gui_ = nullptr;
    IResourceManager* resources_ = nullptr;
    LoadingWindow* loading_ = nullptr;
    WaitWindowServices waitServices_;
    ProxyWindow* proxy_ = nullptr;
    TrayMenu* tray_ = nullptr;
    IVideoDevice* video_ = nullptr;
    // Held in place: its table holds no destructor, so it is never deleted through a pointer.
    std::optional<WindowServices> windowServices_;
    bool tempFolderMade_ = false;
    DWORD proxyDelay_ = 1000;
    DWORD mainThread_;
    CommandRouter components_;
    IDispatcher* hostDispatcher_ = nullptr;
    std::atomic<bool> enabled_{false};
    int enableLevel_ = EnableLevelAutomatic;
    Settings settings_;
    IRegistryBinding* settingsBinding_ = nullptr;
    std::atomic<int> mode_{HostModeNormal};
    HANDLE shutdown_;
    HostEnvironment* environment_ = nullptr;
    HKEY registryBase_ = HKEY_CURRENT_USER;
    char registryPath_[260];
};

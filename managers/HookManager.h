#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "hook/HookDll.h"
#include "HookEnvironment.h"
#include "IHookManager.h"
#include "host/IComponent.h"
#include "host/IHost.h"

// The component that owns the system-wide hooks. On its own thread it installs and configures MWHook.DLL,
// turns the library's reports (thread messages) into commands for the Veve and the input manager, follows the
// foreground window, disables the system while a full-screen window or an unreachable input desktop is in front
// and enables it again afterwards, and steps the focus along the Veve. Not reference counted: the library's
// destroy export deletes it, after its dispatcher (and with it its thread) is gone.
class HookManager final : public IComponent, public IHookManager {
public:
    struct Options {
        const char* libraryPath = MW_HOOK_DLL_NAME;
        HookEnvironment* environment = nullptr;  // null: the real desktop
        // How long the thread's end waits for the Veve's loop before it removes the hooks anyway: well inside
        // the host's stop budget, so the hooks never stay behind a thread that is killed.
        DWORD veveWaitLimitMs = 5000;
    };

    // The dispatcher is borrowed (the host owns it). The library is loaded here, and freed with the component.
    HookManager(IHost* host, IDispatcher* dispatcher);
    HookManager(IHost* host, IDispatcher* dispatcher, const Options& options);
    HookManager(const HookManager&) = delete;
    HookManager& operator=(const HookManager&) = delete;
    ~HookManager();

    // IComponent
    int Init() override;
    int OnTimer() override;
    int ThreadInit() override;
    int Run() override;
    int ThreadExit() override;
    void OnThreadMessage(MSG* msg) override;

    // IHookManager
    bool IsOleDragActive() override;
    bool IsWindowMoving() override;
    bool IsScrollTracking() override;
    int ActivateWindow(HWND window) override;
    HWND GetMovingWindow() override { return movingWindow; }
    int SetKeySwallowing(bool swallow) override;
    int ReportWindowShown(HWND window) override;
    int ReportWindowGone(HWND window) override;

    // Commands
    int OnStepFocus(intptr_t n);
    int OnStart(intptr_t);
    int OnStop(intptr_t);
    int OnSettingsChanged(intptr_t);

    // What the thread messages of the library come to.
    void OnHookEvent(WPARAM event, HWND window);
    void OnHookWheel(WPARAM mouseData);

    bool AreHooksInstalled() const { return hooksInstalled_; }
    WORD GetRunValue() const { return runValue_; }

private:
    void PickRunValue();
    void FollowStep(DWORD now);
    void Follow(HWND root);
    void AutoSwitchStep(DWORD now);
    int HandHotKeys();
    int PostReport(WPARAM event, HWND window);
    void RemoveHooks();

    IHost* host_;
    HookEnvironment* env_;
    Win32HookEnvironment ownEnvironment_;
    HookDll dll_;
    DWORD veveWaitLimitMs_;
    WORD runValue_;
    std::atomic<bool> hooksInstalled_{false};  // read by ActivateWindow on the callers' threads
    bool removalDue_ = false;                  // the thread started: its end uninstalls, installed or not

    IDispatcher* dispatcher;
    // Written by the hook thread, cleared by the queries on any thread, no lock.
    std::atomic<bool> windowMoving{false};
    std::atomic<bool> scrollTracking{false};
    std::atomic<HWND> movingWindow{nullptr};
    HWND followedRoot = nullptr;
    HWND candidateRoot = nullptr;
    DWORD candidateSince = 0;
    std::atomic<DWORD> hookThreadId{0};
    DWORD lastAutoSwitch = 0;
    DWORD lastBadState = 0;
};

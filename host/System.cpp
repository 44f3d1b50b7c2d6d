/*
 * Runs the host's life on the main thread: it opens the command queue, hands out dispatchers and
 * memory, keeps the settings block, decides whether the host is enabled and in which mode, and
 * takes everything down in a fixed order. Init comes first, because RegisterCommands needs the
 * dispatcher it makes; after that, commands arrive at the On... handlers through that dispatcher.
 * The handlers change enabled_, enableLevel_ and mode_, act on the screen and tray through the
 * environment, and tell the other components by posting commands through the router.
 */
#include <windows.h>

#include "System.h"
#include "CommandQueue.h"
#include "ProxyWindow.h"
#include "ThreadedDispatcher.h"
#include "TrayMenu.h"
#include "WaitWindows.h"
#include "WindowServices.h"
#include "gui/IGuiManager.h"
#include "resources/IResourceManager.h"
#include "common/IRegistryBinding.h"
#include "common/Text.h"
#include "video/IVideoDevice.h"

#include <cstring>
#include <new>

namespace {

// Handlers act through the environment; without one (early start-up) there is nothing to act on.
struct NoEnvironment final : HostEnvironment {
    // Null reads as "nothing is full screen", so a missing environment never blocks enabling or
    // the scrolling mode.
    HWND GetFullScreenWindow() override { return nullptr; }
    int RestoreVideo() override { return 0; }
    bool HasTray() override { return false; }
    void SetTrayLook(int) override {}
    void SetProxyActive(bool) override {}
    int ShowLoading() override { return 0; }
    void HideLoading() override {}
    void SetLoadingText(const char*) override {}
    void PlayTutorial() override {}
    void StartUpdater() override {}
};

HostEnvironment& Env(HostEnvironment* e)
{
    static NoEnvironment none;
    return e ? *e : none;
}

}  // namespace

// The event is manual-reset: once Teardown sets it, it stays set for every thread that waits on
// it, until Init resets it.
System::System() : mainThread_(GetCurrentThreadId()), shutdown_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
{
    ::SetDefaultSettings(&settings_);
    CopyText(registryPath_, sizeof registryPath_, kSettingsKeyPath);
}

System::~System()
{
    // Does nothing if the program has torn down already. The event is closed only afterwards,
    // since Teardown still sets it and ends the threads that can obtain it through
    // GetShutdownEvent.
    Teardown();
    if (shutdown_) {
        CloseHandle(shutdown_);
    }
}

int System::Teardown()
{
    if (tornDown_) {
        return 0;
    }
    // Set before any work, so that a nested or later call returns at once instead of releasing
    // things twice.
    tornDown_ = true;
    SetEvent(shutdown_);
    // From here on the main thread runs no command: what waits in its queue is answered with -1 or dropped,
    // and later deliveries fail at once.
    if (ownsQueue_) {
        CommandQueue::Close();
        ownsQueue_ = false;
    }
    delete tray_;
    tray_ = nullptr;
    enabled_ = false;
    delete proxy_;
    proxy_ = nullptr;
    delete loading_;
    loading_ = nullptr;
    DestroyModules();
    // Only now that the module threads have ended: the Veve's thread may be inside the store (a save, a
    // relaunch) until then, and the store unloads the plug-ins whose code that would be running.
    if (store_ && libs_.DestroyVeveStore) {
        libs_.DestroyVeveStore(store_);
    }
    store_ = nullptr;
    if (resources_) {
        resources_->Release();
        resources_ = nullptr;
    }
    if (gui_) {
        gui_->Release();
        gui_ = nullptr;
    }
    if (video_) {
        video_->Release();
        video_ = nullptr;
    }
    windowServices_.reset();
    if (tempFolderMade_) {
        char temp[MAX_PATH];
        GetTempFolder(temp, sizeof temp);
        RemoveDirectoryA(temp);  // only an empty folder goes
        tempFolderMade_ = false;
    }
    // Saved this late so that values the modules changed while stopping are written too; the
    // binding reads them straight from settings_, which outlives it.
    if (settingsBinding_) {
        SaveSettings();
        settingsBinding_->Release();
        settingsBinding_ = nullptr;
    }
    if (oleInitialized_) {
        OleUninitialize();
        oleInitialized_ = false;
    }
    return 0;
}

void System::SetRegistryLocation(HKEY base, const char* path)
{
    registryBase_ = base;
    CopyText(registryPath_, sizeof registryPath_, path);
}

int System::Init()
{
    // Whichever thread calls Init counts as the main thread from here on, even if another one
    // constructed the object.
    mainThread_ = GetCurrentThreadId();
    ResetEvent(shutdown_);
    // Every command that another thread posts or executes to a main-thread component (the host's own, the input
    // manager's) arrives through this queue; it is open before any module or worker thread can send one.
    if (!CommandQueue::IsOpen()) {
        if (!CommandQueue::Open()) {
            return -1;
        }
        // Only a queue opened here is closed by Teardown; one that was open already is left to
        // whoever opened it. The flag is set at once, so the queue is also closed when the
        // dispatcher below cannot be made.
        ownsQueue_ = true;
    }
    if (!hostDispatcher_) {
        hostDispatcher_ = CreateDispatcher();
        if (!hostDispatcher_) {
            return -1;
        }
        hostDispatcher_->SetName("host");
        hostDispatcher_->SetOwner(static_cast<IComponent*>(this));
    }
    return 0;
}

int System::SetResourceProvider(int resourceId)
{
    if (!resources_ || !gui_) {
        return -1;
    }
    IResourceProvider* provider = resources_->CreateProvider(resourceId, kSkinImageCacheBytes);
    if (!provider) {
        return -1;
    }
    gui_->SetResourceProvider(provider);
    // Drops this function's own reference; the GUI manager needs one of its own to go on using the
    // provider.
    provider->Release();
    return 0;
}

int System::Execute(int cmd, intptr_t arg)
{
    return components_.Execute(cmd, arg);
}

int System::Post(int cmd, intptr_t arg)
{
    return components_.Post(cmd, arg);
}

IDispatcher* System::CreateDispatcher()
{
    auto* d = new (std::nothrow) Dispatcher(this);
    if (d && !d->IsValid()) {
        delete d;
        return nullptr;
    }
    return d;
}

IDispatcher* System::CreateThreadedDispatcher()
{
    auto* d = new (std::nothrow) ThreadedDispatcher(this);
    if (d && !d->IsValid()) {
        delete d;
        return nullptr;
    }
    return d;
}

int System::DestroyDispatcher(IDispatcher* dispatcher)
{
    if (!dispatcher) {
        return -1;
    }
    // Deletes through the concrete type, which IsThreaded tells apart, so only dispatchers made by
    // the two Create functions above may be passed in.
    if (dispatcher->IsThreaded()) {
        delete static_cast<ThreadedDispatcher*>(dispatcher);
    } else {
        delete static_cast<Dispatcher*>(dispatcher);
    }
    return 0;
}

int System::GetRegistryPath(char* buffer, int size)
{
    if (!buffer) {
        return -1;
    }
    CopyText(buffer, size, registryPath_);
    return 0;
}

// The block is not zeroed, and a size of 0 or less gives null. It comes from the process heap,
// which all modules share, so one module may free what another allocated.
void* System::Alloc(int size)
{
    return size > 0 ? HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size)) : nullptr;
}

int System::Free(void* block)
{
    if (!block) {
        return -1;
    }
    return HeapFree(GetProcessHeap(), 0, block) ? 0 : -1;
}

char* System::StrDup(const char* text)
{
    if (!text) {
        return nullptr;
    }
    size_t length = strlen(text);
    auto* copy = static_cast<char*>(Alloc(static_cast<int>(length + 1)));
    if (copy) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

bool System::IsInteractiveMode()
{
    // Read once, so both comparisons see the same value. GetMode is used rather than mode_, which
    // keeps its value while the host is disabled; GetMode then gives 0.
    int mode = GetMode();
    return mode == HostModeNormal || mode == HostModeScrolling;
}

int System::BindSettings()
{
    // A second binding to the same slots is refused; the first stays in use until Teardown
    // releases it.
    if (settingsBinding_) {
        return -1;
    }
    settingsBinding_ = ::BindSettings(&settings_);
    return settingsBinding_ ? 0 : -1;
}

int System::SetDefaultSettings()
{
    ::SetDefaultSettings(&settings_);
    return 0;
}

int System::LoadSettings()
{
    return ::LoadSettings(settingsBinding_, &settings_, registryBase_, registryPath_);
}

int System::SaveSettings()
{
    return settingsBinding_ ? settingsBinding_->Save(registryBase_, registryPath_) : -1;
}

int System::RegisterCommands()
{
    struct {
        int cmd;
        CommandHandler handler;
    } const handlers[] = {
        {CmdExit, CommandHandlerOf<System, &System::OnExit>},
        {CmdEnable, CommandHandlerOf<System, &System::OnEnable>},
        {CmdDisable, CommandHandlerOf<System, &System::OnDisable>},
        {CmdSetMode, CommandHandlerOf<System, &System::OnSetMode>},
        {CmdDisplayChanged, CommandHandlerOf<System, &System::OnDisplayChanged>},
        {CmdSaveSettings, CommandHandlerOf<System, &System::OnSaveSettings>},
        {CmdSetBusyText, CommandHandlerOf<System, &System::OnSetBusyText>},
    };
    if (!hostDispatcher_) {
        return -1;
    }
    // Stops at the first refusal and leaves the commands registered before it in place.
    for (const auto& h : handlers) {
        if (hostDispatcher_->RegisterCommand(h.cmd, h.handler) != 0) {
            return -1;
        }
    }
    return 0;
}

int System::OnExit(intptr_t)
{
    // The quit message goes to the calling thread's queue, so this must run on the main thread to
    // end its loop.
    PostQuitMessage(0);
    return 0;
}

// Enabling must name the level at which the host was last disabled. After a disable at a level
// above the automatic one, an automatic enable is therefore refused and the host stays off until
// that same level is given.
int System::OnEnable(intptr_t level)
{
    HostEnvironment& env = Env(environment_);
    if (enabled_ || level != enableLevel_) {
        return -1;
    }
    if (env.GetFullScreenWindow()) {
        return -1;
    }
    env.RestoreVideo();
    env.SetTrayLook(1);
    enableLevel_ = static_cast<int>(level);
    enabled_ = true;
    // Posted after enabled_ is set, so whoever handles the start command finds the host enabled.
    Post(CmdStart, 0);
    return 0;
}

int System::OnDisable(intptr_t level)
{
    HostEnvironment& env = Env(environment_);
    // An enabled host accepts any level. A disabled one accepts the same or a higher level, which
    // then becomes the one needed to enable it; a lower level cannot weaken the earlier disable.
    if (!enabled_ && level < enableLevel_) {
        return -1;
    }
    if (env.HasTray()) {
        env.SetTrayLook(0);
    }
    enableLevel_ = static_cast<int>(level);
    enabled_ = false;
    Post(CmdStop, 0);
    return 0;
}

// Scrolling and busy are reached only from normal and only while enabled; going back to normal is
// allowed even when disabled, so a mode left over from before a disable can be ended. All refusals
// come before the first side effect, so a refused change leaves the proxy and the loading window
// as they were.
int System::OnSetMode(intptr_t arg)
{
    HostEnvironment& env = Env(environment_);
    const int next = static_cast<int>(arg);
    const int current = mode_;
    if (next == current) {
        return 0;
    }
    if (next < HostModeNormal || next > HostModeBusy) {
        return -1;
    }
    if (enabled_) {
        if (current != HostModeNormal && next != HostModeNormal) {
            return -1;  // 2 to 3 or 3 to 2
        }
    } else if (next != HostModeNormal) {
        return -1;
    }
    if (next == HostModeScrolling && env.GetFullScreenWindow()) {
        return -1;
    }
    if (current == HostModeNormal) {
        // Requests from outside stop at once on leaving normal mode, whereas the activation below
        // takes effect only after the proxy's delay.
        ActivateProxy(false);
    }
    if (current == HostModeBusy) {
        env.HideLoading();
    }
    if (next == HostModeNormal) {
        ActivateProxy(true);
    }
    if (next == HostModeBusy) {
        env.ShowLoading();
    }
    // Stored last: until the loading window and proxy calls have returned, GetMode still reports
    // the old mode.
    mode_ = next;
    return 0;
}

int System::OnDisplayChanged(intptr_t)
{
    // Restarts the components for the new display by queuing a stop and then a start. If the host
    // was disabled at a higher level, both calls are refused and it stays off; if a full-screen
    // window is present, only the stop happens and the level stays automatic, so a later automatic
    // enable can succeed.
    OnDisable(EnableLevelAutomatic);
    OnEnable(EnableLevelAutomatic);
    return 0;
}

int System::OnSaveSettings(intptr_t)
{
    if (settingsBinding_) {
        SaveSettings();
    }
    // Posted whether or not the save succeeded, because the modules read the changed values from
    // memory, not from the registry.
    Post(CmdSettingsChanged, 0);
    return 0;
}

int System::OnSetBusyText(intptr_t arg)
{
    // The handler takes over the holder and its text and releases both with Free, so the sender
    // must allocate them with Alloc or StrDup and not touch them afterwards. A null text is still
    // passed on to the environment.
    auto* holder = reinterpret_cast<BusyTextHolder*>(arg);
    if (!holder) {
        return 0;
    }
    Env(environment_).SetLoadingText(holder->text);
    if (holder->text) {
        Free(holder->text);
    }
    Free(holder);
    return 0;
}

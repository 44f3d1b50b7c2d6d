#include <windows.h>

#include <algorithm>
#include <vector>

#include "HookManager.h"
#include "strip/IStrip.h"
#include "common/Text.h"
#include "host/Commands.h"
#include "common/Messages.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "veve/IVeveModel.h"

namespace {

const char kHookWarning[] = "Unable to initialize the hook DLL. Some features will be disabled.";
const char kHookWarningCaption[] = "Marrowins";

// Automatic disable and enable posts come at most this often, and an enable only after the bad state has been
// gone this long.
const DWORD kAutoSwitchMs = 1000;

const int kWheelDelta = 120;

// The six hot keys in the order the library takes them.
void ReadHotKeys(const Settings* settings, DWORD* out)
{
    const int32_t values[6] = {settings->DiscreteMoveR, settings->DiscreteMoveL, settings->ArrangeVeve,
                               settings->ShowDesktop,   settings->ShowDial,      settings->Exit};
    for (int i = 0; i < 6; ++i) {
        out[i] = static_cast<DWORD>(values[i]);
    }
}

bool IsLeftButtonUp()
{
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0;
}

BOOL CALLBACK FindDragMapping(HWND window, LPARAM param)
{
    if (!(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE)) {
        return TRUE;
    }
    // OLE keeps a mapping of this name while a drag runs in the window's thread.
    char name[32];
    FormatText(name, sizeof name, "DragDrop%lx", static_cast<unsigned long>(GetWindowThreadProcessId(window, nullptr)));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
    if (!mapping) {
        return TRUE;
    }
    CloseHandle(mapping);
    *reinterpret_cast<bool*>(param) = true;
    return FALSE;
}

}  // namespace

HookManager::HookManager(IHost* host, IDispatcher* dispatcher) : HookManager(host, dispatcher, Options()) {}

HookManager::HookManager(IHost* host, IDispatcher* dispatcher, const Options& options)
    : host_(host),
      env_(options.environment ? options.environment : &ownEnvironment_),
      ownEnvironment_(host),
      dll_(options.libraryPath),
      veveWaitLimitMs_(options.veveWaitLimitMs),
      runValue_(0),
      dispatcher(dispatcher)
{
    PickRunValue();
}

void HookManager::PickRunValue()
{
    // The window services send the private drop command with their value; the activation here must carry the
    // same one, since the library honours only one value at a time.
    IWindowServices* services = host_ ? host_->GetWindowServices() : nullptr;
    WORD value = services ? services->GetHookRunValue() : 0;
    if (value) {
        runValue_ = value;
    } else if (!runValue_) {
        runValue_ = MakeHookRunValue();
    }
}

HookManager::~HookManager()
{
    // A thread killed before its end leaves the hooks in: no application may keep pseudo-maximized windows or
    // a hook procedure of a library that is about to go.
    RemoveHooks();
}

int HookManager::Init()
{
    if (!dispatcher) {
        return -1;
    }
    const struct {
        int cmd;
        CommandHandler handler;
    } commands[] = {
        {CmdStepFocus, CommandHandlerOf<HookManager, &HookManager::OnStepFocus>},
        {CmdStart, CommandHandlerOf<HookManager, &HookManager::OnStart>},
        {CmdStop, CommandHandlerOf<HookManager, &HookManager::OnStop>},
        {CmdSettingsChanged, CommandHandlerOf<HookManager, &HookManager::OnSettingsChanged>},
    };
    // As the other components do, a refused registration leaves that command unserved and fails nothing.
    for (const auto& c : commands) {
        dispatcher->RegisterCommand(c.cmd, c.handler);
    }
    return 0;
}

int HookManager::OnTimer()
{
    const DWORD now = env_->Now();
    FollowStep(now);
    AutoSwitchStep(now);
    return 0;
}

int HookManager::ThreadInit()
{
    hookThreadId = GetCurrentThreadId();
    windowMoving = false;
    scrollTracking = false;
    movingWindow = nullptr;
    followedRoot = nullptr;
    candidateRoot = nullptr;
    lastAutoSwitch = 0;
    lastBadState = 0;

    // Every module exists by now, the window services included.
    PickRunValue();
    dll_.SetNotifyThread(hookThreadId);
    dll_.SetRunValue(runValue_);
    HandHotKeys();
    dll_.SetKeySwallowing(true);
    // The library's block outlives a run while other processes map it: the hooks act only after CmdStart.
    dll_.SetEnabled(false);
    hooksInstalled_ = dll_.InstallHooks() == 0;
    removalDue_ = true;
    if (!hooksInstalled_) {
        env_->ShowWarning(kHookWarning, kHookWarningCaption);
    }
    // Without hooks the system still runs, with fewer features.
    return 0;
}

int HookManager::Run()
{
    return dispatcher ? dispatcher->RunMessageVeve() : -1;
}

int HookManager::ThreadExit()
{
    // The Veve puts every window back on the screen after its loop; the hooks go only after that, but never
    // later than the limit: a thread killed at the end of the host's stop budget would leave them in.
    env_->WaitVeveThreadEnd(veveWaitLimitMs_);
    RemoveHooks();
    hookThreadId = 0;
    return 0;
}

// Uninstalling also ends the pseudo-maximized state of every managed window, which a hook library left loaded
// by an earlier run (or a hook installed in part) may still hold: it runs after a failed install too.
void HookManager::RemoveHooks()
{
    if (!removalDue_) {
        return;
    }
    removalDue_ = false;
    dll_.SetEnabled(false);
    dll_.SetNotifyThread(0);
    dll_.UninstallHooks();
    hooksInstalled_ = false;
}

void HookManager::OnThreadMessage(MSG* msg)
{
    if (!msg || msg->hwnd) {
        return;
    }
    if (msg->message == WM_MW_HOOKEVENT) {
        OnHookEvent(msg->wParam, reinterpret_cast<HWND>(msg->lParam));
    } else if (msg->message == WM_MW_HOOKWHEEL) {
        OnHookWheel(msg->wParam);
    }
}

void HookManager::OnHookEvent(WPARAM event, HWND window)
{
    if (!host_ || !host_->IsInteractiveMode()) {
        return;
    }
    const intptr_t w = reinterpret_cast<intptr_t>(window);
    switch (event) {
    case kHookEventShown:
        if (env_->IsVeveWindow(window)) {
            host_->Post(CmdWindowAppeared, w);
        }
        break;
    case kHookEventGone:
        host_->Post(CmdWindowVanished, w);
        break;
    case kHookEventEnterSizeMove:
        windowMoving = true;
        movingWindow = window;
        host_->Post(CmdDragBegin, w);
        break;
    case kHookEventExitSizeMove:
        windowMoving = false;
        movingWindow = nullptr;
        host_->Post(CmdDragEnd, w);
        break;
    case kHookEventScrollBegin:
        scrollTracking = true;
        break;
    case kHookEventScrollEnd:
        scrollTracking = false;
        break;
    default:
        break;
    }
}

void HookManager::OnHookWheel(WPARAM mouseData)
{
    if (!host_) {
        return;
    }
    // Integer division truncates towards zero: a half notch is 0 clicks, and still posted.
    const int delta = static_cast<SHORT>(HIWORD(mouseData));
    host_->Post(CmdWheel, delta / kWheelDelta);
}

void HookManager::FollowStep(DWORD now)
{
    HWND foreground = env_->ForegroundWindow();
    HWND root = foreground ? GetAncestor(foreground, GA_ROOTOWNER) : nullptr;
    if (root && root != candidateRoot) {
        candidateRoot = root;
        candidateSince = now;
    }
    if (!candidateRoot || candidateRoot == followedRoot) {
        return;
    }
    const Settings* settings = host_ ? host_->GetSettings() : nullptr;
    const int32_t delay = settings ? settings->FollowDelay : 0;
    if (now - candidateSince < static_cast<DWORD>(delay < 0 ? 0 : delay)) {
        return;
    }
    // Once per change of the foreground root, also when the window is refused below.
    followedRoot = candidateRoot;
    Follow(candidateRoot);
}

void HookManager::Follow(HWND root)
{
    IStrip* strip = host_ ? host_->GetStrip() : nullptr;
    if (!host_ || (strip && strip->IsVisibleOrShowing()) || !env_->IsVeveWindow(root)) {
        return;
    }
    IWindowServices* services = host_->GetWindowServices();
    if (!services) {
        return;  // nothing tells how much of the window is on the screen
    }
    const Settings* settings = host_->GetSettings();
    const float maxCoverage = settings ? settings->FollowMaxCoverage : 0.9f;
    // A window that is already on the screen is left where it is, unless the Veve View is scrolling.
    if (host_->GetMode() == HostModeScrolling || services->GetMonitorCoverage(root) <= maxCoverage) {
        host_->Post(CmdMoveToWindow, reinterpret_cast<intptr_t>(root));
    }
}

void HookManager::AutoSwitchStep(DWORD now)
{
    if (!host_) {
        return;
    }
    const bool bad = env_->FullScreenWindow() != nullptr || !env_->IsInputDesktopOpen();
    if (bad) {
        lastBadState = now;
    }
    const int mode = host_->GetMode();
    if (bad) {
        if (mode == HostModeNormal && now - lastAutoSwitch >= kAutoSwitchMs) {
            host_->Post(CmdDisable, EnableLevelAutomatic);
            lastAutoSwitch = now;
        }
    } else if (mode == 0 && now - lastAutoSwitch >= kAutoSwitchMs && now - lastBadState >= kAutoSwitchMs) {
        // Repeats once a second while the system stays disabled: the host refuses it when the user disabled it.
        host_->Post(CmdEnable, EnableLevelAutomatic);
        lastAutoSwitch = now;
    }
}

int HookManager::OnStepFocus(intptr_t n)
{
    if (n == 0 || !host_) {
        return -1;
    }
    HWND foreground = env_->ForegroundWindow();
    IWindowServices* services = host_->GetWindowServices();
    if (!foreground || !services) {
        return -1;
    }
    IVeveModel* copy = services->QueryVeveModel(0);
    if (!copy) {
        return -1;
    }
    // By left edge, and windows sharing one in the order of their ids: the copy lists windows in z-order, which
    // each step changes, so an order of ties taken from the list would send the next step back to the window
    // just left, and repeated steps would never pass two windows that stand level.
    struct Stop {
        double left;
        int id;
        IVeveWindow* entry;
    };
    std::vector<Stop> stops;
    VeveCursor cursor;
    for (IVeveWindow* e = copy->First(&cursor); e; e = copy->Next(&cursor, false)) {
        double rect[4];
        e->GetRect(rect);
        stops.push_back(Stop{rect[0], e->GetId(), e});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& x, const Stop& y) {
        return x.left < y.left || (x.left == y.left && x.id < y.id);
    });
    // Only a foreground window that is itself on the Veve can be stepped from.
    IVeveWindow* at = copy->FindByHwnd(foreground, nullptr);
    HWND reached = nullptr;
    if (at) {
        // With wrap-around, whole turns of the loop change nothing: at most one turn is walked.
        const unsigned long long count = stops.size();
        unsigned long long index = 0;
        while (index < count && stops[index].entry != at) {
            ++index;
        }
        const unsigned long long distance =
            n > 0 ? static_cast<unsigned long long>(n) : 0ULL - static_cast<unsigned long long>(n);
        const unsigned long long steps = count > 0 ? distance % count : 0;
        if (index < count) {
            index = n > 0 ? (index + steps) % count : (index + count - steps) % count;
            at = stops[index].entry;
        }
        reached = at->GetHwnd();
    }
    const bool onVeve = at != nullptr;
    copy->Release();  // the entries go with it: the handle was read before
    if (!onVeve) {
        return -1;
    }
    // A step that lands on an entry without a window (a drag placeholder) is made, with nothing to activate.
    if (reached) {
        ActivateWindow(reached);
    }
    return 0;
}

int HookManager::OnStart(intptr_t)
{
    dll_.SetEnabled(true);
    return 0;
}

int HookManager::OnStop(intptr_t)
{
    dll_.SetEnabled(false);
    return 0;
}

int HookManager::OnSettingsChanged(intptr_t)
{
    HandHotKeys();
    return 0;
}

int HookManager::HandHotKeys()
{
    const Settings* settings = host_ ? host_->GetSettings() : nullptr;
    if (!settings) {
        return -1;
    }
    DWORD hotKeys[6];
    ReadHotKeys(settings, hotKeys);
    return dll_.SetHotKeys(hotKeys);
}

bool HookManager::IsOleDragActive()
{
    bool found = false;
    EnumWindows(FindDragMapping, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool HookManager::IsWindowMoving()
{
    // The end of a move loop can be lost (a window destroyed while dragged): the button tells.
    if (IsLeftButtonUp()) {
        windowMoving = false;
    }
    return windowMoving;
}

bool HookManager::IsScrollTracking()
{
    if (IsLeftButtonUp()) {
        scrollTracking = false;
    }
    return scrollTracking;
}

int HookManager::ActivateWindow(HWND window)
{
    if (windowMoving || scrollTracking) {
        return -1;
    }
    if (!window || !IsWindow(window)) {
        return -1;
    }
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    if ((style & WS_MINIMIZE) || !(style & WS_VISIBLE) || (style & WS_DISABLED)) {
        return -1;
    }
    HWND foreground = env_->ForegroundWindow();
    if (foreground == window) {
        return 0;
    }
    // Only the foreground thread may hand the foreground on: the hook does it inside that thread. Without
    // hooks nobody would carry the request out, so the direct call is the better try.
    if (foreground && hooksInstalled_ && GetWindowThreadProcessId(foreground, nullptr) != GetCurrentThreadId()) {
        SendNotifyMessageA(foreground, WM_SYSCOMMAND, MakeHookCommand(SC_MW_ACTIVATE, runValue_),
                           reinterpret_cast<LPARAM>(window));
        return 0;
    }
    env_->SetForegroundWindow(window);
    return 0;
}

int HookManager::SetKeySwallowing(bool swallow)
{
    dll_.SetKeySwallowing(swallow);
    return 0;
}

int HookManager::ReportWindowShown(HWND window)
{
    return PostReport(kHookEventShown, window);
}

int HookManager::ReportWindowGone(HWND window)
{
    return PostReport(kHookEventGone, window);
}

int HookManager::PostReport(WPARAM event, HWND window)
{
    if (!host_ || !host_->IsInteractiveMode()) {
        return -1;
    }
    const DWORD thread = hookThreadId;
    if (!thread) {
        return -1;
    }
    return PostThreadMessageA(thread, WM_MW_HOOKEVENT, event, reinterpret_cast<LPARAM>(window)) ? 0 : -1;
}

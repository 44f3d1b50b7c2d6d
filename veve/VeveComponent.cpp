#include <windows.h>
#include <objbase.h>
#include <mmsystem.h>

#include "veve/VeveComponent.h"

#include "host/Commands.h"
#include "host/Settings.h"
#include "host/IWindowServices.h"
#include "managers/IHookManager.h"
#include "strip/IStrip.h"
#include "veve/VeveModel.h"

namespace {

const DWORD kRefreshInterval = 2000;
const double kNoScrollerFrameTarget = 100.0;
const double kShortestWait = 0.1;
const UINT kWindowCommandTimeout = 500;

// Capture flags of CmdCaptureWindow: in normal mode the picture also goes to the texture atlas and the window
// is moved out of sight while it is copied.
const int kCaptureNormalMode = 3;
const int kCaptureOtherModes = 1;

class PerformanceCounter final : public IFrameCounter {
public:
    LONGLONG Frequency() override
    {
        LARGE_INTEGER f;
        return QueryPerformanceFrequency(&f) ? f.QuadPart : 0;
    }
    LONGLONG Counter() override
    {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }
    // A spin would keep a whole core busy for as long as the view is shown. The system's timer runs at 1 ms
    // while the fast frames run (EnterScrollMode), so a sleep ends within about a millisecond of its time;
    // rounded to the nearest, and never 0, which would only yield and come straight back.
    void Wait(double ms) override
    {
        const double rounded = ms + 0.5;
        Sleep(rounded < 1 ? 1 : static_cast<DWORD>(rounded));
    }
};

// The finest period of the system's timer, asked for while the fast frames run.
const UINT kFramePeriodMs = 1;

// A block of zeros for a host without settings: nothing arranges, nothing animates.
Settings* NoSettings()
{
    static Settings none = {};
    return &none;
}

HWND AsWindow(intptr_t arg)
{
    return reinterpret_cast<HWND>(arg);
}

void SendSystemCommand(HWND window, WPARAM command)
{
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(window, WM_SYSCOMMAND, command, 0, SMTO_ABORTIFHUNG, kWindowCommandTimeout, &answer);
}

}  // namespace

IFrameCounter* PerformanceFrameCounter()
{
    static PerformanceCounter counter;
    return &counter;
}

double FastFrameWait(double frameTimeMs, double spentMs)
{
    double target = frameTimeMs < 0 ? kNoScrollerFrameTarget : frameTimeMs / 2;
    double wait = target - spentMs;
    return wait > 0 ? wait : 0;
}

VeveComponent::VeveComponent(IHost* host, IDispatcher* dispatcher, const VeveSeams& seams)
    : host_(host),
      dispatcher_(dispatcher),
      parts_(seams.parts ? seams.parts : DefaultVeveParts()),
      clock_(seams.clock ? seams.clock : GetTickCount),
      counter_(seams.counter ? seams.counter : PerformanceFrameCounter())
{
}

VeveComponent::~VeveComponent()
{
    // Only reached after the thread has gone; a thread that was killed leaves its pieces here.
    exiting_ = true;
    DeleteScroller();
    ReleasePieces();
    if (threadEnd_) {
        CloseHandle(threadEnd_);
    }
}

int VeveComponent::Init()
{
    struct Handler {
        int cmd;
        CommandHandler handler;
    };
    typedef VeveComponent V;
    static const Handler handlers[] = {
        {CmdSetVeveName, CommandHandlerOf<V, &V::OnSetVeveName>},
        {CmdArrangeVeve, CommandHandlerOf<V, &V::OnArrangeVeve>},
        {CmdShowDesktop, CommandHandlerOf<V, &V::OnShowDesktop>},
        {CmdCaptureWindow, CommandHandlerOf<V, &V::OnCaptureWindow>},
        {CmdCloneVeve, CommandHandlerOf<V, &V::OnCloneVeve>},
        {CmdInvalidateThumbnail, CommandHandlerOf<V, &V::OnInvalidateThumbnail>},
        {CmdApplyThumbnails, CommandHandlerOf<V, &V::OnApplyThumbnails>},
        {CmdSettingsChanged, CommandHandlerOf<V, &V::OnSettingsChanged>},
        {CmdUserScrollBegin, CommandHandlerOf<V, &V::OnUserScrollBegin>},
        {CmdUserScrollEnd, CommandHandlerOf<V, &V::OnUserScrollEnd>},
        {CmdDragBegin, CommandHandlerOf<V, &V::OnDragBegin>},
        {CmdDragEnd, CommandHandlerOf<V, &V::OnDragEnd>},
        {CmdMoveToWindow, CommandHandlerOf<V, &V::OnMoveToWindow>},
        {CmdCaptureCentreWindow, CommandHandlerOf<V, &V::OnCaptureCentreWindow>},
        {CmdStart, CommandHandlerOf<V, &V::OnStart>},
        {CmdStop, CommandHandlerOf<V, &V::OnStop>},
        {CmdLoadVeve, CommandHandlerOf<V, &V::OnLoadVeve>},
        {CmdSaveVeve, CommandHandlerOf<V, &V::OnSaveVeve>},
        {CmdRestoreAllWindows, CommandHandlerOf<V, &V::OnRestoreAllWindows>},
        {CmdCloseVeve, CommandHandlerOf<V, &V::OnCloseVeve>},
        {CmdWindowAppeared, CommandHandlerOf<V, &V::OnWindowAppeared>},
        {CmdWindowVanished, CommandHandlerOf<V, &V::OnWindowVanished>},
        {CmdCloseWindow, CommandHandlerOf<V, &V::OnCloseWindow>},
        {CmdMaximizeWindow, CommandHandlerOf<V, &V::OnMaximizeWindow>},
        {CmdMinimizeWindow, CommandHandlerOf<V, &V::OnMinimizeWindow>},
        {CmdTogglePinned, CommandHandlerOf<V, &V::OnTogglePinned>},
        {CmdRecollectDesktop, CommandHandlerOf<V, &V::OnRecollectDesktop>},
        {CmdGetCurrentWindow, CommandHandlerOf<V, &V::OnGetCurrentWindow>},
    };
    static_assert(sizeof handlers / sizeof handlers[0] == 28, "the Veve serves 28 commands");
    for (const Handler& h : handlers) {
        dispatcher_->RegisterCommand(h.cmd, h.handler);
    }
    return 0;
}

// ---- Thread life ----

int VeveComponent::ThreadInit()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_SPEED_OVER_MEMORY);
    scrollMode_ = false;
    scroller_ = nullptr;
    draggedWindow_ = nullptr;
    lastApplyTime_ = 0;
    lastRefreshTime_ = 0;
    refreshed_ = false;
    dragPlaceholderId_ = -1;
    exiting_ = false;
    model_ = host_->CreateVeveModel();
    paddingCopy_ = GetSettingsBlock()->OrderPadding;
    upkeep_ = parts_->MakeUpkeep(this);
    movers_ = parts_->MakeMovers(this);
    desktop_ = parts_->MakeDesktop(this);
    if (!model_ || !upkeep_ || !movers_ || !desktop_) {
        // ThreadExit will not run: nothing made here may outlive the failed start.
        ReleasePieces();
        CoUninitialize();
        return -1;
    }
    return 0;
}

// The thread's one message loop. Its command queue was opened by the dispatcher before ThreadInit: a
// command's wake-up runs the queue when it is dispatched, here as in any modal loop.
int VeveComponent::Run()
{
    if (threadEnd_) {
        ResetEvent(threadEnd_);
    } else {
        threadEnd_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    loopEnded_ = false;
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    timer_ = SetTimer(nullptr, 0, 0, nullptr);
    while (!dispatcher_->IsStopRequested()) {
        if (scrollMode_) {
            FastFrame();
            continue;
        }
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == -1) {
            break;
        }
        if (got == 0) {
            continue;  // WM_QUIT only leads to the stop test
        }
        HandleMessage(&msg, true);
    }
    KillTimer(nullptr, timer_);
    timer_ = 0;
    loopEnded_ = true;
    if (threadEnd_) {
        SetEvent(threadEnd_);
    }
    return 0;
}

void VeveComponent::OnThreadMessage(MSG*)
{
}

void VeveComponent::HandleMessage(MSG* msg, bool timerTicks)
{
    TranslateMessage(msg);
    DispatchMessageA(msg);
    if (dispatcher_->ProcessMessage(msg) == 0) {
        return;  // a command wake-up, whose dispatch ran the queue
    }
    if (timerTicks && !msg->hwnd && msg->message == WM_TIMER && msg->wParam == timer_) {
        OnTimer();
    }
}

void VeveComponent::FastFrame()
{
    const LONGLONG frequency = counter_->Frequency();
    const LONGLONG start = counter_->Counter();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        HandleMessage(&msg, false);
    }
    OnTimer();
    if (frequency <= 0) {
        return;
    }
    const LONGLONG worked = counter_->Counter();
    const double msPerCount = 1000.0 / static_cast<double>(frequency);
    const double wait = FastFrameWait(scroller_ ? scroller_->GetFrameTime() : -1.0,
                                      static_cast<double>(worked - start) * msPerCount);
    if (wait < kShortestWait) {
        return;
    }
    counter_->Wait(wait);
}

int VeveComponent::OnTimer()
{
    if (!host_->IsEnabled()) {
        return 0;
    }
    if (scroller_) {
        scroller_->ScrollerTick();
    }
    if (!refreshed_ || Now() - lastRefreshTime_ >= kRefreshInterval) {
        Refresh();
    }
    return 0;
}

int VeveComponent::ThreadExit()
{
    exiting_ = true;
    DeleteScroller();
    if (upkeep_) {
        upkeep_->RestoreAllWindows();
    }
    ReleasePieces();
    CoUninitialize();
    return 0;
}

void VeveComponent::DeleteScroller()
{
    if (IVeveScroller* scroller = scroller_) {
        scroller->EndMotion();
        scroller_ = nullptr;
        delete scroller;
    }
    if (scrollMode_) {
        LeaveScrollMode();
    }
}

void VeveComponent::ReleasePieces()
{
    // Readers on other threads test the fields, so each is cleared before its object goes.
    if (IVeveModel* model = model_) {
        model_ = nullptr;
        model->Release();
    }
    if (IVeveDesktop* desktop = desktop_) {
        desktop_ = nullptr;
        delete desktop;
    }
    delete movers_;
    movers_ = nullptr;
    delete upkeep_;
    upkeep_ = nullptr;
}

// ---- IVeveInfo ----

bool VeveComponent::IsVeveWindow(HWND window)
{
    return parts_->IsVeveWindow(window);
}

int VeveComponent::WaitThreadEnd()
{
    HANDLE threadEnd = threadEnd_;
    if (!threadEnd || loopEnded_) {
        return 0;
    }
    return WaitForSingleObject(threadEnd, INFINITE) == WAIT_OBJECT_0 ? 0 : -1;
}

bool VeveComponent::IsDesktopShown()
{
    IVeveDesktop* desktop = desktop_;
    return desktop && desktop->IsShown();
}

// ---- Helpers of the commands and the pieces ----

Settings* VeveComponent::GetSettingsBlock()
{
    Settings* settings = host_->GetSettings();
    return settings ? settings : NoSettings();
}

IVeveWindow* VeveComponent::FindOnVeve(HWND window)
{
    return window && model_ ? Model()->FindByHwnd(window, nullptr) : nullptr;
}

int VeveComponent::ExecuteOnMainThread(int cmd, intptr_t arg)
{
    if (exiting_) {
        return host_->Post(cmd, arg) < 0 ? -1 : 0;
    }
    return host_->Execute(cmd, arg);
}

int VeveComponent::EnterScrollMode()
{
    if (scrollMode_) {
        return 0;
    }
    if (ExecuteOnMainThread(CmdSetMode, HostModeScrolling) < 0) {
        return -1;
    }
    scrollMode_ = true;
    timeBeginPeriod(kFramePeriodMs);
    PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
    return 0;
}

int VeveComponent::LeaveScrollMode()
{
    if (!scrollMode_) {
        return -1;
    }
    scrollMode_ = false;
    timeEndPeriod(kFramePeriodMs);
    ExecuteOnMainThread(CmdSetMode, HostModeNormal);
    return 0;
}

int VeveComponent::Refresh()
{
    refreshed_ = true;
    return upkeep_ ? upkeep_->RefreshWindows() : -1;
}

int VeveComponent::SetBusyText(const char* text)
{
    IWindowServices* services = host_->GetWindowServices();
    return services ? services->SetBusyText(text) : -1;
}

int VeveComponent::TogglePinned(IVeveWindow* entry)
{
    if (!entry) {
        return -1;
    }
    HWND window = entry->GetHwnd();
    int flags = entry->GetFlags();
    // The z-order change waits for the window's thread: a hung application gets it posted instead.
    auto zOrderFlags = [&] {
        const UINT keep = SWP_NOMOVE | SWP_NOSIZE;
        return upkeep_ && !upkeep_->MayWaitFor(window) ? keep | SWP_ASYNCWINDOWPOS : keep;
    };
    if (flags & VeveWindowPinned) {
        if (!(flags & VeveWindowTopmostByItself)) {
            SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, zOrderFlags());
        }
        entry->SetFlags(flags & ~VeveWindowPinned);
    } else if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        entry->SetFlags(flags | VeveWindowPinned | VeveWindowTopmostByItself);
    } else {
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, zOrderFlags());
        entry->SetFlags((flags & ~VeveWindowTopmostByItself) | VeveWindowPinned);
    }
    return 0;
}

int VeveComponent::CaptureEntry(IVeveWindow* entry)
{
    int flags = host_->GetMode() == HostModeNormal ? kCaptureNormalMode : kCaptureOtherModes;
    return upkeep_->CaptureThumbnail(entry, flags);
}

// ---- Command handlers ----

int VeveComponent::OnSetVeveName(intptr_t arg)
{
    const char* const* name = reinterpret_cast<const char* const*>(arg);
    Model()->SetName(name ? *name : nullptr);
    host_->Post(CmdVeveNameChanged, 0);
    return 0;
}

int VeveComponent::OnArrangeVeve(intptr_t arg)
{
    if (!host_->IsEnabled()) {
        return -1;
    }
    // The command answers only whether it was taken: the arranging's own outcome (a refused busy mode) is not
    // its result.
    movers_->ArrangeVeveWindows(static_cast<int>(arg));
    return 0;
}

int VeveComponent::OnShowDesktop(intptr_t)
{
    return desktop_.load()->ShowDesktop();
}

int VeveComponent::OnCaptureWindow(intptr_t arg)
{
    HWND window = AsWindow(arg);
    if (!window) {
        return -1;
    }
    Refresh();
    IVeveWindow* entry = FindOnVeve(window);
    return entry ? CaptureEntry(entry) : -1;
}

int VeveComponent::OnCloneVeve(intptr_t arg)
{
    CloneVeveRequest* request = reinterpret_cast<CloneVeveRequest*>(arg);
    if (!request) {
        return 0;
    }
    request->out = nullptr;
    Refresh();
    return CloneVeve(model_, request->flags, &request->out) == 0 && request->out ? 0 : -1;
}

int VeveComponent::OnInvalidateThumbnail(intptr_t arg)
{
    HWND window = AsWindow(arg);
    if (!window) {
        return -1;
    }
    Refresh();
    IVeveWindow* entry = FindOnVeve(window);
    if (!entry) {
        return -1;
    }
    entry->SetThumbnailTime(0);  // refused, and the time kept, when the entry has no thumbnail
    return 0;
}

int VeveComponent::OnApplyThumbnails(intptr_t arg)
{
    IVeveModel* pass = reinterpret_cast<IVeveModel*>(arg);
    if (!pass) {
        return -1;
    }
    bool taken = false;
    VeveCursor cursor;
    for (IVeveWindow* from = pass->First(&cursor); from; from = pass->Next(&cursor, false)) {
        IVideoSurface* surface = from->GetThumbnail();
        if (!surface) {
            continue;
        }
        IVeveWindow* live = Model()->FindById(from->GetId(), nullptr);
        if (!live) {
            continue;
        }
        // The pass copied the loop before it captured; a thumbnail taken here since then is the newer one. Only
        // the time decides: a pass usually captures into the very surface the live entry holds (its size did not
        // change), and then the picture is new but only its time tells.
        const unsigned time = from->GetThumbnailTime();
        if (live->GetThumbnail() && static_cast<int>(time - live->GetThumbnailTime()) <= 0) {
            continue;
        }
        live->SetThumbnail(surface);
        live->SetThumbnailTime(time);
        taken = true;
    }
    IStrip* strip = host_->GetStrip();
    if (taken && strip && strip->IsVisibleOrShowing()) {
        host_->Post(CmdRefreshMap, 0);
    }
    pass->Release();
    return 0;
}

int VeveComponent::OnSettingsChanged(intptr_t)
{
    Settings* settings = GetSettingsBlock();
    const float padding = settings->OrderPadding;
    if (settings->AutoArrange && padding != paddingCopy_) {
        if (host_->IsEnabled()) {
            movers_->ArrangeVeveWindows(0);
        }
        paddingCopy_ = padding;
    }
    return 0;
}

int VeveComponent::OnUserScrollBegin(intptr_t)
{
    Refresh();
    if (scroller_) {
        scroller_->BeginUserScroll();
    }
    return 0;
}

int VeveComponent::OnUserScrollEnd(intptr_t)
{
    if (scroller_) {
        scroller_->EndUserScroll();
    }
    return 0;
}

// The hook manager sends 19 and 20 around every move or size loop, of pinned windows too. Only a drag that
// began may end: a pinned window refused by 19 must not lose its pin (and keep its topmost place) at 20.
int VeveComponent::OnDragBegin(intptr_t arg)
{
    HWND window = AsWindow(arg);
    draggedWindow_ = nullptr;
    const int result = movers_->DragBegin(window);
    if (result == 0) {
        draggedWindow_ = window;
    }
    return result;
}

int VeveComponent::OnDragEnd(intptr_t arg)
{
    const int result = movers_->DragEnd(AsWindow(arg));
    draggedWindow_ = nullptr;
    return result;
}

int VeveComponent::OnMoveToWindow(intptr_t arg)
{
    HWND window = AsWindow(arg);
    if (!window) {
        return -1;
    }
    Refresh();
    if (!scroller_) {
        return 0;
    }
    Settings* settings = GetSettingsBlock();
    unsigned duration = settings->VeveAnimation ? static_cast<unsigned>(settings->MoveToWindowTime) : 0;
    return scroller_->BeginMoveToWindow(window, duration);
}

int VeveComponent::OnCaptureCentreWindow(intptr_t)
{
    IHookManager* hooks = host_->GetHookManager();
    if (hooks && hooks->IsWindowMoving()) {
        return -1;
    }
    Refresh();
    IVeveWindow* entry = upkeep_->FindCurrentWindow(0);
    if (!entry || upkeep_->IsThumbnailFresh(entry)) {
        return -1;
    }
    return OnCaptureWindow(reinterpret_cast<intptr_t>(entry->GetHwnd()));
}

int VeveComponent::OnStart(intptr_t)
{
    if (!scroller_) {
        IVeveScroller* scroller = parts_->MakeScroller(this);
        if (!scroller) {
            return -1;
        }
        if (scroller->CreateView() != 0) {
            delete scroller;
            return -1;
        }
        scroller->SetModel(model_);
        scroller_ = scroller;
    }
    if (host_->IsEnabled()) {
        movers_->ArrangeVeveWindows(1);
    }
    return 0;
}

int VeveComponent::OnStop(intptr_t)
{
    // The motion ends first: hiding the view draws it once more, and it should still show the thumbnails.
    DeleteScroller();
    VeveCursor cursor;
    for (IVeveWindow* entry = Model()->First(&cursor); entry; entry = Model()->Next(&cursor, false)) {
        entry->SetThumbnail(nullptr);
    }
    return 0;
}

int VeveComponent::OnLoadVeve(intptr_t arg)
{
    char* path = reinterpret_cast<char*>(arg);
    if (!path) {
        return -1;
    }
    int result = LoadVeve(path);
    host_->Free(path);
    return result;
}

int VeveComponent::OnSaveVeve(intptr_t arg)
{
    SaveVeveRequest* request = reinterpret_cast<SaveVeveRequest*>(arg);
    if (!request) {
        return -1;
    }
    IVeveModel* model = request->model;
    request->model = nullptr;  // ours from here on, whatever happens
    if (!request->path) {
        if (model) {
            model->Release();
        }
        return -1;
    }
    return SaveVeve(request->path, model, request->flags);
}

int VeveComponent::OnRestoreAllWindows(intptr_t)
{
    upkeep_->RestoreAllWindows();
    return 0;
}

int VeveComponent::OnCloseVeve(intptr_t)
{
    return CloseVeve();
}

int VeveComponent::OnWindowAppeared(intptr_t arg)
{
    HWND window = AsWindow(arg);
    if (!window || !host_->IsInteractiveMode()) {
        return -1;
    }
    Refresh();
    IVeveWindow* entry = FindOnVeve(window);
    if (!entry || !entry->IsPresentUnpinned()) {
        return -1;
    }
    // The window list was refreshed just above: the capture needs no second refresh. A burst of new windows
    // reports each one twice or more, and every refresh walks all the desktop's windows.
    if (!entry->GetThumbnail()) {
        CaptureEntry(entry);
    }
    if (scroller_) {
        movers_->MakeRoom(entry);
    }
    return 0;
}

int VeveComponent::OnWindowVanished(intptr_t arg)
{
    HWND window = AsWindow(arg);
    if (!window || !host_->IsInteractiveMode()) {
        return -1;
    }
    Refresh();
    IVeveWindow* entry = FindOnVeve(window);
    if (!entry) {
        return -1;
    }
    upkeep_->MarkMissing(entry);
    if (scroller_) {
        movers_->CloseGap(entry);
    }
    return 0;
}

int VeveComponent::OnCloseWindow(intptr_t arg)
{
    HWND window = AsWindow(arg);
    if (!FindOnVeve(window)) {
        return -1;
    }
    SendSystemCommand(window, SC_CLOSE);
    return 0;
}

int VeveComponent::OnMaximizeWindow(intptr_t arg)
{
    if (IWindowServices* services = host_->GetWindowServices()) {
        services->MaximizeWindow(AsWindow(arg));
    }
    return 0;
}

int VeveComponent::OnMinimizeWindow(intptr_t arg)
{
    HWND window = AsWindow(arg);
    IVeveWindow* entry = FindOnVeve(window);
    if (!entry) {
        return -1;
    }
    // Minimized from where it stands off the screen, it would also restore there.
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    upkeep_->MoveIntoArea(entry, &screen);
    SendSystemCommand(window, SC_MINIMIZE);
    return 0;
}

int VeveComponent::OnTogglePinned(intptr_t arg)
{
    return TogglePinned(FindOnVeve(AsWindow(arg)));
}

int VeveComponent::OnRecollectDesktop(intptr_t)
{
    if (scroller_) {
        scroller_->RecollectDesktop();
    }
    return 0;
}

int VeveComponent::OnGetCurrentWindow(intptr_t)
{
    Refresh();
    IVeveWindow* entry = upkeep_->FindCurrentWindow(1);
    return entry ? static_cast<int>(reinterpret_cast<intptr_t>(entry->GetHwnd())) : 0;
}

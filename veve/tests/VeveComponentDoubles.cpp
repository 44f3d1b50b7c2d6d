/*
 * Supplies scripted doubles for the parts a VeveComponent works with, plus a fake host, so a test
 * can steer the component and read back what it did. FakeParts builds the parts around one shared
 * event log and script: the script decides what they answer, and the log keeps the order of calls.
 * Some parts also act on the component, by filling its model or switching scroll mode. The host
 * logs commands and posts before routing them, while its window services write to a separate
 * process-wide log.
 */
#include <windows.h>

#include "veve/tests/VeveComponentDoubles.h"

#include <atomic>
#include <cstring>
#include <new>

#include "host/MessageWait.h"

namespace {

// Atomic so that one thread can move the clock while another reads it. Time stands still between
// calls to SetTestClock, which makes time stamps exact.
std::atomic<DWORD> g_now{100000};

// Gives the handle as lowercase hex without a prefix, so a window 0x1A2B appears in the log as
// "1a2b".
std::string WindowName(HWND window)
{
    return Event("%llx", static_cast<long long>(reinterpret_cast<intptr_t>(window)));
}

class FakeUpkeep final : public IVeveUpkeep {
public:
    FakeUpkeep(VeveComponent* c, EventLog* log, PartsScript* script, FakeSurface* surface)
        : c_(c), log_(log), script_(script), surface_(surface)
    {
    }
    int RefreshWindows() override
    {
        log_->Add("refresh");
        // Only adds: a window already in the model is left alone, and one dropped from the script
        // stays in the model.
        for (HWND window : script_->windows) {
            if (!c_->Model()->FindByHwnd(window, nullptr)) {
                c_->Model()->AddWindow(window);
            }
        }
        c_->SetLastRefreshTime(c_->Now());
        return 0;
    }
    // The flags reach the log but don't affect the answer, which depends on the script's current
    // window alone.
    IVeveWindow* FindCurrentWindow(int flags) override
    {
        log_->Add(Event("current %lld", flags));
        return c_->FindOnVeve(script_->current);
    }
    int CaptureThumbnail(IVeveWindow* entry, int flags) override
    {
        log_->Add(Event("capture %lld flags %lld", entry->GetId(), flags));
        // Only a scripted result of 0 touches the entry. With any other value it keeps its former
        // thumbnail and time, and the caller gets that value back.
        if (script_->captureResult == 0) {
            entry->SetThumbnail(surface_->AsSurface());
            entry->SetThumbnailTime(c_->Now());
        }
        return script_->captureResult;
    }
    bool IsThumbnailFresh(IVeveWindow*) override { return script_->fresh; }
    int ApplyPositions() override
    {
        log_->Add("apply");
        return 0;
    }
    // Logs just the right edge of the area and moves nothing; the area must not be null.
    int MoveIntoArea(IVeveWindow* entry, const RECT* area) override
    {
        log_->Add(Event("into area %lld right %lld", entry->GetId(), area->right));
        return 0;
    }
    int RestoreAllWindows() override
    {
        log_->Add("restore");
        return 0;
    }
    int MarkMissing(IVeveWindow* entry) override
    {
        log_->Add(Event("missing %lld", entry->GetId()));
        // Adds the missing bit to the flags already there, so the entry's other state survives.
        entry->SetFlags(entry->GetFlags() | VeveWindowMissing);
        return 0;
    }
    bool MayWaitFor(HWND) override { return true; }

private:
    VeveComponent* c_;
    EventLog* log_;
    PartsScript* script_;
    FakeSurface* surface_;
};

class FakeMovers final : public IVeveMovers {
public:
    FakeMovers(EventLog* log, PartsScript* script) : log_(log), script_(script) {}
    int ArrangeVeveWindows(int flags) override
    {
        log_->Add(Event("arrange %lld", flags));
        return script_->arrangeResult;
    }
    int DragBegin(HWND window) override
    {
        log_->Add("drag begin " + WindowName(window));
        return 0;
    }
    int DragEnd(HWND window) override
    {
        log_->Add("drag end " + WindowName(window));
        return 0;
    }
    int MakeRoom(IVeveWindow* entry) override
    {
        log_->Add(Event("make room %lld", entry->GetId()));
        return 0;
    }
    int CloseGap(IVeveWindow* entry) override
    {
        log_->Add(Event("close gap %lld", entry->GetId()));
        return 0;
    }

private:
    EventLog* log_;
    PartsScript* script_;
};

// The stand-in scroller and view: enters and leaves scroll mode when the script says so, as showing and
// hiding the view does.
class FakeScroller final : public IVeveScroller {
public:
    FakeScroller(VeveComponent* c, EventLog* log, PartsScript* script, volatile long* ticks)
        : c_(c), log_(log), script_(script), ticks_(ticks)
    {
        log_->Add("scroller made");
    }
    // Logs the deletion, so the log must outlive the scroller.
    ~FakeScroller() { log_->Add("scroller deleted"); }
    int CreateView() override
    {
        log_->Add("view");
        return script_->failView ? -1 : 0;
    }
    int SetModel(IVeveModel* model) override
    {
        // Compares addresses, so a copy of the component's model counts as "other model" even with
        // equal contents.
        log_->Add(model == c_->Model() ? "live model" : "other model");
        return 0;
    }
    int ScrollerTick() override
    {
        // Ticks are counted instead of logged, which keeps a running scroller from flooding the
        // log. The interlocked step keeps the count right across threads.
        InterlockedIncrement(ticks_);
        if (script_->enterScrollOnTick && !c_->IsInScrollMode()) {
            c_->EnterScrollMode();
        }
        // Checked after entering, so with both switches set a single tick can enter scroll mode
        // and leave it again.
        if (script_->leaveScrollOnTick && c_->IsInScrollMode()) {
            c_->LeaveScrollMode();
        }
        return 0;
    }
    int BeginUserScroll() override
    {
        log_->Add("user scroll begin");
        return 0;
    }
    int EndUserScroll() override
    {
        log_->Add("user scroll end");
        return 0;
    }
    int BeginMoveToWindow(HWND window, unsigned duration) override
    {
        log_->Add("move to " + WindowName(window) + Event(" in %lld", duration));
        return 0;
    }
    int EndMotion() override
    {
        log_->Add("end motion");
        // Ending the motion leaves scroll mode whatever the script's switches say, but only if the
        // component is in it.
        if (c_->IsInScrollMode()) {
            c_->LeaveScrollMode();
        }
        return 0;
    }
    bool IsMoving() override { return false; }
    double GetFrameTime() override { return script_->frameTime; }
    int RecollectDesktop() override
    {
        log_->Add("recollect");
        return 0;
    }

private:
    VeveComponent* c_;
    EventLog* log_;
    PartsScript* script_;
    // Points at the counter inside FakeParts, which must therefore outlive the scroller.
    volatile long* ticks_;
};

class FakeDesktop final : public IVeveDesktop {
public:
    FakeDesktop(EventLog* log, PartsScript* script) : log_(log), script_(script) {}
    ~FakeDesktop() { log_->Add("desktop deleted"); }
    bool IsShown() override { return script_->desktopShown; }
    int ShowDesktop() override
    {
        log_->Add("show desktop");
        return 0;
    }

private:
    EventLog* log_;
    PartsScript* script_;
};

}  // namespace

DWORD WINAPI TestClock()
{
    return g_now;
}

void SetTestClock(DWORD now)
{
    g_now = now;
}

IVeveUpkeep* FakeParts::MakeUpkeep(VeveComponent* c)
{
    return new FakeUpkeep(c, log_, script_, &captured);
}

IVeveMovers* FakeParts::MakeMovers(VeveComponent*)
{
    return new FakeMovers(log_, script_);
}

IVeveScroller* FakeParts::MakeScroller(VeveComponent* c)
{
    return new FakeScroller(c, log_, script_, &ticks);
}

IVeveDesktop* FakeParts::MakeDesktop(VeveComponent*)
{
    // A scripted failure returns null and logs nothing.
    return script_->failDesktop ? nullptr : new FakeDesktop(log_, script_);
}

// ---- The host ----

FakeVeveHost::FakeVeveHost() : store_(&log_), services_(this)
{
    SetDefaultSettings(&settings_);
    mainThreadId = GetCurrentThreadId();
    // Manual reset and initially unset: once signalled, it releases every waiter and stays set.
    shutdownEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    interactive = true;
    settingsBlock = &settings_;
    loopStore = &store_;
    windowServices = &services_;
    stripQuery = &strip_;
    hookManager = &hooks_;
}

FakeVeveHost::~FakeVeveHost()
{
    // Cleared before the event is closed, so whatever the router lets go of here still finds the
    // handle open.
    router_.Clear();
    CloseHandle(shutdownEvent);
}

int FakeVeveHost::Execute(int cmd, intptr_t arg)
{
    // Mode changes are answered here and never reach the router. With refusedMode 3, a request for
    // 3 logs "execute 11 3", returns -1 and leaves hostMode_ as it was.
    if (cmd == CmdSetMode) {
        log_.Add(Event("execute 11 %lld", arg));
        if (arg == refusedMode) {
            return -1;
        }
        hostMode_ = static_cast<int>(arg);
        return 0;
    }
    // The clone command's argument is the address of a request, as QueryVeveModel sends it, so
    // logging it would give a different number on each run.
    if (cmd != CmdCloneVeve) {
        log_.Add(Event("execute %lld %lld", cmd, arg));
    }
    return router_.Execute(cmd, arg);
}

int FakeVeveHost::Post(int cmd, intptr_t arg)
{
    log_.Add(Event("post %lld %lld", cmd, arg));
    // Posts only if some dispatcher has the command. Otherwise the post is still logged and counts
    // as success, so a test needn't register a receiver for every command.
    for (int i = 0; i < router_.Count(); ++i) {
        if (router_.At(i)->HasCommand(cmd)) {
            return router_.Post(cmd, arg);
        }
    }
    return 0;
}

IDispatcher* FakeVeveHost::CreateThreadedDispatcher()
{
    return new (std::nothrow) ThreadedDispatcher(this);
}

int FakeVeveHost::DestroyDispatcher(IDispatcher* dispatcher)
{
    if (!dispatcher) {
        return -1;
    }
    // The cast is unchecked, so the pointer must really refer to a Dispatcher; it is dead after
    // this call.
    delete static_cast<Dispatcher*>(dispatcher);
    return 0;
}

IVeveModel* FakeVeveHost::CreateVeveModel()
{
    IVeveModel* model = nullptr;
    return NewVeveModel(&model) == 0 ? model : nullptr;
}


// ---- The window services stand-in ----

EventLog& ServicesLog()
{
    // Created on first use and shared by all RecordingServices, so entries carry over from one
    // host to the next within a process.
    static EventLog log;
    return log;
}

RecordingServices::RecordingServices(IHost* host) : StandInWindowServices(host), host_(host) {}
int RecordingServices::EnumMonitors(RECT*, int) { return -1; }
int RecordingServices::FitRect(RECT*, const RECT*, const RECT*, bool, bool) { return -1; }
bool RecordingServices::IsPseudoMaximized(HWND) { return false; }
int RecordingServices::EndPseudoMaximize(HWND) { return -1; }
int RecordingServices::MoveTopWindow(HWND, int, int, int) { return -1; }
int RecordingServices::GetWorkArea(RECT*) { return -1; }
float RecordingServices::GetMonitorCoverage(HWND) { return 0.0f; }
HWND RecordingServices::GetFullScreenWindow() { return nullptr; }
int RecordingServices::GetModulePath(char*, int) { return -1; }
int RecordingServices::SetWindowFlags(HWND, DWORD) { return -1; }
DWORD RecordingServices::GetWindowFlags(HWND) { return 0; }
int RecordingServices::RemoveWindowFlags(HWND) { return -1; }
int RecordingServices::DropDataObject(HWND, IDataObject*, const POINT*) { return -1; }
WORD RecordingServices::GetHookRunValue() { return 0; }

int RecordingServices::MaximizeWindow(HWND window)
{
    ServicesLog().Add("maximize " + WindowName(window));
    return -1;
}

int RecordingServices::SetBusyText(const char* text)
{
    // The text must not be null, since it is appended to a std::string.
    ServicesLog().Add(std::string("busy ") + text);
    return 0;
}

IVeveModel* RecordingServices::QueryVeveModel(int flags)
{
    // The request lives on this stack frame, so the handler must fill it before Execute returns.
    // If none sets out, the caller gets null, just as on a negative result.
    CloneVeveRequest request = {flags, nullptr};
    if (!host_ || host_->Execute(CmdCloneVeve, reinterpret_cast<intptr_t>(&request)) < 0) {
        return nullptr;
    }
    return request.out;
}

DWORD RecordingServices::WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms)
{
    // The leading :: picks the free function; without it the name would find this member, which
    // would call itself endlessly.
    return ::WaitWithMessages(count, handles, waitAll, ms);
}

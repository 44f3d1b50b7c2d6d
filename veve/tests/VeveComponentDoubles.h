#pragma once
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/Raii.h"
#include "host/CommandRouter.h"
#include "host/Commands.h"
#include "host/Settings.h"
#include "host/ThreadedDispatcher.h"
#include "testsupport/StandInHost.h"
#include "testsupport/StandInModules.h"
#include "testsupport/StandInWindowServices.h"
#include "loopfiles/IVeveStore.h"
#include "managers/IHookManager.h"
#include "strip/IStrip.h"
#include "veve/VeveComponent.h"
#include "veve/tests/VeveDoubles.h"

// What the Veve thread and the test thread note down, in order.
class EventLog {
public:
    void Add(const std::string& event)
    {
        Lock lock(lock_);
        events_.push_back(event);
    }
    std::vector<std::string> Take()
    {
        Lock lock(lock_);
        std::vector<std::string> taken;
        taken.swap(events_);
        return taken;
    }
    int Count(const std::string& event)
    {
        Lock lock(lock_);
        int n = 0;
        for (const std::string& e : events_) {
            n += e == event;
        }
        return n;
    }

private:
    CriticalSection lock_;
    std::vector<std::string> events_;
};

inline std::string Event(const char* format, long long a = 0, long long b = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The window services of these tests: nothing moves or changes a real window; busy texts and maximize calls are
// noted; QueryVeveModel asks the host for a copy as the host's does.
EventLog& ServicesLog();

struct RecordingServices : StandInWindowServices {
    explicit RecordingServices(IHost* host);
    int EnumMonitors(RECT*, int) override;
    int FitRect(RECT*, const RECT*, const RECT*, bool, bool) override;
    bool IsPseudoMaximized(HWND) override;
    int EndPseudoMaximize(HWND) override;
    int MoveTopWindow(HWND, int, int, int) override;
    int GetWorkArea(RECT*) override;
    float GetMonitorCoverage(HWND) override;
    int MaximizeWindow(HWND window) override;
    HWND GetFullScreenWindow() override;
    int GetModulePath(char*, int) override;
    IVeveModel* QueryVeveModel(int flags) override;
    DWORD WaitWithMessages(int count, const HANDLE* handles, BOOL waitAll, DWORD ms) override;
    int SetWindowFlags(HWND, DWORD) override;
    DWORD GetWindowFlags(HWND) override;
    int RemoveWindowFlags(HWND) override;
    int SetBusyText(const char* text) override;
    int DropDataObject(HWND, IDataObject*, const POINT*) override;
    WORD GetHookRunValue() override;

private:
    IHost* host_;
};

struct FakeHookManager : StandInHookManager {
    FakeHookManager() { reportResult = 0; }
};

typedef StandInStrip FakeStrip;

// The loop store: notes what the Veve asks of it.
class FakeStore : public StandInVeveStore {
public:
    explicit FakeStore(EventLog* log) : log_(log) {}
    IVeveModel* ReadVeveFile(const char* path) override
    {
        log_->Add(std::string("read ") + path);
        IVeveModel* model = nullptr;
        if (readable && NewVeveModel(&model) == 0) {
            model->SetName("Loaded");
        }
        return model;
    }
    int WriteVeveFile(IVeveModel* model, const char* path) override
    {
        log_->Add(std::string("write ") + path + Event(" %lld", model->GetCount()));
        model->SetName("Written");
        return writeResult;
    }
    int LaunchVeveWindows(IVeveModel*, const char* folder) override
    {
        log_->Add(std::string("launch ") + folder);
        return launchResult;
    }
    int CaptureVeveWindows(IVeveModel*, int flags) override
    {
        log_->Add(Event("capture documents %lld", flags));
        return 0;
    }
    bool HasAppHandler(HWND window) override { return served.count(window) != 0; }

    bool readable = true;
    int writeResult = 0;
    int launchResult = 0;
    std::set<HWND> served;

private:
    EventLog* log_;
};

// A host that notes every command the Veve sends, answers mode changes itself (as the main thread would) and
// routes the rest to the dispatchers attached to it. Blocks from Alloc and StrDup are counted.
class FakeVeveHost : public StandInHostWithHeap {
public:
    FakeVeveHost();
    ~FakeVeveHost() override;

    void Attach(IDispatcher* dispatcher) { router_.Add(dispatcher); }
    EventLog& Log() { return log_; }
    FakeStore& Store() { return store_; }
    FakeStrip& Strip() { return strip_; }
    FakeHookManager& Hooks() { return hooks_; }
    Settings& SettingsBlock() { return settings_; }

    std::atomic<int> refusedMode{0};  // command 11 with this mode is refused

    int Execute(int cmd, intptr_t arg) override;
    int Post(int cmd, intptr_t arg) override;
    IDispatcher* CreateThreadedDispatcher() override;
    int DestroyDispatcher(IDispatcher* dispatcher) override;
    IVeveModel* CreateVeveModel() override;
    int GetMode() override { return enabled ? hostMode_.load() : 0; }

private:
    CommandRouter router_;
    EventLog log_;
    FakeStore store_;
    FakeStrip strip_;
    FakeHookManager hooks_;
    Settings settings_;
    RecordingServices services_;
    std::atomic<int> hostMode_{HostModeNormal};
};

// What the test tells the engine's pieces to do; set before the command that reads it.
struct PartsScript {
    std::vector<HWND> windows;  // put on the loop by every refresh
    HWND current = nullptr;     // what FindCurrentWindow finds
    bool fresh = false;
    int captureResult = 0;
    int arrangeResult = 0;
    bool failDesktop = false;
    bool failView = false;
    std::atomic<bool> desktopShown{false};
    double frameTime = 16.0;
    HWND veveWindow = nullptr;  // the one window IsVeveWindow accepts
    std::atomic<bool> enterScrollOnTick{false};
    std::atomic<bool> leaveScrollOnTick{false};
};

// Pieces that note their calls in the host's log and follow the script. The thumbnails they capture are
// fixture-owned fake surfaces.
class FakeParts : public IVeveParts {
public:
    FakeParts(EventLog* log, PartsScript* script) : log_(log), script_(script) {}
    IVeveUpkeep* MakeUpkeep(VeveComponent* component) override;
    IVeveMovers* MakeMovers(VeveComponent* component) override;
    IVeveScroller* MakeScroller(VeveComponent* component) override;
    IVeveDesktop* MakeDesktop(VeveComponent* component) override;
    bool IsVeveWindow(HWND window) override { return window && window == script_->veveWindow; }

    FakeSurface captured;
    volatile long ticks = 0;

private:
    EventLog* log_;
    PartsScript* script_;
};

// A frame counter that runs 0.1 ms per read, so that fast frames need no real time; its reads are counted.
// Its waits return at once, the counter moved on by their time.
class SteppingCounter : public IFrameCounter {
public:
    LONGLONG Frequency() override { return 10000000; }
    LONGLONG Counter() override { return InterlockedIncrement(&reads_) * 1000LL + waited_; }
    void Wait(double ms) override
    {
        waited_ += static_cast<LONGLONG>(ms * 10000);
        InterlockedIncrement(&waits_);
    }
    long Reads() const { return reads_; }
    long Waits() const { return waits_; }

private:
    volatile long reads_ = 0;
    volatile long waits_ = 0;
    std::atomic<LONGLONG> waited_{0};
};

// The test's clock: a value the test sets.
DWORD WINAPI TestClock();
void SetTestClock(DWORD now);

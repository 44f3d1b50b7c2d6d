#pragma once
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "host/Commands.h"
#include "host/IHost.h"
#include "testsupport/StandInHost.h"
#include "testsupport/StandInModules.h"
#include "host/Settings.h"
#include "testsupport/StandInWindowServices.h"
#include "managers/IHookManager.h"
#include "managers/IInputManager.h"
#include "veve/VeveComponent.h"
#include "veve/VeveModel.h"
#include "veve/VeveMovers.h"
#include "veve/VeveScroller.h"

// Stand-ins around the scroller and the movers: a host that notes what it is told, a display and a view of
// chosen sizes, and an upkeep that counts its applies. Header only: the benchmark uses them too.
namespace scrollertest {

inline DWORD& Now()
{
    static DWORD now = 100000;
    return now;
}
inline DWORD WINAPI Clock() { return Now(); }

inline HWND Window(int n)
{
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x2000 + 4 * n));
}

class Screen : public IScreenMetrics {
public:
    SIZE GetScreenSize() override { return ++asks, SIZE{1024, 768}; }
    int asks = 0;  // every conversion asks
};

struct Display : IScrollerDisplay {
    int rate = 60;
    int ppi = 96;
    int width = 1024;
    int RefreshRate() override { return rate; }
    int PixelsPerInch() override { return ppi; }
    int ScreenWidth() override { return width; }
};

struct Input : IInputManager {
    float velocity = 0;
    float GetScrollVelocity() override { return velocity; }
    bool IsEdgeScrolling() override { return false; }
};

// Notes the windows it is asked to activate, and activates them.
struct Hooks : StandInHookManager {
    Hooks() { activateResult = 0; }
};

// Window services that move and maximize nothing; the work area is the whole 1024 x 768 screen.
struct Services : StandInWindowServices {
    explicit Services(IHost* host) : StandInWindowServices(host) {}
    int GetWorkArea(RECT* out) override
    {
        *out = work;
        return 0;
    }
    int MoveTopWindow(HWND window, int x, int y, int) override
    {
        ++moves;
        lastMoved = window;
        lastMove = POINT{x, y};
        return 0;
    }
    float GetMonitorCoverage(HWND) override { return 1; }
    int MaximizeWindow(HWND) override
    {
        ++maximized;
        return 0;
    }
    int SetBusyText(const char* text) override
    {
        busyText = text ? text : "";
        return 0;
    }
    RECT work = {0, 0, 1024, 768};
    int moves = 0;
    HWND lastMoved = nullptr;
    POINT lastMove = {0, 0};
    int maximized = 0;
    std::string busyText;
};

// Notes every command sent as "execute 11 2" or "post 31 0"; answers mode changes itself.
class Host : public StandInHost {
public:
    Host() : services(this)
    {
        SetDefaultSettings(&settings);
        settingsBlock = &settings;
        windowServices = &services;
        inputManager = &input;
        hookManager = &hooks;
        mainThreadId = GetCurrentThreadId();
        interactive = true;
        mode = HostModeNormal;
    }

    int Execute(int cmd, intptr_t arg) override
    {
        Note("execute", cmd, arg);
        if (cmd == CmdSetMode) {
            if (arg == refusedMode) {
                return -1;
            }
            mode = static_cast<int>(arg);
        }
        return 0;
    }
    int Post(int cmd, intptr_t arg) override
    {
        Note("post", cmd, arg);
        return 0;
    }
    IVeveModel* CreateVeveModel() override { return VeveModel::Make(metrics ? metrics : &screen); }

    int Count(const std::string& line) const
    {
        int n = 0;
        for (const std::string& l : log) {
            n += l == line;
        }
        return n;
    }

    Settings settings;
    Screen screen;
    IScreenMetrics* metrics = nullptr;  // the live model's; null: the fixed screen above
    Services services;
    Input input;
    Hooks hooks;
    std::vector<std::string> log;
    int refusedMode = -1;

private:
    void Note(const char* what, int cmd, intptr_t arg)
    {
        log.push_back(std::string(what) + " " + std::to_string(cmd) + " " + std::to_string(static_cast<long long>(arg)));
    }
};

// A view with a window over the whole screen, so that windows on the screen are visible through it.
struct View : IVeveView {
    int shows = 0, hides = 0, draws = 0;
    bool hasWindow = true;
    int CreateViewWindow() override { return 0; }
    int SetModel(IVeveModel*) override { return 0; }
    int PrepareDevice(HDC, const RECT*) override { return 0; }
    int ShowViewWindow() override { return ++shows, 0; }
    int HideViewWindow() override { return ++hides, 0; }
    int ComputePieces() override { return 0; }
    int DrawView(int) override { return ++draws, 0; }
    int GetViewRect(RECT* out) override
    {
        if (!hasWindow) {
            return -1;
        }
        *out = RECT{0, 0, 1024, 768};
        return 0;
    }
    int RecollectDesktop() override { return 0; }
};

struct Upkeep : IVeveUpkeep {
    explicit Upkeep(VeveComponent* c) : component(c) {}
    int RefreshWindows() override
    {
        component->SetLastRefreshTime(component->Now());
        return 0;
    }
    IVeveWindow* FindCurrentWindow(int) override { return component->FindOnVeve(current); }
    int CaptureThumbnail(IVeveWindow*, int) override { return ++captures, 0; }
    bool IsThumbnailFresh(IVeveWindow*) override { return false; }
    // Moves the present, unpinned windows to their places: `placed` holds where each window then stands.
    int ApplyPositions() override
    {
        ++applies;
        IVeveModel* model = component->Model();
        VeveCursor cursor;
        for (IVeveWindow* e = model ? model->First(&cursor) : nullptr; e; e = model->Next(&cursor, false)) {
            double rect[4];
            RECT screen;
            e->GetRect(rect);
            if (e->IsPresentUnpinned() && model->VeveRectToScreen(rect, &screen) == 0) {
                placed[e->GetHwnd()] = screen;
            }
        }
        return 0;
    }
    int MoveIntoArea(IVeveWindow*, const RECT*) override { return 0; }
    int RestoreAllWindows() override { return 0; }
    int MarkMissing(IVeveWindow* entry) override
    {
        if (!entry || (entry->GetFlags() & VeveWindowMissing)) {
            return -1;
        }
        entry->SetFlags(entry->GetFlags() | VeveWindowMissing);
        entry->SetMissingSince(component->Now());
        return 0;
    }
    bool MayWaitFor(HWND) override { return true; }
    VeveComponent* component;
    HWND current = nullptr;
    int applies = 0;
    int captures = 0;
    std::map<HWND, RECT> placed;
};

struct NoDesktop : IVeveDesktop {
    bool IsShown() override { return false; }
    int ShowDesktop() override { return -1; }
};

// The real movers and scroller, with the stand-ins above around them.
class Parts : public IVeveParts {
public:
    IVeveUpkeep* MakeUpkeep(VeveComponent* component) override { return upkeep = new Upkeep(component); }
    IVeveMovers* MakeMovers(VeveComponent* component) override { return new VeveMovers(component); }
    IVeveScroller* MakeScroller(VeveComponent* component) override
    {
        ScrollerSeams seams;
        seams.display = &display;
        if (withView) {
            seams.view = view = new View;
        }
        return scroller = new VeveScroller(component, static_cast<VeveMovers*>(component->Movers()), seams);
    }
    IVeveDesktop* MakeDesktop(VeveComponent*) override { return new NoDesktop; }
    bool IsVeveWindow(HWND) override { return false; }

    Display display;
    bool withView = true;
    Upkeep* upkeep = nullptr;
    View* view = nullptr;
    VeveScroller* scroller = nullptr;
};

// A component on the calling thread with its scroller made by CmdStart (the system not yet enabled, so nothing
// is arranged).
struct Rig {
    explicit Rig(bool withView = true)
    {
        parts.withView = withView;
        VeveSeams seams;
        seams.parts = &parts;
        seams.clock = Clock;
        component = new VeveComponent(&host, nullptr, seams);
    }
    ~Rig()
    {
        if (started) {
            component->ThreadExit();
        }
        delete component;
    }
    bool Start()
    {
        started = component->ThreadInit() == 0;
        if (!started || component->OnStart(0) != 0) {
            return false;
        }
        model = component->Model();
        model->SetLength(6);
        host.enabled = true;
        return true;
    }
    IVeveWindow* Add(int n, double x1, double x2, double y1 = 0, double y2 = 1)
    {
        IVeveWindow* entry = model->AddWindow(Window(n));
        const double rect[4] = {x1, y1, x2, y2};
        entry->SetRect(rect);
        return entry;
    }
    // One tick, then the clock runs on by ms.
    void Tick(DWORD ms = 16)
    {
        parts.scroller->ScrollerTick();
        Now() += ms;
    }
    VeveScroller* Scroller() { return parts.scroller; }
    Upkeep* GetUpkeep() { return parts.upkeep; }

    Host host;
    Parts parts;
    VeveComponent* component = nullptr;
    IVeveModel* model = nullptr;
    bool started = false;
};

}  // namespace scrollertest

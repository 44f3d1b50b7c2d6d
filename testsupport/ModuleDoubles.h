#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/RefCounted.h"
#include "host/IHost.h"
#include "host/Settings.h"
#include "testsupport/StandInHost.h"
#include "testsupport/StandInModules.h"
#include "testsupport/StandInWindowServices.h"
#include "testsupport/MemorySkin.h"
#include "testsupport/TestCanvas.h"
#include "veve/IVeveModel.h"

// Doubles of the system's own services for the tests of the modules the Strip hosts (the mini-map, the dial):
// a host that records what is executed and posted, window services with a chosen work area and loop, a skin and a
// resource manager whose pictures are drawn here, the hook manager, the strip, the Veve's live loop and the store.
// They derive from the tests' shared stand-ins (mw_standins).
namespace doubles {

// Runs messages until the condition holds, for at most `limitMs` (the input of SendInput arrives through the
// display server, a moment later).
template <class Condition>
bool PumpUntil(Condition condition, DWORD limitMs = 5000)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > limitMs) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        PumpQueued();
    }
    return true;
}

// Real mouse input, as a user gives it.
inline void SendMouse(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

inline void MoveMouse(POINT screen)
{
    SetCursorPos(screen.x, screen.y);
    SendMouse(MOUSEEVENTF_MOVE);
}

// The drawing canvas, opaque.
class Canvas : public ::Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : ::Canvas(width, height, fill, 0xFF) {}
};

// A skin drawn here: every colour id has a colour of its own unless one is set; fonts 0 and 1 are the GUI font.
class Skin : public MemorySkin {
public:
    Skin()
    {
        HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        fonts = {{0, font}, {1, font}};
    }
    static COLORREF Default(int id) { return RGB((id * 37) & 0xFF, (id * 11 + 64) & 0xFF, (id * 5 + 128) & 0xFF); }

protected:
    COLORREF UnsetColor(int id) override { return Default(id); }
    COLORREF BrushColor() override { return RGB(1, 1, 1); }
};

// The resource manager as far as the modules use it: pictures by id drawn here, rescaling, surface scaling.
class Resources : public StandInResourceManager {
public:
    struct Picture {
        int width, height;
        DWORD pixel;
    };
    std::map<int, Picture> pictures;  // LoadImage ids
    std::vector<int> loads;           // the ids asked for
    std::vector<std::string> scalings;  // "w x h q" of ScaleSurfaceToBitmap
    DWORD surfacePixel = 0xFF336699;
    bool refuseScaling = false;
    bool refuseRescale = false;

    HBITMAP LoadImage(int id, int) override
    {
        loads.push_back(id);
        auto it = pictures.find(id);
        return it == pictures.end() ? nullptr : MakeDib(it->second.width, it->second.height, it->second.pixel);
    }
    HBITMAP ScaleSurfaceToBitmap(IVideoSurface* surface, int width, int height, float quality) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "%dx%d %.2f", width, height, quality);
        scalings.push_back(text);
        return refuseScaling || !surface ? nullptr : MakeDib(width, height, surfacePixel);
    }
    // A plain stretch: the doubles' pictures are one colour, so any scaling gives the same pixels.
    int RescaleInto(HBITMAP source, HBITMAP destination) override
    {
        BITMAP s = {}, d = {};
        if (refuseRescale || !GetObjectA(source, sizeof s, &s) || !GetObjectA(destination, sizeof d, &d)) {
            return -1;
        }
        HDC from = CreateCompatibleDC(nullptr);
        HDC to = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, destination);
        StretchBlt(to, 0, 0, d.bmWidth, d.bmHeight, from, 0, 0, s.bmWidth, s.bmHeight, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        return 0;
    }
};

// A video surface as the modules see it: only handed on, so only its count matters.
class Surface : public RefCounted<IObject> {
public:
    IVideoSurface* AsSurface() { return reinterpret_cast<IVideoSurface*>(static_cast<IObject*>(this)); }
};

// The Strip shown; visible or showing while shown.
struct Strip : StandInStrip {
    Strip() { shown = true; }
    bool IsVisibleOrShowing() override { return shown; }
};

// Every report and request succeeds; the windows asked to activate are noted.
struct HookManager : StandInHookManager {
    HookManager()
    {
        activateResult = 0;
        reportResult = 0;
    }
};

struct VeveInfo : StandInVeveInfo {
    int WaitThreadEnd() override { return 0; }
};

// The plug-ins load; the windows in `served` have a handler, those in `withDocuments` one with documents.
class Store : public StandInVeveStore {
public:
    std::set<HWND> served;
    std::set<HWND> withDocuments;
    int LoadPlugins(const char*) override { return 0; }
    int UnloadPlugins() override { return 0; }
    bool HasAppHandler(HWND window) override { return served.count(window) != 0; }
    bool AppHandlerHasDocuments(HWND window) override { return withDocuments.count(window) != 0; }
};

// Window services with a chosen work area and monitor coverage; QueryVeveModel hands out a copy of `loop`
// through `copier` (the tests bind the Veve's own copy). Window flags and moves are noted.
struct Services : StandInWindowServices {
    explicit Services(IHost* host) : StandInWindowServices(host) {}
    RECT workArea = {0, 0, 1024, 768};
    float coverage = 1.0f;
    std::function<IVeveModel*()> copier;
    int queries = 0;
    std::map<HWND, DWORD> flags;
    std::vector<std::string> moves;

    int GetWorkArea(RECT* out) override
    {
        if (!out) {
            return -1;
        }
        *out = workArea;
        return 0;
    }
    float GetMonitorCoverage(HWND) override { return coverage; }
    IVeveModel* QueryVeveModel(int) override
    {
        ++queries;
        return copier ? copier() : nullptr;
    }
    int SetWindowFlags(HWND window, DWORD value) override
    {
        flags[window] = value;
        return 0;
    }
    DWORD GetWindowFlags(HWND window) override { return flags.count(window) ? flags[window] : 0; }
    int RemoveWindowFlags(HWND window) override { return flags.erase(window) ? 0 : -1; }
    int MoveTopWindow(HWND window, int x, int y, int how) override
    {
        char text[96];
        std::snprintf(text, sizeof text, "%p %d %d %d", static_cast<void*>(window), x, y, how);
        moves.push_back(text);
        return 0;
    }
};

// A host whose services are the doubles above, enabled and interactive in mode 1, its main thread whichever
// thread asks; commands executed and posted are noted, and Execute answers what `answer` says (0 without one).
// Memory comes from the process heap.
class Host : public StandInHostWithHeap {
public:
    Host() : services(this)
    {
        SetDefaultSettings(&settings);
        settingsBlock = &settings;
        windowServices = &services;
        stripQuery = &strip;
        hookManager = &hook;
        StandInHost::veveInfo = &veveInfo;
        loopStore = &store;
        enabled = true;
        interactive = true;
        mode = 1;
    }

    Settings settings = {};
    Services services;
    Strip strip;
    HookManager hook;
    VeveInfo veveInfo;  // in place of the stand-in's pointer to one
    Store store;
    std::function<IVeveModel*()> newModel;
    std::function<int(int, intptr_t)> answer;
    std::vector<std::pair<int, intptr_t>> executed;
    std::vector<std::pair<int, intptr_t>> posted;

    int Count(const std::vector<std::pair<int, intptr_t>>& log, int cmd) const
    {
        int n = 0;
        for (const auto& entry : log) {
            n += entry.first == cmd;
        }
        return n;
    }

    int Execute(int cmd, intptr_t arg) override
    {
        executed.push_back({cmd, arg});
        return answer ? answer(cmd, arg) : 0;
    }
    int Post(int cmd, intptr_t arg) override
    {
        posted.push_back({cmd, arg});
        return 0;
    }
    DWORD GetMainThreadId() override { return GetCurrentThreadId(); }
    IVeveModel* CreateVeveModel() override { return newModel ? newModel() : nullptr; }
};

}  // namespace doubles

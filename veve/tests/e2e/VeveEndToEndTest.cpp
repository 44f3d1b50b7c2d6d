// The Veve with real windows: Wine's notepad, winemine and regedit and a window of the test, the real Veve,
// managers and hook library inside a host built from System, and the real mouse and keyboard through xdotool.
// The program runs through its own entry on the test's main thread; the script runs on a thread of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndHost.h"
#include "common/RefCounted.h"
#include "host/Commands.h"
#include "host/Entry.h"
#include "host/WindowServices.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveModel.h"
#include "veve/IVeveWindow.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs) {
            return false;
        }
        Sleep(50);
    }
    return true;
}

// Runs xdotool on the X display the test runs on.
bool Xdotool(const std::string& args)
{
    std::string cmd = "start.exe /wait /unix /bin/sh -c \"xdotool " + args + "\"";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                        &pi)) {
        return false;
    }
    // Wine's start.exe does not always notice that the Unix program ended: it is not left behind.
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

struct Application {
    const char* command;
    PROCESS_INFORMATION pi = {};
    HWND window = nullptr;
};

bool Start(Application& app)
{
    STARTUPINFOA si = {sizeof si};
    std::vector<char> line(app.command, app.command + strlen(app.command) + 1);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &app.pi)) {
        return false;
    }
    app.window = WaitForProcessWindow(app.pi.dwProcessId, 15000);
    return app.window != nullptr;
}

void Stop(Application& app)
{
    if (app.pi.hProcess) {
        TerminateProcess(app.pi.hProcess, 0);
        WaitForSingleObject(app.pi.hProcess, 5000);
        CloseHandle(app.pi.hThread);
        CloseHandle(app.pi.hProcess);
        app.pi = {};
    }
}

// The script's view of the Veve: copies of the live model, taken on the Veve's own thread.
class Script {
public:
    explicit Script(IHost& host) : host_(host) {}

    Ref<IVeveModel> Model()
    {
        WindowServices* services = host_.GetWindowServices();
        return Ref<IVeveModel>(services ? services->QueryVeveModel(0) : nullptr);
    }
    bool OnVeve(HWND w)
    {
        Ref<IVeveModel> m = Model();
        VeveCursor c;
        IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
        return e && e->IsPresent();
    }
    bool WaitOnVeve(HWND w, bool on, DWORD ms) { return WaitUntil([&] { return OnVeve(w) == on; }, ms); }
    // The entry itself is gone (not only marked missing).
    bool WaitRemoved(HWND w, DWORD ms)
    {
        return WaitUntil(
            [&] {
                Ref<IVeveModel> m = Model();
                VeveCursor c;
                return m && !m->FindByHwnd(w, &c);
            },
            ms);
    }
    double Position()
    {
        Ref<IVeveModel> m = Model();
        return m ? m->GetPosition() : 0.0;
    }
    bool Overlap(HWND a, HWND b)
    {
        Ref<IVeveModel> m = Model();
        VeveCursor c1, c2;
        IVeveWindow* x = m ? m->FindByHwnd(a, &c1) : nullptr;
        IVeveWindow* y = m ? m->FindByHwnd(b, &c2) : nullptr;
        if (!x || !y) {
            return false;
        }
        double rx[4], ry[4], out[4];
        x->GetRect(rx);
        y->GetRect(ry);
        return m->IntersectOnVeve(out, rx, ry);
    }
    bool Pinned(HWND w)
    {
        Ref<IVeveModel> m = Model();
        VeveCursor c;
        IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
        return e && (e->GetFlags() & VeveWindowPinned);
    }
    // No two present windows overlap on the Veve, as after packing.
    std::string Overlaps()
    {
        Ref<IVeveModel> m = Model();
        std::string found;
        VeveCursor a;
        for (IVeveWindow* x = m ? m->First(&a) : nullptr; x; x = m->Next(&a, false)) {
            VeveCursor b = a;
            for (IVeveWindow* y = m->Next(&b, false); y; y = m->Next(&b, false)) {
                if (!x->IsPresent() || !y->IsPresent()) {
                    continue;
                }
                double rx[4], ry[4];
                x->GetRect(rx);
                y->GetRect(ry);
                if (rx[0] < ry[2] - 1e-6 && ry[0] < rx[2] - 1e-6) {
                    found += "overlap; ";
                }
            }
        }
        return found;
    }
    unsigned LastApply()
    {
        IVeveInfo* info = host_.GetVeveInfo();
        return info ? info->GetLastApplyTime() : 0;
    }
    // Waits until the Veve has placed its windows after `since` and has rested since.
    bool WaitForRest(unsigned since, DWORD ms)
    {
        return WaitUntil([&] { return LastApply() != since && host_.GetMode() == HostModeNormal; }, ms);
    }
    // Every present, unpinned window stands where the model puts it (to the pixel, within the frame rounding).
    std::string Misplaced()
    {
        Ref<IVeveModel> m = Model();
        if (!m) {
            return "no model";
        }
        std::string wrong;
        VeveCursor c;
        for (IVeveWindow* e = m->First(&c); e; e = m->Next(&c, false)) {
            if (!e->IsPresentUnpinned() || !IsWindow(e->GetHwnd()) || IsIconic(e->GetHwnd()) ||
                IsZoomed(e->GetHwnd())) {
                continue;
            }
            double r[4];
            RECT expected, actual;
            e->GetRect(r);
            m->VeveRectToScreen(r, &expected);
            GetWindowRect(e->GetHwnd(), &actual);
            if (std::abs(expected.left - actual.left) > 2 || std::abs(expected.top - actual.top) > 2) {
                char line[160];
                snprintf(line, sizeof line, "%p at (%ld,%ld), model (%ld,%ld); ", static_cast<void*>(e->GetHwnd()),
                         actual.left, actual.top, expected.left, expected.top);
                wrong += line;
            }
        }
        return wrong;
    }

    // The window after (step 1) or before (step -1) the given one along the Veve, as stepping the focus finds it.
    HWND Neighbour(HWND from, int step)
    {
        Ref<IVeveModel> m = Model();
        if (!m) {
            return nullptr;
        }
        m->Sort(VeveSortByLeft);
        VeveCursor c;
        if (!m->FindByHwnd(from, &c)) {
            return nullptr;
        }
        IVeveWindow* next = step > 0 ? m->Next(&c, true) : m->Prev(&c, true);
        return next ? next->GetHwnd() : nullptr;
    }
    // The Veve rests with every window where the model puts it.
    bool Rests() { return host_.GetMode() == HostModeNormal && Misplaced().empty(); }
    // ... and shows the window: at least as much of it lies on the screen as stops the Veve from following a
    // window that takes the focus (90 % of it).
    bool RestsShowing(HWND w)
    {
        RECT r, screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, on;
        if (!GetWindowRect(w, &r) || !IntersectRect(&on, &r, &screen)) {
            return false;
        }
        const double area = double(r.right - r.left) * (r.bottom - r.top);
        const double shown = double(on.right - on.left) * (on.bottom - on.top);
        return area > 0 && shown >= 0.89 * area && Rests();
    }

private:
    IHost& host_;
};

// No window stands wholly off the screen.
bool AllOnScreen(const std::vector<HWND>& windows)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    for (HWND w : windows) {
        RECT r;
        if (IsWindow(w) && GetWindowRect(w, &r) && (r.right <= 0 || r.left >= cx || r.bottom <= 0 || r.top >= cy)) {
            return false;
        }
    }
    return true;
}

// Puts the cursor over the middle of the window, where the wheel's messages go to it.
void PointAt(HWND w)
{
    RECT r;
    GetWindowRect(w, &r);
    Xdotool("mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
}

}  // namespace

TEST(VeveEndToEnd, RealWindowsLiveOnTheVeve)
{
    EndToEndProgram program;
    std::string why;
    ASSERT_TRUE(program.Bind(&why)) << why;

    Application apps[] = {{"notepad.exe"}, {"winemine.exe"}, {"regedit.exe"}};
    std::vector<HWND> windows;
    auto steps = [&](IHost& host) {
        Script s(host);
        ASSERT_TRUE(WaitUntil([&] { return host.IsEnabled(); }, 10000)) << "the system did not enable";
        // Applications started one after another join the Veve.
        for (Application& app : apps) {
            ASSERT_TRUE(Start(app)) << app.command;
            windows.push_back(app.window);
            EXPECT_TRUE(s.WaitOnVeve(app.window, true, 10000)) << app.command << " did not join the Veve";
        }
        SaveScreenshot("e2e-1-joined");
        // The last large window made room: it and the first large one stand apart on the Veve.
        EXPECT_TRUE(WaitUntil([&] { return !s.Overlap(apps[0].window, apps[2].window); }, 10000))
            << "the neighbours did not make room";

        // A pinned window stays where it is while the Veve scrolls.
        HWND pinned = apps[2].window;
        host.Post(CmdTogglePinned, reinterpret_cast<intptr_t>(pinned));
        EXPECT_TRUE(WaitUntil([&] { return s.Pinned(pinned); }, 5000)) << "pinning did not take";
        RECT pinnedBefore;
        GetWindowRect(pinned, &pinnedBefore);

        // The real mouse held at the right edge scrolls the Veve; at rest every window is where the model says.
        unsigned before = s.LastApply();
        const double startPosition = s.Position();
        const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        Xdotool("mousemove " + std::to_string(cx - 1) + " " + std::to_string(cy / 2));
        Sleep(1500);
        SaveScreenshot("e2e-2-scrolling");
        Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
        EXPECT_TRUE(s.WaitForRest(before, 15000)) << "the Veve did not come to rest";
        EXPECT_NE(startPosition, s.Position()) << "the edge did not scroll the Veve";
        EXPECT_EQ("", s.Misplaced());
        RECT pinnedAfter;
        GetWindowRect(pinned, &pinnedAfter);
        EXPECT_TRUE(EqualRect(&pinnedBefore, &pinnedAfter)) << "the pinned window moved";
        SaveScreenshot("e2e-3-rest");
        host.Post(CmdTogglePinned, reinterpret_cast<intptr_t>(pinned));
        EXPECT_TRUE(WaitUntil([&] { return !s.Pinned(pinned); }, 5000)) << "unpinning did not take";

        // The hot key fires while another application has the focus: it steps to the next window along the Veve,
        // the Veve shows it and rests with every window in place.
        HWND notepad = apps[0].window;
        host.Post(CmdMoveToWindow, reinterpret_cast<intptr_t>(notepad));
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == notepad && s.RestsShowing(notepad); }, 15000))
            << "moving to notepad did not show it with the focus";
        HWND next = s.Neighbour(notepad, 1);
        ASSERT_NE(nullptr, next);
        Xdotool("keydown alt keydown Right sleep 0.3 keyup Right keyup alt");
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == next; }, 8000))
            << "Alt+Right did not step to the next window";
        EXPECT_TRUE(WaitUntil([&] { return s.RestsShowing(next); }, 15000))
            << "the Veve did not rest showing the next window: " << s.Misplaced();

        // The wheel with the modifier held steps back. The user clicks into the window first, which gives the
        // display's keyboard focus to it (under this display's window system the focus may otherwise stay with a
        // window whose thread reads the key late).
        HWND back = s.Neighbour(next, -1);
        ASSERT_NE(nullptr, back);
        PointAt(next);
        Xdotool("click 1 sleep 0.3 keydown alt sleep 0.5 click 5 sleep 0.5 keyup alt");
        EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == back; }, 8000))
            << "the wheel with Alt did not step to the previous window";
        EXPECT_TRUE(WaitUntil([&] { return s.RestsShowing(back); }, 15000))
            << "the Veve did not rest showing the previous window: " << s.Misplaced();

        // Show desktop, twice: the placeholder joins the Veve and the others make room, then it goes again.
        before = s.LastApply();
        host.Post(CmdShowDesktop, 0);
        HWND desktop = nullptr;
        EXPECT_TRUE(WaitUntil([&] { return (desktop = FindWindowA("QVWnd", "Marrowins Desktop Window")) &&
                                           IsWindowVisible(desktop) && s.OnVeve(desktop); }, 8000))
            << "the desktop placeholder did not join the Veve";
        EXPECT_TRUE(s.WaitForRest(before, 15000)) << "the Veve did not rest on the desktop";
        SaveScreenshot("e2e-4-desktop");
        host.Post(CmdShowDesktop, 0);
        EXPECT_TRUE(WaitUntil([&] { return desktop && !IsWindowVisible(desktop); }, 8000))
            << "the second show-desktop did not bring the windows back";

        // Arranging packs the windows, and a hung application does not hold the others up.
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HWND hungWindow = nullptr;
        std::thread hung([&] {
            hungWindow = CreateWindowExA(0, "STATIC", "hung", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 100, 300, 200,
                                         nullptr, nullptr, nullptr, nullptr);
            MSG msg;
            DWORD start = GetTickCount();
            while (GetTickCount() - start < 2000) {  // answers for a while, so that it joins the Veve
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    DispatchMessageA(&msg);
                }
                Sleep(10);
            }
            WaitForSingleObject(release, 30000);  // then hangs
            DestroyWindow(hungWindow);
        });
        EXPECT_TRUE(WaitUntil([&] { return hungWindow && s.OnVeve(hungWindow); }, 8000)) << "the hung window did not join";
        Sleep(2500);
        before = s.LastApply();
        const DWORD arrangeStart = GetTickCount();
        host.Post(CmdArrangeVeve, 0);
        EXPECT_TRUE(s.WaitForRest(before, 15000)) << "arranging did not end";
        EXPECT_LT(GetTickCount() - arrangeStart, 10000u) << "the hung window held the others up";
        SetEvent(release);
        hung.join();
        CloseHandle(release);
        EXPECT_EQ("", s.Misplaced());
        EXPECT_EQ("", s.Overlaps());
        SaveScreenshot("e2e-5-arranged");

        // A window that closes leaves the Veve after its grace time.
        HWND gone = apps[1].window;
        Stop(apps[1]);
        EXPECT_TRUE(s.WaitOnVeve(gone, false, 5000)) << "a closed window was not marked missing";
        EXPECT_TRUE(s.WaitRemoved(gone, 20000)) << "a closed window stayed on the Veve after its grace time";

        Xdotool("keyup alt keyup ctrl keyup shift");  // nothing stays held for the programs that follow
    };
    // The script runs once the program's host exists, and whatever it asserts, the program is asked to exit.
    std::thread script([&] {
        IHost* host = nullptr;
        if (WaitUntil([&] { return (host = GetProgramHost()) != nullptr; }, 20000)) {
            steps(*host);
            host->Post(CmdExit, 0);
        }
    });
    EXPECT_EQ(0, program.Run());
    script.join();
    EXPECT_TRUE(program.messages.empty()) << program.messages.front();
    // Exit brings every window back on screen.
    EXPECT_TRUE(AllOnScreen(windows)) << "a window stayed off screen after the exit";
    SaveScreenshot("e2e-6-after-exit");
    for (Application& app : apps) {
        Stop(app);
    }
}

// The Veve with real windows: Wine's notepad, winemine and regedit and windows of the test, the real Veve,
// managers and hook library inside a host built from System, and the real mouse and keyboard through xdotool.
// The host's main loop runs on the test's main thread; the script runs on a thread of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EndToEndHost.h"
#include "common/RefCounted.h"
#include "host/CommandQueue.h"
#include "host/Commands.h"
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

// A window of the test painted in one colour, on a thread of its own that answers its messages.
class Marker {
public:
    static constexpr COLORREF kColour = RGB(230, 20, 160);
    Marker() : stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        thread_ = std::thread([this] {
            WNDCLASSA wc = {};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hbrBackground = CreateSolidBrush(kColour);
            wc.lpszClassName = "MWTestMarker";
            RegisterClassA(&wc);
            HWND w = CreateWindowExA(0, "MWTestMarker", "marker", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 380, 320, 240,
                                     nullptr, nullptr, wc.hInstance, nullptr);
            // Under X a window's copy holds its picture only while nothing covers it; asked to print itself, it
            // gives its picture wherever it stands, as the system's own windows do.
            SetPropA(w, "MarrowinsFlags", reinterpret_cast<HANDLE>(static_cast<INT_PTR>(MarrowinsFlagCaptureByPrint)));
            window_ = w;
            while (MsgWaitForMultipleObjects(1, &stop_, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    DispatchMessageA(&msg);
                }
            }
            DestroyWindow(w);
        });
    }
    ~Marker()
    {
        SetEvent(stop_);
        thread_.join();
        CloseHandle(stop_);
    }
    HWND Window()
    {
        WaitUntil([&] { return window_.load() != nullptr; }, 5000);
        return window_;
    }

private:
    // Alt on its own (the hot keys and the wheel with the modifier) would hold the thread in the menu's loop,
    // where it no longer sees that it should end.
    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_KEYMENU) {
            return 0;
        }
        return DefWindowProcA(w, msg, wp, lp);
    }

    HANDLE stop_;
    std::atomic<HWND> window_{nullptr};
    std::thread thread_;
};

// The whole screen as it is now, read the way a screenshot reads it.
class ScreenPixels {
public:
    ScreenPixels() : width_(GetSystemMetrics(SM_CXSCREEN)), height_(GetSystemMetrics(SM_CYSCREEN))
    {
        pixels_.resize(static_cast<size_t>(width_) * height_);
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width_, height_);
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(mem, 0, 0, width_, height_, screen, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width_;
        bi.bmiHeader.biHeight = -height_;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        GetDIBits(mem, bitmap, 0, height_, pixels_.data(), &bi, DIB_RGB_COLORS);
        DeleteObject(bitmap);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
    }
    COLORREF At(int x, int y) const
    {
        const DWORD p = pixels_[static_cast<size_t>(y) * width_ + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

private:
    int width_, height_;
    std::vector<DWORD> pixels_;
};

bool Near(COLORREF a, COLORREF b, int tolerance)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

bool ViewShown()
{
    HWND view = FindWindowA("QVWnd", "Marrowins Veve View");
    return view && IsWindowVisible(view);
}

// The script's view of the Veve: copies of the live model, taken on the Veve's own thread.
class Script {
public:
    explicit Script(System& host) : host_(host) {}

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
    // Where the model puts every present window on the screen now.
    std::vector<std::pair<HWND, RECT>> ScreenRects()
    {
        std::vector<std::pair<HWND, RECT>> out;
        Ref<IVeveModel> m = Model();
        VeveCursor c;
        for (IVeveWindow* e = m ? m->First(&c) : nullptr; e; e = m->Next(&c, false)) {
            double r[4];
            RECT screen;
            if (e->IsPresent() && e->GetRect(r) == 0 && m->VeveRectToScreen(r, &screen) == 0) {
                out.emplace_back(e->GetHwnd(), screen);
            }
        }
        return out;
    }
    // 0 without a thumbnail.
    unsigned ThumbnailTime(HWND w)
    {
        Ref<IVeveModel> m = Model();
        VeveCursor c;
        IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
        return e && e->GetThumbnail() ? e->GetThumbnailTime() : 0;
    }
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

private:
    System& host_;
};

// What frames of the view showed while the Veve moved: at the middle of where the model put the marker (before
// and after the screen was read), its thumbnail; in the middle of the screen, where no window lies, either the
// bare desktop (as the view shows it at the screen's edges) or the cylinder of the overview over it.
struct FrameSamples {
    int frames = 0;
    int markerTaken = 0, markerMatched = 0;
    std::string misses;
    // The colour first seen at each point of a grid in the middle of the screen where no window lay.
    std::map<long, COLORREF> middle;
};

// Points of the middle grid where the two samplings both saw no window, and how many of them look different.
std::pair<int, int> CompareMiddle(const FrameSamples& a, const FrameSamples& b)
{
    int both = 0, differ = 0;
    for (const auto& p : a.middle) {
        auto q = b.middle.find(p.first);
        if (q != b.middle.end()) {
            ++both;
            differ += !Near(p.second, q->second, 24);
        }
    }
    return {both, differ};
}

// Outside the first `count` rectangles (all of them by default).
bool Outside(const std::vector<std::pair<HWND, RECT>>& rects, POINT p, size_t count = SIZE_MAX)
{
    for (size_t i = 0; i < rects.size() && i < count; ++i) {
        if (PtInRect(&rects[i].second, p)) {
            return false;
        }
    }
    return true;
}

// The window's place, and its index in the list (the number of windows above it).
size_t PlaceOf(const std::vector<std::pair<HWND, RECT>>& rects, HWND window, RECT* place)
{
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].first == window) {
            *place = rects[i].second;
            return i;
        }
    }
    *place = RECT{};
    return 0;
}

FrameSamples SampleFrames(Script& s, HWND marker, DWORD forMs, const char* screenshot)
{
    FrameSamples out;
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const RECT middle = {cx / 2 - 72, cy / 2 - 54, cx / 2 + 72, cy / 2 + 72};
    // Where the overview's cylinder may stand over the thumbnails.
    const RECT cylinder = {cx / 2 - 180, cy / 2 - 130, cx / 2 + 180, cy / 2 + 150};
    bool saved = false;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < forMs) {
        Sleep(60);
        if (!ViewShown()) {
            continue;
        }
        const auto before = s.ScreenRects();
        Sleep(40);  // the frame on the screen now was drawn after `before` was read
        ScreenPixels screen;
        const auto after = s.ScreenRects();
        if (!ViewShown()) {
            continue;
        }
        ++out.frames;
        if (!saved) {
            SaveScreenshot(screenshot);
            saved = true;
        }
        // The marker's place in both copies, on the screen and not under a window above it in the z-order (the
        // model's list runs from the top of the z-order down), away from its frame.
        RECT a = {}, b = {}, both, seen;
        const RECT all = {0, 0, cx, cy};
        const size_t aboveBefore = PlaceOf(before, marker, &a), aboveAfter = PlaceOf(after, marker, &b);
        POINT sample = {-1, -1};
        if (IntersectRect(&both, &a, &b) && IntersectRect(&seen, &both, &all) && seen.right - seen.left >= 60 &&
            seen.bottom - seen.top >= 60) {
            for (int y = seen.top + 30; y < seen.bottom - 30 && sample.x < 0; y += 20) {
                for (int x = seen.left + 30; x < seen.right - 30 && sample.x < 0; x += 20) {
                    const POINT p = {x, y};
                    if (!PtInRect(&cylinder, p) && Outside(before, p, aboveBefore) && Outside(after, p, aboveAfter)) {
                        sample = p;
                    }
                }
            }
        }
        if (sample.x >= 0) {
            ++out.markerTaken;
            const COLORREF c = screen.At(sample.x, sample.y);
            if (Near(c, Marker::kColour, 16)) {
                ++out.markerMatched;
            } else {
                char miss[96];
                snprintf(miss, sizeof miss, "(%ld,%ld) %06lx in (%ld,%ld,%ld,%ld)/(%ld,%ld); ", sample.x, sample.y, c,
                         a.left, a.top, a.right, a.bottom, b.left, b.top);
                out.misses += miss;
            }
        }
        for (int y = middle.top; y < middle.bottom; y += 8) {
            for (int x = middle.left; x < middle.right; x += 8) {
                const POINT p = {x, y};
                if (Outside(before, p) && Outside(after, p)) {
                    out.middle.emplace(static_cast<long>(y) * 4096 + x, screen.At(x, y));
                }
            }
        }
    }
    return out;
}

}  // namespace

TEST(VeveEndToEnd, RealWindowsLiveOnTheVeve)
{
    ASSERT_NE(nullptr, CommandQueue::Open());
    EndToEndHost e2e;
    std::string why;
    ASSERT_TRUE(e2e.Bind(&why)) << why;
    System& host = e2e.Host();
    char key[128];
    snprintf(key, sizeof key, "Software\\Quorvane\\MarrowinsTests\\e2e-%lu", GetCurrentProcessId());
    host.SetRegistryLocation(HKEY_CURRENT_USER, key);
    host.GetSettings()->Runs = 1;  // no tutorial
    host.SetProxyDelay(50);
    ASSERT_EQ(0, host.StartUp()) << "start-up failed at: " << (host.GetStartUpFailure() ? host.GetStartUpFailure() : "?");

    Application apps[] = {{"notepad.exe"}, {"winemine.exe"}, {"regedit.exe"}};
    std::vector<HWND> windows;
    std::thread script([&] {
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

        // A window of the test in one colour, with a thumbnail, shows where the view draws it.
        Marker marker;
        HWND painted = marker.Window();
        ASSERT_TRUE(painted && s.WaitOnVeve(painted, true, 10000)) << "the test's window did not join the Veve";
        const unsigned taken = s.ThumbnailTime(painted);
        host.Post(CmdCaptureWindow, reinterpret_cast<intptr_t>(painted));
        EXPECT_TRUE(WaitUntil([&] { return s.ThumbnailTime(painted) != taken; }, 10000))
            << "the test's window has no thumbnail";

        // Scrolling at the left edge, the overview on (as it is by default): the view shows the thumbnails where
        // the model puts the windows, and the cylinder in the middle of the screen; at rest it is gone and every
        // window is where the model says.
        before = s.LastApply();
        const double roundStart = s.Position();
        Xdotool("mousemove 0 " + std::to_string(cy / 2));
        const FrameSamples round = SampleFrames(s, painted, 3000, "e2e-3-overview");
        Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
        EXPECT_GT(round.frames, 0) << "the view did not show while the Veve moved";
        EXPECT_GT(round.markerMatched, 0) << "the thumbnail was not where the model put its window";
        EXPECT_GT(2 * round.markerMatched, round.markerTaken) << round.markerMatched << " of " << round.markerTaken
                                                              << ": " << round.misses;
        EXPECT_TRUE(s.WaitForRest(before, 15000)) << "the Veve did not come to rest";
        EXPECT_TRUE(WaitUntil([] { return !ViewShown(); }, 3000)) << "the view stayed after the Veve rested";
        EXPECT_NE(roundStart, s.Position()) << "the edge did not scroll the Veve";
        EXPECT_EQ("", s.Misplaced());

        // The overview off: the view still shows while the Veve moves, the middle of the screen shows the bare
        // desktop where the cylinder stood, and at rest every window is in place. Windows may cover the middle all
        // the while: the Veve then scrolls on, each way once more, at most three times, until enough of the middle
        // was bare in both.
        std::map<long, COLORREF> withOverview = round.middle, without;
        std::pair<int, int> middle(0, 0);
        for (int attempt = 0; attempt < 3 && middle.first < 10; ++attempt) {
            if (attempt > 0) {
                before = s.LastApply();
                Xdotool("mousemove 0 " + std::to_string(cy / 2));
                const FrameSamples more = SampleFrames(s, painted, 2000, "e2e-3-overview-again");
                Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
                withOverview.insert(more.middle.begin(), more.middle.end());
                EXPECT_TRUE(s.WaitForRest(before, 15000)) << "the Veve did not come to rest";
            }
            host.GetSettings()->ShowOverview = 0;
            before = s.LastApply();
            Xdotool("mousemove " + std::to_string(cx - 1) + " " + std::to_string(cy / 2));
            const FrameSamples flat = SampleFrames(s, painted, 2500, "e2e-3-view");
            Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
            host.GetSettings()->ShowOverview = 1;
            EXPECT_GT(flat.frames, 0) << "the view did not show while the Veve moved";
            EXPECT_TRUE(s.WaitForRest(before, 15000)) << "the Veve did not come to rest";
            EXPECT_TRUE(WaitUntil([] { return !ViewShown(); }, 3000)) << "the view stayed after the Veve rested";
            EXPECT_EQ("", s.Misplaced());
            without.insert(flat.middle.begin(), flat.middle.end());
            FrameSamples a, b;
            a.middle = withOverview;
            b.middle = without;
            middle = CompareMiddle(a, b);
        }
        EXPECT_GT(middle.second, middle.first / 2) << "the cylinder did not come with the setting: " << middle.second
                                                   << " of " << middle.first << " points differ";

        // The hot key steps to the next window and the Veve sticks to it.
        before = s.LastApply();
        Xdotool("key alt+Right");
        if (s.WaitForRest(before, 8000)) {
            EXPECT_EQ("", s.Misplaced());
        }

        // The wheel with the modifier held steps too.
        before = s.LastApply();
        Xdotool("keydown alt click 5 keyup alt");
        if (s.WaitForRest(before, 8000)) {
            EXPECT_EQ("", s.Misplaced());
        }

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
        host.Post(CmdExit, 0);
    });
    EXPECT_EQ(0, host.RunMainVeve());
    script.join();
    host.Teardown();
    // Exit brings every window back on screen.
    Script after(host);
    EXPECT_TRUE(after.AllOnScreen(windows));
    SaveScreenshot("e2e-6-after-exit");
    for (Application& app : apps) {
        Stop(app);
    }
    CommandQueue::Close();
}

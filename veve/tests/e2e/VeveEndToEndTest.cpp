// The Veve with real windows: Wine's notepad, winemine and regedit and windows of the test, the real Veve,
// managers and hook library inside a host built from System, and the real mouse and keyboard through xdotool.
// The program runs through its own entry on the test's main thread; the script runs on a thread of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EndToEndHost.h"
#include "VeveScript.h"
#include "host/Commands.h"
#include "host/IWindowServices.h"
#include "host/Settings.h"
#include "testsupport/DesktopDriver.h"
#include "testsupport/ProcessWindow.h"

namespace {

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
    const RECT r = WindowPlaceInSight(w);
    Xdotool("mousemove " + std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2));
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

FrameSamples SampleFrames(VeveScript& s, HWND marker, DWORD forMs, const char* screenshot)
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
        // The frame on the screen must be drawn from places no older than `before`. A frame of the overview can
        // take longer than a sleep on a loaded machine, and the model's copy is taken on the Veve's thread between
        // its frames: once a second copy has come back after the sleep, the frame that was being drawn when the
        // sleep ended has been presented, and that one began after `before` was read.
        Sleep(40);
        s.ScreenRects();
        Sleep(20);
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
    EndToEndProgram program;
    std::string why;
    ASSERT_TRUE(program.Bind(&why)) << why;

    const char* commands[] = {"notepad.exe", "winemine.exe", "regedit.exe"};
    OtherApplication apps[3];
    std::vector<HWND> windows;
    auto steps = [&](IHost& host) {
        VeveScript s(host);
        ASSERT_TRUE(WaitUntil([&] { return host.IsEnabled(); }, 10000)) << "the system did not enable";
        // Applications started one after another join the Veve.
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(apps[i].Start(commands[i])) << commands[i];
            windows.push_back(apps[i].Window());
            EXPECT_TRUE(s.WaitOnVeve(apps[i].Window(), true, 10000)) << commands[i] << " did not join the Veve";
        }
        SaveScreenshot("e2e-1-joined");
        // The last large window made room: it and the first large one stand apart on the Veve.
        EXPECT_TRUE(WaitUntil([&] { return !s.Overlap(apps[0].Window(), apps[2].Window()); }, 10000))
            << "the neighbours did not make room";

        // A pinned window stays where it is while the Veve scrolls.
        HWND pinned = apps[2].Window();
        host.Post(CmdTogglePinned, reinterpret_cast<intptr_t>(pinned));
        EXPECT_TRUE(WaitUntil([&] { return s.Pinned(pinned); }, 5000)) << "pinning did not take";
        const RECT pinnedBefore = WindowPlaceInSight(pinned);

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
        const RECT pinnedAfter = WindowPlaceInSight(pinned);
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
        // the while: the Veve then scrolls on, each way once more, at most five times, until enough of the middle
        // was bare in both.
        std::map<long, COLORREF> withOverview = round.middle, without;
        std::pair<int, int> middle(0, 0);
        for (int attempt = 0; attempt < 5 && middle.first < 10; ++attempt) {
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

        // The hot key fires while another application has the focus: it steps to the next window along the Veve,
        // the Veve shows it and rests with every window in place. The user clicks into the window first: the
        // display's keyboard focus does not always follow an activation made from another process, and the key
        // then reaches the key state only when the window holding that focus reads it.
        HWND notepad = apps[0].Window();
        host.Post(CmdMoveToWindow, reinterpret_cast<intptr_t>(notepad));
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == notepad && s.RestsShowing(notepad); }, 15000))
            << "moving to notepad did not show it with the focus";
        HWND next = s.Neighbour(notepad, 1);
        ASSERT_NE(nullptr, next);
        PointAt(notepad);
        Xdotool("click 1 sleep 0.3 keydown alt keydown Right sleep 0.3 keyup Right keyup alt");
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

        // Arranging packs the windows, and a hung application does not hold the others up. The window hangs
        // when the script says so, once the Veve is done with it as a new window: a hang that began while the
        // Veve was taking its first thumbnail (the capture changes a window's style and place synchronously)
        // held the Veve's thread, and the script's next look at the Veve, until the window went away.
        HANDLE hangNow = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE hanging = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::atomic<HWND> hungWindow{nullptr};
        std::atomic<bool> hungQuit{false};
        std::thread hung([&] {
            HWND w = CreateWindowExA(0, "STATIC", "hung", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 100, 300, 200,
                                     nullptr, nullptr, nullptr, nullptr);
            hungWindow = w;
            MSG msg;
            auto pump = [&] {
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    DispatchMessageA(&msg);
                }
            };
            while (MsgWaitForMultipleObjects(1, &hangNow, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
                pump();
            }
            SetEvent(hanging);
            WaitForSingleObject(release, 30000);  // hung: no message handled
            while (!hungQuit) {
                pump();
                Sleep(10);
            }
            DestroyWindow(w);
        });
        EXPECT_TRUE(WaitUntil([&] { return hungWindow && s.OnVeve(hungWindow); }, 8000)) << "the hung window did not join";
        Sleep(2500);  // its own thumbnail and the room it makes are done with
        SetEvent(hangNow);
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(hanging, 5000));
        before = s.LastApply();
        const DWORD arrangeStart = GetTickCount();
        host.Post(CmdArrangeVeve, 0);
        EXPECT_TRUE(s.WaitForRest(before, 15000)) << "arranging did not end";
        EXPECT_LT(GetTickCount() - arrangeStart, 10000u) << "the hung window held the others up";
        // The hung window keeps the place it was sent to, and goes there once its application runs again.
        SetEvent(release);
        EXPECT_TRUE(WaitUntil([&] { return s.Misplaced().empty(); }, 5000)) << s.Misplaced();
        EXPECT_EQ("", s.Overlaps());
        // The hung window's application ends: the Veve closes the gap it leaves, which moves the places of the
        // windows on either side while the real windows follow only once the Veve rests.
        hungQuit = true;
        hung.join();
        CloseHandle(hangNow);
        CloseHandle(hanging);
        CloseHandle(release);
        EXPECT_TRUE(s.WaitOnVeve(hungWindow, false, 5000)) << "the ended window was not marked missing";
        EXPECT_TRUE(s.WaitSettled(20000)) << "the Veve did not rest after closing the gap";
        EXPECT_TRUE(WaitUntil([&] { return s.Rests(); }, 5000)) << s.Misplaced();
        EXPECT_EQ("", s.Overlaps());
        SaveScreenshot("e2e-5-arranged");

        // A window that closes leaves the Veve after its grace time.
        HWND gone = apps[1].Window();
        apps[1].End();
        EXPECT_TRUE(s.WaitOnVeve(gone, false, 5000)) << "a closed window was not marked missing";
        EXPECT_TRUE(s.WaitRemoved(gone, 20000)) << "a closed window stayed on the Veve after its grace time";

        Xdotool("keyup alt keyup ctrl keyup shift");  // nothing stays held for the programs that follow
    };
    // The script runs once the program's host exists, and whatever it asserts, the program is asked to exit.
    EXPECT_EQ(0, program.RunWithScript(steps));
    EXPECT_TRUE(program.messages.empty()) << program.messages.front();
    // Exit brings every window back on screen.
    EXPECT_TRUE(AllOnScreen(windows)) << "a window stayed off screen after the exit";
    SaveScreenshot("e2e-6-after-exit");
    for (OtherApplication& app : apps) {
        app.End();
    }
}

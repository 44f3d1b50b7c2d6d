// The Veve with real windows: Wine's notepad, winemine and regedit and a window of the test, the real Veve,
// managers and hook library inside a host built from System, and the real mouse and keyboard through xdotool.
// The program runs through its own entry on the test's main thread; the script runs on a thread of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndHost.h"
#include "VeveScript.h"
#include "host/Commands.h"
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
        HWND notepad = apps[0].Window();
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
        hungQuit = true;
        hung.join();
        CloseHandle(hangNow);
        CloseHandle(hanging);
        CloseHandle(release);
        EXPECT_EQ("", s.Misplaced());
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

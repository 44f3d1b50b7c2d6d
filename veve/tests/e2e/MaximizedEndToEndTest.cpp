// A maximized window on a screen without a task bar, with the real program: its frame reaches past every screen
// edge, yet it is an ordinary window, so the system stays enabled and the edge scrolls the Veve with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EndToEndHost.h"
#include "VeveScript.h"
#include "host/IWindowServices.h"
#include "testsupport/DesktopDriver.h"
#include "testsupport/ProcessWindow.h"

TEST(MaximizedEndToEnd, AMaximizedNotepadScrollsWithTheVeve)
{
    EndToEndProgram program;
    std::string why;
    ASSERT_TRUE(program.Bind(&why)) << why;
    OtherApplication notepad;
    auto steps = [&](IHost& host) {
        VeveScript s(host);
        ASSERT_TRUE(WaitUntil([&] { return host.IsEnabled(); }, 10000)) << "the system did not enable";
        const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        RECT work = {};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        ASSERT_TRUE(work.left == 0 && work.top == 0 && work.right == cx && work.bottom == cy)
            << "a task bar takes screen space (a desktop shell run earlier on this display leaves its own)";

        ASSERT_TRUE(notepad.Start("notepad.exe")) << "notepad did not start";
        HWND note = notepad.Window();
        ASSERT_TRUE(s.WaitOnVeve(note, true, 10000)) << "notepad did not join the Veve";
        // The maximize box, as the user clicks it.
        PostMessageA(note, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        ASSERT_TRUE(WaitUntil([&] { return IsZoomed(note) != FALSE; }, 5000)) << "notepad did not maximize";
        // A thumbnail taken of the changed window moves it out of sight for the copy and back: its place is read
        // while it stands on the screen.
        RECT r = {};
        const auto onScreen = [&] { return GetWindowRect(note, &r) && r.top < cy; };
        ASSERT_TRUE(WaitUntil([&] { return onScreen() && r.left <= 0 && r.top <= 0 && r.right >= cx && r.bottom >= cy; },
                              5000))
            << "maximized, it covers the screen: " << r.left << "," << r.top << "-" << r.right << "," << r.bottom;
        SaveScreenshot("e2e-maximized-1");
        // The Veve has taken the maximized window in before the user scrolls.
        EXPECT_TRUE(WaitUntil([&] { return s.Misplaced(note).empty(); }, 10000)) << s.Misplaced(note);
        EXPECT_TRUE(s.WaitSettled(10000)) << "the Veve did not settle";

        // The mouse held at the right edge scrolls the Veve.
        const unsigned before = s.LastApply();
        const double start = s.Position();
        const LONG maximizedLeft = r.left;
        Xdotool("mousemove " + std::to_string(cx - 1) + " " + std::to_string(cy / 2));
        // Held until the Veve has gone half a screen: a nudge the Veve would take back at rest proves nothing.
        const bool scrolled = WaitUntil([&] { return std::fabs(s.Position() - start) >= 0.5; }, 10000);
        SaveScreenshot("e2e-maximized-2-scrolling");
        Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
        EXPECT_TRUE(scrolled) << "the edge did not scroll the Veve over a maximized window";
        EXPECT_TRUE(host.IsEnabled()) << "the maximized window was taken for a full-screen one";
        EXPECT_TRUE(s.WaitForRest(before, 15000)) << "the Veve did not come to rest";
        EXPECT_EQ("", s.Misplaced());
        // At rest the windows stand where the Veve puts them: the maximized one sideways, still looking maximized.
        ASSERT_TRUE(WaitUntil(onScreen, 5000)) << "notepad stayed out of sight";
        EXPECT_NE(maximizedLeft, r.left) << "notepad did not move with the Veve";
        EXPECT_TRUE(host.GetWindowServices()->IsPseudoMaximized(note));
        SaveScreenshot("e2e-maximized-3-rest");
    };
    EXPECT_EQ(0, program.RunWithScript(steps));
    EXPECT_TRUE(program.messages.empty()) << program.messages.front();
    // Exit brings the window back, maximized as it was.
    EXPECT_TRUE(IsZoomed(notepad.Window())) << "notepad did not come back maximized";
    notepad.End();
}

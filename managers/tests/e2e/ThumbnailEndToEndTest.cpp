// The real Marrowins.exe with Wine's notepad, judged by what the X display shows: notepad lies uncovered on the
// screen at rest, the strip comes in and its map shows notepad's picture; the Veve scrolls notepad away (parked
// off the screen) and, once the program has refreshed its thumbnails, the map still shows its picture, and so
// does the Veve View while it scrolls notepad back in.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/DesktopDriver.h"
#include "testsupport/DisplayPicture.h"
#include "testsupport/PeExports.h"
#include "testsupport/ProcessWindow.h"
#include "testsupport/ProgramDriver.h"

namespace {

constexpr DWORD kStartLimitMs = 60000;
// A channel at least this bright on all three counts as the white of notepad's edit area (the map's own
// background is a lighter grey).
constexpr int kWhite = 250;

struct Process {
    PROCESS_INFORMATION pi = {};
    ~Process() { End(); }
    void End()
    {
        if (pi.hProcess) {
            if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(pi.hProcess, 1);
                WaitForSingleObject(pi.hProcess, 5000);
            }
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            pi = {};
        }
    }
    bool Start(const std::string& commandLine, const char* folder)
    {
        STARTUPINFOA si = {sizeof si};
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi) != FALSE;
    }
};

struct Search {
    DWORD pid;
    HWND found;
};

// The strip: a visible window of the program across the whole screen's width from its top-left corner, less
// than half the screen high.
BOOL CALLBACK VisitForStrip(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    RECT r;
    if (pid == s->pid && IsWindowVisible(w) && GetWindowRect(w, &r) && r.left == 0 && r.top == 0 &&
        r.right == GetSystemMetrics(SM_CXSCREEN) && r.bottom - r.top < GetSystemMetrics(SM_CYSCREEN) / 2) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND VisibleStrip(DWORD pid)
{
    Search s = {pid, nullptr};
    EnumWindows(VisitForStrip, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// A visible window above `window` in the z-order that overlaps it, or null.
HWND CoveringWindow(HWND window)
{
    RECT rect, other, overlap;
    GetWindowRect(window, &rect);
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above) && !IsIconic(above) && GetWindowRect(above, &other) &&
            IntersectRect(&overlap, &other, &rect)) {
            return above;
        }
    }
    return nullptr;
}

bool OnScreen(HWND window)
{
    RECT r, screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, overlap;
    return GetWindowRect(window, &r) && IntersectRect(&overlap, &r, &screen);
}

void MoveMouse(int x, int y)
{
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
}

// White pixels the map shows: the map control lies in the strip at (8, 8) to (700, 104) of its layout.
int WhiteInMap(HWND strip, const char* keepAs)
{
    RECT bar;
    DisplayPicture picture;
    if (!GetWindowRect(strip, &bar) || !ReadDisplay(&picture, keepAs)) {
        return -1;
    }
    const RECT map = {bar.left + 8, bar.top + 8, bar.left + 700, bar.top + 104};
    return picture.CountBright(map, kWhite);
}

}  // namespace

TEST(ThumbnailsEndToEnd, NotepadSeenAtRestKeepsItsPictureInTheMapAndTheViewWhileParked)
{
    ClearProgramSettings();
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    MoveMouse(cx / 2, cy - 120);
    OtherApplication notepad;
    ASSERT_TRUE(notepad.Start()) << "notepad did not open";
    HWND note = notepad.Window();

    char elsewhere[MAX_PATH];
    GetTempPathA(sizeof elsewhere, elsewhere);
    Process marrowins;
    const std::string program = BesideProgram("Marrowins.exe");
    ASSERT_TRUE(marrowins.Start("\"" + program + "\"", elsewhere)) << program;
    HWND proxy = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (proxy = FindWindowA("QVWnd", "MWProxy")) && IsWindowEnabled(proxy); },
                          kStartLimitMs))
        << "the program did not reach its main loop";
    const DWORD pid = marrowins.pi.dwProcessId;
    ASSERT_TRUE(WaitUntil([] { return ProgramBoxText().find("Flash Player") != std::string::npos; }, kStartLimitMs))
        << "the first run did not ask for the Flash Player";
    ASSERT_TRUE(AnswerProgramBox(IDNO));

    // Notepad in the lower middle of the screen, under the strip's place, with nothing over it.
    SetWindowPos(note, HWND_TOP, cx / 2 - 220, cy / 3, 440, cy / 2 - 40, SWP_SHOWWINDOW);
    SetForegroundWindow(note);
    RedrawWindow(note, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    RECT placed;
    GetWindowRect(note, &placed);
    ASSERT_TRUE(WaitUntil([&] {
        DisplayPicture shown;
        return ReadDisplay(&shown) && shown.CountBright(placed, kWhite) > (placed.right - placed.left) * 40;
    }, 10000)) << "notepad does not show on the display";
    char coverClass[64] = "";
    HWND cover = CoveringWindow(note);
    GetClassNameA(cover, coverClass, sizeof coverClass);
    ASSERT_EQ(nullptr, cover) << "notepad is covered by a window of class " << coverClass;

    // The top edge brings the strip in; its map shows notepad's white.
    MoveMouse(cx / 3, 0);
    HWND strip = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (strip = VisibleStrip(pid)) != nullptr; }, 10000)) << "the strip did not come";
    MoveMouse(cx / 3, 20);
    EXPECT_TRUE(WaitUntil([&] { return WhiteInMap(strip, "thumbs-1-map-at-rest") > 40; }, 10000))
        << "the map shows no picture of notepad while notepad lies on the screen";

    // Away from the strip, then the right edge: the Veve scrolls notepad off the screen. The loop wraps, and
    // where the Veve comes to rest depends on where the scroll let go: it is let go again until notepad rests
    // off the screen.
    MoveMouse(cx / 2, cy - 120);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(strip); }, 10000)) << "the strip did not hide";
    // The windows move to their places once the scroll has come to rest: the edge is held while the display
    // shows a few pictures of the view.
    bool parked = false;
    for (int attempt = 0; attempt < 4 && !parked; ++attempt) {
        SCOPED_TRACE(attempt);
        MoveMouse(cx - 1, cy / 2);
        HWND view = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            view = FindWindowA(nullptr, "Marrowins Veve View");
            return view && IsWindowVisible(view);
        }, 10000)) << "the edge did not start the Veve's scroll";
        // Each attempt holds the edge a little longer: the scroll follows real time, and attempts of one length
        // could each come to rest where the last one did.
        for (int look = 0; look < 8 + 3 * attempt; ++look) {
            DisplayPicture shown;
            ReadDisplay(&shown);
        }
        MoveMouse(cx / 2, cy - 120);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(view); }, 10000)) << "the view did not hide";
        parked = WaitUntil([&] { return !OnScreen(note); }, 2000);
    }
    ASSERT_TRUE(parked) << "the Veve never came to rest with notepad off the screen";

    // With notepad parked, the strip's pass refreshes the thumbnails of the windows off the screen: the map
    // still shows notepad's picture.
    MoveMouse(cx / 3, 0);
    ASSERT_TRUE(WaitUntil([&] { return (strip = VisibleStrip(pid)) != nullptr; }, 10000))
        << "the strip did not come back";
    MoveMouse(cx / 3, 20);
    // Every picture of the map while the strip stays in, through the pass that its coming started and the
    // map's refresh after it.
    for (int look = 0; look < 10; ++look) {
        SCOPED_TRACE(look);
        EXPECT_GT(WhiteInMap(strip, "thumbs-2-map-parked"), 40) << "notepad's thumbnail in the map went black";
    }
    MoveMouse(cx / 2, cy - 120);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(strip); }, 10000)) << "the strip did not hide";

    // The left edge scrolls notepad back in: the view shows its picture on the way, away from the arrows at
    // the edges.
    MoveMouse(0, cy / 2);
    int mostWhite = 0;
    const RECT middle = {cx / 6, cy / 6, cx - cx / 6, cy - cy / 6};
    WaitUntil([&] {
        HWND view = FindWindowA(nullptr, "Marrowins Veve View");
        DisplayPicture shown;
        if (view && IsWindowVisible(view) && ReadDisplay(&shown)) {
            const int white = shown.CountBright(middle, kWhite);
            if (white > mostWhite) {
                mostWhite = white;
                ReadDisplay(&shown, "thumbs-3-view");
            }
        }
        return mostWhite > (placed.right - placed.left) * 40;
    }, 15000);
    MoveMouse(cx / 2, cy - 120);
    EXPECT_GT(mostWhite, (placed.right - placed.left) * 40) << "the view showed notepad without its picture";

    Xdotool("keyup alt keyup ctrl keyup shift");
    notepad.End();
    marrowins.End();
    ClearProgramSettings();  // what the program wrote while it ran
}

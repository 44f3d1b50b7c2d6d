// The real Marrowins.exe with Wine's notepad, after the first run's question about the Flash Player (No): the real
// mouse at the top edge brings the strip in, its Open button shows its tooltip on the display when the mouse rests
// on it and drops the Open Veve panel down and its close button closes it, quick save shows the busy window and
// writes the loop that the Open panel then lists and opens again, the strip hides once the mouse has left, and the
// strip's exit button (answered Yes) ends the program after the strip has hidden. A second run saves beside slowly
// answering applications and reads the busy window from the display while the save runs.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/DesktopDriver.h"
#include "testsupport/ProgramDriver.h"
#include "testsupport/TestFiles.h"
#include "testsupport/PeExports.h"
#include "testsupport/ProcessWindow.h"

namespace {

constexpr DWORD kStartLimitMs = 60000;

struct Process {
    PROCESS_INFORMATION pi = {};
    ~Process() { Kill(); Close(); }
    bool Start(const std::string& commandLine, const char* folder)
    {
        STARTUPINFOA si = {sizeof si};
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi) != FALSE;
    }
    DWORD Wait(DWORD ms)
    {
        DWORD code = STILL_ACTIVE;
        if (pi.hProcess && WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) {
            GetExitCodeProcess(pi.hProcess, &code);
        }
        return code;
    }
    void Kill()
    {
        if (pi.hProcess && Wait(0) == STILL_ACTIVE) {
            TerminateProcess(pi.hProcess, 1);
            Wait(5000);
        }
    }
    void Close()
    {
        if (pi.hProcess) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            pi = {};
        }
    }
};

struct Search {
    DWORD pid;
    bool (*match)(HWND, const RECT&, LPARAM);
    LPARAM extra;
    HWND found;
};

BOOL CALLBACK Visit(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    char cls[16] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof cls);
    RECT r;
    if (pid == s->pid && strcmp(cls, "QVWnd") == 0 && IsWindowVisible(w) && GetWindowRect(w, &r) &&
        s->match(w, r, s->extra)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND FindVisible(DWORD pid, bool (*match)(HWND, const RECT&, LPARAM), LPARAM extra = 0)
{
    Search s = {pid, match, extra, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The strip: the whole screen's width from its top-left corner, less than half its height.
bool IsStrip(HWND, const RECT& r, LPARAM)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    return r.left == 0 && r.top == 0 && r.right == cx && r.bottom - r.top < cy / 2;
}

// A panel: its top edge on the strip's bottom edge.
bool IsPanel(HWND, const RECT& r, LPARAM stripBottom)
{
    return r.top == static_cast<LONG>(stripBottom) && r.right - r.left < GetSystemMetrics(SM_CXSCREEN);
}

void Click(int x, int y)
{
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

// A window of the program as the X display shows it: its own background and text, not a black rectangle (a
// window of the program laid over it, or a layered window the display draws without composing it).
void ExpectDrawnOnTheDisplay(const RECT& window, const char* what, int inset = 8)
{
    XPicture picture;
    ASSERT_TRUE(ReadXDisplay(&picture)) << "the display could not be read";
    RECT inside = {window.left + inset, window.top + inset, window.right - inset, window.bottom - inset};
    int colours = 0;
    const double lit = NonBlackShare(picture, inside, &colours);
    EXPECT_GT(lit, 0.5) << what << " is black on the display";
    EXPECT_GE(colours, 3) << what << " shows no text on the display";
}

struct TooltipSearch {
    DWORD pid;
    int x;
    HWND found;
};

BOOL CALLBACK VisitTooltip(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<TooltipSearch*>(param);
    DWORD pid = 0;
    char cls[32] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof cls);
    RECT r;
    if (pid == s->pid && strcmp(cls, "tooltips_class32") == 0 && IsWindowVisible(w) && GetWindowRect(w, &r) &&
        r.right > r.left && r.left <= s->x + 100 && r.right >= s->x - 100) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// The program's tooltip showing near the mouse's x.
HWND ShownTooltip(DWORD pid, int x)
{
    TooltipSearch s = {pid, x, nullptr};
    EnumWindows(VisitTooltip, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// A visible window of the program whose top edge is `top`.
bool HasTop(HWND, const RECT& r, LPARAM top)
{
    return r.top == static_cast<LONG>(top) && r.right - r.left < GetSystemMetrics(SM_CXSCREEN);
}

// The share of the rectangle's pixels in the busy box's own dark colours (neither black nor the light colours
// of the applications' windows around it), and the number of distinct colours there.
double BusyBoxShare(const XPicture& picture, const RECT& r, int* colours)
{
    NonBlackShare(picture, r, colours);
    long total = 0, dark = 0;
    for (int y = r.top; y < r.bottom && y < picture.height; ++y) {
        for (int x = r.left; x < r.right && x < picture.width; ++x) {
            const DWORD p = picture.At(x, y);
            const DWORD hi = std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
            ++total;
            dark += hi > 0x10 && hi < 0x70;
        }
    }
    return total ? static_cast<double>(dark) / total : 0.0;
}

// Pixels of the rectangle that the display shows in the strip's highlight colour (the text of a hovered or
// latched button); -1 when the display could not be read.
int HighlightedTextPixels(const RECT& r)
{
    XPicture picture;
    if (!ReadXDisplay(&picture)) {
        return -1;
    }
    int count = 0;
    for (int y = r.top; y < r.bottom && y < picture.height; ++y) {
        for (int x = r.left; x < r.right && x < picture.width; ++x) {
            const DWORD p = picture.At(x, y);
            const DWORD red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            count += red > 0xE0 && green > 0x80 && green < 0xC0 && blue < 0x60;
        }
    }
    return count;
}

// The busy window's box in the middle of the screen.
RECT BusyBox()
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    return {cx / 2 - 150, cy / 2 - 32, cx / 2 + 150, cy / 2 + 32};
}

HWND VisibleBusyWindow()
{
    HWND busy = FindWindowA("QVWnd", "Marrowins Loading Window");
    return busy && IsWindowVisible(busy) ? busy : nullptr;
}

// Clicks the button of the program's message box; false when none came up.
bool Answer(int button)
{
    EXPECT_TRUE(WaitUntil([&] { return GetDlgItem(FindWindowA("#32770", "Marrowins"), button) != nullptr; }, 10000))
        << "the message box says: " << ProgramBoxText();
    SaveScreenshot("strip-question");
    return AnswerProgramBox(button);
}

// The real program started from another folder, as a user does, up to its main loop and past the first run's
// question: the first run plays the tutorial, and Wine has no Flash Player, so the user is asked whether to get
// it: No.
void StartFirstRun(Process* marrowins)
{
    char elsewhere[MAX_PATH];
    GetTempPathA(sizeof elsewhere, elsewhere);
    const std::string program = BesideProgram("Marrowins.exe");
    ASSERT_TRUE(marrowins->Start("\"" + program + "\"", elsewhere)) << program;
    ASSERT_TRUE(WaitUntil(
        [] {
            HWND proxy = FindWindowA("QVWnd", "MWProxy");
            return proxy && IsWindowEnabled(proxy);
        },
        kStartLimitMs))
        << "the program did not reach its main loop (exit code " << marrowins->Wait(0) << ")";
    ASSERT_TRUE(WaitUntil([] { return ProgramBoxText().find("Flash Player") != std::string::npos; }, kStartLimitMs))
        << "the first run did not ask for the Flash Player";
    ASSERT_TRUE(Answer(IDNO));
}

}  // namespace

TEST(StripEndToEnd, TheTopEdgeBringsTheStripInItsPanelOpensAndClosesAndItsExitButtonEndsTheProgram)
{
    const ProgramSettingsCleared noSettingsLeft;
    DeleteFileA(QuickSaveFile().c_str());
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
    OtherApplication notepad;
    ASSERT_TRUE(notepad.Start()) << "notepad did not open";

    Process marrowins;
    ASSERT_NO_FATAL_FAILURE(StartFirstRun(&marrowins));
    const DWORD pid = marrowins.pi.dwProcessId;
    EXPECT_EQ(nullptr, FindVisible(pid, IsStrip)) << "the strip showed before it was asked for";

    // The mouse rests at the top edge: the strip slides in.
    Xdotool("mousemove " + std::to_string(cx / 3) + " 0");
    HWND strip = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (strip = FindVisible(pid, IsStrip)) != nullptr; }, 10000))
        << "the strip did not come in";
    Xdotool("mousemove " + std::to_string(cx / 3) + " 20");  // over the strip: it stays
    Sleep(300);  // the slide's last steps
    RECT bar;
    GetWindowRect(strip, &bar);
    EXPECT_EQ(static_cast<LONG>(cy * 0.16f), bar.bottom);
    SaveScreenshot("strip-1-shown");

    // The mouse rests on the Open button: its tooltip, drawn on the display (its face, border and text).
    const int openX = bar.right - (1024 - 746);
    Xdotool("mousemove " + std::to_string(openX - 6) + " 38 mousemove " + std::to_string(openX) + " 40");
    HWND tip = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (tip = ShownTooltip(pid, openX)) != nullptr; }, 10000))
        << "the Open button showed no tooltip";
    RECT t;
    GetWindowRect(tip, &t);
    WaitUntil([&] {  // until its first paint has reached the display
        XPicture picture;
        return ReadXDisplay(&picture) && NonBlackShare(picture, t) > 0.5;
    }, 3000);
    ExpectDrawnOnTheDisplay(t, "the Open button's tooltip", 0);

    // The Open button, at its place in the layout (its right edge follows the strip's): the Open Veve panel.
    Click(bar.right - (1024 - 746), 40);
    HWND panel = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (panel = FindVisible(pid, IsPanel, bar.bottom)) != nullptr; }, 10000))
        << "the Open Veve panel did not drop down";
    RECT p;
    GetWindowRect(panel, &p);
    EXPECT_EQ(bar.right - 590, p.left);
    Sleep(300);  // the fade's last steps
    SaveScreenshot("strip-2-open-panel");
    ExpectDrawnOnTheDisplay(p, "the Open Veve panel");
    // Its close button (top right of the form) hides and closes it; the strip stays.
    Click(p.left + 402, p.top + 16);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(panel) || !IsWindowVisible(panel); }, 10000))
        << "the panel did not close";
    EXPECT_TRUE(IsWindowVisible(strip));

    // The Settings button: the settings panel, drawn on the display; its Cancel button closes it.
    Click(bar.right - (1024 - 982), 40);
    HWND settings = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (settings = FindVisible(pid, IsPanel, bar.bottom)) != nullptr; }, 10000))
        << "the settings panel did not drop down";
    Sleep(300);
    RECT s;
    GetWindowRect(settings, &s);
    EXPECT_EQ(560, s.right - s.left);
    ExpectDrawnOnTheDisplay(s, "the settings panel");
    Click(s.left + 508, s.top + 359);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(settings) || !IsWindowVisible(settings); }, 10000))
        << "the settings panel did not close";

    // The buttons with a menu: the menu below the strip, drawn on the display; Escape closes it, and once the
    // mouse has left the button it is drawn as it was, not latched (no panel of its is open).
    struct MenuButton {
        const char* name;
        int left, right, y;  // in the layout of a strip 1024 pixels wide
    } menuButtons[] = {{"Save", 788, 864, 40}, {"Mail & Web", 788, 864, 64}};
    for (const MenuButton& b : menuButtons) {
        Click(bar.right - (1024 - (b.left + b.right) / 2), b.y);
        HWND menu = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (menu = FindVisible(pid, HasTop, bar.bottom + 2)) != nullptr; }, 10000))
            << "the " << b.name << " menu did not open";
        RECT m;
        GetWindowRect(menu, &m);
        const RECT inside = {m.left + 8, m.top + 8, m.right - 8, m.bottom - 8};
        WaitUntil([&] {  // its fade-in
            XPicture p;
            int colours = 0;
            return ReadXDisplay(&p) && NonBlackShare(p, inside, &colours) > 0.5 && colours >= 3;
        }, 3000);
        ExpectDrawnOnTheDisplay(m, b.name);
        Xdotool("key Escape");
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(menu) || !IsWindowVisible(menu); }, 10000))
            << "the " << b.name << " menu did not close";
        Xdotool("mousemove " + std::to_string(cx / 3) + " 60");  // over the map: the strip stays
        const RECT button = {bar.right - (1024 - b.left), b.y - 10, bar.right - (1024 - b.right), b.y + 10};
        EXPECT_TRUE(WaitUntil([&] { return HighlightedTextPixels(button) == 0; }, 5000))
            << "the " << b.name << " button stays latched on the display after its menu closed";
        Xdotool("mousemove " + std::to_string(cx / 3) + " 20");
    }

    // Quick save writes the loop into the loops folder; the Open panel lists it and opens it again.
    const std::string saved = QuickSaveFile();
    DeleteFileA(saved.c_str());
    Click(bar.right - (1024 - 746), 64);
    // The busy window shows for at least its minimum time however short the save: a picture of the display
    // taken while it shows has its box, drawn.
    HWND busy = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (busy = VisibleBusyWindow()) != nullptr; }, 10000))
        << "quick save showed no busy window";
    XPicture during;
    ASSERT_TRUE(ReadXDisplay(&during)) << "xwd could not read the display";
    if (IsWindowVisible(busy)) {
        int colours = 0;
        EXPECT_GT(BusyBoxShare(during, BusyBox(), &colours), 0.6) << "the busy box is not drawn on the display";
        EXPECT_GE(colours, 3) << "the busy box shows no icon or text on the display";
    } else {
        std::printf("the busy window hid before the display was read: its box not judged\n");
    }
    EXPECT_TRUE(WaitUntil([&] { return Exists(saved); }, 15000)) << "quick save wrote no " << saved;
    // Saving shows the busy window, which sends the strip away; the top edge brings it back.
    Xdotool("mousemove " + std::to_string(cx / 3) + " 200");
    Xdotool("mousemove " + std::to_string(cx / 3) + " 0");
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(strip); }, 10000)) << "the strip did not come back";
    Xdotool("mousemove " + std::to_string(cx / 3) + " 20");
    Sleep(300);
    Click(bar.right - (1024 - 746), 40);
    ASSERT_TRUE(WaitUntil([&] { return (panel = FindVisible(pid, IsPanel, bar.bottom)) != nullptr; }, 10000))
        << "the Open Veve panel did not drop down again";
    Sleep(300);
    Click(p.left + 60, p.top + 40);  // the list's first row: the only loop file
    Sleep(300);
    SaveScreenshot("strip-3-preview");
    Click(p.left + 276, p.top + 279);  // Open
    // The map, back on the current loop, counts notepad: the question about it, answered No (keep its windows).
    EXPECT_TRUE(Answer(IDNO)) << "no question about the current loop";
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(strip); }, 10000)) << "opening did not hide the strip";
    // A loop that failed to open would be reported in a message box of its own.
    EXPECT_FALSE(WaitUntil([&] { return FindWindowA("#32770", "Marrowins") != nullptr; }, 3000))
        << "opening the saved loop was reported as failed: " << ProgramBoxText();
    EXPECT_EQ(STILL_ACTIVE, marrowins.Wait(0));
    Xdotool("mousemove " + std::to_string(cx / 3) + " 0");
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(strip); }, 10000)) << "the strip did not come back";

    // The mouse leaves: the strip hides (after twice HideTime, since a panel has just closed).
    Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(strip); }, 10000)) << "the strip did not hide";
    SaveScreenshot("strip-4-hidden");

    // Back again, the exit button, and Yes: the program ends once the strip has hidden.
    Xdotool("mousemove " + std::to_string(cx / 3) + " 0");
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(strip); }, 10000)) << "the strip did not come back";
    Xdotool("mousemove " + std::to_string(cx / 3) + " 20");
    Sleep(300);
    Click(bar.right - (1024 - 1006), 92);
    EXPECT_TRUE(WaitUntil([&] { return ProgramBoxText() == "Are you sure you want to close Marrowins?"; }, 10000))
        << "no question before exiting";
    SaveScreenshot("strip-5-exit-question");
    ASSERT_TRUE(Answer(IDYES));
    EXPECT_EQ(0u, marrowins.Wait(30000)) << "the exit button did not end the program";
    DeleteFileA(QuickSaveFile().c_str());
    Xdotool("keyup alt keyup ctrl keyup shift");
    notepad.End();
}


// Quick save beside applications that answer slowly (each stand-in browser window takes 800 ms to say that it is
// alive, so the save lasts a few seconds): the busy window's box is on the display, above the window that the
// strip's hiding has handed the activation to, for as long as the save runs.
TEST(StripEndToEnd, QuickSaveShowsTheBusyWindowOnTheDisplay)
{
    const ProgramSettingsCleared noSettingsLeft;
    const std::string saved = QuickSaveFile();
    DeleteFileA(saved.c_str());
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
    SetEnvironmentVariableA("MW_STANDIN_ANSWER_MS", "800");
    OtherApplication slow[3];
    for (int i = 0; i < 3; ++i) {
        const std::string line = "\"" + BesideProgram("standins\\firefox.exe") + "\" slow-page-" + std::to_string(i);
        ASSERT_TRUE(slow[i].Start(line.c_str())) << "the stand-in browser did not open";
    }
    SetEnvironmentVariableA("MW_STANDIN_ANSWER_MS", nullptr);
    // Notepad last: the active window, lying under the middle of the screen.
    OtherApplication notepad;
    ASSERT_TRUE(notepad.Start()) << "notepad did not open";

    Process marrowins;
    ASSERT_NO_FATAL_FAILURE(StartFirstRun(&marrowins));
    const DWORD pid = marrowins.pi.dwProcessId;
    RECT pad = {};
    GetWindowRect(notepad.Window(), &pad);
    Click(pad.left + 100, pad.top + 10);  // notepad's caption: the active window again, as the user left it
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == notepad.Window(); }, 10000))
        << "notepad did not become the active window";

    // The strip, shown whole (its slide has ended at its full height).
    Xdotool("mousemove " + std::to_string(cx / 3) + " 0");
    HWND strip = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (strip = FindVisible(pid, IsStrip)) != nullptr; }, 10000))
        << "the strip did not come in";
    Xdotool("mousemove " + std::to_string(cx / 3) + " 20");
    RECT bar = {};
    ASSERT_TRUE(WaitUntil([&] { return GetWindowRect(strip, &bar) && bar.bottom == static_cast<LONG>(cy * 0.16f); },
                          10000))
        << "the strip did not slide in whole";

    // Quick Save: the busy window shows and the strip hides, which hands the activation back to notepad.
    Click(bar.right - (1024 - 746), 64);
    HWND busy = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (busy = VisibleBusyWindow()) != nullptr; }, 10000))
        << "quick save showed no busy window";
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(strip); }, 10000)) << "the busy mode did not hide the strip";
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == notepad.Window(); }, 10000))
        << "the activation did not go back to notepad";
    // Notepad, raised by the display when it took the activation, lies over the middle of the screen.
    const RECT box = BusyBox();
    RECT over = {};
    GetWindowRect(notepad.Window(), &pad);
    ASSERT_TRUE(IntersectRect(&over, &pad, &box) && EqualRect(&over, &box)) << "notepad is not under the busy box";
    // The display raises notepad's window when notepad's thread gets to it, and the busy window's next frame
    // stacks it on top again: the display is read until it shows the box while the window is still up.
    double share = 0;
    int colours = 0;
    bool read = false, seen = false;
    WaitUntil([&] {
        XPicture picture;
        if (!ReadXDisplay(&picture)) {
            return false;
        }
        read = true;
        const bool up = IsWindowVisible(busy) != FALSE;
        share = BusyBoxShare(picture, box, &colours);
        seen = up && share > 0.6 && colours >= 3;
        return seen || !up;
    }, 5000);
    ASSERT_TRUE(read) << "the display could not be read";
    EXPECT_TRUE(seen) << "the busy box was not on the display while the save ran: " << share << " of it, " << colours
                      << " colours (at least 0.6 and 3, its icon and text)";

    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(busy); }, 30000)) << "the busy window stayed";
    EXPECT_TRUE(Exists(saved)) << "quick save wrote no " << saved;

    // The strip's exit button, and Yes: the program ends.
    Xdotool("mousemove " + std::to_string(cx / 3) + " 200");
    Xdotool("mousemove " + std::to_string(cx / 3) + " 0");
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(strip); }, 10000)) << "the strip did not come back";
    Xdotool("mousemove " + std::to_string(cx / 3) + " 20");
    ASSERT_TRUE(WaitUntil([&] { return GetWindowRect(strip, &bar) && bar.bottom == static_cast<LONG>(cy * 0.16f); },
                          10000));
    Click(bar.right - (1024 - 1006), 92);
    EXPECT_TRUE(WaitUntil([&] { return ProgramBoxText() == "Are you sure you want to close Marrowins?"; }, 10000))
        << "no question before exiting";
    ASSERT_TRUE(Answer(IDYES));
    EXPECT_EQ(0u, marrowins.Wait(30000)) << "the exit button did not end the program";
    DeleteFileA(saved.c_str());
    Xdotool("keyup alt keyup ctrl keyup shift");
}

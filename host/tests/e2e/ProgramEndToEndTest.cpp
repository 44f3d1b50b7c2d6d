// The real Marrowins.exe, started as a user starts it, with Wine's notepad open: the splash, the first run's
// tutorial (which, without a Flash Player here, asks whether to get one), the tray icon, the proxy window, the
// Veve moving notepad's window, a second instance that forwards and exits, About from the tray menu, and Exit
// from the tray menu bringing every window back, saving the settings and removing the temporary folder; and the
// very first run, started again and again, reaching its main loop every time.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/DesktopDriver.h"
#include "testsupport/PeExports.h"
#include "testsupport/ProcessWindow.h"
#include "testsupport/ProgramDriver.h"
#include "testsupport/TestFiles.h"

namespace {

constexpr DWORD kStartLimitMs = 60000;

struct Process {
    PROCESS_INFORMATION pi = {};
    ~Process() { Close(); }
    bool Start(const std::string& commandLine, const char* folder)
    {
        STARTUPINFOA si = {sizeof si};
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        return CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi) != FALSE;
    }
    // The exit code, or STILL_ACTIVE when it did not end in time.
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
        Kill();
        if (pi.hProcess) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            pi = {};
        }
    }
};

HWND Visible(const char* title)
{
    HWND w = FindWindowA("QVWnd", title);
    return w && IsWindowVisible(w) ? w : nullptr;
}

struct TraySearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindTrayWindow(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<TraySearch*>(param);
    DWORD pid = 0;
    char cls[32] = "", title[8] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof cls);
    if (pid == s->pid && strcmp(cls, "QVWnd") == 0 && GetWindowTextA(w, title, sizeof title) == 0) {
        NOTIFYICONDATAA probe = {};
        probe.cbSize = sizeof probe;
        probe.hWnd = w;
        probe.uID = 0;
        if (Shell_NotifyIconA(NIM_MODIFY, &probe)) {  // answers only for an icon that was added
            s->found = w;
            return FALSE;
        }
    }
    return TRUE;
}

// The tray icon's hidden window: the program's top-level "QVWnd" window without a title that has an icon.
HWND TrayWindowOf(DWORD processId)
{
    TraySearch s = {processId, nullptr};
    EnumWindows(FindTrayWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

bool OnScreen(HWND w)
{
    RECT r;
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    return IsWindow(w) && GetWindowRect(w, &r) && r.right > 0 && r.left < cx && r.bottom > 0 && r.top < cy;
}

// Read while the window stands in sight: a thumbnail copy puts it at the screen's left edge, far below, for a
// moment.
LONG Left(HWND w)
{
    return WindowPlaceInSight(w).left;
}

struct BoxSearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindQuestionBox(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<BoxSearch*>(param);
    DWORD pid = 0;
    char cls[32] = "", title[32] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, title, sizeof title);
    if (pid == s->pid && strcmp(cls, "#32770") == 0 && strcmp(title, "Marrowins") == 0 && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A visible message box of the program, captioned "Marrowins".
HWND QuestionBoxOf(DWORD processId)
{
    BoxSearch s = {processId, nullptr};
    EnumWindows(FindQuestionBox, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

struct ChildSearch {
    std::string text;  // every static text, one after another
    HWND button;       // the child with the asked id
    int id;
};

BOOL CALLBACK CollectChild(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<ChildSearch*>(param);
    char cls[32] = "", text[512] = "";
    GetClassNameA(w, cls, sizeof cls);
    GetWindowTextA(w, text, sizeof text);
    if (strcmp(cls, "Static") == 0) {
        s->text += text;
    }
    if (GetDlgCtrlID(w) == s->id && strcmp(cls, "Button") == 0) {
        s->button = w;
    }
    return TRUE;
}

DWORD StoredRuns()
{
    DWORD runs = 0, size = sizeof runs;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\Marrowins2", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "Runs", nullptr, nullptr, reinterpret_cast<BYTE*>(&runs), &size);
        RegCloseKey(key);
    }
    return runs;
}

std::string TempFolder()
{
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof temp, temp);
    return std::string(temp) + "Marrowins";
}

// Right-clicks the program's icon in the notification area of the task bar; the menu that opened, or null.
HWND OpenTrayMenu()
{
    HWND taskBar = FindWindowA("Shell_TrayWnd", nullptr);
    RECT bar;
    if (!taskBar || !GetWindowRect(taskBar, &bar)) {
        return nullptr;
    }
    // The notification area holds icons from the task bar's right end; the program's is the only one there.
    const int iconSize = GetSystemMetrics(SM_CXSMICON);
    const int x = bar.right - iconSize / 2 - 3, y = (bar.top + bar.bottom) / 2;
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 3");
    HWND menu = nullptr;
    if (!WaitUntil([&] { return (menu = FindWindowA("#32768", nullptr)) && IsWindowVisible(menu); }, 5000)) {
        return nullptr;
    }
    return menu;
}

// Clicks the tray menu's last item.
bool ChooseExitFromTrayMenu()
{
    HWND menu = OpenTrayMenu();
    if (!menu) {
        return false;
    }
    RECT r;
    GetWindowRect(menu, &r);
    // Exit is the menu's last item, a line of text above the frame's bottom edge.
    Xdotool("mousemove " + std::to_string(r.left + 24) + " " + std::to_string(r.bottom - 10) + " click 1");
    return true;
}

struct MenuSearch {
    HWND other;  // the menu already open
    HWND found;
};

BOOL CALLBACK FindOtherMenu(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<MenuSearch*>(param);
    char cls[16] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (w != s->other && strcmp(cls, "#32768") == 0 && IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// Help > About from the tray menu with the mouse: "Help" is the line above "Exit" (a separator between them);
// its submenu's last line is "About Marrowins".
bool ChooseAboutFromTrayMenu()
{
    HWND menu = OpenTrayMenu();
    if (!menu) {
        return false;
    }
    RECT r;
    GetWindowRect(menu, &r);
    Xdotool("mousemove " + std::to_string(r.left + 24) + " " + std::to_string(r.bottom - 35));
    MenuSearch s = {menu, nullptr};
    if (!WaitUntil([&] { EnumWindows(FindOtherMenu, reinterpret_cast<LPARAM>(&s)); return s.found != nullptr; },
                   5000)) {
        return false;
    }
    RECT sub;
    GetWindowRect(s.found, &sub);
    Xdotool("mousemove " + std::to_string(sub.left + 24) + " " + std::to_string(sub.top + 10) + " mousemove " +
            std::to_string(sub.left + 24) + " " + std::to_string(sub.bottom - 10) + " click 1");
    return true;
}

TEST(ProgramEndToEnd, StartsFollowsNotepadForwardsAndExitsFromTheTray)
{
    const std::string program = BesideProgram("Marrowins.exe");
    char elsewhere[MAX_PATH];
    GetTempPathA(sizeof elsewhere, elsewhere);
    // A first run: no settings yet (and none left when the test ends).
    const ProgramSettingsCleared noSettingsLeft;
    // Files an earlier run that was killed left in the program's temporary folder would keep it there.
    RemoveTree(TempFolder());

    Process notepad;
    ASSERT_TRUE(notepad.Start("notepad.exe", nullptr));
    HWND note = WaitForProcessWindow(notepad.pi.dwProcessId, 15000);
    ASSERT_TRUE(note) << "notepad did not open";

    Process marrowins;
    ASSERT_TRUE(marrowins.Start("\"" + program + "\"", elsewhere)) << program;
    bool splashSeen = WaitUntil([] { return Visible("Marrowins Splash Window") != nullptr; }, kStartLimitMs);
    EXPECT_TRUE(splashSeen) << "no splash";

    // The first run plays the tutorial; Wine has no Flash Player, so the user is asked whether to get it: No.
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = QuestionBoxOf(marrowins.pi.dwProcessId)) != nullptr; }, kStartLimitMs))
        << "the first run did not ask for the Flash Player (exit code " << marrowins.Wait(0) << ")";
    ChildSearch parts = {"", nullptr, IDNO};
    EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&parts));
    EXPECT_NE(std::string::npos, parts.text.find("Cannot find Macromedia Flash Player on your system.")) << parts.text;
    ASSERT_TRUE(parts.button) << "the question has no No button";
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == box && IsWindowVisible(parts.button); }, 10000))
        << "the question is not the active window";
    SaveScreenshot("program-0-flash-question");
    // The mouse, not a key: the display's keyboard focus can be with another window although the box is active.
    if (!AnswerProgramBox(IDNO)) {
        SaveScreenshot("program-0-question-stayed");
        ADD_FAILURE() << "the question stayed";
    }
    EXPECT_EQ(nullptr, FindWindowA("QVWnd", "Marrowins Flash Tutorial")) << "a tutorial without its player";
    HWND proxy = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (proxy = FindWindowA("QVWnd", "MWProxy")) && IsWindowEnabled(proxy); },
                          kStartLimitMs))
        << "the program did not reach its main loop (exit code " << marrowins.Wait(0) << ")";
    EXPECT_EQ(nullptr, Visible("Marrowins Splash Window")) << "the splash stayed";
    EXPECT_TRUE(FindWindowA("QVWnd", "Marrowins Loading Window")) << "no loading window";
    HWND tray = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (tray = TrayWindowOf(marrowins.pi.dwProcessId)) != nullptr; }, 10000))
        << "no tray icon";
    SaveScreenshot("program-1-running");

    // The mouse held at the right screen edge scrolls the Veve; when it rests, notepad's window has moved with it.
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    const LONG before = Left(note);
    Xdotool("mousemove " + std::to_string(cx - 1) + " " + std::to_string(cy / 2));
    Sleep(1500);  // the time the user holds the mouse there
    Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
    EXPECT_TRUE(WaitUntil([&] { return std::labs(Left(note) - before) >= cx / 8; }, 15000))
        << "notepad's window is not on the Veve (it stayed at " << Left(note) << ")";
    SaveScreenshot("program-2-scrolled");

    // A second instance forwards its request to the running one and ends; the running one shows the desktop.
    {
        Process second;
        ASSERT_TRUE(second.Start("\"" + program + "\" -showdesktop", elsewhere));
        EXPECT_EQ(static_cast<DWORD>(-1), second.Wait(30000)) << "the second instance did not end after forwarding";
        EXPECT_TRUE(WaitUntil([] { return Visible("Marrowins Desktop Window") != nullptr; }, 10000))
            << "the request did not reach the running instance";
    }
    EXPECT_EQ(STILL_ACTIVE, marrowins.Wait(0)) << "the first instance ended";

    // About from the tray menu: without an HTML engine its page never completes, so the dialog gives up within its
    // time limit and nothing is left; the program goes on answering its tray.
    ASSERT_TRUE(ChooseAboutFromTrayMenu()) << "the tray menu or its Help submenu did not open";
    bool aboutSeen = WaitUntil([] { return FindWindowA("#32770", "About Marrowins") != nullptr; }, 5000);
    EXPECT_TRUE(aboutSeen) << "About was not opened";
    EXPECT_TRUE(WaitUntil([] { return FindWindowA("#32770", "About Marrowins") == nullptr; }, 20000))
        << "the About dialog stayed although its page never completes";

    // Exit from the tray menu ends the program.
    ASSERT_TRUE(ChooseExitFromTrayMenu()) << "the tray menu did not open";
    EXPECT_EQ(0u, marrowins.Wait(30000)) << "Exit did not end the program";
    Xdotool("keyup alt keyup ctrl keyup shift");
    SaveScreenshot("program-3-after-exit");
    EXPECT_TRUE(OnScreen(note)) << "notepad's window was left off screen";
    EXPECT_EQ(1u, StoredRuns()) << "the settings were not saved";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(TempFolder().c_str())) << "the temporary folder stayed";
    marrowins.Close();
    notepad.Kill();
}

// The very first run, again and again: with no settings yet and notepad open, every start asks its first-run
// question, reaches its main loop with its tray icon and ends from the tray. The first turn has the host and the
// Veve execute commands on each other's threads; none of these starts may stand still.
TEST(ProgramEndToEnd, EveryFirstRunStarts)
{
    // No settings left when the test ends, whatever it asserted.
    const ProgramSettingsCleared noSettingsLeft;
    constexpr int kStarts = 10;
    const std::string program = BesideProgram("Marrowins.exe");
    char elsewhere[MAX_PATH];
    GetTempPathA(sizeof elsewhere, elsewhere);
    Process notepad;
    ASSERT_TRUE(notepad.Start("notepad.exe", nullptr));
    HWND note = WaitForProcessWindow(notepad.pi.dwProcessId, 15000);
    ASSERT_TRUE(note) << "notepad did not open";
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        ClearProgramSettings();
        ASSERT_EQ(0u, StoredRuns()) << "the settings are still there";
        Process marrowins;
        ASSERT_TRUE(marrowins.Start("\"" + program + "\"", elsewhere)) << program;
        HWND box = nullptr;
        if (!WaitUntil([&] { return (box = QuestionBoxOf(marrowins.pi.dwProcessId)) != nullptr; }, kStartLimitMs)) {
            SaveScreenshot("program-first-run-stood-still");
            FAIL() << "no first-run question: the start stood still (exit code " << marrowins.Wait(0) << ")";
        }
        ChildSearch parts = {"", nullptr, IDNO};
        EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&parts));
        EXPECT_NE(std::string::npos, parts.text.find("Cannot find Macromedia Flash Player")) << parts.text;
        ASSERT_TRUE(parts.button) << "the question has no No button";
        // The mouse, not a key: a key pressed while the box is not yet the active window goes to notepad.
        ASSERT_TRUE(AnswerProgramBox(IDNO)) << "the question stayed";
        HWND proxy = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (proxy = FindWindowA("QVWnd", "MWProxy")) && IsWindowEnabled(proxy); },
                              kStartLimitMs))
            << "the program did not reach its main loop (exit code " << marrowins.Wait(0) << ")";
        DWORD proxyProcess = 0;
        GetWindowThreadProcessId(proxy, &proxyProcess);
        EXPECT_EQ(marrowins.pi.dwProcessId, proxyProcess) << "the proxy window is another program's";
        ASSERT_TRUE(WaitUntil([&] { return TrayWindowOf(marrowins.pi.dwProcessId) != nullptr; }, 10000))
            << "no tray icon";
        ASSERT_TRUE(ChooseExitFromTrayMenu()) << "the tray menu did not open";
        ASSERT_EQ(0u, marrowins.Wait(30000)) << "Exit did not end the program";
        EXPECT_TRUE(OnScreen(note)) << "notepad's window was left off screen";
        EXPECT_EQ(1u, StoredRuns()) << "the settings were not saved";
    }
    Xdotool("keyup alt keyup ctrl keyup shift");
    ClearProgramSettings();
    notepad.Kill();
}

// Starts the program and answers its first-run question with No; the process's proxy window once it takes
// requests (its main loop runs), or null.
HWND StartFirstRun(Process& marrowins, const std::string& program, const char* folder)
{
    if (!marrowins.Start("\"" + program + "\"", folder)) {
        ADD_FAILURE() << program;
        return nullptr;
    }
    if (!WaitUntil([&] { return QuestionBoxOf(marrowins.pi.dwProcessId) != nullptr; }, kStartLimitMs)) {
        ADD_FAILURE() << "no first-run question (exit code " << marrowins.Wait(0) << ")";
        return nullptr;
    }
    if (!AnswerProgramBox(IDNO)) {
        ADD_FAILURE() << "the question stayed";
        return nullptr;
    }
    HWND proxy = nullptr;
    if (!WaitUntil([&] { return (proxy = FindWindowA("QVWnd", "MWProxy")) && IsWindowEnabled(proxy); },
                   kStartLimitMs)) {
        ADD_FAILURE() << "the program did not reach its main loop";
        return nullptr;
    }
    return proxy;
}

// A run that was killed leaves the windows the Veve had moved aside where they were; the next run takes them on at
// its start, and its exit brings every one back onto the screen, each to a place of its own.
TEST(ProgramEndToEnd, AfterAKilledRunTheWindowsComeBackApart)
{
    // No settings left when the test ends, whatever it asserted.
    const ProgramSettingsCleared noSettingsLeft;
    const std::string program = BesideProgram("Marrowins.exe");
    char elsewhere[MAX_PATH];
    GetTempPathA(sizeof elsewhere, elsewhere);
    ClearProgramSettings();
    Process notepads[3];
    HWND notes[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(notepads[i].Start("notepad.exe", nullptr));
        notes[i] = WaitForProcessWindow(notepads[i].pi.dwProcessId, 15000);
        ASSERT_TRUE(notes[i]) << "notepad " << i << " did not open";
    }
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    {
        Process first;
        ASSERT_TRUE(StartFirstRun(first, program, elsewhere));
        // The mouse held at the right edge scrolls the Veve until windows stand aside.
        Xdotool("mousemove " + std::to_string(cx - 1) + " " + std::to_string(cy / 2));
        const bool aside = WaitUntil(
            [&] {
                for (HWND n : notes) {
                    if (!OnScreen(n)) {
                        return true;
                    }
                }
                return false;
            },
            15000);
        Xdotool("mousemove " + std::to_string(cx / 2) + " " + std::to_string(cy / 2));
        ASSERT_TRUE(aside) << "the Veve moved no window aside";
        first.Kill();  // as kill -9: nothing brings them back
    }
    int offScreen = 0;
    for (HWND n : notes) {
        offScreen += !OnScreen(n);
    }
    EXPECT_GT(offScreen, 0) << "the killed run left every window on the screen";
    SaveScreenshot("program-killed-run");

    Process second;
    ASSERT_TRUE(StartFirstRun(second, program, elsewhere)) << "the run after the killed one";
    ASSERT_TRUE(WaitUntil([&] { return TrayWindowOf(second.pi.dwProcessId) != nullptr; }, 10000)) << "no tray icon";
    ASSERT_TRUE(ChooseExitFromTrayMenu()) << "the tray menu did not open";
    EXPECT_EQ(0u, second.Wait(30000)) << "Exit did not end the program";
    Xdotool("keyup alt keyup ctrl keyup shift");
    SaveScreenshot("program-after-killed-run");
    RECT r[3];
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(OnScreen(notes[i])) << "notepad " << i << " was left off screen";
        GetWindowRect(notes[i], &r[i]);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            EXPECT_FALSE(r[i].left == r[j].left && r[i].top == r[j].top)
                << "notepads " << i << " and " << j << " on the same spot (" << r[i].left << "," << r[i].top << ")";
        }
    }
    ClearProgramSettings();
    for (Process& n : notepads) {
        n.Kill();
    }
}

}  // namespace

// The real Marrowins.exe opening a loop from its command line: two notepads are quick-saved through the strip,
// closed, and come back where they stood when the loop's path reaches the running program through a second
// instance, and again when the program is started afresh with the path on its command line.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/DesktopDriver.h"
#include "testsupport/ProgramDriver.h"
#include "testsupport/TestFiles.h"
#include "testsupport/PeExports.h"
#include "testsupport/ProcessWindow.h"

namespace {

constexpr DWORD kStartLimitMs = 60000;

// A process of the program, ended when the test leaves early.
struct Process {
    HANDLE handle = nullptr;
    DWORD pid = 0;
    ~Process() { Kill(); }
    bool Start(const std::string& commandLine, const char* folder)
    {
        STARTUPINFOA si = {sizeof si};
        PROCESS_INFORMATION pi = {};
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &si, &pi)) {
            return false;
        }
        CloseHandle(pi.hThread);
        handle = pi.hProcess;
        pid = pi.dwProcessId;
        return true;
    }
    bool Open(DWORD id)
    {
        handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, id);
        pid = id;
        return handle != nullptr;
    }
    DWORD Wait(DWORD ms)
    {
        DWORD code = STILL_ACTIVE;
        if (handle && WaitForSingleObject(handle, ms) == WAIT_OBJECT_0) {
            GetExitCodeProcess(handle, &code);
        }
        return code;
    }
    void Kill()
    {
        if (handle) {
            if (Wait(0) == STILL_ACTIVE) {
                TerminateProcess(handle, 1);
                Wait(5000);
            }
            CloseHandle(handle);
            handle = nullptr;
        }
    }
};

void EndProcess(DWORD pid)
{
    Process p;
    if (p.Open(pid)) {
        p.Kill();
    }
}

// Notepad is served by none of the program's own plug-ins: the test's notepad plug-in is installed into the
// program's plug-in folder as a user installs a plug-in, and removed again when the test ends.
struct InstalledPlugin {
    std::string folder = BesideProgram("zpl"), file = folder + "\\zpl_notepad.zpl";
    bool madeFolder = false;
    bool Install()
    {
        madeFolder = CreateDirectoryA(folder.c_str(), nullptr) != FALSE;
        return CopyFileA(BesideProgram("testzpl\\zpl_notepad.zpl").c_str(), file.c_str(), FALSE) != FALSE;
    }
    ~InstalledPlugin()
    {
        DeleteFileA(file.c_str());
        if (madeFolder) {
            RemoveDirectoryA(folder.c_str());
        }
    }
};

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        return lines;
    }
    char line[512];
    while (fgets(line, sizeof line, f)) {
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
            s.pop_back();
        }
        lines.push_back(s);
    }
    fclose(f);
    return lines;
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK VisitStrip(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    char cls[16] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof cls);
    RECT r;
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // The strip: the whole screen's width from its top-left corner, less than half its height.
    if (pid == s->pid && strcmp(cls, "QVWnd") == 0 && IsWindowVisible(w) && GetWindowRect(w, &r) && r.left == 0 &&
        r.top == 0 && r.right == cx && r.bottom - r.top < cy / 2) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND FindStrip(DWORD pid)
{
    Search s = {pid, nullptr};
    EnumWindows(VisitStrip, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

void MoveMouse(int x, int y)
{
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
}

void Click(int x, int y)
{
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void MouseAway()
{
    MoveMouse(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
}

// The mouse rests at the top edge until the strip is in, then stays over it; its rectangle, or empty.
bool BringStrip(DWORD pid, RECT* bar)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    MouseAway();
    MoveMouse(cx / 3, 0);
    HWND strip = nullptr;
    if (!WaitUntil([&] { return (strip = FindStrip(pid)) != nullptr; }, 10000)) {
        return false;
    }
    MoveMouse(cx / 3, 20);
    Sleep(300);  // the slide's last steps
    return GetWindowRect(strip, bar) != FALSE;
}

// The strip's exit button, answered Yes.
bool ExitThroughTheStrip(DWORD pid)
{
    RECT bar;
    if (!BringStrip(pid, &bar)) {
        ADD_FAILURE() << "the strip did not come in";
        return false;
    }
    Click(bar.right - (1024 - 1006), 92);
    EXPECT_TRUE(WaitUntil([&] { return ProgramBoxText() == "Are you sure you want to close Marrowins?"; }, 10000))
        << "no question before exiting: " << ProgramBoxText();
    return AnswerProgramBox(IDYES);
}

// Waits until none of the windows has moved or changed size for 1.5 s; their rectangles.
bool WaitStill(const std::vector<HWND>& windows, std::vector<RECT>* rects, DWORD limitMs)
{
    auto now = [&] {
        std::vector<RECT> r(windows.size());
        for (size_t i = 0; i < windows.size(); ++i) {
            GetWindowRect(windows[i], &r[i]);
        }
        return r;
    };
    *rects = now();
    DWORD since = GetTickCount();
    return WaitUntil(
        [&] {
            const std::vector<RECT> r = now();
            if (!std::equal(r.begin(), r.end(), rects->begin(), [](const RECT& a, const RECT& b) {
                    return EqualRect(&a, &b) != FALSE;
                })) {
                *rects = r;
                since = GetTickCount();
            }
            return GetTickCount() - since > 1500;
        },
        limitMs);
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

struct Relaunched {
    DWORD pid;
    RECT place;  // where the loop put it
};

// The plug-in's log after a loop was opened: two restores, each with the place the loop gave it, and their end.
std::vector<Relaunched> WaitForRestores(const std::string& log)
{
    std::vector<std::string> calls;
    EXPECT_TRUE(WaitUntil([&] { return (calls = ReadLines(log)).size() >= 4 || !ProgramBoxText().empty(); }, 60000))
        << "the plug-in was asked for " << calls.size() << " of 4 calls";
    EXPECT_TRUE(ProgramBoxText().empty()) << "opening the loop asked: " << ProgramBoxText();
    std::vector<Relaunched> relaunched;
    for (size_t i = 0; i < calls.size(); ++i) {
        Relaunched r = {};
        char word[16] = "";
        const int read = sscanf(calls[i].c_str(), "%15s %lu %ld,%ld,%ld,%ld", word, &r.pid, &r.place.left,
                                &r.place.top, &r.place.right, &r.place.bottom);
        if (i < 2) {
            EXPECT_EQ(6, read) << calls[i];
            EXPECT_STREQ("Restore", word) << calls[i];
            relaunched.push_back(r);
        } else {
            EXPECT_EQ("EndRestore", calls[i]);
        }
    }
    EXPECT_EQ(4u, calls.size());
    return relaunched;
}

// Both notepads are relaunched at the places they were saved at and show; opening a loop ends with the loop
// arranging its windows, so once they have come to rest they keep the saved sizes, heights and order.
void ExpectBackInPlace(std::vector<Relaunched> relaunched, std::vector<RECT> saved, const char* how)
{
    ASSERT_EQ(2u, relaunched.size()) << how;
    // Both lists from left to right: the loop's order is its own.
    std::sort(saved.begin(), saved.end(), [](const RECT& a, const RECT& b) { return a.left < b.left; });
    std::sort(relaunched.begin(), relaunched.end(),
              [](const Relaunched& a, const Relaunched& b) { return a.place.left < b.place.left; });
    std::vector<HWND> windows;
    for (size_t i = 0; i < relaunched.size(); ++i) {
        EXPECT_TRUE(EqualRect(&saved[i], &relaunched[i].place))
            << how << ": relaunched at " << Text(relaunched[i].place) << ", saved at " << Text(saved[i]);
        HWND w = WaitForProcessWindow(relaunched[i].pid, 15000);
        ASSERT_NE(nullptr, w) << how << ": a relaunched notepad showed no window";
        windows.push_back(w);
    }
    std::vector<RECT> now;
    EXPECT_TRUE(WaitStill(windows, &now, 20000)) << how << ": the notepads did not come to rest";
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(IsWindowVisible(windows[i]) && !IsIconic(windows[i])) << how;
        EXPECT_EQ(saved[i].right - saved[i].left, now[i].right - now[i].left) << how << ": " << Text(now[i]);
        EXPECT_EQ(saved[i].bottom - saved[i].top, now[i].bottom - now[i].top) << how << ": " << Text(now[i]);
        EXPECT_EQ(saved[i].top, now[i].top) << how << ": " << Text(now[i]);
    }
    EXPECT_LT(now[0].right, now[1].left) << how << ": the saved order is lost";
}

// The program's window for other instances, enabled once it runs its main loop; its process id.
DWORD WaitForProgram(DWORD limitMs)
{
    HWND proxy = nullptr;
    if (!WaitUntil([&] { return (proxy = FindWindowA("QVWnd", "MWProxy")) && IsWindowEnabled(proxy); }, limitMs)) {
        return 0;
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(proxy, &pid);
    return pid;
}

}  // namespace

TEST(LoopCommandLineEndToEnd, ALoopOpenedFromTheCommandLineBringsItsNotepadsBackInPlace)
{
    const ProgramSettingsCleared noSettingsLeft;
    const std::string loop = QuickSaveFile();
    DeleteFileA(loop.c_str());
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string log = std::string(temp) + "mw_loop_cmdline_" + std::to_string(GetCurrentProcessId()) + ".log";
    DeleteFileA(log.c_str());
    // The test plug-in notes every call it gets in this file; the program passes its environment on.
    SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", log.c_str());
    InstalledPlugin plugin;
    ASSERT_TRUE(plugin.Install()) << plugin.file;
    MouseAway();

    OtherApplication notepads[2];
    for (OtherApplication& notepad : notepads) {
        ASSERT_TRUE(notepad.Start()) << "notepad did not open";
    }
    const std::string program = BesideProgram("Marrowins.exe");
    Process first;
    ASSERT_TRUE(first.Start("\"" + program + "\"", temp)) << program;
    ASSERT_EQ(first.pid, WaitForProgram(kStartLimitMs))
        << "the program did not reach its main loop (exit code " << first.Wait(0) << ")";
    // A first run plays the tutorial; Wine has no Flash Player, so the user is asked whether to get it: No.
    ASSERT_TRUE(WaitUntil([] { return ProgramBoxText().find("Flash Player") != std::string::npos; }, kStartLimitMs))
        << "the first run did not ask for the Flash Player";
    ASSERT_TRUE(AnswerProgramBox(IDNO));

    // The notepads have joined the loop and stand still: quick save captures both through the plug-in.
    std::vector<RECT> saved;
    ASSERT_TRUE(WaitStill({notepads[0].Window(), notepads[1].Window()}, &saved, 30000))
        << "the notepads did not come to rest";
    RECT bar;
    ASSERT_TRUE(BringStrip(first.pid, &bar)) << "the strip did not come in";
    Click(bar.right - (1024 - 746), 64);
    ASSERT_TRUE(WaitUntil([&] { return Exists(loop); }, 15000)) << "quick save wrote no " << loop;
    EXPECT_TRUE(WaitUntil([&] { return ReadLines(log).size() >= 2; }, 5000));
    EXPECT_EQ(std::vector<std::string>({"Capture", "Capture"}), ReadLines(log));
    MouseAway();
    std::vector<RECT> stillSaved;
    WaitStill({notepads[0].Window(), notepads[1].Window()}, &stillSaved, 10000);
    ASSERT_TRUE(EqualRect(&saved[0], &stillSaved[0]) && EqualRect(&saved[1], &stillSaved[1]))
        << "the notepads moved while the loop was saved";

    // Closing the notepads; the loop's path given to a second instance reaches the first, which relaunches them.
    for (OtherApplication& notepad : notepads) {
        const HWND w = notepad.Window();
        notepad.End();
        EXPECT_FALSE(IsWindow(w));
    }
    // The program's map lets the closed windows go on its own time, and nothing outside shows when: were they
    // still counted, opening would first ask whether to close the current loop.
    Sleep(2000);
    DeleteFileA(log.c_str());
    {
        Process second;
        ASSERT_TRUE(second.Start("\"" + program + "\" \"" + loop + "\"", temp));
        EXPECT_EQ(static_cast<DWORD>(-1), second.Wait(30000)) << "the second instance did not hand the path on";
    }
    EXPECT_EQ(STILL_ACTIVE, first.Wait(0)) << "the first instance ended";
    const std::vector<Relaunched> forwarded = WaitForRestores(log);
    ExpectBackInPlace(forwarded, saved, "through a second instance");
    ASSERT_FALSE(HasFailure()) << "the loop did not come back";
    EXPECT_TRUE(ProgramBoxText().empty()) << "the program reported: " << ProgramBoxText();
    SaveScreenshot("loop-cmdline-1-forwarded");

    // The program ends; the relaunched notepads are closed.
    ASSERT_TRUE(ExitThroughTheStrip(first.pid));
    EXPECT_EQ(0u, first.Wait(30000)) << "the exit button did not end the program";
    for (const Relaunched& r : forwarded) {
        EndProcess(r.pid);
    }

    // A fresh start with the loop's path on its command line: it starts the program and hands the path on.
    DeleteFileA(log.c_str());
    MouseAway();
    Process starter, started;
    ASSERT_TRUE(starter.Start("\"" + program + "\" \"" + loop + "\"", temp));
    const DWORD pid = WaitForProgram(kStartLimitMs);
    ASSERT_NE(0u, pid) << "the program did not start";
    ASSERT_TRUE(started.Open(pid));
    EXPECT_NE(starter.pid, pid);
    EXPECT_EQ(static_cast<DWORD>(-1), starter.Wait(30000)) << "the starting instance did not hand the path on";
    const std::vector<Relaunched> relaunched = WaitForRestores(log);
    ExpectBackInPlace(relaunched, saved, "at a fresh start");
    ASSERT_FALSE(HasFailure()) << "the loop did not come back";
    EXPECT_TRUE(ProgramBoxText().empty()) << "the program reported: " << ProgramBoxText();
    SaveScreenshot("loop-cmdline-2-fresh-start");

    ASSERT_TRUE(ExitThroughTheStrip(pid));
    EXPECT_EQ(0u, started.Wait(30000)) << "the exit button did not end the program";
    for (const Relaunched& r : relaunched) {
        EndProcess(r.pid);
    }
    MouseAway();
    Xdotool("keyup alt keyup ctrl keyup shift");
    SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", nullptr);
    DeleteFileA(log.c_str());
    DeleteFileA(loop.c_str());
    RemoveDirectoryA((loop + "'s files").c_str());
}

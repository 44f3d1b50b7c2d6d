// The real Marrowins.exe opening a loop from its command line: two notepads are quick-saved through the strip,
// closed, and come back where they stood when the loop's path reaches the running program through a second
// instance, and again when the program is started afresh with the path on its command line. And Save of a loop
// opened that way writes the very file it came from, whatever its name holds: a dot, or more than 127 characters.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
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
    std::function<bool(const RECT&)> match;
    HWND found;
};

BOOL CALLBACK VisitProgramWindow(HWND w, LPARAM param)
{
    auto* s = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    char cls[16] = "";
    GetWindowThreadProcessId(w, &pid);
    GetClassNameA(w, cls, sizeof cls);
    RECT r;
    if (pid == s->pid && strcmp(cls, "QVWnd") == 0 && IsWindowVisible(w) && GetWindowRect(w, &r) && s->match(r)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A visible window of the program whose rectangle matches.
HWND FindProgramWindow(DWORD pid, std::function<bool(const RECT&)> match)
{
    Search s = {pid, std::move(match), nullptr};
    EnumWindows(VisitProgramWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND FindStrip(DWORD pid)
{
    // The strip: the whole screen's width from its top-left corner, less than half its height.
    return FindProgramWindow(pid, [](const RECT& r) {
        const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
        return r.left == 0 && r.top == 0 && r.right == cx && r.bottom - r.top < cy / 2;
    });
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

// The folder quick save writes into: the user's loops folder.
std::string LoopsFolder()
{
    const std::string quick = QuickSaveFile();
    return quick.substr(0, quick.rfind('\\'));
}

// What a save of a file would change: its bytes, and its time, which tells a save even of the same bytes.
struct FileState {
    std::vector<uint8_t> bytes;
    ULONGLONG written = 0;
};

FileState StateOf(const std::string& path)
{
    FileState state;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        state.written = ULONGLONG(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
        state.bytes = ReadBytesFrom(path);
    }
    return state;
}

// A copy of the loop file, as the user makes one in Explorer, dated 1 January 2001.
bool CopyDatedBack(const std::string& from, const std::string& to)
{
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
        return false;
    }
    HANDLE file = CreateFileA(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    SYSTEMTIME then = {2001, 1, 1, 1, 12, 0, 0, 0};
    FILETIME time;
    const bool dated = SystemTimeToFileTime(&then, &time) && SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return dated;
}

// The folder's names in order: a file replaced by a save may be listed at another place.
std::vector<std::string> SortedListing(const std::string& folder)
{
    std::vector<std::string> names = ListFolder(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Files the test made, removed when it ends however it ended.
struct MadeFiles {
    std::vector<std::string> paths;
    ~MadeFiles()
    {
        for (const std::string& path : paths) {
            DeleteFileA(path.c_str());
        }
    }
};

// The notepad plug-in's log for a test that starts the program: every notepad the plug-in relaunched is ended
// when the test ends, however it ended.
struct PluginLog {
    std::string path;
    PluginLog()
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        path = std::string(temp) + "mw_loop_save_" + std::to_string(GetCurrentProcessId()) + ".log";
        DeleteFileA(path.c_str());
        SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", path.c_str());
    }
    ~PluginLog()
    {
        for (const std::string& line : ReadLines(path)) {
            unsigned long pid = 0;
            if (sscanf(line.c_str(), "Restore %lu", &pid) == 1) {
                EndProcess(pid);
            }
        }
        SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", nullptr);
        DeleteFileA(path.c_str());
    }
    size_t Count(const std::string& line) const
    {
        const std::vector<std::string> lines = ReadLines(path);
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
};

// The strip's Save menu, its first item ("Save"), and in the panel that drops down (the map asks which windows
// to keep) "Select all" and "Save"; false (with the step named) when one of them did not come up.
bool SaveThroughTheStrip(DWORD pid)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN);
    RECT bar;
    if (!BringStrip(pid, &bar)) {
        ADD_FAILURE() << "the strip did not come in";
        return false;
    }
    Click(bar.right - (1024 - 826), 40);
    HWND menu = nullptr;
    if (!WaitUntil(
            [&] {
                return (menu = FindProgramWindow(pid, [&](const RECT& r) {
                            return r.top == bar.bottom + 2 && r.right - r.left < cx;
                        })) != nullptr;
            },
            10000)) {
        ADD_FAILURE() << "the Save menu did not open";
        return false;
    }
    Sleep(300);  // the fade's last steps
    RECT m;
    GetWindowRect(menu, &m);
    Click(m.left + 20, m.top + 10);
    HWND panel = nullptr;
    if (!WaitUntil(
            [&] {
                return (panel = FindProgramWindow(pid, [&](const RECT& r) {
                            return r.top == bar.bottom && r.right - r.left == 420;
                        })) != nullptr;
            },
            10000)) {
        ADD_FAILURE() << "the Save panel did not drop down; the program says: " << ProgramBoxText();
        return false;
    }
    Sleep(300);
    RECT p;
    GetWindowRect(panel, &p);
    SaveScreenshot("loop-save-1-panel");
    Click(p.left + 52, p.top + 253);  // Select all
    Sleep(300);
    SaveScreenshot("loop-save-2-selected");
    Click(p.left + 368, p.top + 253);  // Save
    return true;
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

// A loop's own file is the one Save writes: a name with a dot in it, or longer than 127 characters, is the whole
// name, and a file named like the loop's name cut short (another loop of the user's, or none) is left alone.
TEST(LoopCommandLineEndToEnd, SaveWritesTheFileTheLoopWasOpenedFrom)
{
    const ProgramSettingsCleared noSettingsLeft;
    const std::string folder = LoopsFolder(), quick = QuickSaveFile();
    DeleteFileA(quick.c_str());
    MadeFiles made;
    made.paths.push_back(quick);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // Save keeps only the windows an application plug-in serves: notepad's is installed as a user installs one.
    InstalledPlugin plugin;
    ASSERT_TRUE(plugin.Install()) << plugin.file;
    const PluginLog log;
    MouseAway();
    OtherApplication notepad;
    ASSERT_TRUE(notepad.Start()) << "notepad did not open";
    const std::string program = BesideProgram("Marrowins.exe");
    Process marrowins;
    ASSERT_TRUE(marrowins.Start("\"" + program + "\"", temp)) << program;
    ASSERT_EQ(marrowins.pid, WaitForProgram(kStartLimitMs))
        << "the program did not reach its main loop (exit code " << marrowins.Wait(0) << ")";
    ASSERT_TRUE(WaitUntil([] { return ProgramBoxText().find("Flash Player") != std::string::npos; }, kStartLimitMs))
        << "the first run did not ask for the Flash Player";
    ASSERT_TRUE(AnswerProgramBox(IDNO));

    // Notepad has joined the loop: quick save writes a loop file, which the user copies under the names below.
    std::vector<RECT> rest;
    ASSERT_TRUE(WaitStill({notepad.Window()}, &rest, 30000)) << "notepad did not come to rest";
    RECT bar;
    ASSERT_TRUE(BringStrip(marrowins.pid, &bar)) << "the strip did not come in";
    Click(bar.right - (1024 - 746), 64);
    ASSERT_TRUE(WaitUntil([&] { return Exists(quick); }, 15000)) << "quick save wrote no " << quick;
    MouseAway();

    const std::string longName = "A long trip " + std::string(138, 'x');
    ASSERT_EQ(150u, longName.size());
    struct Case {
        const char* what;
        std::string name;
        std::string cutShort;  // the name as it would be cut at its first dot and at 127 characters
        bool cutShortExists;
    } cases[] = {
        {"a name with a dot", "Trip v1.2", "Trip v1", true},
        {"a name of 150 characters", longName, longName.substr(0, 127), false},
    };
    size_t opened = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string own = folder + "\\" + c.name + ".lp", other = folder + "\\" + c.cutShort + ".lp";
        made.paths.push_back(own);
        made.paths.push_back(other);
        ASSERT_TRUE(CopyDatedBack(quick, own)) << own;
        if (c.cutShortExists) {
            ASSERT_TRUE(CopyDatedBack(quick, other)) << other;
        } else {
            DeleteFileA(other.c_str());
        }
        const FileState ownBefore = StateOf(own), otherBefore = StateOf(other);
        const std::vector<std::string> listed = SortedListing(folder);

        // The user opens the loop file (the second instance hands its path on); the map still holds notepad,
        // which the user keeps (No).
        {
            Process opener;
            ASSERT_TRUE(opener.Start("\"" + program + "\" \"" + own + "\"", temp));
            EXPECT_EQ(static_cast<DWORD>(-1), opener.Wait(30000)) << "the second instance did not hand the path on";
        }
        ASSERT_TRUE(
            WaitUntil([] { return ProgramBoxText() == "Would you like to close the current Veve?"; }, 15000))
            << "no question about the current loop: " << ProgramBoxText();
        ASSERT_TRUE(AnswerProgramBox(IDNO));
        ++opened;
        ASSERT_TRUE(WaitUntil([&] { return log.Count("EndRestore") == opened || !ProgramBoxText().empty(); }, 60000))
            << "the loop's notepad did not come back";
        ASSERT_EQ("", ProgramBoxText()) << "opening the loop was reported";

        // Save: the loop's own file is written again, without a question.
        ASSERT_TRUE(SaveThroughTheStrip(marrowins.pid));
        EXPECT_TRUE(WaitUntil([&] { return StateOf(own).written != ownBefore.written || !ProgramBoxText().empty(); },
                              20000))
            << "Save did not write " << own;
        ASSERT_EQ("", ProgramBoxText()) << "Save asked or failed";
        const FileState ownAfter = StateOf(own);
        EXPECT_NE(ownBefore.written, ownAfter.written) << "Save did not write the loop's own file";
        EXPECT_FALSE(ownAfter.bytes.empty());
        const FileState otherAfter = StateOf(other);
        EXPECT_EQ(otherBefore.written, otherAfter.written) << "Save wrote " << other;
        EXPECT_TRUE(otherBefore.bytes == otherAfter.bytes) << "Save changed " << other;
        EXPECT_EQ(c.cutShortExists, Exists(other)) << other;
        EXPECT_EQ(listed, SortedListing(folder)) << "the loops folder has another file";
        MouseAway();
    }

    ASSERT_TRUE(ExitThroughTheStrip(marrowins.pid));
    EXPECT_EQ(0u, marrowins.Wait(30000)) << "the exit button did not end the program";
    MouseAway();
    Xdotool("keyup alt keyup ctrl keyup shift");
}

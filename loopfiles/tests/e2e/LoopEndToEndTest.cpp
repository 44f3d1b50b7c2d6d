// Loops end to end: Wine's notepad windows saved into a loop file through the Veve's save command, closed, and
// brought back by the Veve's load command through the loop store, its relaunch thread and a notepad plug-in.
// The host's main loop runs on the test's main thread; the script runs on a thread of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndHost.h"
#include "common/RefCounted.h"
#include "host/Commands.h"
#include "host/WindowServices.h"
#include "loopfiles/IVeveStore.h"
#include "veve/IVeveInfo.h"
#include "veve/IVeveModel.h"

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

std::string ProgramFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    *strrchr(path, '\\') = '\0';
    return path;
}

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

void EndProcess(DWORD pid)
{
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(p, 0);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
    }
}

HWND StartNotepad(DWORD* pid)
{
    char line[] = "notepad.exe";
    STARTUPINFOA si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return nullptr;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    *pid = pi.dwProcessId;
    return WaitForProcessWindow(pi.dwProcessId, 15000);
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
    unsigned LastApply()
    {
        IVeveInfo* info = host_.GetVeveInfo();
        return info ? info->GetLastApplyTime() : 0;
    }
    bool Resting() { return host_.GetMode() == HostModeNormal; }
    // Normal mode, and no placing of windows for a while: no animation is under way.
    bool WaitSettled(DWORD limitMs)
    {
        unsigned seen = LastApply();
        DWORD since = GetTickCount();
        return WaitUntil(
            [&] {
                unsigned now = LastApply();
                if (now != seen || !Resting()) {
                    seen = now;
                    since = GetTickCount();
                }
                return GetTickCount() - since > 1500;
            },
            limitMs);
    }
    // Where the model puts the window, against where it is.
    std::string Misplaced(HWND w)
    {
        Ref<IVeveModel> m = Model();
        VeveCursor c;
        IVeveWindow* e = m ? m->FindByHwnd(w, &c) : nullptr;
        if (!e) {
            return "not on the Veve";
        }
        double r[4];
        RECT expected, actual;
        e->GetRect(r);
        m->VeveRectToScreen(r, &expected);
        GetWindowRect(w, &actual);
        if (std::abs(expected.left - actual.left) > 2 || std::abs(expected.top - actual.top) > 2) {
            char line[160];
            snprintf(line, sizeof line, "at (%ld,%ld), model (%ld,%ld)", actual.left, actual.top, expected.left,
                     expected.top);
            return line;
        }
        return "";
    }

private:
    IHost& host_;
};

}  // namespace

TEST(LoopEndToEnd, SavedNotepadsComeBackFromTheLoopFile)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char folderText[MAX_PATH];
    snprintf(folderText, sizeof folderText, "%smw_loop_e2e_%lu", temp, GetCurrentProcessId());
    const std::string folder = folderText, plugins = folder + "\\zpl", log = folder + "\\calls.log";
    const std::string loop = folder + "\\Work.lp";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA(plugins.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\testzpl\\zpl_notepad.zpl").c_str(),
                          (plugins + "\\zpl_notepad.zpl").c_str(), FALSE));
    SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", log.c_str());

    // The program as the user starts it; the test's notepad handler joins the program's own plug-ins once it runs.
    EndToEndProgram program;
    std::string why;
    ASSERT_TRUE(program.Bind(&why)) << why;

    std::vector<DWORD> started, restored;
    std::thread script([&] {
        IHost* program = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (program = GetProgramHost()) != nullptr; }, 20000))
            << "the program did not start";
        IHost& host = *program;
        struct ExitAtEnd {
            IHost& host;
            ~ExitAtEnd() { host.Post(CmdExit, 0); }
        } exitAtEnd{host};
        Script s(host);
        ASSERT_TRUE(WaitUntil([&] { return host.IsEnabled(); }, 10000)) << "the system did not enable";
        IVeveStore* store = host.GetLoadSave();
        ASSERT_NE(nullptr, store) << "the real loop store";
        ASSERT_EQ(0, store->LoadPlugins(plugins.c_str()));
        ASSERT_NE(nullptr, store->FindAppHandler("Notepad"));
        std::vector<HWND> first;
        for (int i = 0; i < 2; ++i) {
            DWORD pid = 0;
            HWND w = StartNotepad(&pid);
            ASSERT_NE(nullptr, w);
            started.push_back(pid);
            first.push_back(w);
            EXPECT_TRUE(WaitUntil([&] { return s.OnVeve(w); }, 10000)) << "notepad did not join the Veve";
        }
        // Busy mode, which saving takes, is refused while the windows still make room.
        EXPECT_TRUE(s.WaitSettled(20000)) << "the Veve did not settle";

        // Saving: the Veve snapshots the windows a handler serves, the store captures and writes them.
        SaveVeveRequest request = {loop.c_str(), nullptr, 0};
        EXPECT_EQ(0, host.Execute(CmdSaveVeve, reinterpret_cast<intptr_t>(&request)));
        VeveFileInfo info = {};
        ASSERT_EQ(0, store->GetVeveFileInfo(loop.c_str(), &info));
        EXPECT_EQ(2, info.windowCount);
        EXPECT_STREQ("Work", s.Model()->GetName()) << "the Veve is named after the saved loop";
        std::vector<std::string> calls = ReadLines(log);
        EXPECT_EQ(std::vector<std::string>({"Capture", "Capture"}), calls);

        // Closing the applications, then opening the loop: they are started again and placed.
        for (DWORD pid : started) {
            EndProcess(pid);
        }
        for (HWND w : first) {
            EXPECT_TRUE(WaitUntil([&] { return !s.OnVeve(w); }, 10000)) << "a closed notepad stayed present";
        }
        EXPECT_TRUE(s.WaitSettled(20000)) << "the Veve did not settle after the gap closed";
        DeleteFileA(log.c_str());
        const unsigned before = s.LastApply();
        EXPECT_EQ(0, host.Execute(CmdLoadVeve, reinterpret_cast<intptr_t>(host.StrDup(loop.c_str()))));
        calls = ReadLines(log);
        ASSERT_EQ(4u, calls.size());
        for (int i = 0; i < 2; ++i) {
            std::istringstream line(calls[i]);
            std::string word;
            DWORD pid = 0;
            line >> word >> pid;
            EXPECT_EQ("Restore", word) << calls[i];
            restored.push_back(pid);
        }
        EXPECT_EQ("EndRestore", calls[2]);
        EXPECT_EQ("EndRestore", calls[3]);
        EXPECT_TRUE(WaitUntil([&] { return s.LastApply() != before && s.Resting(); }, 15000))
            << "the Veve did not arrange the relaunched windows";
        for (DWORD pid : restored) {
            HWND w = WaitForProcessWindow(pid, 5000);
            ASSERT_NE(nullptr, w);
            EXPECT_TRUE(WaitUntil([&] { return s.OnVeve(w); }, 10000)) << "a relaunched notepad is not on the Veve";
            EXPECT_TRUE(WaitUntil([&] { return s.Misplaced(w).empty(); }, 10000)) << s.Misplaced(w);
        }
        SaveScreenshot("loop-e2e-restored");
    });
    EXPECT_EQ(0, program.Run());
    script.join();
    EXPECT_TRUE(program.messages.empty()) << program.messages.front();
    for (DWORD pid : started) {
        EndProcess(pid);
    }
    for (DWORD pid : restored) {
        EndProcess(pid);
    }
    SetEnvironmentVariableA("MW_TEST_PLUGIN_LOG", nullptr);
    DeleteFileA(log.c_str());
    DeleteFileA(loop.c_str());
    DeleteFileA((plugins + "\\zpl_notepad.zpl").c_str());
    RemoveDirectoryA(plugins.c_str());
    RemoveDirectoryA((loop + "'s files").c_str());
    RemoveDirectoryA(folder.c_str());
}

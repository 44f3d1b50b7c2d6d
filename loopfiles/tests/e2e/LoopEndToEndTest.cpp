// Loops end to end: Wine's notepad windows saved into a loop file through the Veve's save command, closed, and
// brought back by the Veve's load command through the loop store, its relaunch thread and a notepad plug-in.
// The host's main loop runs on the test's main thread; the script runs on a thread of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "EndToEndHost.h"
#include "VeveScript.h"
#include "host/Commands.h"
#include "loopfiles/IVeveStore.h"
#include "testsupport/DesktopDriver.h"
#include "testsupport/ProcessWindow.h"
#include "veve/IVeveModel.h"

namespace {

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

    OtherApplication started[2];
    std::vector<DWORD> restored;
    auto script = [&](IHost& host) {
        VeveScript s(host);
        ASSERT_TRUE(WaitUntil([&] { return host.IsEnabled(); }, 10000)) << "the system did not enable";
        IVeveStore* store = host.GetLoadSave();
        ASSERT_NE(nullptr, store) << "the real loop store";
        ASSERT_EQ(0, store->LoadPlugins(plugins.c_str()));
        ASSERT_NE(nullptr, store->FindAppHandler("Notepad"));
        std::vector<HWND> first;
        for (int i = 0; i < 2; ++i) {
            started[i].Start("notepad.exe");
            HWND w = started[i].Window();
            ASSERT_NE(nullptr, w);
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
        for (OtherApplication& notepad : started) {
            notepad.End();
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
    };
    bool programStarted = false;
    EXPECT_EQ(0, program.RunWithScript(script, &programStarted));
    EXPECT_TRUE(programStarted) << "the program did not start";
    EXPECT_TRUE(program.messages.empty()) << program.messages.front();
    for (OtherApplication& notepad : started) {
        notepad.End();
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

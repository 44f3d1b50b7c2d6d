#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "host/ProgramFolder.h"
#include "host/System.h"
#include "loopfiles/IVeveStore.h"
#include "testsupport/StandInModules.h"

namespace {

// A loop store that knows only its loops folder.
struct FolderStore : StandInVeveStore {
    std::string folder;
    int UnloadPlugins() override { return 0; }
    int CaptureVeveWindows(IVeveModel*, int) override { return 0; }
    int GetMyLoopsFolder(char* buffer, int length) override
    {
        lstrcpynA(buffer, folder.c_str(), length);
        return 0;
    }
};

FolderStore store;
int WINAPI CreateFolderStore(IHost*, IVeveStore** out)
{
    *out = &store;
    return 0;
}
// Nothing to free: the store handed out is a static object.
int WINAPI DestroyFolderStore(IVeveStore*) { return 0; }

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps each \r\n as two bytes; text mode would fold it to \n and the exact
    // comparison would fail.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(DesktopIni, IsWrittenByteForByteAndReplacedAtEveryStart)
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    store.folder = std::string(temp) + "MWLoopsTest" + std::to_string(GetCurrentProcessId());
    const std::string ini = store.folder + "\\Desktop.ini";
    CreateDirectoryA(store.folder.c_str(), nullptr);
    {
        std::ofstream old(ini, std::ios::binary);
        old << "old text";
    }
    // Windows refuses a plain overwrite of a hidden or read-only file, so this covers replacing
    // one left by an earlier start.
    SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);

    System system;
    HostLibraries libs = {};
    libs.CreateVeveStore = CreateFolderStore;
    libs.DestroyVeveStore = DestroyFolderStore;
    system.SetLibraries(libs);
    ASSERT_EQ(0, system.CreateStore());
    ASSERT_EQ(0, system.WriteLoopsFolderDesktopIni());

    char program[MAX_PATH];
    ASSERT_EQ(0, GetProgramFolder(program, sizeof program));
    EXPECT_EQ("[.ShellClassInfo]\r\nIconFile=" + std::string(program) + "\\MWShellExt.dll\r\nIconIndex=0", ReadAll(ini));
    EXPECT_TRUE(GetFileAttributesA(ini.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(GetFileAttributesA(store.folder.c_str()) & FILE_ATTRIBUTE_SYSTEM);

    // DeleteFileA fails on a read-only file, so the attributes are reset first.
    SetFileAttributesA(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(ini.c_str());
    SetFileAttributesA(store.folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(store.folder.c_str());
}

TEST(TempFolder, IsTheUsersTemporaryFolderWithMarrowins)
{
    char temp[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    ASSERT_EQ(0, System::GetTempFolder(folder, sizeof folder));
    EXPECT_EQ(std::string(temp) + "Marrowins", folder);
    char tiny[5];
    // Five bytes hold four characters and the terminator, so a longer path must come back cut but
    // terminated.
    System::GetTempFolder(tiny, sizeof tiny);
    EXPECT_EQ(4u, strlen(tiny));
}

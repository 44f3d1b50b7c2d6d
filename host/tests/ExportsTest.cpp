#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/PeExports.h"

namespace {

// Every module's export table as its callers bind it: by ordinal only, or by name where a loader or the shell
// looks the functions up.
TEST(ModuleExports, EveryLibraryExportsItsContract)
{
    const struct {
        const char* file;
        std::vector<WORD> ordinals;
        std::vector<std::string> names;
    } cases[] = {
        {"qvlib.dll", {1}, {}},
        {"qvgui.dll", {1}, {}},
        {"qvres.dll", {1}, {}},
        {"Strip.dll", {1, 2}, {}},
        {"Veve.dll", {1, 2, 3}, {}},
        {"Pellam.dll", {1, 2}, {}},
        {"Quintar.dll", {1, 2, 3, 4}, {}},
        {"Dial.dll", {1, 2}, {}},
        {"zpl\\Hollin.zpl", {1, 2, 3}, {"zpl_Free", "zpl_GetVersion", "zpl_Register"}},
        {"MWShellExt.dll", {1, 2, 3, 4},
         {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}},
    };
    for (const auto& c : cases) {
        PeExports e = ReadPeExports(BesideProgram(c.file).c_str());
        ASSERT_TRUE(e.ok) << c.file;
        std::sort(e.ordinals.begin(), e.ordinals.end());
        std::sort(e.names.begin(), e.names.end());
        EXPECT_EQ(c.ordinals, e.ordinals) << c.file;
        EXPECT_EQ(c.names, e.names) << c.file;
    }
    for (const char* program : {"Marrowins.exe", "QuorvaneUpdate.exe"}) {
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(BesideProgram(program).c_str())) << program;
    }
}

}  // namespace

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

// The modules still to come refuse, and a refusal leaves no out-parameter holding what the caller had in it.
TEST(ModuleExports, StubsRefuseAndNullTheirOutParameters)
{
    typedef int(WINAPI * CreateWithTwo)(void*, void**, void**);
    typedef int(WINAPI * CreateWithOne)(void*, void**);
    typedef int(WINAPI * CreateWithOneAndIn)(void*, void**, void*);
    const struct {
        const char* file;
        WORD ordinal;
        int outs;   // 1 or 2 out-parameters
        bool in;    // a third, input parameter
    } cases[] = {
        {"Strip.dll", 1, 2, false},
        {"Dial.dll", 1, 1, false},
        {"Quintar.dll", 3, 1, true},
    };
    for (const auto& c : cases) {
        HMODULE lib = LoadLibraryA(BesideProgram(c.file).c_str());
        ASSERT_NE(nullptr, lib) << c.file;
        FARPROC proc = GetProcAddress(lib, MAKEINTRESOURCEA(c.ordinal));
        ASSERT_NE(nullptr, proc) << c.file;
        void* first = reinterpret_cast<void*>(1);
        void* second = reinterpret_cast<void*>(1);
        int result = 0;
        if (c.outs == 2) {
            result = reinterpret_cast<CreateWithTwo>(proc)(nullptr, &first, &second);
        } else if (c.in) {
            second = nullptr;
            result = reinterpret_cast<CreateWithOneAndIn>(proc)(nullptr, &first, nullptr);
        } else {
            second = nullptr;
            result = reinterpret_cast<CreateWithOne>(proc)(nullptr, &first);
        }
        EXPECT_EQ(-1, result) << c.file;
        EXPECT_EQ(nullptr, first) << c.file;
        EXPECT_EQ(nullptr, second) << c.file;
        FreeLibrary(lib);
    }
}

}  // namespace

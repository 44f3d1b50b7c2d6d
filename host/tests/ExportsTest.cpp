#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Why Windows XP SP3 would refuse to load a module importing `import`; null when XP has it as far as is known.
// The system's loader refuses a whole module for one missing import, before any of its code runs.
const char* RefusedOnXp(const PeImport& import)
{
    static const char* const kVistaDlls[] = {"kernelbase.dll", "dwmapi.dll", "bcrypt.dll", "ncrypt.dll",
                                             "propsys.dll"};
    // Functions introduced with Windows Vista or later in the libraries XP has (the runtimes' usual pulls).
    static const char* const kVistaFunctions[] = {
        "GetTickCount64", "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
        "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared",
        "InitializeConditionVariable", "SleepConditionVariableCS", "SleepConditionVariableSRW",
        "WakeConditionVariable", "WakeAllConditionVariable", "InitOnceInitialize", "InitOnceExecuteOnce",
        "InitOnceBeginInitialize", "InitOnceComplete", "CreateEventExA", "CreateEventExW", "CreateMutexExA",
        "CreateMutexExW", "CreateSemaphoreExA", "CreateSemaphoreExW", "CreateWaitableTimerExW",
        "GetFileInformationByHandleEx", "SetFileInformationByHandle", "CancelIoEx", "CancelSynchronousIo",
        "GetQueuedCompletionStatusEx", "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue", "GetThreadId",
        "GetProcessIdOfThread", "GetCurrentProcessorNumber", "QueryFullProcessImageNameA",
        "QueryFullProcessImageNameW", "GetFinalPathNameByHandleA", "GetFinalPathNameByHandleW",
        "CreateSymbolicLinkA", "CreateSymbolicLinkW", "GetLocaleInfoEx", "LCMapStringEx", "CompareStringEx",
        "GetUserDefaultLocaleName", "LocaleNameToLCID", "GetErrorMode", "SetThreadErrorMode",
        "GetSystemTimePreciseAsFileTime", "RaiseFailFastException", "InterlockedCompareExchange64",
        "CreateThreadpoolWork", "SubmitThreadpoolWork", "CreateThreadpoolTimer", "QueryThreadCycleTime",
        "SetThreadStackGuarantee", "GetTimeZoneInformationForYear", "Wow64GetThreadContext",
        "ChangeWindowMessageFilter", "ChangeWindowMessageFilterEx", "SetProcessDPIAware", "IsProcessDPIAware",
        "ShutdownBlockReasonCreate", "ShutdownBlockReasonDestroy", "AddClipboardFormatListener",
        "RemoveClipboardFormatListener", "RegisterPowerSettingNotification", "CalculatePopupWindowPosition",
        "PhysicalToLogicalPoint", "LogicalToPhysicalPoint", "RegGetValueA", "RegGetValueW", "RegDeleteTreeA",
        "RegDeleteTreeW", "RegSetKeyValueA", "RegSetKeyValueW", "RegDeleteKeyExA", "RegDeleteKeyExW",
        "RegCopyTreeA", "RegCopyTreeW", "RegLoadMUIStringA", "_fseeki64", "_ftelli64",
    };
    std::string module = Lower(import.module);
    if (module.rfind("api-ms-win-", 0) == 0 || module.rfind("ext-ms-", 0) == 0) {
        return "a Windows 7 API set";
    }
    for (const char* dll : kVistaDlls) {
        if (module == dll) {
            return "a library XP does not have";
        }
    }
    for (const char* name : kVistaFunctions) {
        if (import.function == name) {
            return "a function of Vista or later";
        }
    }
    // XP's C runtime has none of the bounds-checking functions (strcpy_s and the like).
    const std::string& f = import.function;
    if (module == "msvcrt.dll" && f.size() > 2 && f.compare(f.size() - 2, 2, "_s") == 0) {
        return "a bounds-checking C runtime function, which XP's msvcrt lacks";
    }
    return nullptr;
}

// Each deliverable is loaded on XP by the system's loader, which refuses the module for one import XP lacks;
// Wine exports those functions whatever version it reports, so only the import tables show it.
TEST(ModuleImports, EveryDeliverableLoadsOnWindowsXp)
{
    const char* const deliverables[] = {
        "Marrowins.exe", "QuorvaneUpdate.exe", "qvpack.exe", "qvlib.dll", "qvgui.dll", "qvres.dll",
        "qvvideo.dll", "Strip.dll", "Veve.dll", "Pellam.dll", "Managers.dll", "MWHook.dll", "Quintar.dll",
        "Dial.dll", "zpl\\Hollin.zpl", "MWShellExt.dll",
    };
    for (const char* file : deliverables) {
        PeImports imports = ReadPeImports(BesideProgram(file).c_str());
        ASSERT_TRUE(imports.ok) << file;
        EXPECT_FALSE(imports.functions.empty()) << file;
        EXPECT_LE(imports.subsystemMajor * 100 + imports.subsystemMinor, 501) << file << " asks for a newer system";
        for (const PeImport& import : imports.functions) {
            const char* why = RefusedOnXp(import);
            EXPECT_EQ(nullptr, why) << file << " imports " << import.module << "!" << import.function << ": "
                                    << (why ? why : "");
        }
    }
    // The reader sees what a module takes by ordinal too (the program binds the libraries so).
    PeImports program = ReadPeImports(BesideProgram("Marrowins.exe").c_str());
    auto byOrdinal = std::find_if(program.functions.begin(), program.functions.end(), [](const PeImport& i) {
        return Lower(i.module) == "qvlib.dll" && i.function.empty() && i.ordinal == 1;
    });
    EXPECT_NE(program.functions.end(), byOrdinal);
}

}  // namespace

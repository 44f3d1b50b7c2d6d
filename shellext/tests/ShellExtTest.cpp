// The loop files' shell extension as the shell uses it: the info tip through the class factory, the size texts,
// registration and unregistration, and the registrar scripts behind them.
#include <windows.h>
#include <shellapi.h>
#include <winioctl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "loopfiles/tests/StoreTestKit.h"
#include "shellext/RegistrarScript.h"
#include "shellext/ShellExtIds.h"
#include "shellext/VeveInfoText.h"
#include "testsupport/PeExports.h"
#include "testsupport/TestFiles.h"
#include "testsupport/TestRegistry.h"

namespace {

// Tests the extension from both sides: through the built library, reached by its exported
// functions, and by calling the text and script functions directly. The fixture starts COM, makes
// a folder for the test files and checks that the library and its entry points were found.
// LoopFile builds the bytes of a loop file, Put writes them, and InfoTip goes through factory,
// Load and GetInfoTip to return the tip as ANSI text. The registration test compares the registry
// with a table of keys, and the script test works below a key of its own.
const int32_t kRect[4] = {0, 0, 400, 300};

// MWShellExt.dll loaded from beside the tests, as the shell loads it by its registered path.
class ShellExtDll {
public:
    ShellExtDll() : module_(LoadLibraryA(BesideProgram("MWShellExt.dll").c_str()))
    {
        // If the library does not load, the pointers stay null and SetUp reports it, so the
        // constructor needs no failure path.
        if (module_) {
            getClassObject = reinterpret_cast<decltype(getClassObject)>(GetProcAddress(module_, "DllGetClassObject"));
            canUnloadNow = reinterpret_cast<decltype(canUnloadNow)>(GetProcAddress(module_, "DllCanUnloadNow"));
            registerServer = reinterpret_cast<decltype(registerServer)>(GetProcAddress(module_, "DllRegisterServer"));
            unregisterServer =
                reinterpret_cast<decltype(unregisterServer)>(GetProcAddress(module_, "DllUnregisterServer"));
        }
    }
    ~ShellExtDll()
    {
        if (module_) {
            FreeLibrary(module_);
        }
    }
    HMODULE Module() const { return module_; }

    HRESULT(WINAPI* getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(WINAPI* canUnloadNow)() = nullptr;
    HRESULT(WINAPI* registerServer)() = nullptr;
    HRESULT(WINAPI* unregisterServer)() = nullptr;

private:
    HMODULE module_;
};

// The library is a member, so it is loaded before SetUp and let go after TearDown has ended COM. A
// test must release its interfaces before it returns, while COM is running and their code is still
// loaded.
class ShellExtTest : public testing::Test {
protected:
    void SetUp() override
    {
        // SUCCEEDED also accepts S_FALSE, which COM returns when the thread was initialised
        // already; that too is balanced by the CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        folder = MakeTestFolder("shellext");
        ASSERT_TRUE(dll.Module());
        ASSERT_TRUE(dll.getClassObject && dll.canUnloadNow && dll.registerServer && dll.unregisterServer);
    }
    void TearDown() override
    {
        RemoveTree(folder);
        CoUninitialize();
    }

    std::string Put(const char* name, const std::vector<uint8_t>& bytes)
    {
        std::string path = folder + "\\" + name;
        // A failed write marks the test as failed, but the path is still returned and the test
        // goes on.
        EXPECT_TRUE(WriteBytesTo(path, bytes));
        return path;
    }

    // What the shell does for one hover: make the handler, load the path, ask for the tip, free it.
    std::string InfoTip(const std::string& path)
    {
        // Names outside the ANSI code page cannot come this way; they use the wide overload
        // directly.
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
        return InfoTip(std::wstring(wide));
    }
    // When a step yields nothing, a text in parentheses is returned in place of the tip, so the
    // caller's comparison fails and shows which step it was.
    std::string InfoTip(const std::wstring& path)
    {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(S_OK, dll.getClassObject(kShellExtClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        if (!factory) {
            return "(no factory)";
        }
        IPersistFile* file = nullptr;
        EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file)));
        // The object does not depend on its factory, which can go as soon as the object exists.
        factory->Release();
        if (!file) {
            return "(no object)";
        }
        EXPECT_EQ(S_OK, file->Load(path.c_str(), STGM_READ));
        IQueryInfo* info = nullptr;
        EXPECT_EQ(S_OK, file->QueryInterface(IID_IQueryInfo, reinterpret_cast<void**>(&info)));
        // `info` holds its own reference to the same object, so the object survives this. That
        // makes the last Release below return 0, which shows that no reference was leaked.
        file->Release();
        std::string text = "(no tip)";
        WCHAR* tip = nullptr;
        if (info && info->GetInfoTip(0, &tip) == S_OK && tip) {
            char ansi[1024];
            WideCharToMultiByte(CP_ACP, 0, tip, -1, ansi, sizeof ansi, nullptr, nullptr);
            text = ansi;
            // The tip comes from SHGetMalloc's allocator, which is the COM task allocator, so
            // CoTaskMemFree is its match.
            CoTaskMemFree(tip);
        }
        if (info) {
            EXPECT_EQ(0u, info->Release());
        }
        return text;
    }

    ShellExtDll dll;
    std::string folder;
};

// Builds a file with `count` equal window records. The saved height is three quarters of the
// width, 600 for 800. For version 3 the tip's length is lengthPx over savedWidth, so 2000 and 800
// give 2.5 screens; the callers with older versions pass 0 as the width.
std::vector<uint8_t> LoopFile(int version, uint32_t lengthPx, uint32_t count, uint32_t savedWidth)
{
    LoopBytes b;
    b.Start(version, version == 3).Header(version, lengthPx, 0, count, savedWidth, savedWidth * 3 / 4);
    for (uint32_t i = 0; i < count; ++i) {
        b.Record(version, kRect, "Window", "MwTestWindowA", "state", {}, nullptr);
    }
    return b.Bytes();
}

TEST(FormatFileSize, EachUnitFromItsThreshold)
{
    // The cases sit on both sides of each threshold. 0xFFFFFFFF is one byte short of 4 GiB and
    // rounds to 4.00 GB, where 1048575 is truncated to 1023 KB.
    const struct {
        unsigned long long size;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},           {1023, "1023 bytes"},          {1024, "1 KB"},
        {1048575, "1023 KB"},     {1048576, "1.0 MB"},           {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},  {0xFFFFFFFFull, "4.00 GB"},    {3ull << 30, "3.00 GB"},
        {5ull << 30, "5.00 GB"},
    };
    for (const auto& c : cases) {
        char text[32] = "x";
        // The 32-bit form is left out for larger sizes, as the cast would drop the high bits: 5
        // GiB would become 1 GiB.
        if (c.size <= 0xFFFFFFFFull) {
            EXPECT_EQ(0, FormatFileSize(static_cast<unsigned>(c.size), text, sizeof text));
            EXPECT_STREQ(c.text, text) << c.size;
        }
        EXPECT_EQ(0, FormatFileSize64(c.size, text, sizeof text));
        EXPECT_STREQ(c.text, text) << c.size;
    }
    // Four bytes hold three characters and the zero, so "1023 bytes" becomes "102".
    char small[4] = "xxx";
    FormatFileSize(1023, small, sizeof small);
    EXPECT_STREQ("102", small);  // cut, and terminated
}

TEST_F(ShellExtTest, InfoTipOfEveryVersionAndOfWhatIsNoLoopFile)
{
    const int screen = GetSystemMetrics(SM_CXSCREEN);  // what versions 0 to 2 are measured in
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty with `write` false: the file does not exist
        bool write;
        const char* first;           // the tip without its size line; null: "Invalid LP file"
    };
    std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'L', 'P', '\r', '\n'};
    // The older versions get lengths in multiples of this machine's screen width, which keeps the
    // expected numbers the same on every display. The version 3 file has its own width of 800 and
    // does not depend on the screen.
    const Case cases[] = {
        {"v3.lp", LoopFile(3, 2000, 2, 800), true, "Veve size: 2.5 screens\nWindows: 2\n"},
        {"v2.lp", LoopFile(2, screen * 3, 1, 0), true, "Veve size: 3.0 screens\nWindows: 1\n"},
        {"v1.lp", LoopFile(1, screen / 2, 3, 0), true, "Veve size: 0.5 screens\nWindows: 3\n"},
        {"v0.lp", LoopFile(0, screen * 2, 0, 0), true, "Veve size: 2.0 screens\nWindows: 0\n"},
        {"empty.lp", {}, true, nullptr},
        {"notes.lp", text, true, nullptr},
        {"missing.lp", {}, false, nullptr},
    };
    for (const Case& c : cases) {
        std::string path = folder + "\\" + c.name;
        if (c.write) {
            Put(c.name, c.bytes);
        }
        std::string tip = InfoTip(path);
        if (!c.first) {
            EXPECT_EQ("Invalid LP file", tip) << c.name;
            continue;
        }
        char size[32];
        // The expected size line is made by the function under test elsewhere; here it matters
        // that the tip carries the size of this very file.
        FormatFileSize64(c.bytes.size(), size, sizeof size);
        EXPECT_EQ(std::string(c.first) + "Size: " + size, tip) << c.name;
    }
    // A path never loaded is no loop file either.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, dll.getClassObject(kShellExtClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    IQueryInfo* info = nullptr;
    // Asking for IQueryInfo at once skips Load, so the object's path is still the empty one it was
    // made with.
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IQueryInfo, reinterpret_cast<void**>(&info)));
    factory->Release();
    WCHAR* tip = nullptr;
    ASSERT_EQ(S_OK, info->GetInfoTip(0, &tip));
    EXPECT_STREQ(L"Invalid LP file", tip);
    CoTaskMemFree(tip);
    DWORD flags = 0;
    EXPECT_EQ(E_NOTIMPL, info->GetInfoFlags(&flags));
    EXPECT_EQ(0u, info->Release());
}

TEST_F(ShellExtTest, ALoopFileNamedOutsideTheAnsiCodePageHasItsTip)
{
    const std::vector<uint8_t> bytes = LoopFile(3, 2000, 2, 800);
    char size[32];
    FormatFileSize64(bytes.size(), size, sizeof size);
    const std::string expected = std::string("Veve size: 2.5 screens\nWindows: 2\nSize: ") + size;
    WCHAR folderWide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, folderWide, MAX_PATH);
    // Code page 1252, for one, lacks letters in each of these names. Where the ANSI code page
    // cannot hold a name, the tip is reached through the short name, so the volume of the test
    // folder has to supply one.
    for (const wchar_t* name : {L"\u30EB\u30FC\u30D7.lp", L"Reise \u0107\u0142.lp", L"\u0398\u03B5\u03C9 plan.lp"}) {
        const std::wstring path = std::wstring(folderWide) + L"\\" + name;
        // The file is created through the wide call because Put takes an ANSI name.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
        EXPECT_EQ(expected, InfoTip(path));
        DeleteFileW(path.c_str());
    }
}

// The size of a file of 2 GiB and more (here a sparse one of 3 GiB: a loop header, then nothing written).
TEST_F(ShellExtTest, SizesOfTwoGibibytesAndMore)
{
    std::string path = Put("big.lp", LoopFile(3, 2000, 1, 800));
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD ignored = 0;
    // The result is ignored on purpose: if the file cannot be made sparse it is still extended, at
    // the cost of more disk space.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);  // where it is needed
    LARGE_INTEGER end;
    // 3 GiB is 3221225472, beyond the signed 32-bit maximum of 2147483647, so a size passed
    // through an int anywhere would show up in the tip.
    end.QuadPart = 3ll << 30;
    // Moving the end leaves the header and the record at the start untouched, so the file is still
    // accepted as a loop file with one window.
    bool grown = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    ASSERT_TRUE(grown);
    EXPECT_EQ("Veve size: 2.5 screens\nWindows: 1\nSize: 3.00 GB", InfoTip(path));
    DeleteFileA(path.c_str());
}

TEST_F(ShellExtTest, TheTextIsCutToItsBuffer)
{
    std::string path = Put("cut.lp", LoopFile(3, 2000, 2, 800));
    // Twelve bytes take the eleven characters of "Veve size: " and the zero. The fill with x
    // beforehand would reveal a missing terminator.
    char text[12];
    memset(text, 'x', sizeof text);
    // This calls the function linked into the test program, not the one in the library, so
    // Pellam.dll is looked for beside the test program.
    ASSERT_EQ(0, BuildVeveInfoText(path.c_str(), text, sizeof text));
    EXPECT_STREQ("Veve size: ", text);
}

// Follows the module's count: the factory makes it 1, the object 2 and the lock 3. Releasing the
// factory leaves 2 and releasing the object leaves 1. A second factory raises it to 2, its unlock
// lowers it to 1, and its release brings it to 0, when the module may be unloaded.
TEST_F(ShellExtTest, ObjectsAndLocksHoldTheModule)
{
    EXPECT_EQ(S_OK, dll.canUnloadNow());
    IClassFactory* factory = nullptr;
    // A pointer that is not null beforehand proves that the failing call clears it; the same is
    // done for `aggregated` and `other` below.
    void* none = reinterpret_cast<void*>(1);
    // IID_IUnknown merely serves as a class id that the library does not offer.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, dll.getClassObject(IID_IUnknown, IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
    ASSERT_EQ(S_OK, dll.getClassObject(kShellExtClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_FALSE, dll.canUnloadNow());
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    // Any pointer that is not null will do as the outer object, since the factory refuses before
    // using it.
    IUnknown* outer = object;
    void* aggregated = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(outer, IID_IUnknown, &aggregated));
    EXPECT_EQ(nullptr, aggregated);
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(0u, factory->Release());
    EXPECT_EQ(S_FALSE, dll.canUnloadNow());  // the object and the lock
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(IID_IDispatch, &other));
    EXPECT_EQ(nullptr, other);
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(S_FALSE, dll.canUnloadNow());  // the lock
    ASSERT_EQ(S_OK, dll.getClassObject(kShellExtClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // The lock taken through the first factory is undone through another, which works because the
    // count belongs to the module.
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory->Release();
    EXPECT_EQ(S_OK, dll.canUnloadNow());
}

// What the loops folder and the type library's readers find in the library.
TEST_F(ShellExtTest, TheLibraryCarriesTheFolderIconTheNameAndTheTypeLibrary)
{
    // 202 here and 100 below are SHELLEXT_FOLDER_ICON and SHELLEXT_NAME_STRING written as numbers,
    // so a change of those ids must be made here as well.
    EXPECT_NE(nullptr, FindResourceA(dll.Module(), MAKEINTRESOURCEA(202), MAKEINTRESOURCEA(14)));  // RT_GROUP_ICON
    char module[MAX_PATH];
    GetModuleFileNameA(dll.Module(), module, sizeof module);
    HICON large = nullptr;
    EXPECT_EQ(1u, ExtractIconExA(module, 0, &large, nullptr, 1));  // Desktop.ini's IconIndex=0
    if (large) {
        DestroyIcon(large);
    }
    char name[32] = "";
    // LoadStringA returns the number of characters without the zero, 10 for "MWShellExt".
    EXPECT_EQ(10, LoadStringA(dll.Module(), 100, name, sizeof name));
    EXPECT_STREQ("MWShellExt", name);

    WCHAR path[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, module, -1, path, MAX_PATH);
    ITypeLib* library = nullptr;
    // REGKIND_NONE reads the type library out of the module without registering it, so this test
    // leaves the registry alone.
    ASSERT_EQ(S_OK, LoadTypeLibEx(path, REGKIND_NONE, &library));
    BSTR libName = nullptr, doc = nullptr;
    // Index -1 asks for the documentation of the library itself, not of one of its types.
    EXPECT_EQ(S_OK, library->GetDocumentation(-1, &libName, &doc, nullptr, nullptr));
    EXPECT_STREQ(L"MWShellExtLib", libName);
    EXPECT_STREQ(L"MWShellExt 1.0 Type Library", doc);
    SysFreeString(libName);
    SysFreeString(doc);
    ITypeInfo* coclass = nullptr;
    // Ties the type library to the code: it must describe a type under the same id that
    // DllGetClassObject answers to.
    EXPECT_EQ(S_OK, library->GetTypeInfoOfGuid(kShellExtClsid, &coclass));
    if (coclass) {
        coclass->Release();
    }
    library->Release();
}

// A null `name` reads the key's default value. A missing key and a missing value give different
// texts, so a failed comparison tells which it was; a value of another type than REG_SZ counts as
// missing.
std::string ReadText(HKEY root, const std::string& path, const char* name)
{
    char value[MAX_PATH * 2] = "";
    LONG size = sizeof value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return "(no key)";
    }
    DWORD type = 0, bytes = sizeof value;
    LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    (void)size;
    return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : "(no value)";
}

bool KeyExists(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

TEST_F(ShellExtTest, RegistrationAddsEveryKeyAndUnregistrationTakesOnlyThoseAway)
{
    const std::string clsid = MW_SHELLEXT_CLSID_TEXT, appId = MW_SHELLEXT_APPID_TEXT, libId = MW_SHELLEXT_LIBID_TEXT;
    const std::string handler = ".lp\\shellex\\{00021500-0000-0000-C000-000000000046}";
    // Something else's handler under the same never-removed keys must survive the unregistration.
    HKEY neighbour = nullptr;
    // Created before registration, so the test also shows that registering does not rebuild the
    // shared keys from scratch.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CLASSES_ROOT, ".lp\\shellex\\MwTestNeighbour", &neighbour));
    RegCloseKey(neighbour);

    ASSERT_EQ(S_OK, dll.registerServer());
    char module[MAX_PATH];
    GetModuleFileNameA(dll.Module(), module, sizeof module);
    // A null name stands for the default value. Some keys appear twice because two of their values
    // are checked; the later loop over the same table then merely looks for them twice.
    const struct {
        std::string key;
        const char* name;
        std::string value;
    } keys[] = {
        {"AppID\\" + appId, nullptr, "MWShellExt"},
        {"AppID\\MWShellExt.DLL", "AppID", appId},
        {handler, nullptr, clsid},
        {"MWShellExt.ShellExt.1", nullptr, "ShellExt Class"},
        {"MWShellExt.ShellExt.1\\CLSID", nullptr, clsid},
        {"MWShellExt.ShellExt", nullptr, "ShellExt Class"},
        {"MWShellExt.ShellExt\\CLSID", nullptr, clsid},
        {"MWShellExt.ShellExt\\CurVer", nullptr, "MWShellExt.ShellExt.1"},
        {"CLSID\\" + clsid, nullptr, "ShellExt Class"},
        {"CLSID\\" + clsid, "AppID", appId},
        {"CLSID\\" + clsid + "\\ProgID", nullptr, "MWShellExt.ShellExt.1"},
        {"CLSID\\" + clsid + "\\VersionIndependentProgID", nullptr, "MWShellExt.ShellExt"},
        {"CLSID\\" + clsid + "\\InprocServer32", nullptr, module},
        {"CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {"CLSID\\" + clsid + "\\TypeLib", nullptr, libId},
        {"TypeLib\\" + libId + "\\1.0", nullptr, "MWShellExt 1.0 Type Library"},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(k.value, ReadText(HKEY_CLASSES_ROOT, k.key, k.name)) << k.key << " " << (k.name ? k.name : "");
    }
    // Registered, the class is made by its id, the way the shell makes it.
    IQueryInfo* info = nullptr;
    // Here COM finds the library through the InprocServer32 path just written, instead of through
    // the pointers the fixture holds.
    EXPECT_EQ(S_OK, CoCreateInstance(kShellExtClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQueryInfo,
                                     reinterpret_cast<void**>(&info)));
    if (info) {
        info->Release();
    }
    // Lets COM give up its own hold on the library, now that no object is left.
    CoFreeUnusedLibraries();

    ASSERT_EQ(S_OK, dll.unregisterServer());
    for (const auto& k : keys) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, k.key)) << k.key;
    }
    // These are parents that other programs share; removing one of them would take their entries
    // along.
    for (const char* kept : {"AppID", ".lp", ".lp\\shellex", ".lp\\shellex\\MwTestNeighbour", "CLSID"}) {
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kept)) << kept;
    }
    // It succeeds because DeleteTree accepts a missing key and the type library is unregistered
    // only if its key can be opened.
    EXPECT_EQ(S_OK, dll.unregisterServer());  // nothing left to remove is no failure
    DeleteKeyTree(HKEY_CLASSES_ROOT, ".lp\\shellex\\MwTestNeighbour");
}

TEST(RegistrarScript, KeysValuesAndTheirRemoval)
{
    TestRegistryKey root("registrar");
    HKEY base = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, root.Path(), &base));
    // Covers a NoRemove key, quoted names, a doubled quote, %MODULE%, a ForceRemove key with a
    // default value, a number and an inner key without a value. 'it''s %MODULE%' should end up as
    // it's C:\m.dll.
    const char* script =
        "HKCR\r\n{\r\n  NoRemove Kept\r\n  {\r\n    'Two words' = s 'it''s %MODULE%'\r\n"
        "    ForceRemove Rebuilt = s 'x'\r\n    {\r\n      val Count = d 42\r\n      Inner\r\n    }\r\n  }\r\n}\r\n";
    // Put there before registering, so that its absence afterwards proves the ForceRemove key was
    // deleted and not just opened.
    ASSERT_TRUE(root.WriteDword("Kept\\Rebuilt\\Stale", "old", 1));
    ASSERT_EQ(S_OK, RunRegistrarScript(script, base, "C:\\m.dll", true));
    EXPECT_EQ("it's C:\\m.dll", ReadText(HKEY_CURRENT_USER, root.Sub("Kept\\Two words"), nullptr));
    EXPECT_EQ("x", ReadText(HKEY_CURRENT_USER, root.Sub("Kept\\Rebuilt"), nullptr));
    DWORD type = 0, count = 0, size = sizeof count;
    EXPECT_TRUE(root.Read("Kept\\Rebuilt", "Count", &type, &count, &size));
    EXPECT_EQ(42u, count);
    EXPECT_TRUE(root.Exists("Kept\\Rebuilt\\Inner"));
    EXPECT_FALSE(root.Exists("Kept\\Rebuilt\\Stale"));  // a ForceRemove key is made anew

    // Kept stays because it is NoRemove, but its block is still walked, which is how the two keys
    // inside it come to be deleted.
    ASSERT_EQ(S_OK, RunRegistrarScript(script, base, "C:\\m.dll", false));
    EXPECT_TRUE(root.Exists("Kept"));
    EXPECT_FALSE(root.Exists("Kept\\Two words"));
    EXPECT_FALSE(root.Exists("Kept\\Rebuilt"));

    // Each fails at another point. "HKCR {" ends before its closing brace. In "Key = s }" the
    // brace is taken as the text, so the end is missing again. q is no known kind, and 'open is
    // never closed. `extra` is left over after the last brace. In the last one = is taken as the
    // value's name, after which no = follows.
    for (const char* bad : {"", "HKCR", "HKCR {", "HKCR { Key = s }", "HKCR { Key = q 'x' }", "HKCR { 'open }",
                            "HKCR { } extra", "HKCR { val = s 'x' }"}) {
        EXPECT_EQ(E_INVALIDARG, RunRegistrarScript(bad, base, "m", true)) << bad;
    }
    RegCloseKey(base);
}

}  // namespace

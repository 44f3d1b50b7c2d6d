// The plug-in as the loop store sees it (loaded from the plug-in folder), and the helpers its handlers share.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "HandlerTestKit.h"
#include "common/Raii.h"
#include "loopfiles/IAppHandler.h"
#include "plugins/apps/HandlerBase.h"
#include "testsupport/PeExports.h"
#include "testsupport/StandInDispatch.h"
#include "testsupport/StandInWindows.h"

namespace {

// Loads the plug-in library, looks up its three entry points and holds the module for as long as a
// test needs it. Tests that go through it first check ok(), then have registerHandlers fill an
// AppHandlerList, call the handlers in that list, and hand it back with freeHandlers. The
// handlers' code lives in the loaded module, so the list has to be freed before the LoadedPlugin
// goes out of scope and unloads it. The helper tests need no loaded module: they call the shared
// functions directly.
class LoadedPlugin {
public:
    // A failed load leaves module_ null and the three pointers at their null initialisers, so the
    // failure shows up in ok() and not as an exception.
    LoadedPlugin() : module_(LoadLibraryA(BesideProgram("zpl\\Hollin.zpl").c_str()))
    {
        if (module_) {
            // GetProcAddress gives null for a name the module does not export, which is why ok()
            // tests each pointer as well as the module.
            version = reinterpret_cast<ZplGetVersionFn>(GetProcAddress(module_, "zpl_GetVersion"));
            registerHandlers = reinterpret_cast<ZplRegisterFn>(GetProcAddress(module_, "zpl_Register"));
            freeHandlers = reinterpret_cast<ZplFreeFn>(GetProcAddress(module_, "zpl_Free"));
        }
    }
    ~LoadedPlugin()
    {
        if (module_) {
            // After this the three function pointers and the handlers obtained through them point
            // into unmapped code.
            FreeLibrary(module_);
        }
    }
    bool ok() const { return module_ && version && registerHandlers && freeHandlers; }

    ZplGetVersionFn version = nullptr;
    ZplRegisterFn registerHandlers = nullptr;
    ZplFreeFn freeHandlers = nullptr;

private:
    HMODULE module_;
};

TEST(HollinPlugin, ExportsItsThreeFunctionsByNameOnly)
{
    PeExports exports = ReadPeExports(BesideProgram("zpl\\Hollin.zpl").c_str());
    ASSERT_TRUE(exports.ok);
    std::vector<std::string> names = exports.names;
    // Sorting makes the comparison independent of the order in the export table. The whole vector
    // is compared, so an extra export fails the test just as a missing one does.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"zpl_Free", "zpl_GetVersion", "zpl_Register"}), names);
}

TEST(HollinPlugin, RegistersItsNineHandlersInOrderAndFreesThemOnce)
{
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.ok());
    EXPECT_EQ(0x2000, plugin.version());
    EXPECT_EQ(-1, plugin.registerHandlers(nullptr));

    AppHandlerList list = {0, nullptr};
    ASSERT_EQ(0, plugin.registerHandlers(&list));
    // This has to stop the test on a mismatch: the loops below use list.count to index expected,
    // which has nine rows, so a tenth handler would read past its end.
    ASSERT_EQ(9u, list.count);
    ASSERT_NE(nullptr, list.items);
    const struct {
        const char* windowClass;
        const char* appName;
        bool documents;
        bool packs;
    } expected[] = {
        {"IEFrame", "Internet Explorer", true, false},
        {"OpusApp", "Word", true, true},
        {"XLMAIN", "Excel", true, true},
        {"rctrl_renwnd32", "Outlook", false, false},
        {"PP10FrameClass", "PowerPoint", true, true},
        {"PP11FrameClass", "PowerPoint", true, true},
        {"CabinetWClass", "Explorer", false, false},
        {"MozillaUIWindowClass", "Firefox", true, false},
        {"AdobeAcrobat", "Acrobat Reader", true, true},
    };
    ScratchFolder scratch("register");
    std::string missingPack = scratch / "none.tmp";
    for (unsigned i = 0; i < list.count; ++i) {
        IAppHandler* h = list.items[i];
        ASSERT_NE(nullptr, h);
        SCOPED_TRACE(expected[i].windowClass);
        EXPECT_STREQ(expected[i].windowClass, h->GetWindowClass());
        EXPECT_STREQ(expected[i].appName, h->GetAppName());
        EXPECT_EQ(expected[i].documents, h->HasDocuments());
        // Handlers without a pack refuse to unpack; the others fail only because the pack is missing.
        EXPECT_EQ(-1, h->UnpackDocuments(missingPack.c_str(), scratch.Path().c_str(), 0));
        int w = 0, hgt = 0;
        // The size pointers are valid here, so the null window alone must cause the -1. Freeing a
        // null text, in contrast, counts as success.
        EXPECT_EQ(-1, h->GetContentSize(nullptr, &w, &hgt));
        EXPECT_EQ(0, h->FreeText(nullptr));
    }
    // The pack handlers unpack an empty pack; the others still refuse.
    std::string empty = scratch / "empty.tmp";
    WriteBytesTo(empty, {1, 0, 0, 0, 0, 0, 0, 0});
    for (unsigned i = 0; i < list.count; ++i) {
        EXPECT_EQ(expected[i].packs ? 0 : -1, list.items[i]->UnpackDocuments(empty.c_str(), scratch.Path().c_str(), 0))
            << expected[i].windowClass;
    }

    ASSERT_EQ(0, plugin.freeHandlers(&list));
    EXPECT_EQ(nullptr, list.items);
    // The first free set list.items to null, and that marks the list as already freed: a second
    // call reports -1 and leaves the list alone.
    EXPECT_EQ(-1, plugin.freeHandlers(&list));
    EXPECT_EQ(nullptr, list.items);
    EXPECT_EQ(-1, plugin.freeHandlers(nullptr));
}

TEST(HandlerHelpers, FileNamesAndJoinedPaths)
{
    // Both slashes and the drive colon end the folder part, so "C:x.doc" gives "x.doc" and
    // "a\\b/../../x" gives "x". A path whose last part is empty, "." or ".." has no file name and
    // gives null.
    const struct {
        const char* path;
        const char* name;  // null: no plain name
    } names[] = {
        {"C:\\docs\\report.doc", "report.doc"}, {"docs/report.doc", "report.doc"}, {"report.doc", "report.doc"},
        {"a\\b/../../x", "x"},                  {"C:x.doc", "x.doc"},             {"C:\\docs\\", nullptr},
        {"..", nullptr},                        {"a\\.", nullptr},                {"", nullptr},
    };
    for (const auto& c : names) {
        char* name = GetFileNamePart(c.path);
        // EXPECT_STREQ takes two null pointers as equal but null and an empty string as different,
        // so the null rows demand a real null result.
        EXPECT_STREQ(c.name, name) << c.path;
        // The name is a new[] array owned by the caller. Deleting the null of a refused path does
        // nothing.
        delete[] name;
    }
    EXPECT_EQ(nullptr, GetFileNamePart(nullptr));

    const struct {
        const char* name;
        const char* folder;
        int size;
        const char* joined;  // null: refused
    } joins[] = {
        {"report.doc", "C:\\unpacked", MAX_PATH, "C:\\unpacked\\report.doc"},
        {"C:\\docs\\report.doc", nullptr, MAX_PATH, "C:\\docs\\report.doc"},
        {"C:\\docs\\report.doc", "C:\\unpacked", MAX_PATH, "C:\\unpacked\\report.doc"},
        {"..\\..\\x.doc", "C:\\unpacked", MAX_PATH, "C:\\unpacked\\x.doc"},
        {"..", "C:\\unpacked", MAX_PATH, nullptr},
        {"report.doc", "C:\\unpacked", 10, nullptr},
        {"C:\\docs\\report.doc", nullptr, 8, nullptr},
    };
    for (const auto& c : joins) {
        char out[MAX_PATH] = "junk";
        bool ok = JoinDirAndName(c.name, c.folder, out, c.size);
        EXPECT_EQ(c.joined != nullptr, ok) << c.name;
        if (c.joined) {
            EXPECT_STREQ(c.joined, out);
        }
        // Checked for refused joins too: whatever the result, the buffer must hold a terminated
        // string that fits the size passed in.
        EXPECT_LT(strlen(out), static_cast<size_t>(c.size));
    }
}

TEST(HandlerHelpers, PointsFromPixelsAndFilesThatExist)
{
    // The test display has 96 pixels per inch.
    EXPECT_EQ(75, PixelsToPointsX(100));
    // A point is 1/72 inch, so 50 pixels are 50 * 72 / 96 = 37.5 points. The fraction is dropped,
    // not rounded, and for the same reason one pixel (0.75) gives 0 below.
    EXPECT_EQ(37, PixelsToPointsY(50));
    EXPECT_EQ(0, PixelsToPointsX(1));
    ScratchFolder scratch("exists");
    EXPECT_TRUE(FileExists(scratch.Write("a.txt", "a").c_str()));
    EXPECT_FALSE(FileExists((scratch / "b.txt").c_str()));
    // A folder exists on disk but does not count as a file.
    EXPECT_FALSE(FileExists(scratch.Path().c_str()));
    EXPECT_FALSE(FileExists(nullptr));
}

TEST(HandlerHelpers, TheNativeObjectOfAGrandchildWithTheExactClassAndTitle)
{
    ComInit com(COINIT_MULTITHREADED);
    standin::WindowThread windows;
    standin::ScriptedObject* first = standin::ScriptedObject::New("First");
    standin::ScriptedObject* second = standin::ScriptedObject::New("Second");
    HWND top = windows.Create("StandInTop", nullptr, "top");
    HWND middle = windows.Create("StandInMiddle", top, "");
    standin::WindowScript a, b;
    a.nativeObject = first;
    b.nativeObject = second;
    windows.Create("StandInDoc", middle, "one", a);
    windows.Create("StandInDoc", middle, "two", b);
    // This window hangs directly under top and has no native object, and its class merely begins
    // with "StandInDoc". Searching for its class must give -1.
    windows.Create("StandInDocument", top, "three");
    // Without a title both StandInDoc windows match and the one created first is expected. Class
    // and title are compared with case, so "TWO" and "standindoc" find nothing.
    const struct {
        const char* windowClass;
        const char* title;
        const char* found;  // null: -1
    } cases[] = {
        {"StandInDoc", nullptr, "First"}, {"StandInDoc", "two", "Second"}, {"StandInDoc", "TWO", nullptr},
        {"standindoc", nullptr, nullptr}, {"StandInDocument", nullptr, nullptr}, {"StandInTop", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // The pointer starts as a non-null dummy, so the null check after a failed search proves
        // that the function cleared it.
        IDispatch* object = reinterpret_cast<IDispatch*>(1);
        int result = FindChildNativeObject(top, c.windowClass, &object, c.title);
        EXPECT_EQ(c.found ? 0 : -1, result) << c.windowClass << " " << (c.title ? c.title : "");
        if (c.found) {
            ASSERT_NE(nullptr, object);
            EXPECT_EQ(c.found, standin::NameOf(object));
            // A successful search hands the caller a reference of its own. The references from New
            // are released separately after the loop.
            object->Release();
        } else {
            EXPECT_EQ(nullptr, object);
        }
    }
    first->Release();
    second->Release();
}

}  // namespace

namespace {

// The Office document handlers' five operations follow the nine of the handler interface in their table.
TEST(HandlerTable, TheOfficeDocumentOperationsFollowTheInterfaceSlots)
{
    // These types call a virtual method through its raw table entry: the object goes in explicitly
    // as the first parameter, and __thiscall matches how the compiled methods expect to receive
    // it.
    typedef const char*(__thiscall * TextSlot)(void*);
    typedef bool(__thiscall * FlagSlot)(void*);
    LoadedPlugin plugin;
    ASSERT_TRUE(plugin.ok());
    AppHandlerList list = {0, nullptr};
    ASSERT_EQ(0, plugin.registerHandlers(&list));
    const struct {
        // Position in registration order: 2 is XLMAIN, 4 and 5 are PP10FrameClass and
        // PP11FrameClass. Reordering the registrations means changing these numbers as well.
        unsigned index;
        const char* texts[4];
        bool shortOpen;
    } cases[] = {
        {2, {"EXCEL7", "Workbooks", "Excel.Application", "ActiveWorkbook"}, false},
        {4, {"paneClassDC", "Presentations", "PowerPoint.Application", "ActivePresentation"}, true},
        {5, {"paneClassDC", "Presentations", "PowerPoint.Application", "ActivePresentation"}, true},
    };
    for (const auto& c : cases) {
        void* handler = list.items[c.index];
        // The object's first pointer-sized field points to its method table. The interface takes
        // slots 0 to 8, so the four texts are at 9 to 12 and the flag is at 13.
        void** table = *static_cast<void***>(handler);
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_STREQ(c.texts[slot], reinterpret_cast<TextSlot>(table[9 + slot])(handler)) << c.index;
        }
        EXPECT_EQ(c.shortOpen, reinterpret_cast<FlagSlot>(table[13])(handler)) << c.index;
    }
    plugin.freeHandlers(&list);
}

}  // namespace

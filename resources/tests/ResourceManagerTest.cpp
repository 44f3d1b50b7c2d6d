// The manager: records read from the description, files by id with their dependencies, the package lock.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ResourceFixture.h"
#include "common/tests/PackageTestSupport.h"
#include "testsupport/PeExports.h"
#include "testsupport/TestFiles.h"

namespace {

std::string PathOf(IExtractedFile* file)
{
    char path[MAX_PATH] = "";
    file->GetPath(path, sizeof path);
    return path;
}

std::string Folder(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\'));
}

TEST(ResourceRecords, RulesOfTheDescription)
{
    ResourcePackage pkg;
    pkg.Add("a.txt", "A");
    pkg.Add("b.txt", "B");
    pkg.Description(
        // the first resource of id 7 counts
        FileResource(7, "a.txt") + FileResource(7, "b.txt") +
        // a negative id, no id, an id that is not a number, neither file nor data: all absent
        FileResource(-1, "a.txt") + "<res><filename>a.txt</filename></res>" +
        "<res><id>x</id><filename>a.txt</filename></res>" + "<res><id>8</id></res>" +
        // data without file
        "<res><id>9</id><data><colors/></data></res>" +
        // dependencies: text, comments and non-integers are skipped
        "<res><id>10</id><filename>b.txt</filename><deps><d>7</d>text<!--c--><d>no</d><e>12</e></deps></res>" +
        // a file name of 259 characters is kept, one of 260 refused
        FileResource(11, std::string(259, 'n')) + FileResource(12, std::string(260, 'n')) +
        // comments between resources are not resources
        "<!-- a note -->");
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    struct Case {
        int id;
        bool present;
        const char* file;
        bool data;
    } cases[] = {{7, true, "a.txt", false}, {-1, false, "", false}, {8, false, "", false}, {9, true, "", true},
                 {10, true, "b.txt", false}, {12, false, "", false}};
    for (const Case& c : cases) {
        const ResourceRecord* r = manager->FindRecord(c.id);
        EXPECT_EQ(c.present, r != nullptr) << c.id;
        if (r) {
            EXPECT_STREQ(c.file, r->fileName) << c.id;
            EXPECT_EQ(c.data, r->data != nullptr) << c.id;
        }
    }
    EXPECT_EQ(std::string(259, 'n'), manager->FindRecord(11)->fileName);
    EXPECT_EQ((std::vector<int>{7, 12}), manager->FindRecord(10)->dependencies);
    std::vector<int> order;
    for (const ResourceRecord& r : manager->Records()) {
        order.push_back(r.id);
    }
    EXPECT_EQ((std::vector<int>{7, 9, 10, 11}), order);
}

TEST(ResourceRecords, LoadStatesAndFailures)
{
    ResourcePackage pkg;
    pkg.Add("a.txt", "first");
    pkg.Description(FileResource(1, "a.txt"));
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    // A second Load keeps the first package.
    ResourcePackage other;
    other.Add("a.txt", "second");
    other.Description(FileResource(1, "a.txt"));
    std::string otherPath = other.Build();
    EXPECT_EQ(-1, manager->Load(otherPath.c_str(), "res.xml", nullptr));
    StringSink sink;
    EXPECT_EQ(0, manager->ExtractToStream(1, &sink));
    EXPECT_EQ("first", sink.bytes);
    // Unload drops the GUI manager too.
    Ref<ResourceManager> fakeGui(new ResourceManager());  // any IObject serves as the GUI's reference
    manager->SetGui(reinterpret_cast<IGuiManager*>(static_cast<IObject*>(fakeGui.Get())));
    EXPECT_EQ(2, fakeGui->GetRefCount());
    EXPECT_EQ(0, manager->Unload());
    EXPECT_EQ(nullptr, manager->GetGui());
    EXPECT_EQ(1, fakeGui->GetRefCount());
    EXPECT_EQ(nullptr, manager->FindRecord(1));
    EXPECT_EQ(-1, manager->ExtractToStream(1, &sink));

    // A missing package, a missing description, a description that is not XML: each fails, leaving it empty.
    Ref<ResourceManager> empty(new ResourceManager());
    EXPECT_EQ(-1, empty->Load("C:\\no\\such.qvp", "res.xml", nullptr));
    EXPECT_EQ(-1, empty->Load(otherPath.c_str(), "missing.xml", nullptr));
    ResourcePackage broken;
    broken.Add("res.xml", "<resources><res>");
    std::string brokenPath = broken.Build();
    EXPECT_EQ(-1, empty->Load(brokenPath.c_str(), "res.xml", nullptr));
    EXPECT_EQ(0, empty->Load(otherPath.c_str(), "res.xml", nullptr));  // and it still loads a good one
}

TEST(ResourceFiles, ExtractionByIdAndRefusals)
{
    ResourcePackage pkg;
    pkg.Add("page.htm", "<html>page</html>");
    pkg.Description(FileResource(1, "page.htm") + "<res><id>2</id><data><x/></data></res>" +
                    FileResource(3, "missing.htm"));
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    std::string target = pkg.Temp().Path("copy.htm");
    EXPECT_EQ(0, manager->ExtractToFile(1, target.c_str()));
    EXPECT_EQ("<html>page</html>", ReadWholeFile(target));
    struct Case {
        int id;
    } refused[] = {{2}, {3}, {99}};
    for (const Case& c : refused) {
        StringSink sink;
        EXPECT_EQ(-1, manager->ExtractToFile(c.id, pkg.Temp().Path("x").c_str())) << c.id;
        EXPECT_EQ(-1, manager->ExtractToStream(c.id, &sink)) << c.id;
        EXPECT_EQ(nullptr, manager->GetFile(c.id, -1, nullptr, 0)) << c.id;
    }
    StringSink refusing(3);
    EXPECT_EQ(-1, manager->ExtractToStream(1, &refusing));

    // The temporary folder goes to the package.
    char folder[MAX_PATH];
    EXPECT_EQ(0, manager->GetTempFolder(folder, sizeof folder));
    EXPECT_EQ(std::string(pkg.Temp().Get()), std::string(folder).substr(0, strlen(pkg.Temp().Get())));
    char tiny[4];
    manager->GetTempFolder(tiny, sizeof tiny);
    EXPECT_EQ(3u, strlen(tiny));
}

TEST(ResourceFiles, DependenciesAreExtractedBesideThePageUnderTheirNames)
{
    ResourcePackage pkg;
    pkg.Add("page.htm", "page");
    pkg.Add("logo.png", "logo");
    pkg.Add("script.js", "script");
    pkg.Add("inner.css", "inner");
    // 213 names a missing id, which is left out; script.js names its own dependency.
    pkg.Description(FileResource(213, "page.htm", "<d>500</d><d>404</d><d>501</d>") + FileResource(500, "logo.png") +
                    FileResource(501, "script.js", "<d>502</d>") + FileResource(502, "inner.css"));
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    Ref<IExtractedFile> page(manager->GetFile(213, -1, nullptr, kFileWithDependencies));
    ASSERT_TRUE(page);
    std::string folder = Folder(PathOf(page.Get()));
    for (const char* name : {"logo.png", "script.js", "inner.css"}) {
        EXPECT_TRUE(Exists(folder + "\\" + name)) << name;
    }
    // The same resource asked again while held: the same file, one extraction, whatever name is asked for.
    Ref<IExtractedFile> again(manager->GetFile(213, -1, "other.htm", kFileWithDependencies));
    EXPECT_EQ(page.Get(), again.Get());
    EXPECT_FALSE(Exists(folder + "\\other.htm"));
    // The dependencies stay while the page is held, even after the other requests let go.
    again.Reset();
    EXPECT_TRUE(Exists(folder + "\\logo.png"));
    manager->SetCacheLimit(0);
    Ref<IExtractedFile> trimmer(manager->GetFile(500, 0, "x.png", 0));
    EXPECT_TRUE(Exists(folder + "\\inner.css"));
}

TEST(ResourceFiles, DependencyCyclesEndAndHoldNothingForEver)
{
    ResourcePackage pkg;
    pkg.Add("self.htm", "self");
    pkg.Add("a.htm", "a");
    pkg.Add("b.htm", "b");
    pkg.Description(FileResource(1, "self.htm", "<d>1</d>") + FileResource(2, "a.htm", "<d>3</d>") +
                    FileResource(3, "b.htm", "<d>2</d>"));
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    std::string folder;
    for (int round = 0; round < 3; ++round) {  // cached files asked again attach their dependencies once
        for (int id : {1, 2, 3}) {
            Ref<IExtractedFile> file(manager->GetFile(id, 0, nullptr, kFileWithDependencies));
            ASSERT_TRUE(file) << id;
            folder = Folder(PathOf(file.Get()));
            EXPECT_LE(file->GetRefCount(), 3) << id;
        }
    }
    // With every request released and no room in the cache, every file goes: no file holds another in a ring.
    manager->SetCacheLimit(0);
    manager->Unload();
    for (const char* name : {"self.htm", "a.htm", "b.htm"}) {
        EXPECT_FALSE(Exists(folder + "\\" + name)) << name;
    }
}

DWORD WINAPI ExtractMany(LPVOID param)
{
    ResourceManager* manager = static_cast<ResourceManager*>(param);
    for (int i = 0; i < 50; ++i) {
        StringSink sink;
        if (manager->ExtractToStream(1 + i % 2, &sink) != 0 || sink.bytes.size() != 20000) {
            return 1;
        }
        Ref<IExtractedFile> file(manager->GetFile(1 + i % 2, -1, nullptr, 0));
        if (!file) {
            return 1;
        }
    }
    return 0;
}

TEST(ResourceFiles, SeveralThreadsReadThePackageAtOnce)
{
    ResourcePackage pkg;
    pkg.Add("one.bin", RandomBytes(20000, 1));
    pkg.Add("two.bin", CompressibleBytes(20000, 2));
    pkg.Description(FileResource(1, "one.bin") + FileResource(2, "two.bin"));
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    HANDLE threads[4];
    for (HANDLE& t : threads) {
        t = CreateThread(nullptr, 0, ExtractMany, manager.Get(), 0, nullptr);
    }
    WaitForMultipleObjects(4, threads, TRUE, 60000);
    for (HANDLE t : threads) {
        DWORD code = 99;
        GetExitCodeThread(t, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(t);
    }
}

TEST(ResourceLibrary, ExportOneByOrdinalMakesAManager)
{
    PeExports exports = ReadPeExports(BesideProgram("qvres.dll").c_str());
    ASSERT_TRUE(exports.ok);
    EXPECT_EQ(std::vector<WORD>{1}, exports.ordinals);
    EXPECT_TRUE(exports.names.empty());
    HMODULE dll = LoadLibraryA(BesideProgram("qvres.dll").c_str());
    ASSERT_TRUE(dll);
    typedef int(WINAPI * Create)(IResourceManager**);
    Create create = reinterpret_cast<Create>(GetProcAddress(dll, MAKEINTRESOURCEA(1)));
    ASSERT_TRUE(create);
    EXPECT_EQ(-1, create(nullptr));
    IResourceManager* manager = nullptr;
    EXPECT_EQ(0, create(&manager));
    ASSERT_TRUE(manager);
    EXPECT_EQ(1, manager->GetRefCount());
    EXPECT_EQ(nullptr, manager->GetGui());
    EXPECT_EQ(0, manager->Release());
    FreeLibrary(dll);
}

}  // namespace

// Package descriptions of hostile shapes, each loaded in a child process (this program run again for one case)
// under a time limit: a shape that makes the manager's work explode must end as a failure, not as a hung run.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ResourceFixture.h"
#include "common/Text.h"
#include "common/tests/PackageTestSupport.h"
#include "testsupport/ChildCase.h"

namespace {

const char kShapeVariable[] = "MW_RESOURCE_SHAPE";
// Generous: each shape takes a second or two here; the limit only ends a run that would not end (all of them
// within the test watchdog's 90 s).
const DWORD kShapeLimitMs = 25000;

// Bytes of the files in a folder, the largest one.
DWORD LargestFileIn(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    DWORD largest = 0;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.nFileSizeHigh || found.nFileSizeLow > largest) {
                largest = found.nFileSizeHigh ? MAXDWORD : found.nFileSizeLow;
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    return largest;
}

// Each record names the next one four times, eighteen deep: walked once per id, not 4^16 times.
void ManyTimesNamedDependencies()
{
    ResourcePackage pkg;
    std::string description;
    const int depth = 18;
    for (int i = 1; i <= depth; ++i) {
        const std::string name = "f" + std::to_string(i) + ".htm";
        pkg.Add(name, name);
        const std::string next = "<d>" + std::to_string(i + 1) + "</d>";
        description += FileResource(i, name, i < depth ? next + next + next + next : "");
    }
    pkg.Description(description);
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    Ref<IExtractedFile> first(manager->GetFile(1, -1, nullptr, kFileWithDependencies));
    ASSERT_TRUE(first);
    // Each dependency is held once, by the file that named it first: none is attached four times over.
    Ref<IExtractedFile> second(manager->GetFile(2, -1, nullptr, 0));
    ASSERT_TRUE(second);
    EXPECT_LE(second->GetRefCount(), 3);
}

// 32,000 records, the last ones looked up: the records are found through an index.
void ManyRecords()
{
    ResourcePackage pkg;
    pkg.Add("x.htm", "x");
    std::string description;
    const int count = 32000;
    for (int i = 1; i <= count; ++i) {
        description += FileResource(i, "x.htm");
    }
    description += FileResource(count, "x.htm");  // a repeated id: the first record stays
    pkg.Description(description);
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->Records().size(), static_cast<size_t>(count));
    ASSERT_NE(manager->FindRecord(count), nullptr);
    EXPECT_EQ(manager->FindRecord(count)->id, count);
    EXPECT_EQ(manager->FindRecord(count + 1), nullptr);
}

// An entry that declares more than any resource may hold (a few hundred kilobytes of compressed zeros): refused
// before anything is written, by every way of extracting it.
void OversizedEntry()
{
    ResourcePackage pkg;
    pkg.Add("big.png", std::string(kMaxResourceFileBytes + 1, '\0'));
    pkg.Add("small.png", "small");
    pkg.Description(FileResource(5, "big.png") + FileResource(6, "small.png"));
    Ref<ResourceManager> manager = pkg.Load();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->LoadImage(5, 0), nullptr);
    EXPECT_FALSE(Ref<IExtractedFile>(manager->GetFile(5, -1, nullptr, 0)));
    StringSink sink;
    EXPECT_EQ(manager->ExtractToStream(5, &sink), -1);
    EXPECT_TRUE(sink.bytes.empty());
    const std::string copy = pkg.Temp().Get() + std::string("\\copy.png");
    EXPECT_EQ(manager->ExtractToFile(5, copy.c_str()), -1);
    EXPECT_LT(LargestFileIn(pkg.Temp().Get()), 1u << 20) << "written to the temporary folder";
    EXPECT_TRUE(Ref<IExtractedFile>(manager->GetFile(6, -1, nullptr, 0))) << "the others are still given";
}

struct Shape {
    const char* name;
    void (*run)();
};
const Shape kShapes[] = {
    {"a record naming the next one four times, eighteen deep", ManyTimesNamedDependencies},
    {"32,000 records", ManyRecords},
    {"an entry declaring more than 64 MB", OversizedEntry},
};

}  // namespace

// The child's part: runs the one shape its parent names, and nothing when started by the test runner.
TEST(ResourceShapeInChild, Run)
{
    const int index = childcase::CaseNumber(kShapeVariable);
    if (index < 0) {
        GTEST_SKIP() << "only in a child started by ResourceShapes";
    }
    ASSERT_LT(index, static_cast<int>(sizeof kShapes / sizeof kShapes[0]));
    kShapes[index].run();
}

TEST(ResourceShapes, EachEndsWithinItsLimit)
{
    for (int i = 0; i < static_cast<int>(sizeof kShapes / sizeof kShapes[0]); ++i) {
        std::string why;
        EXPECT_TRUE(childcase::Run("ResourceShapeInChild.Run", kShapeVariable, i, kShapeLimitMs, &why))
            << kShapes[i].name << ": " << why;
    }
}

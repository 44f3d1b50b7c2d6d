// The document pack: its byte layout, extraction, and packs that are damaged or name files they must not.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "HandlerTestKit.h"
#include "plugins/apps/DocPack.h"

namespace {

// A pack written byte by byte, as a damaged or foreign one may be.
class PackBytes {
public:
    // Copies the integer as it lies in memory, which on Windows is lowest byte first: 1 becomes
    // the bytes 1, 0, 0, 0.
    PackBytes& I32(int32_t v) { return Raw(&v, 4); }
    PackBytes& Header(int32_t version, int32_t count) { return I32(version).I32(count); }
    // An entry whose name field holds exactly these bytes (filled up with NUL to 260).
    PackBytes& Entry(const std::string& nameField, const std::string& content, int64_t sizeField = -1)
    {
        // Zeroed first, so a short name is followed by NULs up to the end of the field. A name of
        // 260 bytes or more fills the field and leaves no NUL at all.
        char name[kDocPackNameSize] = {};
        memcpy(name, nameField.data(), nameField.size() < sizeof name ? nameField.size() : sizeof name);
        Raw(name, sizeof name);
        // A negative sizeField writes the true length. Another value lets the field disagree with
        // the content, such as 1000 for three bytes.
        uint32_t size = static_cast<uint32_t>(sizeField < 0 ? content.size() : sizeField);
        Raw(&size, 4);
        // With these 24 bytes the fixed part of an entry comes to 260 + 4 + 24 = 288, the number
        // the size checks below are built on.
        char times[24] = {};
        Raw(times, sizeof times);
        return Raw(content.data(), content.size());
    }
    PackBytes& Raw(const void* bytes, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        bytes_.insert(bytes_.end(), p, p + size);
        return *this;
    }
    std::vector<uint8_t> Bytes() const { return bytes_; }
    PackBytes Cut(size_t size) const
    {
        // Works on a copy, so one pack can be cut at several places.
        PackBytes cut = *this;
        cut.bytes_.resize(size);
        return cut;
    }

private:
    std::vector<uint8_t> bytes_;
};

class DocPackTest : public testing::Test {
protected:
    std::string PackOf(const PackBytes& bytes)
    {
        std::string path = scratch / "pack.tmp";
        WriteBytesTo(path, bytes.Bytes());
        return path;
    }
    std::vector<std::string> Unpacked()
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((out + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..")) {
                    names.push_back(found.cFileName);
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        // The order in which the search returns names depends on the file system, so they are
        // sorted to compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchFolder scratch{"pack"};
    // Built from scratch, which therefore has to be declared above it.
    std::string out = scratch / "out";
    void SetUp() override { CreateDirectoryA(out.c_str(), nullptr); }
};

TEST_F(DocPackTest, OneTenByteFileMakesA306BytePackThatUnpacksToTheSameBytes)
{
    std::string source = scratch.Write("docs\\report.doc", "0123456789");
    std::string path = scratch / "one.tmp";
    DocPack* pack = DocPackCreate(path.c_str(), 1);
    ASSERT_NE(nullptr, pack);
    ASSERT_EQ(0, DocPackAddFile(pack, source.c_str()));
    DocPackClose(pack);
    std::vector<uint8_t> bytes = ReadBytesFrom(path);
    // 8 bytes of header, 288 of fixed entry part and 10 of content. The name field starts at 8 and
    // the size field at 268.
    ASSERT_EQ(306u, bytes.size());
    int32_t header[2];
    memcpy(header, bytes.data(), 8);
    EXPECT_EQ(1, header[0]);
    EXPECT_EQ(1, header[1]);
    // Only the file name is stored, without the docs folder it came from. It takes 10 bytes of the
    // field, and the other 250 must be NUL.
    EXPECT_EQ(0, memcmp(bytes.data() + 8, "report.doc", 10));
    EXPECT_EQ(std::vector<uint8_t>(250, 0), std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 268));
    uint32_t size;
    memcpy(&size, bytes.data() + 268, 4);
    EXPECT_EQ(10u, size);
    EXPECT_EQ("0123456789", std::string(bytes.end() - 10, bytes.end()));

    ASSERT_EQ(0, DocPackExtractAll(path.c_str(), out.c_str(), false));
    EXPECT_EQ("0123456789", ReadTextFrom(out + "\\report.doc"));
    // A file already there is kept, and that is no failure.
    WriteBytesTo(out + "\\report.doc", {'m', 'i', 'n', 'e'});
    EXPECT_EQ(0, DocPackExtractAll(path.c_str(), out.c_str(), false));
    EXPECT_EQ("mine", ReadTextFrom(out + "\\report.doc"));
    EXPECT_EQ(0, DocPackExtractAll(path.c_str(), out.c_str(), true));
    EXPECT_EQ("0123456789", ReadTextFrom(out + "\\report.doc"));
}

TEST_F(DocPackTest, TheCountIsTheNumberOfFilesActuallyAdded)
{
    std::string a = scratch.Write("a.xls", "aaa"), b = scratch.Write("b.xls", "bb");
    std::string path = scratch / "two.tmp";
    DocPack* pack = DocPackCreate(path.c_str(), 3);
    ASSERT_EQ(0, DocPackAddFile(pack, a.c_str()));
    // A failed add leaves the pack usable: the next file is still accepted, and the header ends up
    // with 2 instead of the 3 announced at creation.
    EXPECT_EQ(-1, DocPackAddFile(pack, (scratch / "missing.xls").c_str()));
    ASSERT_EQ(0, DocPackAddFile(pack, b.c_str()));
    DocPackClose(pack);
    int count = -1;
    DocPack* read = DocPackOpen(path.c_str(), &count);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(2, count);
    DocPackClose(read);
    // Two fixed parts of 288 bytes and contents of 3 and 2 bytes follow the header, so the failed
    // file has left no bytes behind.
    EXPECT_EQ(8u + 2 * 288 + 5, ReadBytesFrom(path).size());
    EXPECT_EQ(0, DocPackExtractAll(path.c_str(), out.c_str(), false));
    EXPECT_EQ((std::vector<std::string>{"a.xls", "b.xls"}), Unpacked());
    EXPECT_EQ(nullptr, DocPackCreate(path.c_str(), -1));
}

TEST_F(DocPackTest, AFileOfFourGibibytesOrMoreIsRefusedAndLeavesThePackAsItWas)
{
    // A sparse file: its size is 4 GiB + 10 bytes without the disk space.
    std::string huge = scratch / "huge.bin";
    HANDLE file = CreateFileA(huge.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER size;
    // The size field has 32 bits, so this size would be stored as 10 if it were not refused.
    size.QuadPart = (1LL << 32) + 10;
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
    std::string path = scratch / "huge.tmp";
    DocPack* pack = DocPackCreate(path.c_str(), 1);
    EXPECT_EQ(-1, DocPackAddFile(pack, huge.c_str()));
    DocPackClose(pack);
    std::vector<uint8_t> bytes = ReadBytesFrom(path);
    // Version 1 and count 0: a header without entries, and no part of the refused file.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}), bytes);
}

TEST_F(DocPackTest, ALargeEntryIsCopiedExactlyAndTheNextOneFollowsIt)
{
    std::string big(10000, 'x');
    for (size_t i = 0; i < big.size(); ++i) {
        // The letters repeat every 26 bytes, so a block lost or copied twice shifts them, unless
        // its length is a multiple of 26. The second entry shows that reading goes on exactly
        // behind the first one's content.
        big[i] = static_cast<char>('a' + i % 26);
    }
    std::string path = PackOf(PackBytes().Header(1, 2).Entry("big.bin", big).Entry("next.txt", "after"));
    ASSERT_EQ(0, DocPackExtractAll(path.c_str(), out.c_str(), false));
    EXPECT_EQ(big, ReadTextFrom(out + "\\big.bin"));
    EXPECT_EQ("after", ReadTextFrom(out + "\\next.txt"));
}

struct DamagedCase {
    const char* what;
    PackBytes pack;
    int result;
    std::vector<std::string> unpacked;
};

TEST_F(DocPackTest, DamagedPacksAndUnusableNames)
{
    // The whole pack is 8 + 289 + 290 = 587 bytes. Cutting at 8 + 289 + 100 ends inside the second
    // fixed part, and cutting off the last byte leaves one of the two content bytes. Either way
    // the first file stays unpacked and no partial two.txt remains.
    const PackBytes two = PackBytes().Header(1, 2).Entry("one.txt", "1").Entry("two.txt", "22");
    const std::string longName(kDocPackNameSize, 'n');
    const DamagedCase cases[] = {
        {"version 2 is refused", PackBytes().Header(2, 1).Entry("a.txt", "a"), -1, {}},
        {"a negative count is refused", PackBytes().Header(1, -1).Entry("a.txt", "a"), -1, {}},
        {"a header cut short", PackBytes().Raw("\1\0\0", 3), -1, {}},
        {"an empty pack", PackBytes().Header(1, 0), 0, {}},
        {"a count larger than the entries", PackBytes().Header(1, 3).Entry("one.txt", "1"), -1, {"one.txt"}},
        {"a huge count with skipped entries ends at the pack's end", PackBytes().Header(1, 0x7fffffff).Entry("..", "x"),
         -1, {}},
        {"an entry cut in its fixed part", two.Cut(8 + 289 + 100), -1, {"one.txt"}},
        {"an entry cut in its content", two.Cut(two.Bytes().size() - 1), -1, {"one.txt"}},
        {"a size beyond the pack", PackBytes().Header(1, 1).Entry("a.txt", "abc", 1000), -1, {}},
        {"a name without its NUL is skipped", PackBytes().Header(1, 2).Entry(longName, "x").Entry("b.txt", "b"), 0,
         {"b.txt"}},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Extraction keeps files that are already there, so files of the previous case would be
        // mistaken for results of this one.
        RemoveTree(out);
        CreateDirectoryA(out.c_str(), nullptr);
        EXPECT_EQ(c.result, DocPackExtractAll(PackOf(c.pack).c_str(), out.c_str(), false));
        EXPECT_EQ(c.unpacked, Unpacked());
    }
}

TEST_F(DocPackTest, NamesThatWouldLeaveTheFolderOrNameADeviceAreSkippedAndTheNextEntryStillComes)
{
    // The list covers paths with a separator or drive, the folder names, an empty name, device
    // names with or without an extension, names ending in a dot or blank, and characters Windows
    // forbids. Blanks between a device name and its extension do not make it a plain name.
    const char* refused[] = {"..\\x.doc", "../x.doc", "sub\\x.doc", "C:x.doc", "C:\\x.doc", ".", "..", "",
                             "con", "CON.txt", "nul", "aux.doc", "prn", "com1", "LPT9.log", "name.", "name ",
                             "a?b", "a|b", "COM1 .txt", "nul .txt", "con .txt", "CONIN$ .x", "lpt3  .log"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        RemoveTree(out);
        CreateDirectoryA(out.c_str(), nullptr);
        std::string path = PackOf(PackBytes().Header(1, 2).Entry(name, "evil").Entry("good.doc", "good"));
        // A skipped entry is no failure. Its four content bytes must still be passed over, or
        // good.doc would not be found.
        EXPECT_EQ(0, DocPackExtractAll(path.c_str(), out.c_str(), false));
        EXPECT_EQ((std::vector<std::string>{"good.doc"}), Unpacked());
        // This is where the names with a leading .. would have landed, one level above the output
        // folder.
        EXPECT_FALSE(Exists(scratch / "x.doc"));
    }
    // Names that only look close to those are plain files.
    for (const char* name : {"con1.txt", "com10", "console.doc", ".profile", "a..b"}) {
        EXPECT_TRUE(IsSafePackName(name)) << name;
    }
}

}  // namespace

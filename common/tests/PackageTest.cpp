/*
 * Checks package files from building through opening to extracting, including damaged ones and the
 * packer program. The fixture builds a package from a source folder, opens it and extracts entries
 * either into memory or as cached files in a temporary folder, whose names show when the cache
 * deletes them. A package must be opened before anything can be extracted and closed before
 * another is opened. Expected sizes come from running the same zlib compression here, and the raw
 * bytes of a built package are parsed separately, so the format is checked without relying on the
 * reader.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PackageTestSupport.h"
#include "TempFolder.h"
#include "common/ObjectFactory.h"
#include "common/Package.h"
#include "common/PackageFormat.h"
#include "testsupport/PeExports.h"

using namespace package;

namespace {

DWORD gNow = 1000;
DWORD WINAPI FakeTicks() { return gNow; }

unsigned CompressedLength(const std::string& chunk)
{
    // compressBound gives the largest size the result can have; compress then replaces c with the
    // actual length.
    uLongf c = compressBound(static_cast<uLong>(chunk.size()));
    std::string out(c, '\0');
    compress(reinterpret_cast<Bytef*>(&out[0]), &c, reinterpret_cast<const Bytef*>(chunk.data()),
             static_cast<uLong>(chunk.size()));
    return static_cast<unsigned>(c);
}

// 8192 bytes that zlib's default level packs to exactly `target` bytes: a random head and a zero tail, the head
// grown until the length is hit.
std::string ChunkCompressingTo(unsigned target)
{
    // Random bytes hardly compress and zeros nearly vanish, so the packed length grows with the
    // head. The fixed seed makes every run find the same chunk. If no head gives the exact length,
    // the empty result tells the caller, who must check for it.
    for (size_t head = 5000; head < 8192; ++head) {
        std::string chunk = RandomBytes(head, 99) + std::string(8192 - head, '\0');
        if (CompressedLength(chunk) == target) {
            return chunk;
        }
    }
    return std::string();
}

TEST(PackageFormat, ScrambleIsItsOwnInverseAndDependsOnLength)
{
    unsigned char three[3] = {'a', 'b', 'c'};
    Scramble(three, 3);
    unsigned char once[3];
    memcpy(once, three, 3);
    Scramble(three, 3);
    EXPECT_EQ(0, memcmp(three, "abc", 3));
    // Starts with the same three letters as the first text. Each of them must come out different,
    // because the length takes part in the scrambling.
    unsigned char four[4] = {'a', 'b', 'c', 'd'};
    Scramble(four, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(once[i], four[i]) << i;
    }
}

TEST(PackageFormat, CompressionThresholdIsSeventyPercent)
{
    // Seventy percent of a chunk of 8192 bytes is 5734.4, so 5734 is the largest packed length
    // still worth it.
    EXPECT_TRUE(WorthCompressing(5734));
    EXPECT_FALSE(WorthCompressing(5735));
}

TEST(PackageFormat, EntryNamesMustStayInsideTheirFolder)
{
    // A name is refused if it could lead out of its folder or reach a device. Two dots in a row
    // are enough, as in "x..y", and so is a device name before the first dot, as in "con.d", while
    // "cone.d" and "LPT" without a digit are ordinary names. Control characters such as the tab
    // are refused too.
    struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"res.xml", true}, {"a b.png", true}, {"cone.d", true}, {"con.d", false}, {"COM10", true}, {"LPT", true}, {".hidden", true},
        {"", false}, {".", false}, {"..", false}, {"..\\evil.dll", false}, {"x..y", false}, {"a/b", false},
        {"a\\b", false}, {"C:evil", false}, {"CON", false}, {"nul.txt", false}, {"Com1", false},
        {"lpt9.log", false}, {"aux  .x", false}, {"CONOUT$", false}, {"tab\there", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.safe, IsSafeEntryName(c.name)) << c.name;
    }
    EXPECT_FALSE(IsSafeEntryName(nullptr));
    EXPECT_FALSE(IsSafeEntryName(std::string(260, 'n').c_str()));
    EXPECT_TRUE(IsSafeEntryName(std::string(255, 'n').c_str()));
}

// Gives each test a closed package that runs on the fake clock and extracts into its own temporary
// folder. Tests can list that folder to see which extracted files exist at a given moment.
class PackageTest : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDirectoryA(source.Path("").c_str(), nullptr);
        packagePath = out.Path("bin.qvp");
        package.Reset(NewPackage(FakeTicks));
        package->SetTempDir(temp.Get());
    }

    // The result is returned apart from the bytes, because an empty entry also gives an empty
    // string.
    std::string Extract(const char* name, int* result)
    {
        Ref<StringSink> sink(new StringSink());
        *result = package->ExtractToStream(name, sink.Get());
        return sink->bytes;
    }

    // Writes the bytes as the package file and opens it.
    int OpenBytes(const std::string& bytes)
    {
        package->Close();
        // The package has to be closed by now, since Open answers -1 while one is open. The result
        // of Close is ignored: it is -1 when nothing was open, as on the first use.
        out.Write("bin.qvp", bytes);
        return package->Open(packagePath.c_str());
    }

    // Members are destroyed in reverse order, so the package and its cached files go before the
    // folder objects. Keep the package declared after them.
    TempFolder source, out, temp;
    std::string packagePath;
    Ref<IPackage> package;
};

struct RoundTripCase {
    const char* name;
    std::string data;
    // The flags the entry must have in the file: kFlagCompressed, or 0 when it is stored as it is.
    uint32_t flags;
    long long storedSize;  // -1: not checked here
};

TEST_F(PackageTest, BuildAndExtractEveryEntryByteIdentical)
{
    std::string at5734 = ChunkCompressingTo(5734), at5735 = ChunkCompressingTo(5735);
    ASSERT_FALSE(at5734.empty());
    ASSERT_FALSE(at5735.empty());
    std::string text = CompressibleBytes(3 * 8192, 1);
    // Data is packed in chunks of 8192 bytes, each compressed chunk preceded by its 4-byte length.
    // The chunk that packs to 5734 bytes is stored as 5738, while the one that packs to 5735 stays
    // raw at 8192. A last chunk of 512 bytes is still compressed, but one of 511 is appended raw
    // without a length. A random second chunk does not switch compression off: it is stored in
    // packed form even though that saves nothing.
    const RoundTripCase cases[] = {
        {"empty.txt", "", 0, 0},
        {"raw5000.bin", RandomBytes(5000, 1), 0, 5000},
        {"random8192.bin", RandomBytes(8192, 2), 0, 8192},
        {"at5734.bin", at5734, kFlagCompressed, 5738},
        {"at5735.bin", at5735, 0, 8192},
        {"one-chunk.txt", text.substr(0, 8192), kFlagCompressed, 4 + CompressedLength(text.substr(0, 8192))},
        {"two-chunks.txt", text.substr(0, 16384), kFlagCompressed,
         8 + CompressedLength(text.substr(0, 8192)) + CompressedLength(text.substr(8192, 8192))},
        {"plus512.txt", text.substr(0, 8192 + 512), kFlagCompressed,
         8 + CompressedLength(text.substr(0, 8192)) + CompressedLength(text.substr(8192, 512))},
        {"plus511.txt", text.substr(0, 8192 + 511), kFlagCompressed, 4 + CompressedLength(text.substr(0, 8192)) + 511},
        {"second-incompressible.bin", text.substr(0, 8192) + RandomBytes(8192, 3) + text.substr(0, 100),
         kFlagCompressed, 8 + CompressedLength(text.substr(0, 8192)) + CompressedLength(RandomBytes(8192, 3)) + 100},
        {"large.bin", CompressibleBytes(2500000, 4) + RandomBytes(700000, 5) + CompressibleBytes(300000, 6),
         kFlagCompressed, -1},
    };
    uint32_t sum = 0;
    for (const RoundTripCase& c : cases) {
        source.Write(c.name, c.data);
        sum += static_cast<uint32_t>(c.data.size());
    }
    // The folder and the hidden file must both be left out, so neither adds to the header's count
    // or total size.
    CreateDirectoryA(source.Path("subfolder").c_str(), nullptr);
    source.Write("hidden.txt", "secret");
    SetFileAttributesA(source.Path("hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);

    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    std::string bytes = ReadWholeFile(packagePath);
    FileHeader header;
    memcpy(&header, bytes.data(), sizeof header);
    EXPECT_EQ(kSignature, header.signature);
    EXPECT_EQ(1, header.version);
    // The table has 11 entries, and the header must count just those.
    EXPECT_EQ(sizeof cases / sizeof cases[0], header.count);  // no folder, no hidden file
    EXPECT_EQ(sum, header.totalSize);
    std::vector<RawEntry> raw = ReadRawEntries(bytes);

    ASSERT_EQ(0, package->Open(packagePath.c_str()));
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries are looked up by name, so the test does not depend on the order in which Build
        // found the files.
        auto entry = std::find_if(raw.begin(), raw.end(), [&](const RawEntry& e) { return e.name == c.name; });
        ASSERT_NE(raw.end(), entry);
        EXPECT_EQ(c.data.size(), entry->header.size);
        EXPECT_EQ(c.flags, entry->header.flags);
        if (c.storedSize >= 0) {
            EXPECT_EQ(static_cast<uint32_t>(c.storedSize), entry->header.storedSize);
        }
        // Neither success nor failure gives -2, so a result that was never set would show.
        int result = -2;
        std::string back = Extract(c.name, &result);
        EXPECT_EQ(0, result);
        EXPECT_TRUE(back == c.data) << back.size() << " of " << c.data.size();
    }
    // The short last chunk of a compressed entry is stored raw, scrambled with its own length.
    auto plus511 = std::find_if(raw.begin(), raw.end(), [](const RawEntry& e) { return e.name == "plus511.txt"; });
    // The raw tail makes up the last 511 of the entry's stored bytes, so it starts at the data
    // offset plus the stored size minus 511. Scrambling it again with that same length restores
    // the text.
    std::string tail = bytes.substr(plus511->dataOffset + plus511->header.storedSize - 511, 511);
    Scramble(&tail[0], 511);
    EXPECT_EQ(text.substr(8192, 511), tail);

    std::string target = out.Path("copy.bin");
    EXPECT_EQ(0, package->ExtractToFile("large.bin", target.c_str()));
    // Index 10 is large.bin, whose 3,500,000 bytes take more than 400 chunks. Inserting a case
    // before it would shift this index.
    EXPECT_TRUE(ReadWholeFile(target) == cases[10].data);
}

TEST_F(PackageTest, StatesNamesAndTheTemporaryFolder)
{
    source.Write("Res.xml", "<res/>");
    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    // Building does not open the package, so everything that needs an open one fails until Open
    // has succeeded.
    EXPECT_EQ(-1, package->Close());
    EXPECT_EQ(-1, package->SetCacheLimit(100));
    EXPECT_EQ(nullptr, package->GetExtracted("Res.xml", 0, nullptr));
    int result = 0;
    Extract("Res.xml", &result);
    EXPECT_EQ(-1, result);
    EXPECT_EQ(-1, package->Open(out.Path("missing.qvp").c_str()));

    ASSERT_EQ(0, package->Open(packagePath.c_str()));
    // A second Open is refused but leaves the open package usable, as the calls after it show.
    EXPECT_EQ(-1, package->Open(packagePath.c_str()));
    EXPECT_EQ(0, package->SetCacheLimit(100));
    EXPECT_EQ("<res/>", Extract("Res.xml", &result));
    EXPECT_EQ(0, result);
    Extract("res.xml", &result);  // names are case-sensitive
    EXPECT_EQ(-1, result);
    EXPECT_EQ(-1, package->ExtractToStream("Res.xml", nullptr));
    std::string target = out.Path("absent.txt");
    EXPECT_EQ(-1, package->ExtractToFile("absent", target.c_str()));
    EXPECT_EQ("", ReadWholeFile(target));  // created, and left empty
    EXPECT_EQ(-1, package->ExtractToFile("Res.xml", out.Path("no\\such\\folder").c_str()));

    char folder[MAX_PATH];
    EXPECT_EQ(-1, package->GetTempDir(nullptr, 10));
    EXPECT_EQ(0, package->GetTempDir(folder, sizeof folder));
    EXPECT_STREQ(temp.Get(), folder);
    // A short buffer is not an error: a size of 4 gives the first three characters and the
    // terminator.
    EXPECT_EQ(0, package->GetTempDir(folder, 4));
    EXPECT_EQ(3u, strlen(folder));
    EXPECT_EQ(0, package->Close());

    // Build fails both for a source folder that does not exist and for a target that cannot be
    // created.
    EXPECT_EQ(-1, package->Build(source.Path("missing").c_str(), packagePath.c_str()));
    EXPECT_EQ(-1, package->Build(source.Get(), out.Path("no\\such\\bin.qvp").c_str()));
}

TEST_F(PackageTest, GetExtractedCachesAndDeletesItsFiles)
{
    source.Write("page.htm", "<html/>");
    source.Write("pic.png", RandomBytes(300, 8));
    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    ASSERT_EQ(0, package->Open(packagePath.c_str()));

    gNow = 1000;
    // The arguments are the entry, its ttl in milliseconds and the file name to use; with a null
    // name, the package makes one up.
    Ref<IExtractedFile> page(package->GetExtracted("page.htm", 100, nullptr));
    ASSERT_TRUE(page);
    EXPECT_EQ(2, page->GetRefCount());  // the caller's and the cache's
    char path[MAX_PATH];
    page->GetPath(path, sizeof path);
    EXPECT_EQ("<html/>", ReadWholeFile(path));
    // Copied because the path buffer is reused for the picture, while this file's disappearance is
    // checked much later.
    const std::string pagePath = path;
    EXPECT_EQ(0, _strnicmp(strrchr(path, '\\') + 1, "qvp", 3)) << path;

    // The second time: the same object with one more reference, nothing extracted again.
    Ref<IExtractedFile> again(package->GetExtracted("page.htm", 5, "ignored.htm"));
    EXPECT_EQ(page.Get(), again.Get());
    EXPECT_EQ(3, page->GetRefCount());
    EXPECT_EQ(1u, temp.Names().size());
    again.Reset();

    // Under its own name, and kept on disk by the page that depends on it after its time ran out.
    Ref<IExtractedFile> pic(package->GetExtracted("pic.png", 0, "pic.png"));
    ASSERT_TRUE(pic);
    pic->GetPath(path, sizeof path);
    EXPECT_EQ(temp.Path("pic.png"), std::string(path));
    EXPECT_EQ(-1, page->AddDependency(nullptr));
    EXPECT_EQ(0, page->AddDependency(pic.Get()));
    pic.Reset();
    // The picture is 50 ms old with a ttl of 0 and so has expired, but the page's reference to it
    // counts as a holder. The trim passes over it and both files stay.
    gNow = 1050;
    package->GetExtracted("page.htm", 0, nullptr)->Release();  // a hit trims the cache
    EXPECT_EQ(2u, temp.Names().size());
    // With the page's reference gone, just the cache holds the expired picture, so the trim in the
    // next hit deletes its file.
    EXPECT_EQ(0, page->ClearDependencies());
    package->GetExtracted("page.htm", 0, nullptr)->Release();
    EXPECT_EQ(1u, temp.Names().size());

    // Size pass: with limit 0 every unheld file goes.
    package->SetCacheLimit(0);
    // The page must be let go before the next extraction, or the size pass would have to keep it.
    page.Reset();
    Ref<IExtractedFile> fresh(package->GetExtracted("pic.png", -1, nullptr));
    ASSERT_TRUE(fresh);
    // The fresh picture is above the limit of 0 as well, but stays because the caller holds it;
    // the page's file is the one deleted.
    EXPECT_EQ(1u, temp.Names().size());
    EXPECT_EQ("<missing>", ReadWholeFile(pagePath));
    fresh.Reset();
    package->SetCacheLimit(0xFFFFFFFF);

    // Expiry: an unheld file goes once more than its ttl has passed since its last use.
    Ref<IExtractedFile> soon(package->GetExtracted("page.htm", 100, nullptr));
    soon.Reset();
    // The time is now 1150 and the page was last used at 1050. An age of exactly 100 does not
    // exceed its ttl, so it stays; the next step makes it 101 and it goes.
    gNow += 100;
    package->GetExtracted("pic.png", 0, nullptr)->Release();
    EXPECT_EQ(2u, temp.Names().size());
    gNow += 1;
    package->GetExtracted("pic.png", 0, nullptr)->Release();
    EXPECT_EQ(1u, temp.Names().size());

    // Closing drops the cache; a file still held stays until its last release.
    Ref<IExtractedFile> held(package->GetExtracted("page.htm", -1, "held.htm"));
    EXPECT_EQ(2u, temp.Names().size());
    // The picture goes with the cache, since nobody else holds it. The page loses the cache's
    // reference but still has the test's, so its file remains.
    EXPECT_EQ(0, package->Close());
    EXPECT_EQ(std::vector<std::string>{"held.htm"}, temp.Names());
    held.Reset();
    EXPECT_TRUE(temp.Names().empty());
}

// Two entries asked for under one file name: the file of the first stays as it is while it is cached, and the
// second is refused; once the first has gone, the name is free again.
TEST_F(PackageTest, TwoEntriesUnderOneFileNameNeverOverwriteEachOther)
{
    source.Write("first.css", "first");
    source.Write("second.css", "second");
    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    ASSERT_EQ(0, package->Open(packagePath.c_str()));
    Ref<IExtractedFile> first(package->GetExtracted("first.css", -1, "pages.css"));
    ASSERT_TRUE(first);
    // The name is taken by the cached first file. Handing out that file would give the wrong
    // contents, and writing to it would spoil it for its holder, so the call yields null.
    EXPECT_EQ(nullptr, package->GetExtracted("second.css", -1, "pages.css"));
    EXPECT_EQ("first", ReadWholeFile(temp.Path("pages.css")));
    EXPECT_EQ(std::vector<std::string>{"pages.css"}, temp.Names());

    // Letting go here does not delete the file, because the cache still holds it with a ttl of -1;
    // closing does.
    first.Reset();
    ASSERT_EQ(0, package->Close());  // drops the cache and with it the first's file
    EXPECT_TRUE(temp.Names().empty());
    ASSERT_EQ(0, package->Open(packagePath.c_str()));
    Ref<IExtractedFile> second(package->GetExtracted("second.css", -1, "pages.css"));
    ASSERT_TRUE(second);
    EXPECT_EQ("second", ReadWholeFile(temp.Path("pages.css")));
}

TEST_F(PackageTest, FileNamesFromOutsideAreRefused)
{
    source.Write("a.txt", "a");
    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    ASSERT_EQ(0, package->Open(packagePath.c_str()));
    // Each of these names would lead out of the temporary folder or reach a device. All must be
    // refused before any file is created, as the empty folder below shows.
    for (const char* name : {"..\\a.txt", "sub\\a.txt", "../a.txt", "C:a.txt", "NUL", "con.txt"}) {
        EXPECT_EQ(nullptr, package->GetExtracted("a.txt", 0, name)) << name;
    }
    EXPECT_TRUE(temp.Names().empty());
    EXPECT_EQ(std::vector<std::string>{"bin.qvp"}, out.Names());

    // Names that no reader would take are not packed.
    source.Write("x..y", "dots");
    ASSERT_EQ(0, package->Close());
    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    // Build still succeeds with the unusable name in the folder and just leaves it out, so a.txt
    // is the only entry.
    ASSERT_EQ(1u, ReadRawEntries(ReadWholeFile(packagePath)).size());
}

struct DamageCase {
    const char* what;
    int openResult;
    // Looked at only when openResult is 0; for packages that do not open, the value has no
    // meaning.
    int extractResult;  // of the entry "b.txt", when the package opens
};

TEST_F(PackageTest, DamagedPackagesAreRefused)
{
    std::string text = CompressibleBytes(20000, 3);
    source.Write("a.txt", "first entry");
    source.Write("b.txt", text);
    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    const std::string good = ReadWholeFile(packagePath);
    std::vector<RawEntry> raw = ReadRawEntries(good);
    ASSERT_EQ(2u, raw.size());
    // Either file may have been packed first, so b.txt is picked by name. The entry that comes
    // last in the file is kept as well, for the damages at its end.
    const RawEntry& b = raw[0].name == "b.txt" ? raw[0] : raw[1];
    const RawEntry& last = raw[1];
    // An entry consists of its header, its name and its data, so the header is found by going back
    // from the data. In it the stored size is at 0, the plain size at 4, the flags at 8 and the
    // name length at 12.
    size_t bHeader = b.dataOffset - b.name.size() - sizeof(EntryHeader);
    uint32_t c1 = 0;
    // The data of the compressed entry begins with the packed length of its first chunk. Damages
    // below change this length or hit the middle of the chunk after it.
    memcpy(&c1, good.data() + b.dataOffset, 4);

    struct Damage {
        DamageCase expect;
        std::string bytes;
    };
    auto with = [&](size_t at, uint32_t value) {
        std::string s = good;
        PutU32(s, at, value);
        return s;
    };
    auto flipped = [&](size_t at) {
        std::string s = good;
        // Combining with a non-zero value by exclusive or changes the byte whatever it was.
        s[at] = static_cast<char>(s[at] ^ 0x5A);
        return s;
    };
    // Open checks what it can see without unpacking: the signature, version, entry count, names
    // and whether each entry fits in the file. Faults inside the data show on extraction, so those
    // cases open with 0 and extract with -1. With the flag cleared, for example, the packed bytes
    // no longer add up to the 20000 that the header states. The intact package and the hand-made
    // raw one must pass, which shows that the refusals are due to the damage.
    const std::vector<Damage> damages = {
        {{"intact", 0, 0}, good},
        {{"empty file", -1, 0}, ""},
        {{"short header", -1, 0}, good.substr(0, 11)},
        {{"signature", -1, 0}, with(0, 0xFF505652)},
        {{"version 2", -1, 0}, [&] { std::string s = good; s[4] = 2; return s; }()},
        {{"count one too many", -1, 0}, [&] { std::string s = good; s[6] = 3; return s; }()},
        {{"truncated in the last entry", -1, 0}, good.substr(0, good.size() - 1)},
        {{"truncated in an entry header", -1, 0}, good.substr(0, last.dataOffset - last.name.size() - 4)},
        {{"stored size past the end", -1, 0},
         with(last.dataOffset - last.name.size() - sizeof(EntryHeader), last.header.storedSize + 1)},
        {{"name length 0", -1, 0}, with(bHeader + 12, 0)},
        {{"name length 260", -1, 0}, with(bHeader + 12, 260)},
        {{"compressed length above 9023", 0, -1}, with(b.dataOffset, 9024)},
        {{"compressed length 0", 0, -1}, with(b.dataOffset, 0)},
        {{"compressed length one short", 0, -1}, with(b.dataOffset, c1 - 1)},
        {{"corrupt zlib data", 0, -1}, flipped(b.dataOffset + 4 + c1 / 2)},
        {{"uncompressed size one more", 0, -1}, with(bHeader + 4, b.header.size + 1)},
        {{"uncompressed size one less", 0, -1}, with(bHeader + 4, b.header.size - 1)},
        {{"stored size one less", 0, -1}, with(bHeader, b.header.storedSize - 1)},
        {{"flag cleared", 0, -1}, with(bHeader + 8, 0)},
        {{"name with a backslash", -1, 0}, HandPackage({{"ok.txt", "x"}, {"..\\evil.dll", "MZ"}})},
        {{"name with a slash", -1, 0}, HandPackage({{"a/b", "x"}})},
        {{"name with a colon", -1, 0}, HandPackage({{"C:evil", "x"}})},
        {{"device name", -1, 0}, HandPackage({{"CON", "x"}})},
        {{"device name with extension", -1, 0}, HandPackage({{"nul.txt", "x"}})},
        {{"name with a NUL", -1, 0}, HandPackage({{std::string("b.txt\0x", 7), "x"}})},
        {{"hand-made raw entries", 0, 0}, HandPackage({{"b.txt", RandomBytes(20000, 4)}, {"e", ""}})},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.expect.what);
        EXPECT_EQ(d.expect.openResult, OpenBytes(d.bytes));
        if (d.expect.openResult == 0) {
            int result = 1;
            Extract("b.txt", &result);
            EXPECT_EQ(d.expect.extractResult, result);
            Ref<IExtractedFile> file(package->GetExtracted("b.txt", 0, nullptr));
            // Extraction to a cached file must agree with extraction to memory: an object when the
            // entry is good, null when it is not.
            EXPECT_EQ(d.expect.extractResult == 0, file.Get() != nullptr);
            // Released before Close, so that the cache holds the last reference and closing
            // deletes the file. Otherwise the folder would not be empty below.
            file.Reset();
            package->Close();
            EXPECT_TRUE(temp.Names().empty());  // a failed extraction leaves no file behind
        }
    }
}

TEST_F(PackageTest, SeededCorpusOfMutatedPackagesNeverCrashes)
{
    source.Write("a.txt", "small");
    source.Write("b.txt", CompressibleBytes(8192 * 2 + 700, 5));
    source.Write("c.bin", RandomBytes(9000, 6));
    source.Write("d.txt", "");
    ASSERT_EQ(0, package->Build(source.Get(), packagePath.c_str()));
    const std::string good = ReadWholeFile(packagePath);
    const char* names[] = {"a.txt", "b.txt", "c.bin", "d.txt"};
    // Values at and around the limits of the format, such as the refused name length of 260, the
    // 512 bytes from which a last chunk is compressed and the chunk size of 8192, plus the
    // extremes of 32 bits.
    const uint32_t edges[] = {0, 1, 259, 260, 511, 512, 8192, 9023, 9024, 0x7FFFFFFF, 0xFFFFFFFF};

    // A fixed start value makes the sequence repeatable, and the round number in the trace tells
    // which package failed.
    uint32_t x = 20240611;
    auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. A range of 0 gives 0 rather than a division by zero.
        return n ? (x >> 8) % n : 0;
    };
    int opened = 0;
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        // Makes one to three changes, each on top of the last. The loop ends early if the bytes
        // have been cut to nothing, since the changes need a byte to work on.
        for (uint32_t m = 0, count = 1 + next(3); m < count && !bytes.empty(); ++m) {
            switch (next(4)) {
            // The value is between 1 and 255, so the chosen byte really changes.
            case 0: bytes[next(uint32_t(bytes.size()))] ^= static_cast<char>(1 + next(255)); break;
            case 1:
                if (bytes.size() >= 4) {
                    // The range stops three bytes before the end, so four bytes still fit: with a
                    // size of 4 the only position is 0.
                    PutU32(bytes, next(uint32_t(bytes.size() - 3)), edges[next(sizeof edges / sizeof edges[0])]);
                }
                break;
            case 2: bytes.resize(next(uint32_t(bytes.size()))); break;
            case 3: bytes.insert(next(uint32_t(bytes.size())), bytes.substr(next(uint32_t(bytes.size())), 16)); break;
            }
        }
        SCOPED_TRACE(round);
        int result = OpenBytes(bytes);
        // Many mutated packages are refused and some may still be readable. Either is fine, as
        // long as the result is one of the two defined values.
        ASSERT_TRUE(result == 0 || result == -1);
        if (result != 0) {
            continue;
        }
        ++opened;
        for (const char* name : names) {
            int extracted = 1;
            Extract(name, &extracted);
            ASSERT_TRUE(extracted == 0 || extracted == -1);
            IExtractedFile* file = package->GetExtracted(name, 0, nullptr);
            if (file) {
                // The pointer comes with a reference for the caller. Keeping it would hold the
                // file past Close and fail the check for an empty folder.
                file->Release();
            }
        }
        package->Close();
        ASSERT_TRUE(temp.Names().empty());
    }
    // If no mutated package ever opened, the extraction code would not have been tried at all, and
    // the test would prove little.
    EXPECT_GT(opened, 0);
}

// Each type must be creatable without further setup, start with a single reference and go away
// cleanly without having been opened or used.
TEST(Package, MadeByTheFactory)
{
    for (ObjectType type : {ObjectTypeXmlDocument, ObjectTypeLogFile, ObjectTypePackage, ObjectTypeObjectCache,
                            ObjectTypeStdioFile, ObjectTypeMemoryStream, ObjectTypeMemoryPool}) {
        IObject* object = nullptr;
        ASSERT_EQ(0, CreateObject(type, &object)) << type;
        ASSERT_NE(nullptr, object);
        EXPECT_EQ(1, object->GetRefCount());
        EXPECT_EQ(0, object->Release());
    }
}

}  // namespace

namespace {

// Runs a program and waits for it, at most 30 s; its exit code, or -1.
int RunProgram(const std::string& commandLine)
{
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes the command line as a writable buffer, so it gets a copy of its own
    // instead of the caller's string.
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return -1;
    }
    CloseHandle(pi.hThread);
    // Stays at -1 when the wait runs out, so a program that hangs looks like one that could not be
    // started.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        // Ends a program that has overrun its time, so it does not live on and keep the test's
        // files open.
        TerminateProcess(pi.hProcess, 1);
    }
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

TEST_F(PackageTest, PackerToolMakesAPackageTheReaderOpens)
{
    std::string text = CompressibleBytes(30000, 9);
    source.Write("res.xml", text);
    // The quotes keep a path with blanks together as one argument; the folders below are quoted
    // for the same reason.
    std::string packer = "\"" + BesideProgram("qvpack.exe") + "\"";
    // The exit codes tell the cases apart: 2 without arguments, 0 for a package made, and 1 when
    // building fails, as with the missing folder at the end.
    EXPECT_EQ(2, RunProgram(packer));
    ASSERT_EQ(0, RunProgram(packer + " \"" + source.Get() + "\" \"" + packagePath + "\""));
    ASSERT_EQ(0, package->Open(packagePath.c_str()));
    int result = -1;
    EXPECT_TRUE(Extract("res.xml", &result) == text);
    EXPECT_EQ(0, result);
    package->Close();
    EXPECT_EQ(1, RunProgram(packer + " \"" + source.Path("missing") + "\" \"" + packagePath + "\""));
}

}  // namespace

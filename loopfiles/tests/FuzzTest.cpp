// A seeded corpus of damaged loop files, read in a child process: no crash, no hang, no huge allocation, and
// no data file left behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <random>

#include "StoreTestKit.h"
#include "common/Text.h"

namespace {

// Builds one file of two windows for each of the formats 0 to 3, so that damage can fall on the
// fields of each. The contents vary too: 0 holds a PNG, 1 a JPEG, 2 and 3 a JPEG and 300 bytes of
// data on both windows. One window in each file has no picture.
std::vector<LoopBytes> Seeds()
{
    std::vector<uint8_t> data(300, 'd');
    const int32_t r1[4] = {0, 0, 512, 384}, r2[4] = {600, 100, 1000, 700};
    LoopBytes v0, v1, v2, v3;
    v0.Start(0, false).Header(0, 3072, 0, 2);
    v0.Record(0, r1, "zero", "C", "state", MakePng(12, 9, 1, 2, 3), nullptr).Record(0, r2, "b", "C", "s", {}, nullptr);
    v1.Start(1, false).Header(1, 3072, 100, 2);
    v1.Record(1, r1, "one", "C", "state", MakeJpeg(12, 9, 1, 2, 3), nullptr).Record(1, r2, "b", "C", "s", {}, nullptr);
    v2.Start(2, false).Header(2, 3072, -100, 2);
    v2.Record(2, r1, "two", "C", "state", {}, &data).Record(2, r2, "b", "C", "s", MakeJpeg(5, 5, 0, 0, 0), &data);
    v3.Start(3, true).Header(3, 3072, 0, 2, 1024, 768);
    v3.Record(3, r1, "three", "C", "state", MakeJpeg(16, 8, 9, 9, 9), &data).Record(3, r2, "b", "C", "s", {}, &data);
    return {v0, v1, v2, v3};
}

// One damage of a seed: bytes changed, a piece cut off or repeated, or a field overwritten with a large value.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed, std::mt19937& random)
{
    std::vector<uint8_t> b = seed;
    // Picks a position from 0 to n - 1. n must not be 0, as the remainder would divide by zero, so
    // the bytes given to Mutate must not be empty.
    auto at = [&](size_t n) { return static_cast<size_t>(random() % n); };
    switch (random() % 5) {
    case 0:
        for (int i = 0, n = 1 + at(8); i < n; ++i) {
            b[at(b.size())] = static_cast<uint8_t>(random());
        }
        break;
    case 1:
        // The new size is below the old one and can be 0, which is why the caller tests for empty
        // bytes before it damages them again.
        b.resize(at(b.size()));
        break;
    case 2: {
        // Some values stand in neighbouring pairs, such as 0xFFFF and 0x10000, so that a limit
        // between them is tried from both sides.
        static const uint32_t values[] = {0, 1, 3, 99, 100, 0xFFFF, 0x10000, 0xA00000, 0xA00001, 0x7FFFFFFF,
                                          0x80000000, 0xFFFFFFFF};
        uint32_t v = values[at(sizeof values / sizeof values[0])];
        size_t p = at(b.size() > 4 ? b.size() - 4 : 1);
        for (int i = 0; i < 4 && p + i < b.size(); ++i) {
            // Lowest byte first: 0x10000 is laid down as 00 00 01 00.
            b[p + i] = static_cast<uint8_t>(v >> (8 * i));
        }
        break;
    }
    case 3: {
        size_t from = at(b.size()), n = at(64);
        // The piece is copied out first, because a vector may not insert a range of its own
        // elements. Near the end it is shorter than n.
        std::vector<uint8_t> piece(b.begin() + from, b.begin() + std::min(b.size(), from + n));
        b.insert(b.begin() + at(b.size()), piece.begin(), piece.end());
        break;
    }
    default: {
        size_t from = at(b.size());
        b.erase(b.begin() + from, b.begin() + std::min(b.size(), from + at(16)));
        break;
    }
    }
    return b;
}

TEST(LoopFileFuzz, DamagedFilesNeverCrashHangOrBloatTheReader)
{
    std::string folder = MakeTestFolder("fuzz");
    std::string corpus = folder + "\\corpus", temp = folder + "\\temp";
    CreateDirectoryA(corpus.c_str(), nullptr);
    CreateDirectoryA(temp.c_str(), nullptr);
    // The fixed seed makes the same corpus on each run, so a failure can be repeated.
    std::mt19937 random(20261219);
    std::vector<LoopBytes> seeds = Seeds();
    int n = 0;
    for (int i = 0; i < 600; ++i) {
        // The four seeds take turns, 150 files each, and a file gets one to three damages.
        const LoopBytes& seed = seeds[i % seeds.size()];
        std::vector<uint8_t> damaged = Mutate(seed.Bytes(), random);
        for (int more = random() % 3; more > 0; --more) {
            if (!damaged.empty()) {
                damaged = Mutate(damaged, random);
            }
        }
        char name[32];
        FormatText(name, sizeof name, "%04d.lp", n++);
        ASSERT_TRUE(WriteBytesTo(corpus + "\\" + name, damaged));
    }
    for (const LoopBytes& seed : seeds) {
        char name[32];
        // The undamaged seeds follow as 0600.lp to 0603.lp, since n goes on counting.
        FormatText(name, sizeof name, "%04d.lp", n++);
        WriteBytesTo(corpus + "\\" + name, seed.Bytes());
    }

    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    *strrchr(program, '\\') = '\0';
    char line[3 * MAX_PATH];
    // The quotes keep a path with spaces as one argument. The reader is expected beside the test
    // program.
    FormatText(line, sizeof line, "\"%s\\loopfiles_fuzz_reader.exe\" \"%s\" \"%s\"", program, corpus.c_str(),
               temp.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    ASSERT_TRUE(CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    // A hang is a fault of its own: the child is given far more than the reads take.
    DWORD waited = WaitForSingleObject(child.hProcess, 120000);
    if (waited != WAIT_OBJECT_0) {
        // The child must end, or it could hold files open in the folder that is removed below.
        TerminateProcess(child.hProcess, 9);
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "the reader hung";
    EXPECT_EQ(0u, code) << "2: memory above the bound; anything else: a crash";
    EXPECT_TRUE(ListFolder(temp).empty()) << "every data file went with its loop";
    RemoveTree(folder);
}

}  // namespace

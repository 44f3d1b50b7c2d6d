// Reading a loop of 10,000 windows, each with a 1-byte data file, through the loop store, against reading the
// same loop without data files (what the data files add), against writing 10,000 1-byte files of known free
// names into one folder (the plainest way to make them) and against making 10,000 files there with
// GetTempFileName (the way each data file used to get its name, which tries more names with every file already
// there). The sides take turns over a few batches; the best and the median are printed. Under Wine the creation
// of a new name itself reads the whole folder (names are matched without case on a file system that has case),
// so every side that makes files grows with the folder here; the comparison to the plain creation is the one
// that shows what the store adds.
#include <windows.h>

#include <cstdio>
#include <functional>

#include "BenchClock.h"
#include "StoreTestKit.h"
#include "common/RefCounted.h"
#include "common/Text.h"

namespace {

const int kWindows = 10000;
const int kBatches = 3;

LoopBytes LoopOf(bool withData)
{
    const std::vector<uint8_t> data = {'d'};
    LoopBytes b;
    b.Start(3, true).Header(3, 3072, 0, kWindows, 1024, 768);
    const int32_t rect[4] = {0, 0, 100, 100};
    for (int i = 0; i < kWindows; ++i) {
        b.Record(3, rect, "t", "c", "s", {}, withData ? &data : nullptr);
    }
    return b;
}

}  // namespace

int main()
{
    std::string folder = MakeTestFolder("bench_data");
    std::string temp = folder + "\\temp", names = folder + "\\names";
    CreateDirectoryA(temp.c_str(), nullptr);
    StoreTestHost host(false);
    TestStore kit(&host, temp);
    const std::string with = folder + "\\with.lp", without = folder + "\\without.lp";
    WriteBytesTo(with, LoopOf(true).Bytes());
    WriteBytesTo(without, LoopOf(false).Bytes());

    struct Side {
        const char* name;
        std::function<void()> work;
        std::vector<double> ms;
    } sides[] = {
        {"store, 1-byte data files", [&] { Ref<IVeveModel> m(kit.store.ReadVeveFile(with.c_str())); }, {}},
        {"store, no data files", [&] { Ref<IVeveModel> m(kit.store.ReadVeveFile(without.c_str())); }, {}},
        {"CreateFile x 10000, own names",
         [&] {
             CreateDirectoryA(names.c_str(), nullptr);
             char name[MAX_PATH];
             for (int i = 0; i < kWindows; ++i) {
                 FormatText(name, sizeof name, "%s\\f%d.tmp", names.c_str(), i);
                 HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                           nullptr);
                 DWORD written = 0;
                 WriteFile(file, "d", 1, &written, nullptr);
                 CloseHandle(file);
             }
             RemoveTree(names);
         },
         {}},
        {"GetTempFileName x 10000",
         [&] {
             CreateDirectoryA(names.c_str(), nullptr);
             char name[MAX_PATH];
             for (int i = 0; i < kWindows; ++i) {
                 GetTempFileNameA(names.c_str(), "lpd", 0, name);
             }
             RemoveTree(names);
         },
         {}},
    };
    for (int batch = 0; batch < kBatches; ++batch) {
        for (Side& side : sides) {
            const double start = NowMs();
            side.work();
            side.ms.push_back(NowMs() - start);
        }
    }
    printf("reading a loop of %d windows (%d batches)\n", kWindows, kBatches);
    for (const Side& side : sides) {
        printf("%-28s best %9.1f ms, median %9.1f ms\n", side.name, Best(side.ms), Median(side.ms));
    }
    RemoveTree(folder);
    return 0;
}

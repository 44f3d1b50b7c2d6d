// Loading the program's resource package (opening it, extracting "res.xml" and parsing it into records)
// against zlib's own uncompress of the same entry's compressed chunks, already in memory, in the same run. The
// ratio is what the manager adds on top of the decompression: the file reads, the temporary file and the XML
// parse.   wine build/bin/bench_resources.exe
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "PackageTestSupport.h"
#include "TempFolder.h"
#include "common/Raii.h"
#include "resources/ResourceManager.h"
#include "testsupport/PeExports.h"

namespace {

}  // namespace

int main()
{
    ComInit com;
    std::string path = BesideProgram("bin.qvp");
    std::string bytes = ReadWholeFile(path);
    const RawEntry* description = nullptr;
    std::vector<RawEntry> entries = ReadRawEntries(bytes);
    for (const RawEntry& e : entries) {
        if (e.name == "res.xml") {
            description = &e;
        }
    }
    if (!description) {
        fprintf(stderr, "bench_resources: %s has no res.xml\n", path.c_str());
        return 1;
    }
    const int rounds = 50;
    TempFolder temp;
    size_t records = 0;
    double t0 = NowSeconds();
    for (int i = 0; i < rounds; ++i) {
        Ref<ResourceManager> manager(new ResourceManager());
        if (manager->Load(path.c_str(), "res.xml", temp.Get()) != 0) {
            fprintf(stderr, "bench_resources: Load failed\n");
            return 1;
        }
        records = manager->Records().size();
    }
    double load = (NowSeconds() - t0) / rounds;

    // zlib alone: the entry's chunks straight from the bytes in memory.
    std::vector<unsigned char> out(package::kChunkSize);
    size_t produced = 0;
    t0 = NowSeconds();
    const int zrounds = 2000;
    for (int i = 0; i < zrounds; ++i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + description->dataOffset;
        for (unsigned done = 0; done < description->header.size;) {
            unsigned rest = description->header.size - done, n = rest < package::kChunkSize ? rest : package::kChunkSize;
            if ((description->header.flags & package::kFlagCompressed) && rest >= package::kMinCompressedChunk) {
                uint32_t c;
                memcpy(&c, p, 4);
                uLongf length = package::kChunkSize;
                uncompress(out.data(), &length, p + 4, c);
                produced += length;
                p += 4 + c;
            } else {
                memcpy(out.data(), p, n);
                produced += n;
                p += n;
            }
            done += n;
        }
    }
    double zlib = (NowSeconds() - t0) / zrounds;
    printf("resource package %s: %u bytes of res.xml, %u records\n", path.c_str(), description->header.size,
           static_cast<unsigned>(records));
    printf("  Load (open, extract res.xml, parse): %8.3f ms\n", load * 1000);
    printf("  zlib alone, same bytes:              %8.3f ms   (Load = %.0f x zlib; %u bytes out)\n", zlib * 1000,
           zlib > 0 ? load / zlib : 0.0, static_cast<unsigned>(produced / zrounds));
    return 0;
}

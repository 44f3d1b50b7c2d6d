// Extracting every entry of a 20 MB resource package against zlib's own uncompress of the same compressed
// chunks (already in memory), in the same run. The ratio is what the package reader adds on top of zlib:
// reopening the package file, reading, length checks, unscrambling the raw chunks and the stream writes.
//   wine build/bin/bench_package.exe
#include <windows.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "PackageTestSupport.h"
#include "TempFolder.h"
#include "common/Package.h"

using namespace package;

namespace {

// Throws the written bytes away and only counts them, so the timed extraction pays for no
// destination, and the count can be checked against the zlib side.
class NullSink final : public RefCounted<IByteStream> {
public:
    unsigned Read(void*, unsigned, unsigned) override { return 0; }
    unsigned Write(const void*, unsigned size, unsigned count) override
    {
        bytes += size_t(size) * count;
        return count;
    }
    int Seek(long, int) override { return -1; }
    long Tell() override { return 0; }
    size_t bytes = 0;
};

// Points into the package bytes without owning them, so that string must outlive the chunk
// unchanged. The length is what is stored at data; for a raw chunk it equals size.
struct Chunk {
    const unsigned char* data;
    unsigned length;
    unsigned size;  // uncompressed
    bool compressed;
};

// The chunks of every entry, straight from the package bytes.
std::vector<Chunk> Chunks(const std::string& bytes)
{
    std::vector<Chunk> chunks;
    for (const RawEntry& e : ReadRawEntries(bytes)) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + e.dataOffset;
        for (unsigned done = 0; done < e.header.size;) {
            // No table of chunks is used: each start follows from the length of the chunk before,
            // so one wrong step would misplace the rest of the entry.
            unsigned rest = e.header.size - done, n = rest < kChunkSize ? rest : kChunkSize;
            // A compressed entry can still end in a raw chunk: when fewer than kMinCompressedChunk
            // bytes remain, they are stored without a length prefix.
            if ((e.header.flags & kFlagCompressed) && rest >= kMinCompressedChunk) {
                uint32_t c;
                // The prefix can lie at any address, so it is copied out instead of read through a
                // cast pointer.
                memcpy(&c, p, 4);
                chunks.push_back({p + 4, c, n, true});
                p += 4 + c;
            } else {
                chunks.push_back({p, n, n, false});
                p += n;
            }
            done += n;
        }
    }
    return chunks;
}

}  // namespace

int main()
{
    TempFolder source, out;
    const size_t part = 20u * 1024 * 1024 / 8;
    // Entries 3 and 7 are random, which makes a quarter of the data, 5 of 20 MB, incompressible.
    for (int i = 0; i < 8; ++i) {
        // Mostly text-like resources, with some incompressible ones (pictures) among them.
        std::string data = (i % 4 == 3) ? RandomBytes(part, i + 1) : CompressibleBytes(part, i + 1);
        source.Write("entry" + std::to_string(i) + ".dat", data);
    }
    std::string path = out.Path("bench.qvp");
    Ref<IPackage> package(NewPackage());
    double t0 = NowSeconds();
    // Open runs only if Build returned 0, and the build time printed later covers both.
    if (package->Build(source.Get(), path.c_str()) != 0 || package->Open(path.c_str()) != 0) {
        fprintf(stderr, "cannot build the package\n");
        return 1;
    }
    double buildSeconds = NowSeconds() - t0;
    std::string bytes = ReadWholeFile(path);
    std::vector<Chunk> chunks = Chunks(bytes);
    std::vector<RawEntry> entries = ReadRawEntries(bytes);

    const int rounds = 5;
    double zlibBest = 1e9, packageBest = 1e9;
    size_t total = 0;
    for (int r = 0; r < rounds; ++r) {
        unsigned char buffer[kChunkSize];
        double start = NowSeconds();
        total = 0;
        for (const Chunk& c : chunks) {
            if (c.compressed) {
                // In and out value: the room in the buffer before the call, the bytes produced
                // after it, so it is set anew for each chunk.
                uLongf n = c.size;
                uncompress(buffer, &n, c.data, c.length);
                total += n;
            } else {
                memcpy(buffer, c.data, c.length);
                total += c.length;
            }
        }
        zlibBest = std::min(zlibBest, NowSeconds() - start);

        // A new sink each round starts the count at zero, and making it before the clock starts
        // keeps it out of the timing.
        Ref<NullSink> sink(new NullSink());
        start = NowSeconds();
        for (const RawEntry& e : entries) {
            package->ExtractToStream(e.name.c_str(), sink.Get());
        }
        packageBest = std::min(packageBest, NowSeconds() - start);
        if (sink->bytes != total) {
            fprintf(stderr, "extracted %u bytes, expected %u\n", unsigned(sink->bytes), unsigned(total));
            return 1;
        }
    }
    printf("package: %u bytes in %u entries, %u chunks, stored %u bytes (built in %.3f s)\n", unsigned(total),
           unsigned(entries.size()), unsigned(chunks.size()), unsigned(bytes.size()), buildSeconds);
    // MB here means 1e6 bytes: 20,971,520 bytes in 0.1 s print as 209.7 MB/s.
    printf("zlib uncompress of the chunks in memory: %.3f s (%.1f MB/s)\n", zlibBest, total / zlibBest / 1e6);
    printf("IPackage::ExtractToStream of every entry: %.3f s (%.1f MB/s)\n", packageBest,
           total / packageBest / 1e6);
    printf("ratio extraction / zlib: %.2f\n", packageBest / zlibBest);
    return 0;
}

// Loading the program's resource package (opening it, extracting "res.xml", parsing it and reading its records)
// against the same work done the plainest way in the same run: the whole package read into memory, the entry's
// chunks inflated with zlib, written to a temporary file, that file parsed with the same XML document and every
// record read with the same element calls. zlib alone on the same chunks is printed beside them. Batches of both
// sides take turns; the best and the median per load are printed.   wine build/bin/bench_resources.exe
#include <windows.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "PackageTestSupport.h"
#include "TempFolder.h"
#include "common/IXmlDocument.h"
#include "common/ObjectFactory.h"
#include "common/Raii.h"
#include "common/RefCounted.h"
#include "resources/ResourceManager.h"
#include "testsupport/PeExports.h"

namespace {

const int kBatches = 7;
const int kLoadsPerBatch = 10;
const int kInflatesPerBatch = 200;

// The entry's bytes as stored, inflated chunk by chunk; the bytes out.
size_t Inflate(const std::string& package, const RawEntry& entry, std::string* out)
{
    out->clear();
    std::vector<unsigned char> chunk(package::kChunkSize);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(package.data()) + entry.dataOffset;
    for (unsigned done = 0; done < entry.header.size;) {
        const unsigned rest = entry.header.size - done;
        const unsigned n = rest < package::kChunkSize ? rest : package::kChunkSize;
        if ((entry.header.flags & package::kFlagCompressed) && rest >= package::kMinCompressedChunk) {
            uint32_t c;
            memcpy(&c, p, 4);
            uLongf length = package::kChunkSize;
            uncompress(chunk.data(), &length, p + 4, c);
            out->append(reinterpret_cast<const char*>(chunk.data()), length);
            p += 4 + c;
        } else {
            out->append(reinterpret_cast<const char*>(p), n);
            p += n;
        }
        done += n;
    }
    return out->size();
}

std::string ReadFileWhole(const char* path)
{
    std::string bytes;
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    bytes.resize(GetFileSize(f, nullptr));
    DWORD got = 0;
    ReadFile(f, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(got);
    CloseHandle(f);
    return bytes;
}

bool WriteFileWhole(const std::string& path, const std::string& bytes)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD put = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
    return put == bytes.size();
}

// Every record read with the calls the manager makes for it: id, file name, data, dependencies.
size_t ReadEveryRecord(IXmlElement* root)
{
    size_t records = 0;
    const int count = root->GetChildCount();
    for (int i = 0; i < count; ++i) {
        Ref<IXmlElement> element(root->GetChild(i));
        int id = -1;
        if (!element || element->GetChildInt(L"id", &id) != 0) {
            continue;
        }
        char text[MAX_PATH];
        if (Ref<IXmlElement> name{element->FindChild(L"filename")}) {
            name->GetText(text, sizeof text);
        }
        Ref<IXmlElement> data(element->FindChild(L"data"));
        Ref<IXmlElement> deps(element->FindChild(L"deps"));
        const int n = deps ? deps->GetChildCount() : 0;
        for (int d = 0; d < n; ++d) {
            Ref<IXmlElement> dep(deps->GetChild(d));
            int depId = 0;
            if (dep) {
                dep->GetInt(&depId);
            }
        }
        ++records;
    }
    return records;
}

// The plainest form of a load: read, find, inflate, write, parse, read the records, remove the file.
size_t PlainLoad(const char* path, const std::string& folder)
{
    const std::string bytes = ReadFileWhole(path);
    for (const RawEntry& e : ReadRawEntries(bytes)) {
        if (e.name != "res.xml") {
            continue;
        }
        std::string text;
        Inflate(bytes, e, &text);
        const std::string temp = folder + "\\plain-res.xml";
        if (!WriteFileWhole(temp, text)) {
            return 0;
        }
        size_t records = 0;
        {
            Ref<IXmlDocument> document(NewObject<IXmlDocument>(ObjectTypeXmlDocument));
            if (document && document->Load(temp.c_str()) == 0) {
                Ref<IXmlElement> root(document->GetRoot());
                records = root ? ReadEveryRecord(root.Get()) : 0;
            }
        }
        DeleteFileA(temp.c_str());
        return records;
    }
    return 0;
}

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
    TempFolder temp;
    size_t records = 0, plainRecords = 0, produced = 0;
    std::string inflated;
    auto loads = [&] {
        const double start = NowMs();
        for (int i = 0; i < kLoadsPerBatch; ++i) {
            Ref<ResourceManager> manager(new ResourceManager());
            if (manager->Load(path.c_str(), "res.xml", temp.Get()) != 0) {
                fprintf(stderr, "bench_resources: Load failed\n");
                exit(1);
            }
            records = manager->Records().size();
        }
        return (NowMs() - start) / kLoadsPerBatch;
    };
    auto plain = [&] {
        const double start = NowMs();
        for (int i = 0; i < kLoadsPerBatch; ++i) {
            plainRecords = PlainLoad(path.c_str(), temp.Get());
        }
        return (NowMs() - start) / kLoadsPerBatch;
    };
    auto zlib = [&] {
        const double start = NowMs();
        for (int i = 0; i < kInflatesPerBatch; ++i) {
            produced = Inflate(bytes, *description, &inflated);
        }
        return (NowMs() - start) / kInflatesPerBatch;
    };
    std::vector<double> load, base, inflate;
    loads();  // warm-up: the DOM component and the file cache
    plain();
    for (int batch = 0; batch < kBatches; ++batch) {
        if (batch % 2 == 0) {
            load.push_back(loads());
            base.push_back(plain());
        } else {
            base.push_back(plain());
            load.push_back(loads());
        }
        inflate.push_back(zlib());
    }
    printf("resource package %s: %u bytes of res.xml, %u records (plain walk %u)\n", path.c_str(),
           description->header.size, static_cast<unsigned>(records), static_cast<unsigned>(plainRecords));
    printf("  Load (open, extract res.xml, parse, records):   best %8.3f ms, median %8.3f ms\n", Best(load),
           Median(load));
    printf("  plain read + inflate + write + parse + records: best %8.3f ms, median %8.3f ms\n", Best(base),
           Median(base));
    printf("  Load / plain: best %.2f, median %.2f\n", Best(load) / Best(base), Median(load) / Median(base));
    printf("  zlib alone, same chunks in memory:              best %8.3f ms, median %8.3f ms (%u bytes out)\n",
           Best(inflate), Median(inflate), static_cast<unsigned>(produced));
    return 0;
}

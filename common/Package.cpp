/*
 * Packs the files of a folder into one package file and reads entries back, to a file, to a stream
 * or as cached temporary files. Build writes for each file an entry header, the scrambled name and
 * the data in chunks, and goes back to fill in sizes and the count once they are known. Open walks
 * the entry headers into a list; ExtractToStream looks a name up there and lets ChunkReader hand
 * over checked chunks. GetExtracted builds on that and uses the cache, which exists only between
 * Open and Close.
 */
#include <windows.h>

#include "Package.h"

#include "ICacheItem.h"
#include "ObjectCache.h"
#include "ObjectList.h"
#include "PackageFormat.h"
#include "RefCounted.h"
#include "Streams.h"
#include "StringHolder.h"
#include "Text.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <share.h>
#include <memory>
#include <new>

using namespace package;

namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

class PackageEntry final : public RefCounted<IListItem> {
public:
    int Compare(IListItem*) override { return 1; }
    // The key is a pointer to the name in disguise, which is how FindEntry passes it. The match is
    // exact, upper and lower case included.
    bool Equals(ListKey key) override { return key && strcmp(reinterpret_cast<const char*>(key), name) == 0; }

    char name[kMaxNameLength + 1] = {};
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t storedSize = 0;
    uint32_t flags = 0;
};

// Reads an entry's chunks one after the other. Anything that does not add up exactly (a length out of range,
// a short read, zlib data that does not inflate to the chunk, stored bytes that do not end with the entry)
// is damage: -1.
class ChunkReader {
public:
    ChunkReader(FILE* file, const PackageEntry& entry) : file_(file), entry_(entry) {}

    // The chunk's length into `out` (kChunkSize bytes), 0 when the entry is complete, -1 when it is damaged.
    int Next(unsigned char* out)
    {
        // Both totals must be reached together: stored data used up with size still short is
        // damage, and so is size reached with stored data left over.
        if (consumed_ == entry_.storedSize) {
            return delivered_ == entry_.size ? 0 : -1;
        }
        unsigned rest = entry_.size - delivered_;
        if (rest == 0) {
            return -1;
        }
        unsigned chunk = rest < kChunkSize ? rest : kChunkSize;
        unsigned left = entry_.storedSize - consumed_;
        // A chunk carries no mark of its kind, so this test must mirror the one in WriteEntry. In
        // a compressed entry made of one full chunk and a tail below kMinCompressedChunk, the
        // first is inflated and the tail is read raw.
        if ((entry_.flags & kFlagCompressed) && rest >= kMinCompressedChunk) {
            uint32_t c = 0;
            // The room for the length field is tested first, so that the later subtraction cannot
            // wrap below zero. With 10 bytes left, the 4 byte length leaves at most 6 for c. The
            // limit kMaxCompressedChunk keeps the read inside packed_.
            if (left < sizeof c || fread(&c, sizeof c, 1, file_) != 1 || c == 0 || c > kMaxCompressedChunk ||
                c > left - sizeof c || fread(packed_, 1, c, file_) != c) {
                return -1;
            }
            // uncompress takes the available room in length and gives back what it wrote. A chunk
            // that inflates to more than expected fails for lack of room, and one that inflates to
            // less is caught by the comparison.
            uLongf length = chunk;
            if (uncompress(out, &length, packed_, c) != Z_OK || length != chunk) {
                return -1;
            }
            consumed_ += sizeof c + c;
        } else {
            if (left < chunk || fread(out, 1, chunk, file_) != chunk) {
                return -1;
            }
            // The writer runs raw bytes through the same function, so Scramble must undo itself
            // when applied twice. Compressed chunks are stored without it.
            Scramble(out, chunk);
            consumed_ += chunk;
        }
        delivered_ += chunk;
        return static_cast<int>(chunk);
    }

private:
    FILE* file_;
    const PackageEntry& entry_;
    unsigned consumed_ = 0;
    unsigned delivered_ = 0;
    unsigned char packed_[kMaxCompressedChunk];
};

// One temporary file in the package's cache: both an IExtractedFile for its users and an ICacheItem for the
// cache, with one reference count.
class ExtractedFile final : public RefCounted<IExtractedFile>, public ICacheItem {
public:
    ExtractedFile(PackageEntry* entry, const char* path, FILE* file, int ttl, TickClock ticks)
        : path_(path), file_(file), ttl_(ttl), ticks_(ticks), lastUse_(ticks())
    {
        KeepObject(entry_, entry);
    }
    ~ExtractedFile() override
    {
        dependencies_.Reset();
        // The handle has to be closed first, as Windows does not delete a file that is open
        // without delete sharing.
        fclose(file_);
        DeleteFileA(path_.Get());
        KeepObject<PackageEntry>(entry_, nullptr);
    }

    // IExtractedFile and ICacheItem both bring these methods in; forwarding them to one counter
    // lets the cache and the users share the object's life.
    int AddRef() override { return RefCounted<IExtractedFile>::AddRef(); }
    int Release() override { return RefCounted<IExtractedFile>::Release(); }
    int GetRefCount() override { return RefCounted<IExtractedFile>::GetRefCount(); }

    int GetPath(char* buffer, int size) override
    {
        CopyText(buffer, size, path_.Get());
        return 0;
    }

    int AddDependency(IExtractedFile* other) override
    {
        if (!other) {
            return -1;
        }
        if (!dependencies_) {
            dependencies_.Reset(NewObjectList());
        }
        ExtractedFile* file = static_cast<ExtractedFile*>(other);
        return dependencies_ && dependencies_->Insert(file, false) ? 0 : -1;
    }

    int ClearDependencies() override
    {
        if (dependencies_) {
            dependencies_->RemoveAll();
        }
        return 0;
    }

    int Compare(IListItem* other) override
    {
        return CompareTicks(lastUse_, static_cast<ICacheItem*>(other)->GetLastUse());
    }
    bool Equals(ListKey key) override { return entry_->Equals(key); }
    int Touch() override
    {
        lastUse_ = ticks_();
        return 0;
    }
    unsigned GetLastUse() override { return lastUse_; }
    int GetTtl() override { return ttl_; }
    unsigned GetSize() override { return entry_->size; }

private:
    PackageEntry* entry_ = nullptr;
    StringHolder path_;
    FILE* file_;
    int ttl_;
    TickClock ticks_;
    DWORD lastUse_;
    Ref<IObjectList> dependencies_;
};

class Package final : public RefCounted<IPackage> {
public:
    explicit Package(TickClock ticks) : ticks_(ticks)
    {
        char temp[MAX_PATH];
        // GetTempPathA returns the needed size when the buffer is too small, so only a result
        // above 0 and below sizeof temp means that temp is filled. Otherwise no folder is set, and
        // GetExtracted finds no new file a place until SetTempDir supplies one.
        DWORD n = GetTempPathA(sizeof temp, temp);
        if (n > 0 && n < sizeof temp) {
            tempDir_.Set(temp);
        }
    }
    ~Package() override { Close(); }

    int Open(const char* path) override;
    int Close() override;
    int Build(const char* folder, const char* packagePath) override;

    int ExtractToFile(const char* name, const char* path) override
    {
        Ref<IStdioFile> file(NewStdioFile());
        if (!file || file->Open(path, "wb") != 0) {
            return -1;
        }
        return ExtractToStream(name, file.Get());
    }

    int ExtractToStream(const char* name, IByteStream* stream) override;

    int SetTempDir(const char* folder) override
    {
        tempDir_.Set(folder);
        return 0;
    }

    int GetTempDir(char* buffer, int size) override
    {
        if (!buffer) {
            return -1;
        }
        CopyText(buffer, size, tempDir_.Get());
        return 0;
    }

    // Works only while a package is open. Open makes a new cache, so the limit has to be set again
    // after each Open.
    int SetCacheLimit(unsigned bytes) override { return cache_ ? cache_->SetLimit(bytes) : -1; }

    IExtractedFile* GetExtracted(const char* name, int ttl, const char* fileName) override;

private:
    PackageEntry* FindEntry(const char* name)
    {
        return name && entries_ ? static_cast<PackageEntry*>(entries_->Find(reinterpret_cast<ListKey>(name)))
                                : nullptr;
    }
    bool ReadEntryTable(FILE* file);
    enum class Written { Done, Skipped, Failed };
    Written WriteEntry(FILE* out, const char* path, uint32_t* size);

    TickClock ticks_;
    StringHolder path_;
    StringHolder tempDir_;
    Ref<IObjectList> entries_;
    Ref<IObjectCache> cache_;
};

int Package::Open(const char* path)
{
    // path_ doubles as the sign that a package is open. It is set before the tables are read
    // because Close, which cleans up after a failure below, does nothing without it.
    if (path_.Get() || !path) {
        return -1;
    }
    path_.Set(path);
    UniqueFile file(fopen(path, "rb"));
    if (!file) {
        path_.Set(nullptr);
        return -1;
    }
    entries_.Reset(NewObjectList());
    cache_.Reset(NewObjectCache(ticks_));
    if (!entries_ || !cache_ || !ReadEntryTable(file.get())) {
        Close();
        return -1;
    }
    return 0;
}

bool Package::ReadEntryTable(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0) {
        return false;
    }
    long long fileSize = ftell(file);
    FileHeader header;
    if (fileSize < 0 || fseek(file, 0, SEEK_SET) != 0 || fread(&header, sizeof header, 1, file) != 1 ||
        header.signature != kSignature || header.version != kVersion) {
        return false;
    }
    for (unsigned i = 0; i < header.count; ++i) {
        EntryHeader h;
        if (fread(&h, sizeof h, 1, file) != 1) {
            return false;
        }
        unsigned nameLength = h.nameLength & 0xFFFF;
        Ref<PackageEntry> entry(new (std::nothrow) PackageEntry());
        // The name field has room for kMaxNameLength characters and the closing zero, so the
        // length is checked before the read fills it.
        if (!entry || nameLength == 0 || nameLength > kMaxNameLength ||
            fread(entry->name, 1, nameLength, file) != nameLength) {
            return false;
        }
        Scramble(entry->name, nameLength);
        entry->name[nameLength] = '\0';
        // The data starts right after the name. The sum is made in 64 bits so that a large
        // storedSize cannot wrap: in a file of 1000 bytes, data at 900 may hold 100 bytes but not
        // 101. The length test also refuses a name with a zero byte inside.
        long offset = ftell(file);
        // The names become file names in the temporary folder; the data must lie inside the file.
        if (strlen(entry->name) != nameLength || !IsSafeEntryName(entry->name) || offset < 0 ||
            offset + static_cast<long long>(h.storedSize) > fileSize) {
            return false;
        }
        entry->offset = static_cast<uint32_t>(offset);
        entry->size = h.size;
        entry->storedSize = h.storedSize;
        entry->flags = h.flags;
        if (!entries_->Insert(entry.Get(), false) ||
            fseek(file, static_cast<long>(offset + static_cast<long long>(h.storedSize)), SEEK_SET) != 0) {
            return false;
        }
    }
    return true;
}

int Package::Close()
{
    if (!path_.Get()) {
        return -1;
    }
    // Extracted files still held by users live on after this, since each keeps its own hold on its
    // entry.
    cache_.Reset();
    entries_.Reset();
    path_.Set(nullptr);
    return 0;
}

int Package::ExtractToStream(const char* name, IByteStream* stream)
{
    PackageEntry* entry = FindEntry(name);
    if (!entry || !stream) {
        return -1;
    }
    UniqueFile file(fopen(path_.Get(), "rb"));
    if (!file || fseek(file.get(), static_cast<long>(entry->offset), SEEK_SET) != 0) {
        return -1;
    }
    std::unique_ptr<ChunkReader> reader(new (std::nothrow) ChunkReader(file.get(), *entry));
    if (!reader) {
        return -1;
    }
    unsigned char chunk[kChunkSize];
    for (;;) {
        int n = reader->Next(chunk);
        // Zero means that the entry is complete and -1 that it is damaged, which are also this
        // method's results. Chunks before the damage have already gone to the stream by then.
        if (n <= 0) {
            return n;
        }
        if (stream->Write(chunk, static_cast<unsigned>(n), 1) != 1) {
            return -1;
        }
    }
}

IExtractedFile* Package::GetExtracted(const char* name, int ttl, const char* fileName)
{
    if (!name || !cache_) {
        return nullptr;
    }
    // Only the entry name is searched for, so a hit keeps its first path and ttl whatever this
    // call asks. The caller's reference is added before Trim, so that the object would outlive
    // being dropped from the cache there.
    if (ICacheItem* cached = cache_->Find(reinterpret_cast<ListKey>(name))) {
        cache_->Touch(cached);
        cached->AddRef();
        cache_->Trim();
        return static_cast<ExtractedFile*>(cached);
    }
    PackageEntry* entry = FindEntry(name);
    const char* folder = tempDir_.Get();
    if (!entry || !folder) {
        return nullptr;
    }
    char path[MAX_PATH];
    // The formatted length is compared with the expected one to refuse a path that was cut short.
    // The folder C:\t and the name a.txt need 4 + 1 + 5 = 10 characters.
    if (fileName) {
        // The file name comes with the package's own data: it must stay one plain name in the folder.
        if (!IsSafeEntryName(fileName) ||
            FormatText(path, sizeof path, "%s\\%s", folder, fileName) != static_cast<int>(strlen(folder) + 1 +
                                                                                          strlen(fileName))) {
            return nullptr;
        }
    } else if (GetTempFileNameA(folder, "qvp", 0, path) == 0) {
        return nullptr;
    }
    // The file stays open, refusing writers, while it is cached: another entry asked for under the same file
    // name can then neither overwrite nor delete it, and that request fails instead.
    FILE* file = nullptr;
    if (ExtractToFile(name, path) != 0 || !(file = _fsopen(path, "r", _SH_DENYWR))) {
        // GetTempFileNameA has already created the file, and a failed extraction may have written
        // part of it, so it is removed here.
        DeleteFileA(path);
        return nullptr;
    }
    ExtractedFile* extracted = new (std::nothrow) ExtractedFile(entry, path, file, ttl, ticks_);
    if (!extracted) {
        fclose(file);
        DeleteFileA(path);
        return nullptr;
    }
    cache_->Add(extracted);
    cache_->Trim();
    return extracted;
}

// The package writer keeps going past files it cannot open, but any failed write or read ends the build: a
// package with a half-written entry would be taken for a whole one.
class PackageWriter {
public:
    explicit PackageWriter(FILE* out) : out_(out) {}

    // Once a step fails, ok_ stays false and later calls write nothing, so WriteEntry needs to
    // check only at the end.
    bool Put(const void* data, size_t n) { return ok_ = ok_ && (n == 0 || fwrite(data, 1, n, out_) == n); }
    bool SeekTo(long position) { return ok_ = ok_ && fseek(out_, position, SEEK_SET) == 0; }
    bool ok() const { return ok_; }
    void Fail() { ok_ = false; }

    // Writes one chunk raw or compressed; adds what it stored.
    void PutChunk(unsigned char* data, unsigned n, bool compressed, uint32_t* stored)
    {
        if (compressed) {
            uLongf c = sizeof packed_;
            if (compress(packed_, &c, data, n) != Z_OK) {
                Fail();
                return;
            }
            PutCompressed(static_cast<uint32_t>(c), stored);
            return;
        }
        Scramble(data, n);
        Put(data, n);
        *stored += n;
    }

    // The first full chunk decides: compressed well enough, the whole entry is compressed.
    bool TryFirstChunk(const unsigned char* data, uint32_t* stored)
    {
        uLongf c = sizeof packed_;
        // Nothing is written when this returns false, so the same chunk can still go out raw
        // through PutChunk. On success a result of 1000 bytes adds 1004 to stored, the 4 being the
        // length in front.
        if (compress(packed_, &c, data, kChunkSize) != Z_OK || !WorthCompressing(static_cast<unsigned>(c))) {
            return false;
        }
        PutCompressed(static_cast<uint32_t>(c), stored);
        return true;
    }

private:
    void PutCompressed(uint32_t c, uint32_t* stored)
    {
        Put(&c, sizeof c);
        Put(packed_, c);
        *stored += sizeof c + c;
    }

    FILE* out_;
    bool ok_ = true;
    unsigned char packed_[kMaxCompressedChunk];
};

Package::Written Package::WriteEntry(FILE* out, const char* path, uint32_t* size)
{
    const char* slash = strrchr(path, '\\');
    if (!slash) {
        slash = strrchr(path, '/');
    }
    // A name the reader would refuse is not packed.
    if (!slash || !IsSafeEntryName(slash + 1)) {
        return Written::Skipped;
    }
    char name[kMaxNameLength + 1];
    unsigned nameLength = static_cast<unsigned>(CopyText(name, sizeof name, slash + 1));
    UniqueFile in(fopen(path, "rb"));
    if (!in) {
        return Written::Skipped;
    }
    std::unique_ptr<PackageWriter> writer(new (std::nothrow) PackageWriter(out));
    // Remembers where the entry header goes, which is first written with zero sizes since these
    // are known only after the data. Skipped files have returned before this point and leave no
    // trace in the package.
    long start = ftell(out);
    if (!writer || start < 0) {
        return Written::Failed;
    }
    Scramble(name, nameLength);
    EntryHeader header = {0, 0, 0, nameLength};
    writer->Put(&header, sizeof header);
    writer->Put(name, nameLength);

    unsigned char chunk[kChunkSize];
    uint32_t stored = 0, total = 0;
    bool compressed = false;
    for (bool first = true;; first = false) {
        size_t n = fread(chunk, 1, sizeof chunk, in.get());
        // An empty file passes through once with n at 0 and yields a complete entry without data.
        // The break here ends a file whose size is an exact multiple of kChunkSize, where the last
        // read finds nothing.
        if (n == 0 && !first) {
            break;
        }
        if (first && n == kChunkSize) {
            compressed = writer->TryFirstChunk(chunk, &stored);
        }
        // TryFirstChunk has already stored a compressed first chunk. A tail shorter than
        // kMinCompressedChunk goes raw even in a compressed entry, which is what ChunkReader
        // expects.
        if (!(first && compressed)) {
            writer->PutChunk(chunk, static_cast<unsigned>(n), compressed && n >= kMinCompressedChunk, &stored);
        }
        total += static_cast<uint32_t>(n);
        if (n < sizeof chunk) {
            break;
        }
    }
    // fread returns fewer bytes at the end of the file and on an error alike; ferror tells them
    // apart.
    if (ferror(in.get())) {
        writer->Fail();
    }
    header = {stored, total, compressed ? kFlagCompressed : 0, nameLength};
    writer->SeekTo(start);
    writer->Put(&header, sizeof header);
    if (!writer->ok() || fseek(out, 0, SEEK_END) != 0) {
        return Written::Failed;
    }
    *size = total;
    return Written::Done;
}

int Package::Build(const char* folder, const char* packagePath)
{
    char pattern[MAX_PATH];
    if (!folder || !packagePath ||
        FormatText(pattern, sizeof pattern, "%s\\*", folder) != static_cast<int>(strlen(folder) + 2)) {
        return -1;
    }
    WIN32_FIND_DATAA item;
    HANDLE listing = FindFirstFileA(pattern, &item);
    if (listing == INVALID_HANDLE_VALUE) {
        return -1;
    }
    std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> listingCloser(listing, FindClose);
    FILE* out = fopen(packagePath, "wb");
    if (!out) {
        return -1;
    }
    FileHeader header = {kSignature, kVersion, 0, 0};
    bool ok = fwrite(&header, sizeof header, 1, out) == 1;
    do {
        if (item.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY)) {
            continue;
        }
        char path[MAX_PATH];
        if (FormatText(path, sizeof path, "%s\\%s", folder, item.cFileName) !=
            static_cast<int>(strlen(folder) + 1 + strlen(item.cFileName))) {
            continue;
        }
        // The count is 16 bits wide: a folder with more files cannot be packed.
        uint32_t size = 0;
        Written written = header.count < kMaxEntries ? WriteEntry(out, path, &size) : Written::Failed;
        if (written == Written::Done) {
            ++header.count;
            header.totalSize += size;
        }
        ok = ok && written != Written::Failed;
    } while (ok && FindNextFileA(listing, &item));
    ok = ok && fseek(out, 0, SEEK_SET) == 0 && fwrite(&header, sizeof header, 1, out) == 1;
    // fclose comes first in the expression so that the file is closed even after a failure. It
    // also reports writes that fail only when the buffer is flushed, and the deletion below needs
    // the file closed.
    ok = (fclose(out) == 0) && ok;
    if (!ok) {
        DeleteFileA(packagePath);
        return -1;
    }
    return 0;
}

}  // namespace

// A null clock falls back to GetTickCount. Returns null when memory runs out.
IPackage* NewPackage(TickClock ticks)
{
    return new (std::nothrow) Package(ticks ? ticks : GetTickCount);
}

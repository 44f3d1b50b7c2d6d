// Writing and reading document packs.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <new>

#include "DocPack.h"
#include "HandlerBase.h"
#include "common/Text.h"
#include "common/FileNames.h"

// Packs whole files one after another into a single file and unpacks them into a folder. The pack
// starts with two 32-bit numbers, version and entry count, and each entry is a fixed header
// followed by its content bytes. Both directions work through the position of one open handle:
// adding appends there, and extracting has to leave it at the next entry. The writing flag keeps
// the two modes apart. The number of added entries reaches the header in DocPackClose, so a
// written pack must be closed through it.
struct DocPack {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool writing = false;
    int32_t added = 0;
};

namespace {

const DWORD kBlockSize = 4096;

bool WriteAll(HANDLE file, const void* bytes, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, bytes, size, &written, nullptr) && written == size;
}

// ReadFile also reports success at the end of a file, with fewer bytes than asked, so the byte
// count is compared too and a cut-off file fails here.
bool ReadAll(HANDLE file, void* bytes, DWORD size)
{
    DWORD read = 0;
    return ReadFile(file, bytes, size, &read, nullptr) && read == size;
}

// Moving by zero bytes from the current position changes nothing and reports where the file
// stands.
bool Tell(HANDLE file, LONGLONG* at)
{
    LARGE_INTEGER zero = {}, now = {};
    if (!SetFilePointerEx(file, zero, &now, FILE_CURRENT)) {
        return false;
    }
    *at = now.QuadPart;
    return true;
}

bool Seek(HANDLE file, LONGLONG at)
{
    LARGE_INTEGER to;
    to.QuadPart = at;
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != 0;
}

// Copies exactly size bytes between two files in blocks.
bool CopyBytes(HANDLE from, HANDLE to, DWORD size)
{
    char block[kBlockSize];
    while (size > 0) {
        // The last block is the remainder: 10000 bytes go as 4096, 4096 and 1808. Size 0 copies
        // nothing and succeeds.
        DWORD step = size < kBlockSize ? size : kBlockSize;
        if (!ReadAll(from, block, step) || !WriteAll(to, block, step)) {
            return false;
        }
        size -= step;
    }
    return true;
}

// Written and read as raw memory, so the order and widths of the fields are the file format: 260 +
// 4 + 3 * 8 = 288 bytes, without padding.
struct EntryHeader {
    char name[kDocPackNameSize];
    uint32_t size;
    FILETIME created;
    FILETIME accessed;
    FILETIME written;
};
static_assert(sizeof(EntryHeader) == kDocPackEntryFixedSize, "the fixed part of an entry is 288 bytes");

}  // namespace

bool IsSafePackName(const char* name)
{
    if (!IsPlainFileName(name)) {
        return false;
    }
    size_t length = strlen(name);
    // IsPlainFileName has already refused the empty name, so length - 1 is a valid index.
    if (name[length - 1] == '.' || name[length - 1] == ' ') {
        return false;
    }
    for (const char* p = name; *p; ++p) {
        // Without the cast, characters above 127 would be negative where char is signed and would
        // be refused as control characters.
        if (static_cast<unsigned char>(*p) < 32 || strchr("<>\"|?*", *p)) {
            return false;
        }
    }
    return !IsDeviceFileName(name);
}

DocPack* DocPackCreate(const char* path, int count)
{
    if (!path || count < 0) {
        return nullptr;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    // The count is provisional; DocPackClose replaces it.
    int32_t header[2] = {kDocPackVersion, count};
    DocPack* pack = new (std::nothrow) DocPack;
    if (!pack || !WriteAll(file, header, sizeof header)) {
        delete pack;
        CloseHandle(file);
        return nullptr;
    }
    pack->file = file;
    pack->writing = true;
    return pack;
}

// A file that fails is not counted in added, so the caller can go on with the next one.
int DocPackAddFile(DocPack* pack, const char* sourcePath)
{
    if (!pack || !pack->writing || !sourcePath) {
        return -1;
    }
    HANDLE source = CreateFileA(sourcePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        return -1;
    }
    EntryHeader entry = {};
    const char* name = sourcePath;
    if (const char* slash = strrchr(sourcePath, '\\')) {
        name = slash + 1;
    } else if (const char* other = strrchr(sourcePath, '/')) {
        name = other + 1;
    }
    CopyText(entry.name, sizeof entry.name, name);
    LARGE_INTEGER size = {};
    LONGLONG start = 0;
    // The size field holds 32 bits: a larger file would make the size and the content disagree.
    bool ok = GetFileSizeEx(source, &size) && size.HighPart == 0 &&
              GetFileTime(source, &entry.created, &entry.accessed, &entry.written) && Tell(pack->file, &start);
    if (ok) {
        entry.size = size.LowPart;
        ok = WriteAll(pack->file, &entry, sizeof entry) && CopyBytes(source, pack->file, entry.size);
        if (!ok) {
            // Take the half-written entry back out, so the pack stays readable.
            Seek(pack->file, start);
            SetEndOfFile(pack->file);
        }
    }
    CloseHandle(source);
    if (!ok) {
        return -1;
    }
    ++pack->added;
    return 0;
}

// On success the position is just behind the 8-byte header, at the first entry, where
// DocPackExtractEntry expects it.
DocPack* DocPackOpen(const char* path, int* count)
{
    if (count) {
        *count = 0;
    }
    if (!path) {
        return nullptr;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    int32_t header[2] = {};
    DocPack* pack = nullptr;
    if (ReadAll(file, header, sizeof header) && header[0] == kDocPackVersion && header[1] >= 0) {
        pack = new (std::nothrow) DocPack;
    }
    if (!pack) {
        CloseHandle(file);
        return nullptr;
    }
    pack->file = file;
    if (count) {
        *count = header[1];
    }
    return pack;
}

// Works on the entry at the current position. 0 means extracted or skipped, with the position at
// the next entry; after -1 it may lie inside an entry, so reading must not go on.
int DocPackExtractEntry(DocPack* pack, const char* folder, bool overwrite)
{
    if (!pack || pack->writing || !folder) {
        return -1;
    }
    EntryHeader entry;
    LONGLONG contentAt = 0;
    LARGE_INTEGER fileSize = {};
    // The sum is formed in 64 bits, so a size near 4 GB cannot wrap around and pass the check.
    if (!ReadAll(pack->file, &entry, sizeof entry) || !Tell(pack->file, &contentAt) ||
        !GetFileSizeEx(pack->file, &fileSize) || contentAt + entry.size > fileSize.QuadPart) {
        return -1;  // a truncated pack
    }
    const LONGLONG end = contentAt + entry.size;
    // A stored name may fill all 260 bytes without a terminator. The extra byte keeps the string
    // functions inside the buffer, and such a name is skipped below.
    char name[kDocPackNameSize + 1];
    memcpy(name, entry.name, kDocPackNameSize);
    name[kDocPackNameSize] = '\0';
    const bool terminated = memchr(entry.name, '\0', kDocPackNameSize) != nullptr;
    char target[MAX_PATH];
    if (!terminated || !IsSafePackName(name)) {
        return Seek(pack->file, end) ? 0 : -1;  // not a name this folder can hold: skipped
    }
    int wanted = static_cast<int>(strlen(folder) + 1 + strlen(name));
    if (FormatText(target, sizeof target, "%s\\%s", folder, name) != wanted) {
        return -1;
    }
    if (!overwrite && FileExists(target)) {
        return Seek(pack->file, end) ? 0 : -1;  // the copy already there is kept
    }
    HANDLE out = CreateFileA(target, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return -1;
    }
    bool ok = CopyBytes(pack->file, out, entry.size);
    CloseHandle(out);
    if (!ok) {
        // A partial file left here would count as the copy already there in a later unpacking
        // without overwrite.
        DeleteFileA(target);
        return -1;
    }
    return 0;
}

int DocPackExtractAll(const char* path, const char* folder, bool overwrite)
{
    int count = 0;
    DocPack* pack = DocPackOpen(path, &count);
    if (!pack) {
        return -1;
    }
    int result = 0;
    // The first failure ends the loop; files extracted before it stay in the folder.
    for (int i = 0; i < count && result == 0; ++i) {
        result = DocPackExtractEntry(pack, folder, overwrite);
    }
    DocPackClose(pack);
    return result;
}

void DocPackClose(DocPack* pack)
{
    if (!pack) {
        return;
    }
    // Offset 4 is the count, just behind the version. A pack created for 3 files of which 2 were
    // added ends up with count 2.
    if (pack->writing && Seek(pack->file, sizeof(int32_t))) {
        WriteAll(pack->file, &pack->added, sizeof pack->added);
    }
    CloseHandle(pack->file);
    delete pack;
}

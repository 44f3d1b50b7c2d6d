#pragma once
#include <windows.h>

#include <cstdint>

// Layout of a package file. All integers are little-endian and unsigned.
//
// File header, 12 bytes: signature "QVP" 0xFF, u16 version (1), u16 entry count, u32 sum of the uncompressed
// sizes. Then each entry: a 16-byte header (u32 stored size, u32 uncompressed size, u32 flags (bit 0:
// compressed), u32 name length, of which the low 16 bits count and must stay below 260), the scrambled name
// without a terminator, then the stored data.
//
// Stored data: the file cut into chunks of 8192 bytes (the last holds the rest; an empty file has none). A raw
// chunk is its bytes, scrambled with the chunk's length. A compressed chunk is a u32 length c (at most 9023)
// and c bytes of zlib `compress` output that inflate to exactly the chunk. An entry without the flag is all
// raw; in one with the flag every chunk of 512 bytes or more is compressed and a shorter last chunk is raw.
namespace package {

constexpr uint32_t kSignature = 0xFF505651;
constexpr uint16_t kVersion = 1;
constexpr uint32_t kFlagCompressed = 1;
constexpr unsigned kChunkSize = 8192;
constexpr unsigned kMaxCompressedChunk = 9023;
constexpr unsigned kMinCompressedChunk = 512;
constexpr unsigned kMaxNameLength = 259;
constexpr unsigned kMaxEntries = 0xFFFF;

#pragma pack(push, 1)
struct FileHeader {
    uint32_t signature;
    uint16_t version;
    uint16_t count;
    uint32_t totalSize;
};
struct EntryHeader {
    uint32_t storedSize;
    uint32_t size;
    uint32_t flags;
    uint32_t nameLength;
};
#pragma pack(pop)
static_assert(sizeof(FileHeader) == 12, "file header layout");
static_assert(sizeof(EntryHeader) == 16, "entry header layout");

// Scrambles (and, applied again, unscrambles) n bytes in place: byte i ^= key[i % 5] + n + i.
void Scramble(void* data, unsigned n);

// Whether the first full chunk compressed to `compressedLength` bytes makes the entry a compressed one.
bool WorthCompressing(unsigned compressedLength);

// Entry names end up in paths under the temporary folder: a name is safe when it is one plain file name there,
// with no folder separator, drive colon, "..", control character, and no DOS device name (CON, NUL, COM1 ...,
// with or without an extension).
bool IsSafeEntryName(const char* name);

}  // namespace package

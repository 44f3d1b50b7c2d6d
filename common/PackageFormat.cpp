/*
 * Holds the rules for an entry's bytes and name: an in-place XOR scramble, the ratio test that
 * picks compression, and the check of names.
 */
#include <windows.h>

#include "PackageFormat.h"
#include "Text.h"
#include "FileNames.h"
#include "PackageKey.h"

#include <cctype>
#include <cstring>

namespace package {

void Scramble(void* data, unsigned n)
{
    unsigned char* bytes = static_cast<unsigned char*>(data);
    for (unsigned i = 0; i < n; ++i) {
        // The sum keeps its low 8 bits. As n takes part in each byte, a block must be unscrambled
        // whole, with the length it was scrambled with.
        bytes[i] ^= static_cast<unsigned char>(static_cast<unsigned char>(kPackageKey[i % 5]) + n + i);
    }
}

bool WorthCompressing(unsigned compressedLength)
{
    // Decided in single precision on purpose: 5734 bytes of 8192 pass, 5735 do not.
    return static_cast<float>(compressedLength) / static_cast<float>(kChunkSize) <= 0.7f;
}

bool IsSafeEntryName(const char* name)
{
    if (!name || !name[0] || strcmp(name, ".") == 0 || strlen(name) > kMaxNameLength) {
        return false;
    }
    for (const char* c = name; *c; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || *c == '\\' || *c == '/' || *c == ':') {
            return false;
        }
    }
    // The search finds ".." anywhere, so "a..b" is refused too.
    return strstr(name, "..") == nullptr && !IsDeviceFileName(name);
}

}  // namespace package

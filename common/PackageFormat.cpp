#include <windows.h>

#include "PackageFormat.h"
#include "PackageKey.h"

#include <cctype>
#include <cstring>

namespace package {

void Scramble(void* data, unsigned n)
{
    unsigned char* bytes = static_cast<unsigned char*>(data);
    for (unsigned i = 0; i < n; ++i) {
        bytes[i] ^= static_cast<unsigned char>(static_cast<unsigned char>(kPackageKey[i % 5]) + n + i);
    }
}

bool WorthCompressing(unsigned compressedLength)
{
    // Decided in single precision on purpose: 5734 bytes of 8192 pass, 5735 do not.
    return static_cast<float>(compressedLength) / static_cast<float>(kChunkSize) <= 0.7f;
}

namespace {

bool IsDeviceName(const char* name)
{
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    // Windows takes "nul.txt" and "con  " for the device as well: compare the part before the first dot,
    // without trailing blanks.
    size_t stem = strcspn(name, ".");
    while (stem > 0 && name[stem - 1] == ' ') {
        --stem;
    }
    for (const char* device : kDevices) {
        if (strlen(device) == stem && _strnicmp(name, device, stem) == 0) {
            return true;
        }
    }
    if (stem == 4 && (_strnicmp(name, "COM", 3) == 0 || _strnicmp(name, "LPT", 3) == 0) && name[3] >= '0' &&
        name[3] <= '9') {
        return true;
    }
    return false;
}

}  // namespace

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
    return strstr(name, "..") == nullptr && !IsDeviceName(name);
}

}  // namespace package

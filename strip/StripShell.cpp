// The Strip's file-name and address helpers.
#include <windows.h>
#include <shlwapi.h>

#include "strip/StripShell.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/Text.h"
#include "common/FileNames.h"

// The return value carries no outcome: a null path, a size below 1, an extension already there and
// a lack of room all give 0, as success does.
int AppendVeveExtension(char* path, int size)
{
    static const char kExtension[] = ".lp";
    if (!path || size < 1) {
        return 0;
    }
    size_t length = strnlen(path, size);
    if (length >= 3 && std::strcmp(path + length - 3, kExtension) == 0) {
        return 0;
    }
    // Appended whole or not at all: a cut extension would name another file.
    if (length + sizeof kExtension <= static_cast<size_t>(size)) {
        // sizeof kExtension is 4 with the NUL, so a path of 6 characters just fits a size of 10 (6
        // + 4), while one of 7 stays unchanged.
        std::memcpy(path + length, kExtension, sizeof kExtension);
    }
    return 0;
}

bool FileExists(const char* path)
{
    if (!path) {
        return false;
    }
    FILE* file = std::fopen(path, "r");
    if (!file) {
        return false;
    }
    std::fclose(file);
    return true;
}

bool IsValidVeveName(const char* name)
{
    static const char kAllowed[] = "_&+-()[];#. ";
    if (!name || !*name) {
        return false;
    }
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        // strchr would also match the NUL that ends kAllowed, but the loop stops before c can be
        // 0.
        if (!letter && !digit && !std::strchr(kAllowed, c)) {
            return false;
        }
    }
    return !IsDeviceFileName(name);
}

int CombineUrl(const char* base, const char* url, char* out)
{
    if (!out || (!base && !url)) {
        return -1;
    }
    // out is emptied before base and url are read, so it must not be the buffer of either.
    out[0] = '\0';
    if (!base || !url) {
        CopyText(out, kUrlBufferSize, base ? base : url);
        return 0;
    }
    // size goes in as the room in out. A result too long for it fails the call, and out is emptied
    // again so that no partial address is left.
    DWORD size = kUrlBufferSize;
    if (FAILED(UrlCombineA(base, url, out, &size, 0))) {
        out[0] = '\0';
        return -1;
    }
    out[kUrlBufferSize - 1] = '\0';
    return 0;
}

// The Strip's file-name and address helpers.
#include <windows.h>
#include <shlwapi.h>

#include "strip/StripShell.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/Text.h"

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

// On the user's system a file named after a device opens the device instead (writing "NUL.lp" writes nowhere
// and "COM1.lp" talks to a port), whatever the extension.
static bool IsDeviceName(const char* name)
{
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    char stem[16];
    size_t i = 0;
    for (; name[i] && name[i] != '.' && i + 1 < sizeof stem; ++i) {
        stem[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    }
    if (name[i] && name[i] != '.') {
        return false;  // longer than any device name
    }
    // Trailing blanks are dropped by the system too: "NUL .lp" is the device.
    while (i > 0 && stem[i - 1] == ' ') {
        --i;
    }
    stem[i] = '\0';
    for (const char* device : kDevices) {
        if (std::strcmp(stem, device) == 0) {
            return true;
        }
    }
    return i == 4 && (std::strncmp(stem, "COM", 3) == 0 || std::strncmp(stem, "LPT", 3) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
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
        if (!letter && !digit && !std::strchr(kAllowed, c)) {
            return false;
        }
    }
    return !IsDeviceName(name);
}

int CombineUrl(const char* base, const char* url, char* out)
{
    if (!out || (!base && !url)) {
        return -1;
    }
    out[0] = '\0';
    if (!base || !url) {
        CopyText(out, kUrlBufferSize, base ? base : url);
        return 0;
    }
    DWORD size = kUrlBufferSize;
    if (FAILED(UrlCombineA(base, url, out, &size, 0))) {
        out[0] = '\0';
        return -1;
    }
    out[kUrlBufferSize - 1] = '\0';
    return 0;
}

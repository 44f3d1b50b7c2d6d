/*
 * Keeps an owned ANSI string, converts text between ANSI and BSTR, writes bounded text into caller
 * buffers and recognises reserved Windows device names. The converters first ask the system for
 * the needed size, then allocate and convert, and the caller owns the result. The buffer writers
 * return the characters stored without the NUL, so a full buffer yields size - 1.
 */
#include <windows.h>

#include "StringHolder.h"
#include "Text.h"
#include "FileNames.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

StringHolder::~StringHolder()
{
    delete[] text_;
}

int StringHolder::Set(const char* text)
{
    if (text == text_) {
        return 0;
    }
    // Copy before freeing: the new text may point into the held copy.
    char* copy = nullptr;
    if (text) {
        size_t length = strlen(text);
        copy = new (std::nothrow) char[length + 1];
        if (copy) {
            memcpy(copy, text, length + 1);
        }
    }
    delete[] text_;
    text_ = copy;
    return 0;
}

const char* StringHolder::Get()
{
    return text_;
}

char* BstrToAnsi(BSTR text)
{
    if (!text) {
        return nullptr;
    }
    int wideLength = static_cast<int>(SysStringLen(text));
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    // An empty BSTR needs 0 bytes and still gives an empty string; 0 for text with a length means
    // the conversion failed.
    if (bytes < 0 || (bytes == 0 && wideLength > 0)) {
        return nullptr;
    }
    char* out = new (std::nothrow) char[bytes + 1];
    if (!out) {
        return nullptr;
    }
    WideCharToMultiByte(CP_ACP, 0, text, wideLength, out, bytes, nullptr, nullptr);
    out[bytes] = '\0';
    return out;
}

BSTR AnsiToBstr(const char* text)
{
    if (!text) {
        return nullptr;
    }
    int length = static_cast<int>(strlen(text));
    int wide = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (wide == 0 && length > 0) {
        return nullptr;
    }
    BSTR out = SysAllocStringLen(nullptr, wide);
    if (out) {
        MultiByteToWideChar(CP_ACP, 0, text, length, out, wide);
    }
    return out;
}

int CopyText(char* buffer, int size, const char* text)
{
    if (!buffer || size < 1) {
        return 0;
    }
    int n = 0;
    if (text) {
        while (n < size - 1 && text[n]) {
            buffer[n] = text[n];
            ++n;
        }
    }
    buffer[n] = '\0';
    return n;
}

int FormatText(char* buffer, int size, const char* format, ...)
{
    if (!buffer || size < 1) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    buffer[size - 1] = '\0';
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text needs: with size 8 and a 20-character result n
    // is 20, and 7 is returned.
    return n < size ? n : size - 1;
}

bool IsDeviceFileName(const char* name)
{
    if (!name) {
        return false;
    }
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"};
    // The extension and the spaces before it do not count: "nul .txt" has a stem of 4, trimmed to
    // 3, and matches NUL.
    size_t stem = std::strcspn(name, ".");
    while (stem > 0 && name[stem - 1] == ' ') {
        --stem;
    }
    for (const char* device : kDevices) {
        if (std::strlen(device) == stem && _strnicmp(name, device, stem) == 0) {
            return true;
        }
    }
    // COM1 to COM9 and LPT1 to LPT9 match, while "COM10" has a stem of 5 and does not.
    return stem == 4 && (_strnicmp(name, "COM", 3) == 0 || _strnicmp(name, "LPT", 3) == 0) && name[3] >= '1' &&
           name[3] <= '9';
}

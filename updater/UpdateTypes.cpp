// Versions, local names, interval arithmetic and browser addresses of the updater.
#include <windows.h>
#include <oleauto.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "updater/UpdateTypes.h"
#include "common/Text.h"
#include "common/FileNames.h"

namespace {

// One decimal number of 0 to 255 at *p, moving p past it.
bool ReadPart(const char** p, DWORD* out)
{
    // Works on a copy of the pointer, so the caller's position and value change only on success.
    const char* s = *p;
    while (*s == ' ' || *s == '\t') {
        ++s;
    }
    if (*s == '+') {
        ++s;
    }
    if (!isdigit(static_cast<unsigned char>(*s))) {
        return false;  // a sign other than +, or no digits
    }
    DWORD v = 0;
    while (isdigit(static_cast<unsigned char>(*s))) {
        v = v * 10 + static_cast<DWORD>(*s - '0');
        // Tested after each digit, so v cannot pass 2559 and even a very long number cannot
        // overflow. For "256", 25 passes and 256 is refused.
        if (v > 255) {
            return false;
        }
        ++s;
    }
    *out = v;
    *p = s;
    return true;
}

}  // namespace

// The result is written only after all four parts were read, so a failure leaves the caller's
// value as it was.
int ParseVersion(const char* text, VersionPair* out)
{
    if (!text || !out) {
        return -1;
    }
    DWORD part[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (!ReadPart(&p, &part[i])) {
            return -1;
        }
        if (i < 3) {
            // Blanks may stand on either side of a comma: " 2, 1, 3 ,4" reads as 2, 1, 3 and 4.
            // ReadPart skips those in front of a number, this loop those after it.
            while (*p == ' ' || *p == '\t') {
                ++p;
            }
            if (*p++ != ',') {
                return -1;
            }
        }
    }
    // "1,2,0,1" gives high 0x10002 and low 1.
    out->high = part[0] << 16 | part[1];
    out->low = part[2] << 16 | part[3];
    return 0;
}

int CompareVersions(const VersionPair& a, const VersionPair& b)
{
    // Compared, not subtracted: a version resource may hold parts up to 65535, and the difference
    // of two such unsigned numbers can wrap.
    if (a.high != b.high) {
        return a.high < b.high ? -1 : 1;
    }
    if (a.low != b.low) {
        return a.low < b.low ? -1 : 1;
    }
    return 0;
}

int GetFileVersion(const char* path, VersionPair* out)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) {
        return -1;
    }
    std::vector<BYTE> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path, 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return -1;
    }
    // The fixed info points into block, so its numbers are copied out before the vector goes.
    out->high = fixed->dwFileVersionMS;
    out->low = fixed->dwFileVersionLS;
    return 0;
}

bool IsSafeLocalName(const char* name)
{
    if (!name || !*name || name[0] == '\\' || name[0] == '/' || strchr(name, ':')) {
        return false;
    }
    // Every part between separators; ".." anywhere would climb out of the folder.
    const char* part = name;
    // The end of the text closes a part just as a separator does, so the loop tests it inside and
    // not in its condition; otherwise the last part would go unchecked.
    for (const char* p = name;; ++p) {
        if (*p == '\\' || *p == '/' || *p == '\0') {
            size_t n = static_cast<size_t>(p - part);
            // The whole part must be "..", so "a..b.dll" passes.
            if (n == 2 && part[0] == '.' && part[1] == '.') {
                return false;
            }
            // A part named after a device would have the module written to it.
            std::string piece(part, n);
            if (IsDeviceFileName(piece.c_str())) {
                return false;
            }
            if (*p == '\0') {
                break;
            }
            part = p + 1;
        }
    }
    return true;
}

bool IntervalHasElapsed(double now, double stored, double days)
{
    // The stored bytes may form a NaN, for which both comparisons below are false: the interval
    // would then never elapse.
    if (!std::isfinite(stored)) {
        return true;
    }
    double since = now - stored;
    return since < 0 || since >= days;
}

// Counted from the system time directly: an OLE date is days since 30 December 1899, 109205 days before the
// system time's epoch (1 January 1601); the automation library is then not loaded at every start.
double CurrentOleDate()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER ticks;
    ticks.LowPart = now.dwLowDateTime;
    ticks.HighPart = now.dwHighDateTime;
    // System time counts units of 100 ns, and a day has 24 * 60 * 60 * 10,000,000 =
    // 864,000,000,000 of them.
    return static_cast<double>(ticks.QuadPart) / 864000000000.0 - 109205.0;
}

bool IsWebAddress(const char* url)
{
    // The fifth character tells the schemes apart: a colon there means a prefix of 7 characters,
    // otherwise 8. Something must follow it, so a bare scheme is refused.
    return url && (_strnicmp(url, "http://", 7) == 0 || _strnicmp(url, "https://", 8) == 0) &&
           url[url[4] == ':' ? 7 : 8] != '\0';
}

bool QuoteAddress(const char* url, char* out, int size)
{
    static const char kHex[] = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](char c) {
        // Keeps one byte free for the terminator, which is written without a further test at the
        // end.
        if (at >= size - 1) {
            return false;
        }
        out[at++] = c;
        return true;
    };
    if (!out || size < 3 || !put('"')) {
        return false;
    }
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p) {
        // A tab, 0x09, becomes "%09" and a quote "%22", so the address cannot end its own quotes.
        // Bytes above 0x7F pass unchanged.
        if (*p == '"' || *p <= ' ' || *p == 0x7F) {
            if (!put('%') || !put(kHex[*p >> 4]) || !put(kHex[*p & 15])) {
                // Emptied on failure, so no caller finds half an address in the buffer.
                out[0] = '\0';
                return false;
            }
        } else if (!put(static_cast<char>(*p))) {
            out[0] = '\0';
            return false;
        }
    }
    if (!put('"')) {
        out[0] = '\0';
        return false;
    }
    out[at] = '\0';
    return true;
}

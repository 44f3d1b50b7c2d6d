// The number lists of layouts.
#include <windows.h>

#include "LayoutText.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace layout {

namespace {
// Reads a braced, comma-separated list of whole decimal numbers: ParseNumbers uses SkipBlanks
// between the parts, gives up at the first one out of place and lets only blanks follow the
// closing brace.
const char* SkipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
        ++p;
    }
    return p;
}
}  // namespace

int ParseNumbers(const char* text, int* out, int max)
{
    if (!text) {
        return -1;
    }
    const char* p = SkipBlanks(text);
    if (*p++ != '{') {
        return -1;
    }
    int count = 0;
    for (;;) {
        p = SkipBlanks(p);
        char* end = nullptr;
        errno = 0;
        long value = strtol(p, &end, 10);
        // "{}" and "{1,}" end here, as strtol finds no digits before the brace; numbers read
        // earlier stay in `out`.
        if (end == p || errno == ERANGE || value < INT_MIN || value > INT_MAX || count == max) {
            return -1;
        }
        out[count++] = static_cast<int>(value);
        p = SkipBlanks(end);
        if (*p == '}') {
            return *SkipBlanks(p + 1) == '\0' ? count : -1;
        }
        if (*p++ != ',') {
            return -1;
        }
    }
}

}  // namespace layout

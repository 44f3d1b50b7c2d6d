#pragma once
#include <windows.h>

#include "IObject.h"

// An append-only text log; every line carries the local date and time:
// "%.4d-%.2d-%.2d %.2d:%.2d:%.2d - %s\n" (a line longer than 1023 characters is cut and loses its line break).
// Write and Printf may be called from several threads at once; Open is called before any writer starts.
struct ILogFile : IObject {
    // Closes an open log; null: 0 and no log; otherwise opens the path (at most 260 characters) for appending.
    virtual int Open(const char* path) = 0;
    // -1 when no log is open.
    virtual int Write(const char* text) = 0;
    // Formats into 1024 bytes (cut to 1023 characters), then Write. -1 when no log is open.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

#pragma once
#include <windows.h>

#include "IByteStream.h"

// A file opened through the C runtime's buffered streams. Reading, writing, seeking and telling need an open
// stream (without one they move nothing; Seek and Tell answer -1). Releasing the last reference closes it.
struct IStdioFile : IByteStream {
    // -1 when a stream is open already or the C runtime cannot open the file with this mode ("rb", "wb", "a").
    virtual int Open(const char* path, const char* mode) = 0;
    // -1 when nothing is open; afterwards the object can open again.
    virtual int Close() = 0;
    // Formats into 8192 bytes (cut to 8191 characters) and writes the text as one item: 1 when written.
    virtual unsigned Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

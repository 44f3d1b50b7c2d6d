#pragma once
#include <windows.h>

#include "IObject.h"

// The stream operations shared by files and memory streams. Items are copied whole: a count of items is
// returned, never a part of one, and a size of 0 moves nothing.
struct IByteStream : IObject {
    virtual unsigned Read(void* dst, unsigned size, unsigned count) = 0;
    virtual unsigned Write(const void* src, unsigned size, unsigned count) = 0;
    // origin 0 start, 1 current position, 2 end (the offset is added to the end, as for a C runtime stream).
    virtual int Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
};

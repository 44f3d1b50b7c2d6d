#pragma once
#include <windows.h>

#include "IByteStream.h"

// A stream over a caller's block of fixed size: the caller keeps the memory alive and frees it. The position
// never leaves [0, length]; a write never grows the block; Seek always answers 0 and clamps the result to the
// length (a result before the start, taken as unsigned, also ends at the length).
struct IMemoryStream : IByteStream {
    // -1 for a null block; otherwise uses the block from position 0.
    virtual int Attach(void* block, unsigned length) = 0;
    // The block, and its length through `length` when given.
    virtual void* GetBuffer(unsigned* length) = 0;
};

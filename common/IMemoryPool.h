#pragma once
#include <windows.h>

#include "IObject.h"

// A bump allocator over one owned block: allocations are packed with no gaps (callers that need alignment ask
// for sizes that keep it) and are not freed one by one; when the last live one is freed the whole block is free.
struct IMemoryPool : IObject {
    // -1 while allocations are live or when the new block cannot be had (the pool is then empty, capacity 0);
    // capacity 0 leaves no block.
    virtual int Reset(unsigned capacity) = 0;
    virtual unsigned GetCapacity() = 0;
    // Null without a block, for 0, or when the rest of the block is smaller than n.
    virtual void* Alloc(unsigned n) = 0;
    // -1 without a block, without a live allocation, or for null. The pointer is not otherwise looked at.
    virtual int Free(void* p) = 0;
};

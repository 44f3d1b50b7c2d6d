/*
 * Serves the host's memory slots from the process heap. StrDup takes its copy from Alloc, so
 * duplicated strings enter the same count and go back through Free; failed calls leave both
 * counters unchanged.
 */
#include <windows.h>

#include "testsupport/StandInHost.h"

#include <cstring>

void* StandInHostWithHeap::Alloc(int size)
{
    void* block = size > 0 ? HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size)) : nullptr;
    if (block) {
        ++allocated_;
    }
    return block;
}

int StandInHostWithHeap::Free(void* block)
{
    if (!block || !HeapFree(GetProcessHeap(), 0, block)) {
        return -1;
    }
    ++freed_;
    return 0;
}

char* StandInHostWithHeap::StrDup(const char* text)
{
    if (!text) {
        return nullptr;
    }
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(Alloc(static_cast<int>(n)));
    if (copy) {
        memcpy(copy, text, n);
    }
    return copy;
}

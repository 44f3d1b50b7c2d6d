#pragma once
#include <windows.h>

#include "IObjectList.h"

// What an ObjectCache keeps. Compare (from IListItem) orders by last use: 1 when this item was used later than
// `other`, -1 when earlier, 0 when at the same tick (use CompareTicks, which stays right across the tick
// count's wrap); Equals answers to the key by which callers find the item (a name, a size).
struct ICacheItem : IListItem {
    // Sets the last use to the current tick count.
    virtual int Touch() = 0;
    virtual unsigned GetLastUse() = 0;
    // Milliseconds the item may stay unused; -1 never expires.
    virtual int GetTtl() = 0;
    // Bytes; constant while the item is cached.
    virtual unsigned GetSize() = 0;
};

// Orders two tick counts by their unsigned difference: the later one is less than 2^31 ms ahead.
inline int CompareTicks(DWORD a, DWORD b)
{
    LONG ahead = static_cast<LONG>(a - b);
    return ahead > 0 ? 1 : (ahead < 0 ? -1 : 0);
}

#pragma once
#include <windows.h>

#include "ICacheItem.h"

// Keeps reference-counted items ordered from the least to the most recently used and adds up their sizes.
// It never trims by itself: callers Trim after each lookup or insertion. An item is in use while anything
// besides the cache holds it (reference count above 1); trimming never drops an item in use. Not locked.
struct IObjectCache : IObject {
    // -1 for null; otherwise inserts sorted by last use (the cache takes a reference) and counts its size.
    virtual int Add(ICacheItem* item) = 0;
    // -1 when no item answers to the key; otherwise drops the cache's reference to the first that does.
    virtual int Remove(ListKey key) = 0;
    // Borrowed, or null.
    virtual ICacheItem* Find(ListKey key) = 0;
    virtual int Clear() = 0;
    // -1 for null; touches the item and makes it the most recently used.
    virtual int Touch(ICacheItem* item) = 0;
    // Bytes; 0xFFFFFFFF (the initial value) is no limit. Does not trim.
    virtual int SetLimit(unsigned bytes) = 0;
    virtual unsigned GetTotal() = 0;
    // Drops the expired items that are not in use, then the least recently used ones that are not in use while
    // the total is above the limit.
    virtual int Trim() = 0;
};

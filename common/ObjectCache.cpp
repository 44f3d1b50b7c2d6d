/*
 * Holds items in a sorted list and keeps a running total of their sizes. Trim first drops the
 * expired items, then drops from the front until the total fits the limit; both passes skip items
 * that someone else still references. Remove and Clear drop items whether or not they are in use.
 * The items' own Compare decides the order, and so which go first.
 */
#include <windows.h>

#include "ObjectCache.h"

#include "ObjectList.h"
#include "RefCounted.h"

#include <new>

namespace {

class ObjectCache final : public RefCounted<IObjectCache> {
public:
    ObjectCache(TickClock ticks, IObjectList* list) : ticks_(ticks), list_(list) {}
    ~ObjectCache() override { Clear(); }

    int Add(ICacheItem* item) override
    {
        if (!item || !list_->Insert(item, true)) {
            return -1;
        }
        // Drop subtracts GetSize again, so an item must report the same size for as long as it is
        // cached, or total_ drifts.
        total_ += item->GetSize();
        return 0;
    }

    int Remove(ListKey key) override
    {
        ICacheItem* item = Find(key);
        if (!item) {
            return -1;
        }
        Drop(item);
        return 0;
    }

    ICacheItem* Find(ListKey key) override { return static_cast<ICacheItem*>(list_->Find(key)); }

    int Clear() override
    {
        while (IListNode* first = list_->First()) {
            Drop(static_cast<ICacheItem*>(first->GetItem()));
        }
        return 0;
    }

    int Touch(ICacheItem* item) override
    {
        if (!item) {
            return -1;
        }
        item->Touch();
        // Touching may change how the item compares with the others, so it is put back in its
        // sorted place at once.
        list_->Reposition(item);
        return 0;
    }

    int SetLimit(unsigned bytes) override
    {
        limit_ = bytes;
        return 0;
    }

    unsigned GetTotal() override { return total_; }

    int Trim() override
    {
        DWORD now = ticks_();
        // Each pass starts again at the front after a removal, as a removal may release items it held.
        while (ICacheItem* item = FirstDroppable([now](ICacheItem* i) { return Expired(i, now); })) {
            Drop(item);
        }
        // With a limit of 100, a total of 130 and unused items of 20 each at the front, two are
        // dropped and the loop ends at 90. When only items in use are left it stops above the
        // limit.
        while (total_ > limit_) {
            ICacheItem* item = FirstDroppable([](ICacheItem*) { return true; });
            if (!item) {
                break;
            }
            Drop(item);
        }
        return 0;
    }

private:
    // The list's own reference is the one that counts as unused.
    static bool InUse(ICacheItem* item) { return item->GetRefCount() != 1; }

    // By the unsigned difference, so that the tick count's wrap does not expire anything early.
    static bool Expired(ICacheItem* item, DWORD now)
    {
        int ttl = item->GetTtl();
        // A ttl of -1 never expires. Otherwise the age must exceed it: with 1000, an item goes at
        // 1001 ms, not at 1000.
        return ttl != -1 && now - item->GetLastUse() > static_cast<DWORD>(ttl);
    }

    template <class Test>
    ICacheItem* FirstDroppable(Test test)
    {
        for (IListNode* n = list_->First(); n; n = n->Next()) {
            ICacheItem* item = static_cast<ICacheItem*>(n->GetItem());
            if (!InUse(item) && test(item)) {
                return item;
            }
        }
        return nullptr;
    }

    void Drop(ICacheItem* item)
    {
        // The size is read before the removal, which may release the last reference to the item.
        total_ -= item->GetSize();
        list_->Remove(item);
    }

    TickClock ticks_;
    Ref<IObjectList> list_;
    unsigned limit_ = 0xFFFFFFFF;
    unsigned total_ = 0;
};

}  // namespace

IObjectCache* NewObjectCache(TickClock ticks)
{
    Ref<IObjectList> list(NewObjectList());
    if (!list) {
        return nullptr;
    }
    return new (std::nothrow) ObjectCache(ticks ? ticks : GetTickCount, list.Detach());
}

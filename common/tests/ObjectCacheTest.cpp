/*
 * Checks which items an object cache drops when it is trimmed, and that its total size and
 * references stay right. Fake items carry their own last use, time to live and size, while the
 * cache reads the time from a fake tick count. Trim first drops expired items, then the least
 * recently used ones until the total fits the limit, and passes over items that someone else still
 * holds. The tests therefore let go of their own references before trimming wherever an item is
 * meant to go.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/ObjectCache.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"

namespace {

DWORD gNow;
DWORD WINAPI FakeTicks() { return gNow; }

// A cache item named by one letter; its key is the letter.
class FakeItem final : public RefCounted<ICacheItem> {
public:
    FakeItem(char name, DWORD lastUse, int ttl, unsigned size) : name(name), lastUse(lastUse), ttl(ttl), size(size)
    {
    }
    int Compare(IListItem* other) override
    {
        // The cast holds because only cache items are put into these caches. The order has to
        // survive the tick count's wrap: a last use of 0xFFFFFF00 must count as older than 0x10.
        return CompareTicks(lastUse, static_cast<ICacheItem*>(other)->GetLastUse());
    }
    bool Equals(ListKey key) override { return key == name; }
    int Touch() override
    {
        // Takes the time from the same variable as the cache's clock, so a touched item is as
        // recent as the cache's present.
        lastUse = gNow;
        return 0;
    }
    unsigned GetLastUse() override { return lastUse; }
    int GetTtl() override { return ttl; }
    unsigned GetSize() override { return size; }

    char name;
    DWORD lastUse;
    int ttl;
    unsigned size;
};

struct ItemSpec {
    char name;
    DWORD lastUse;
    int ttl;
    unsigned size;
    bool held;  // a caller holds a reference too
};

// One trim to run: the items, the limit and the time go in, and the letters still found and their
// summed size must come out.
struct TrimCase {
    const char* what;
    unsigned limit;
    DWORD now;
    std::vector<ItemSpec> items;  // added in this order
    const char* kept;
    unsigned total;
};

TEST(ObjectCache, TrimDropsExpiredThenLeastRecentlyUsed)
{
    // The largest unsigned value, which no total in this table reaches, so the size pass has
    // nothing to do.
    const unsigned none = 0xFFFFFFFF;
    // An item expires when more than its ttl has passed since its last use. In the first case A is
    // 900 ms old with a ttl of 500 and goes, B is as old but held, C is 100 ms old, and D has ttl
    // -1, which means no expiry. In the first wrap case A's age is 0x20 - 0xFFFFFF00 = 288 ms,
    // below its ttl of 1000.
    const TrimCase cases[] = {
        {"no limit: only expired, unheld items go", none, 1000,
         {{'A', 100, 500, 10, false}, {'B', 100, 500, 10, true}, {'C', 900, 500, 10, false},
          {'D', 100, -1, 10, false}},
         "BCD", 30},
        {"ttl 0 goes once its tick has passed", none, 101, {{'A', 100, 0, 10, false}, {'B', 101, 0, 10, false}},
         "B", 10},
        {"ttl -1 goes only by size", 15, 100000, {{'A', 1, -1, 10, false}, {'B', 2, -1, 10, false}}, "B", 10},
        {"limit 100: the older one goes", 100, 10, {{'A', 1, -1, 60, false}, {'B', 2, -1, 60, false}}, "B", 60},
        {"limit 100, older one held: the newer goes", 100, 10, {{'A', 1, -1, 60, true}, {'B', 2, -1, 60, false}},
         "A", 60},
        {"all held: stays above the limit", 10, 10, {{'A', 1, -1, 60, true}, {'B', 2, -1, 60, true}}, "AB", 120},
        {"across the tick wrap nothing has expired yet", none, 0x20,
         {{'A', 0xFFFFFF00u, 1000, 10, false}, {'B', 0x10, 1000, 10, false}}, "AB", 20},
        {"across the tick wrap the older one is dropped first", 15, 0x20,
         {{'B', 0x10, -1, 10, false}, {'A', 0xFFFFFF00u, -1, 10, false}}, "B", 10},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.what);
        gNow = c.now;
        Ref<IObjectCache> cache(NewObjectCache(FakeTicks));
        std::vector<Ref<FakeItem>> held;
        std::vector<FakeItem*> all;
        for (const ItemSpec& s : c.items) {
            // This reference ends with the loop pass, which leaves the cache as the sole holder
            // unless the item is also copied into held.
            Ref<FakeItem> item(new FakeItem(s.name, s.lastUse, s.ttl, s.size));
            ASSERT_EQ(0, cache->Add(item.Get()));
            all.push_back(item.Get());
            if (s.held) {
                held.push_back(item);
            }
        }
        cache->SetLimit(c.limit);
        EXPECT_EQ(0, cache->Trim());
        std::string kept;
        for (const ItemSpec& s : c.items) {
            // Find returns a borrowed pointer without adding a reference, so looking an item up
            // does not keep it from being dropped later.
            if (cache->Find(s.name)) {
                kept += s.name;
            }
        }
        // The letters are collected in the order of adding, which the last case reverses; sorting
        // lets every case state its result alphabetically.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(c.kept, kept);
        EXPECT_EQ(c.total, cache->GetTotal());
    }
}

TEST(ObjectCache, TouchMakesMostRecentlyUsedAndEqualUsesPutTheLaterFirst)
{
    gNow = 50;
    Ref<IObjectCache> cache(NewObjectCache(FakeTicks));
    Ref<FakeItem> a(new FakeItem('A', 1, -1, 60)), b(new FakeItem('B', 2, -1, 60));
    cache->Add(a.Get());
    cache->Add(b.Get());
    // Moves A's last use from 1 to 50, past B's 2. The total of 120 is above the limit of 100, so
    // trimming must now drop B, although A was the older one before.
    EXPECT_EQ(0, cache->Touch(a.Get()));
    EXPECT_EQ(50u, a->lastUse);
    // Both references must go first, since Trim does not drop a held item.
    a.Reset();
    b.Reset();
    cache->SetLimit(100);
    cache->Trim();
    EXPECT_EQ(nullptr, cache->Find('B'));
    EXPECT_NE(nullptr, cache->Find('A'));

    // Two items with the same last use: the one added later stands first, so the size pass drops it first.
    Ref<IObjectCache> equal(NewObjectCache(FakeTicks));
    Ref<FakeItem> first(new FakeItem('F', 7, -1, 60)), second(new FakeItem('S', 7, -1, 60));
    equal->Add(first.Get());
    equal->Add(second.Get());
    first.Reset();
    second.Reset();
    equal->SetLimit(100);
    equal->Trim();
    EXPECT_EQ(nullptr, equal->Find('S'));
    EXPECT_NE(nullptr, equal->Find('F'));
}

TEST(ObjectCache, AddRemoveFindClearKeepTheTotalAndReferences)
{
    Ref<IObjectCache> cache(NewObject<IObjectCache>(ObjectTypeObjectCache));
    ASSERT_TRUE(cache);
    EXPECT_EQ(-1, cache->Add(nullptr));
    EXPECT_EQ(-1, cache->Touch(nullptr));
    EXPECT_EQ(-1, cache->Remove('X'));
    EXPECT_EQ(nullptr, cache->Find('X'));
    Ref<FakeItem> a(new FakeItem('A', 1, -1, 5)), b(new FakeItem('B', 2, -1, 7));
    cache->Add(a.Get());
    cache->Add(b.Get());
    // One reference is the test's and one the cache's. Remove and Clear give back the cache's, so
    // the count returns to 1 and the item lives on.
    EXPECT_EQ(2, a->GetRefCount());
    EXPECT_EQ(12u, cache->GetTotal());
    EXPECT_EQ(b.Get(), cache->Find('B'));
    EXPECT_EQ(0, cache->Remove('A'));
    EXPECT_EQ(1, a->GetRefCount());
    EXPECT_EQ(7u, cache->GetTotal());
    EXPECT_EQ(0, cache->Clear());
    EXPECT_EQ(1, b->GetRefCount());
    EXPECT_EQ(0u, cache->GetTotal());
    cache->Add(b.Get());
    cache.Reset();  // destroying the cache drops its references
    EXPECT_EQ(1, b->GetRefCount());
}

}  // namespace

/*
 * Checks the linked object list and the object tree, above all the order of nodes and who owns
 * which reference. The fixture inserts items without releasing their creation reference, so the
 * list owns that one as well as the one its node takes. TearDown relies on this: ReleaseAll must
 * give back both, after which no counted item may be alive. The tree test works the other way
 * round and releases the creation reference as soon as a node holds the item.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "CountedItem.h"
#include "common/ObjectList.h"

// The static counter needs one definition in the program, and it stands here. The tests set it to
// 0 at their start and compare it with the number of items that should be alive.
int CountedItem::live = 0;

namespace {

std::vector<int> Values(IObjectList* list)
{
    std::vector<int> v;
    for (IListNode* n = list->First(); n; n = n->Next()) {
        v.push_back(static_cast<CountedItem*>(n->GetItem())->value);
    }
    return v;
}

std::vector<int> ValuesBackwards(IObjectList* list)
{
    std::vector<int> v;
    for (IListNode* n = list->Last(); n; n = n->Prev()) {
        // Walks from the end but inserts at the front, so the result reads in forward order.
        // Comparing it with Values shows that the Prev links agree with the Next links.
        v.insert(v.begin(), static_cast<CountedItem*>(n->GetItem())->value);
    }
    return v;
}

// A list whose items were handed over with their creation reference.
struct ListFixture : testing::Test {
    void SetUp() override
    {
        CountedItem::live = 0;
        list = NewObjectList();
        ASSERT_NE(nullptr, list);
    }
    void TearDown() override
    {
        // Must come before the list's own release: it also gives back the creation references,
        // which RemoveAll would leave with the items. A test that takes an item out of the list
        // has to release that reference itself.
        list->ReleaseAll();
        EXPECT_EQ(0, list->Release());
        EXPECT_EQ(0, CountedItem::live);
    }
    // Inserts a new item and leaves its creation reference to the list, so its count is 2
    // afterwards. The returned pointer is borrowed and is good for as long as the list keeps the
    // item.
    CountedItem* Add(int value, bool sorted, bool alwaysAppend = false)
    {
        auto* item = new CountedItem(value, alwaysAppend);
        EXPECT_NE(nullptr, list->Insert(item, sorted));
        return item;
    }
    IObjectList* list = nullptr;
};

}  // namespace

TEST_F(ListFixture, SortedInsertPutsNewestFirstAmongEquals)
{
    Add(3, true);
    CountedItem* firstTwo = Add(1, true);
    firstTwo = Add(2, true);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
    CountedItem* secondTwo = Add(2, true);
    // The new 2 goes in front of the equal one already there, so the list is 1, second 2, first 2,
    // 3.
    EXPECT_EQ(secondTwo, list->NodeAt(1)->GetItem());
    EXPECT_EQ(firstTwo, list->NodeAt(2)->GetItem());
    EXPECT_EQ(Values(list), ValuesBackwards(list));
    EXPECT_EQ(4, list->Count());
}

TEST_F(ListFixture, SortedInsertAppendsWhenCompareIsAlwaysPositive)
{
    // With an item that compares as greater than everything, the sorted insert finds no place
    // before the end, so the order of insertion remains.
    for (int v : {5, 1, 3}) {
        Add(v, true, true);
    }
    EXPECT_EQ((std::vector<int>{5, 1, 3}), Values(list));
}

TEST_F(ListFixture, NodeAtIndexes)
{
    EXPECT_EQ(nullptr, list->NodeAt(0));
    EXPECT_EQ(nullptr, list->NodeAt(-1));
    for (int v : {10, 20, 30}) {
        Add(v, false);
    }
    // The table is built after the inserts, because it takes First and Last as they are at that
    // moment. An index of -1 gives the first node here, but null while the list is empty.
    struct {
        int index;
        IListNode* expected;
    } cases[] = {{-1, list->First()}, {0, list->First()}, {2, list->Last()}, {3, nullptr}, {100, nullptr}};
    for (auto& c : cases) {
        EXPECT_EQ(c.expected, list->NodeAt(c.index)) << c.index;
    }
}

TEST_F(ListFixture, FindByIdentityAndKey)
{
    CountedItem* a = Add(1, false);
    CountedItem* b = Add(2, false);
    EXPECT_EQ(b, list->Find(2));
    EXPECT_EQ(list->Last(), list->FindNodeByKey(2));
    EXPECT_EQ(nullptr, list->Find(7));
    EXPECT_EQ(list->First(), list->FindNode(a));
    // Has the same value as the first item, yet is not found: FindNode, Remove and Reposition go
    // by the object itself, whereas Find goes by key.
    CountedItem stranger(1);
    stranger.AddRef();  // lives on the stack; never released to zero
    EXPECT_EQ(nullptr, list->FindNode(&stranger));
    EXPECT_EQ(-1, list->Remove(&stranger));
    EXPECT_EQ(2, list->Count());
    EXPECT_EQ(nullptr, list->Insert(nullptr, false));
    EXPECT_EQ(nullptr, list->Reposition(nullptr));
    EXPECT_EQ(nullptr, list->Reposition(&stranger));
}

TEST_F(ListFixture, EqualsLooksOnlyAtTheLowByte)
{
    // An item whose Equals returns 0x100 in its int-sized return register counts as false.
    struct HighByte : CountedItem {
        HighByte() : CountedItem(0) {}
        bool Equals(ListKey) override
        {
            volatile int raw = 0x100;
            // The low byte of 0x100 is 0, so the result is false. The item's value is 0, the very
            // key searched for, so it is this override that keeps it from matching.
            return static_cast<unsigned char>(raw);
        }
    };
    list->Insert(new HighByte(), false);
    EXPECT_EQ(nullptr, list->Find(0));
}

TEST_F(ListFixture, KeptNodeSurvivesRemovalAndStillLeadsOn)
{
    CountedItem* a = Add(1, false);
    Add(2, false);
    Add(3, false);
    IListNode* kept = list->First();
    // Without this reference the node would go with the removal, and the calls on it below would
    // touch freed memory.
    kept->AddRef();
    a->AddRef();
    EXPECT_EQ(0, list->Remove(a));
    EXPECT_EQ((std::vector<int>{2, 3}), Values(list));
    ASSERT_NE(nullptr, kept->Next());
    EXPECT_EQ(2, static_cast<CountedItem*>(kept->Next()->GetItem())->value);
    EXPECT_EQ(nullptr, kept->Prev());
    EXPECT_EQ(a, kept->GetItem());
    EXPECT_EQ(3, a->GetRefCount());  // its creator's, ours and the kept node's
    kept->Release();
    EXPECT_EQ(2, a->GetRefCount());
    // The item is no longer in the list, so TearDown will not free it. These two releases give
    // back the reference taken above and the creation reference.
    a->Release();
    a->Release();
}

TEST_F(ListFixture, RemoveAllKeepsCreationReferencesAndReleaseAllDestroys)
{
    CountedItem* items[3];
    for (int i = 0; i < 3; ++i) {
        items[i] = Add(i, false);
    }
    EXPECT_EQ(0, list->RemoveAll());
    EXPECT_EQ(0, list->Count());
    EXPECT_EQ(3, CountedItem::live);
    for (CountedItem* item : items) {
        // RemoveAll drops the nodes' references and leaves the creation reference, so each item
        // survives with a count of 1.
        EXPECT_EQ(1, item->GetRefCount());
        list->Insert(item, false);  // the creation reference is handed over again
    }
    EXPECT_EQ(3, CountedItem::live);
    EXPECT_EQ(0, list->ReleaseAll());
    EXPECT_EQ(0, CountedItem::live);
    EXPECT_EQ(nullptr, list->First());
    EXPECT_EQ(nullptr, list->Last());
}

TEST_F(ListFixture, RepositionMovesToSortedPlace)
{
    CountedItem* a = Add(1, true);
    Add(2, true);
    Add(3, true);
    // Changing the value does not move the node; the list is out of order until Reposition puts
    // the item in its new place behind 3.
    a->value = 5;
    IListNode* node = list->Reposition(a);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(node, list->Last());
    EXPECT_EQ((std::vector<int>{2, 3, 5}), Values(list));
    EXPECT_EQ(2, a->GetRefCount());  // its creator's, handed to the list, and the new node's
}

TEST_F(ListFixture, SortIsStableAndKeepsHeldNodes)
{
    // A missing comparison is refused even though the list is empty, while an empty list with a
    // comparison counts as sorted.
    EXPECT_EQ(-1, list->Sort(nullptr, nullptr));
    EXPECT_EQ(0, list->Sort([](IListItem*, IListItem*, void*) { return 1; }, nullptr));  // empty list
    // Values carry a key (tens) and an arrival order (units).
    for (int v : {31, 12, 21, 11, 32, 22}) {
        Add(v, false);
    }
    IListNode* held = list->First();
    held->AddRef();
    // Compares the tens alone, so 12 and 11 are equal and must keep their order of arrival. The
    // count kept through the user pointer shows that Sort passes it on to the comparison.
    auto byTens = [](IListItem* a, IListItem* b, void* user) {
        ++*static_cast<int*>(user);
        return static_cast<CountedItem*>(a)->value / 10 - static_cast<CountedItem*>(b)->value / 10;
    };
    int calls = 0;
    EXPECT_EQ(0, list->Sort(byTens, &calls));
    EXPECT_GT(calls, 0);
    EXPECT_EQ((std::vector<int>{12, 11, 21, 22, 31, 32}), Values(list));
    EXPECT_EQ(Values(list), ValuesBackwards(list));
    // The node of 31 was first and is now fifth. It is the same node, so sorting relinks the
    // nodes, and a held node stays valid.
    EXPECT_EQ(list->NodeAt(4), held);
    held->Release();
}

TEST(ObjectTree, SubtreesAreRemovedAndNothingLeaks)
{
    CountedItem::live = 0;
    IObjectTree* tree = NewObjectTree();
    ASSERT_NE(nullptr, tree);
    auto item = [](int v) {
        return new CountedItem(v);
    };
    std::vector<IListItem*> made;
    // Gives up the creation reference once the node has taken its own, so the tree alone keeps the
    // item alive. The returned node is borrowed and must not be used after its removal.
    auto add = [&](int v, ITreeNode* parent) {
        IListItem* i = item(v);
        made.push_back(i);
        ITreeNode* n = tree->AddNode(i, parent);
        i->Release();
        return n;
    };
    ITreeNode* root = add(0, nullptr);
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(root, tree->GetRoot());
    CountedItem* second = new CountedItem(9);
    EXPECT_EQ(nullptr, tree->AddNode(second, nullptr));  // one root only
    // The refused item was not taken by the tree, so this release destroys it; otherwise the live
    // counts below would be one too high.
    second->Release();
    ITreeNode* a = add(1, root);
    ITreeNode* b = add(2, root);
    add(11, a);
    add(12, a);
    add(21, b);
    EXPECT_EQ(root, a->GetParent());
    EXPECT_EQ(2, root->GetChildren()->Count());
    EXPECT_EQ(0, tree->Reserved(5));
    // Takes 1, 11 and 12 with it. Of the six items 0, 2 and 21 remain, hence the live count of 3,
    // and the pointer a is dead from here on.
    EXPECT_EQ(0, tree->RemoveNode(a));
    EXPECT_EQ(1, root->GetChildren()->Count());
    EXPECT_EQ(3, CountedItem::live);
    EXPECT_EQ(0, tree->Clear());
    EXPECT_EQ(nullptr, tree->GetRoot());
    EXPECT_EQ(0, CountedItem::live);
    EXPECT_EQ(0, tree->Clear());
    // After Clear the tree accepts a new root, although it refused a second one while the first
    // was there.
    add(5, nullptr);
    EXPECT_EQ(0, tree->Release());  // destroying the tree removes the root
    EXPECT_EQ(0, CountedItem::live);
}

/*
 * Implements a doubly linked list of reference-counted nodes, and a tree whose nodes are
 * themselves items in their parent's child list. Links are counted in both directions, so
 * neighbours, and parents with their children, hold each other in cycles that only unlinking
 * breaks. For this reason the removal methods take the links apart before they release a node. The
 * containers own each node through the reference it was created with, and the node pointers they
 * return are borrowed.
 */
#include <windows.h>

#include "ObjectList.h"

#include <new>

namespace {

// Holds a reference to its item and to both neighbours. A caller that keeps a removed node can
// still step from it to the nodes that were beside it.
class ListNode final : public RefCounted<IListNode> {
public:
    explicit ListNode(IListItem* item) { KeepObject(item_, item); }
    ~ListNode() override
    {
        KeepObject<ListNode>(prev_, nullptr);
        KeepObject<ListNode>(next_, nullptr);
        KeepObject<IListItem>(item_, nullptr);
    }

    IListItem* GetItem() override { return item_; }
    IListNode* Next() override { return next_; }
    IListNode* Prev() override { return prev_; }

    ListNode* next() const { return next_; }
    ListNode* prev() const { return prev_; }
    IListItem* item() const { return item_; }
    void SetNext(ListNode* n) { KeepObject(next_, n); }
    void SetPrev(ListNode* p) { KeepObject(prev_, p); }

private:
    IListItem* item_ = nullptr;
    ListNode* prev_ = nullptr;
    ListNode* next_ = nullptr;
};

class ObjectList final : public RefCounted<IObjectList> {
public:
    ~ObjectList() override { RemoveAll(); }

    IListNode* First() override { return first_; }
    IListNode* Last() override { return last_; }

    IListNode* Insert(IListItem* item, bool sorted) override
    {
        if (!item) {
            return nullptr;
        }
        ListNode* node = new (std::nothrow) ListNode(item);
        if (!node) {
            return nullptr;
        }
        ListNode* before = nullptr;
        if (sorted) {
            for (ListNode* n = first_; n; n = n->next()) {
                // Stops at the first node the item does not come after, so an equal item goes in
                // front: a new 5 in 3, 5, 7 lands before the old 5. This relies on the list being
                // in order already.
                if (item->Compare(n->item()) <= 0) {
                    before = n;
                    break;
                }
            }
        }
        // When the place found is the first node, its prev is null and LinkAfter links at the
        // front. Without a place the node goes after the last one.
        LinkAfter(node, before ? before->prev() : last_, before == nullptr);
        ++count_;
        return node;
    }

    int Remove(IListItem* item) override
    {
        ListNode* node = Locate(item);
        if (!node) {
            return -1;
        }
        // The neighbours let go of the node first; the Release below then gives up the list's
        // reference, and the node dies unless a caller holds it.
        Unlink(node);
        --count_;
        node->Release();
        return 0;
    }

    IListNode* FindNode(IListItem* item) override { return Locate(item); }

    IListItem* Find(ListKey key) override
    {
        IListNode* node = FindNodeByKey(key);
        return node ? node->GetItem() : nullptr;
    }

    IListNode* FindNodeByKey(ListKey key) override
    {
        for (ListNode* n = first_; n; n = n->next()) {
            if (n->item()->Equals(key)) {
                return n;
            }
        }
        return nullptr;
    }

    IListNode* NodeAt(int index) override
    {
        // A negative index means the first node, and one past the end gives null: in a list of
        // three, NodeAt(2) is the last and NodeAt(3) is null.
        if (index < 0) {
            return first_;
        }
        ListNode* n = first_;
        while (n && index-- > 0) {
            n = n->next();
        }
        return n;
    }

    IListNode* Reposition(IListItem* item) override
    {
        if (!item) {
            return nullptr;
        }
        // Remove may release the last reference to the item, which is still needed for the Insert.
        item->AddRef();
        IListNode* node = nullptr;
        if (Remove(item) == 0) {
            // This makes a new node, so a pointer to the item's former node no longer belongs to
            // the list.
            node = Insert(item, true);
        }
        item->Release();
        return node;
    }

    int RemoveAll() override
    {
        while (first_) {
            ListNode* node = first_;
            Unlink(node);
            --count_;
            // The list is consistent again before this call, which may run the destructor of the
            // item.
            node->Release();
        }
        return 0;
    }

    int ReleaseAll() override
    {
        // Gives up one reference per item beyond the node's own, for items whose creation
        // reference was left to the list. The nodes keep the items alive during this loop. Calling
        // it when no such extra reference exists releases too much.
        for (ListNode* n = first_; n; n = n->next()) {
            n->item()->Release();
        }
        return RemoveAll();
    }

    int Count() override { return count_; }

    int Sort(ListComparison comparison, void* user) override
    {
        if (!comparison) {
            return -1;
        }
        // Passes repeat until one moves nothing. For 3, 1, 2 the first pass carries 3 past 1 and
        // then past 2, giving 1, 2, 3, and the second confirms it. Equal items keep their order.
        // The comparison must be consistent: one that is positive both ways round would never let
        // the loop end.
        bool changed = true;
        while (changed) {
            changed = false;
            ListNode* p = first_;
            while (p && p->next()) {
                ListNode* q = p->next();
                if (comparison(p->item(), q->item(), user) > 0) {
                    p->AddRef();  // the unlinked node is held only by the list
                    Unlink(p);
                    LinkAfter(p, q, false);
                    p->Release();
                    changed = true;
                } else {
                    p = q;
                }
            }
        }
        return 0;
    }

private:
    ListNode* Locate(IListItem* item)
    {
        for (ListNode* n = first_; n; n = n->next()) {
            if (n->item() == item) {
                return n;
            }
        }
        return nullptr;
    }

    // Links `node` after `after`, or at the front when `after` is null (unless appending to an empty list,
    // which is the same). `append` only documents the caller's intent.
    void LinkAfter(ListNode* node, ListNode* after, bool /*append*/)
    {
        // Read before any link changes, as after's next is about to become the node itself.
        ListNode* next = after ? after->next() : first_;
        node->SetPrev(after);
        node->SetNext(next);
        if (after) {
            after->SetNext(node);
        } else {
            first_ = node;
        }
        if (next) {
            next->SetPrev(node);
        } else {
            last_ = node;
        }
    }

    // Joins the neighbours; the node keeps its own links (and so its neighbours alive while a caller holds it).
    void Unlink(ListNode* node)
    {
        ListNode* prev = node->prev();
        ListNode* next = node->next();
        if (next) {
            next->AddRef();  // prev's link may hold the only other reference to next
        }
        if (prev) {
            prev->SetNext(next);
        } else {
            first_ = next;
        }
        if (next) {
            next->SetPrev(prev);
            next->Release();
        } else {
            last_ = prev;
        }
    }

    // Neither end pointer is counted, so both are assigned directly and not through KeepObject.
    ListNode* first_ = nullptr;
    ListNode* last_ = nullptr;
    int count_ = 0;
};

// The reference to the parent and the one the parent's child list holds form a cycle, which
// DropParent opens during removal. The constructor takes over the caller's reference to the child
// list, and the destructor releases it.
class TreeNode final : public RefCounted<ITreeNode> {
public:
    TreeNode(IListItem* item, TreeNode* parent, IObjectList* children) : children_(children)
    {
        KeepObject(item_, item);
        KeepObject(parent_, parent);
    }
    ~TreeNode() override
    {
        KeepObject<TreeNode>(parent_, nullptr);
        KeepObject<IListItem>(item_, nullptr);
        children_->Release();
    }

    // Tree nodes have no order or key of their own: a sorted Insert would put one at the end, and
    // a search by key never finds one.
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey) override { return false; }
    IListItem* GetItem() override { return item_; }
    ITreeNode* GetParent() override { return parent_; }
    IObjectList* GetChildren() override { return children_; }

    TreeNode* parent() const { return parent_; }
    void DropParent() { KeepObject<TreeNode>(parent_, nullptr); }

private:
    IListItem* item_ = nullptr;
    TreeNode* parent_ = nullptr;
    IObjectList* children_;
};

class ObjectTree final : public RefCounted<IObjectTree> {
public:
    ~ObjectTree() override { Clear(); }

    ITreeNode* GetRoot() override { return root_; }

    ITreeNode* AddNode(IListItem* item, ITreeNode* parent) override
    {
        if (!parent && root_) {
            return nullptr;  // one root only
        }
        IObjectList* children = NewObjectList();
        if (!children) {
            return nullptr;
        }
        TreeNode* node = new (std::nothrow) TreeNode(item, static_cast<TreeNode*>(parent), children);
        if (!node) {
            children->Release();
            return nullptr;
        }
        if (parent) {
            if (!parent->GetChildren()->Insert(node, false)) {
                // Destroys the node together with its child list, so the list needs no separate
                // Release here as it does above.
                node->Release();
                return nullptr;
            }
        } else {
            root_ = node;
        }
        return node;
    }

    int Reserved(intptr_t) override { return 0; }

    int RemoveNode(ITreeNode* node) override
    {
        if (node) {
            RemoveSubtree(static_cast<TreeNode*>(node));
        }
        return 0;
    }

    int Clear() override
    {
        if (root_) {
            RemoveSubtree(root_);
        }
        return 0;
    }

private:
    // Takes a node and everything below it out of the tree, recursing once per level. Each node
    // loses its place in the parent's list, then its link to the parent, then its children, and
    // last the tree's reference. A node that a caller still holds survives, without parent or
    // children.
    void RemoveSubtree(TreeNode* node)
    {
        node->AddRef();  // keep it while its links are taken apart
        if (TreeNode* parent = node->parent()) {
            parent->GetChildren()->Remove(node);
        } else if (node == root_) {
            root_ = nullptr;
        }
        // Must follow the removal from the parent's list, which needs the parent alive.
        node->DropParent();
        IObjectList* children = node->GetChildren();
        for (IListNode* n = children->First(); n;) {
            IListNode* next = n->Next();  // taken before the child is removed
            // The child still has this node as its parent, so the call removes it from the very
            // list being walked.
            RemoveSubtree(static_cast<TreeNode*>(n->GetItem()));
            n = next;
        }
        // Two references end here: the one from creation, which the tree kept, and the one added
        // at the top of this method.
        node->Release();  // the tree's own reference
        node->Release();
    }

    TreeNode* root_ = nullptr;
};

}  // namespace

IObjectList* NewObjectList()
{
    return new (std::nothrow) ObjectList();
}

IObjectTree* NewObjectTree()
{
    return new (std::nothrow) ObjectTree();
}

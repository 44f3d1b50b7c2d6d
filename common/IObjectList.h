#pragma once
#include <windows.h>

#include <cstdint>

#include "IObject.h"

// The key of IListItem::Equals: a 32-bit value whose meaning the item's class decides (a name, an id, a handle).
typedef intptr_t ListKey;

// What an ObjectList holds.
struct IListItem : IObject {
    // For a sorted insert: 0 or less puts this (new) item before `other`.
    virtual int Compare(IListItem* other) = 0;
    // True when this item answers to the key.
    virtual bool Equals(ListKey key) = 0;
};

// A node of an ObjectList. A node holds references to its item and to both neighbours, so a node that a caller
// keeps (with its own AddRef) survives its removal and still leads to the nodes that were beside it.
struct IListNode : IObject {
    virtual IListItem* GetItem() = 0;  // borrowed
    virtual IListNode* Next() = 0;     // borrowed, or null
    virtual IListNode* Prev() = 0;     // borrowed, or null
};

// Comparison of IObjectList::Sort: the item nearer the front first; greater than 0 means the two are out of order.
typedef int (*ListComparison)(IListItem* first, IListItem* second, void* user);

// A doubly linked list of reference-counted items. Nodes and items handed out are borrowed. Not locked: one
// thread at a time, as its owner arranges.
struct IObjectList : IObject {
    virtual IListNode* First() = 0;
    virtual IListNode* Last() = 0;
    // Makes a node for the item (the item gets a reference). Sorted: before the first item that the new one
    // compares 0 or less with, so among equals the latest insert comes first. Null for a null item.
    virtual IListNode* Insert(IListItem* item, bool sorted) = 0;
    // Unlinks the node holding exactly this item and drops the list's reference to it; -1 when not present.
    virtual int Remove(IListItem* item) = 0;
    virtual IListNode* FindNode(IListItem* item) = 0;
    virtual IListItem* Find(ListKey key) = 0;
    virtual IListNode* FindNodeByKey(ListKey key) = 0;
    // Counted from 0; null at or past the count; a negative index gives the first node.
    virtual IListNode* NodeAt(int index) = 0;
    // Removes the item and inserts it again sorted; null when the item is null or not in the list.
    virtual IListNode* Reposition(IListItem* item) = 0;
    virtual int RemoveAll() = 0;
    // Releases every item once (the reference its creator handed to the list), then RemoveAll.
    virtual int ReleaseAll() = 0;
    virtual int Count() = 0;
    // Stable bubble sort relinking the same nodes; -1 without a comparison.
    virtual int Sort(ListComparison comparison, void* user) = 0;
};

// A node of an ObjectTree: a list item (Compare 1, Equals false) with its item, its parent and its children.
struct ITreeNode : IListItem {
    virtual IListItem* GetItem() = 0;       // borrowed
    virtual ITreeNode* GetParent() = 0;     // borrowed, or null
    virtual IObjectList* GetChildren() = 0; // borrowed
};

struct IObjectTree : IObject {
    virtual ITreeNode* GetRoot() = 0;
    // With a parent the node is appended to its children; without one it becomes the root (null when the tree
    // has a root already). Returns the node, borrowed.
    virtual ITreeNode* AddNode(IListItem* item, ITreeNode* parent) = 0;
    virtual int Reserved(intptr_t unused) = 0;
    // Removes the node and its subtree; 0.
    virtual int RemoveNode(ITreeNode* node) = 0;
    virtual int Clear() = 0;
};

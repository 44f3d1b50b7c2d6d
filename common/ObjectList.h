#pragma once
#include <windows.h>

#include "IObjectList.h"
#include "RefCounted.h"

IObjectList* NewObjectList();
IObjectTree* NewObjectTree();

// A list item that is never inserted sorted or searched by key: Compare 1 (appends), Equals false.
template <class Iface = IListItem>
class PlainListItem : public RefCounted<Iface> {
public:
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey) override { return false; }
};

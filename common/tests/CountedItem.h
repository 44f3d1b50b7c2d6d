#pragma once
#include <windows.h>

#include "common/IObjectList.h"
#include "common/RefCounted.h"

// A list item with a value, comparing by value and answering Equals with a configurable raw result; counts the
// live instances so tests can see what a list destroyed.
class CountedItem : public RefCounted<IListItem> {
public:
    static int live;
    explicit CountedItem(int value, bool alwaysAppend = false) : value(value), alwaysAppend_(alwaysAppend) { ++live; }
    ~CountedItem() override { --live; }
    int Compare(IListItem* other) override
    {
        return alwaysAppend_ ? 1 : value - static_cast<CountedItem*>(other)->value;
    }
    bool Equals(ListKey key) override { return key == value; }
    int value;

private:
    bool alwaysAppend_;
};

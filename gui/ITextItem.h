#pragma once
#include <windows.h>

#include "../common/IObjectList.h"

// An item of an edit box's suggestion list (ControlProperty::Suggestions): a list item that has a text.
// The slot order is shared with every module: never reorder.
struct ITextItem : IListItem {
    virtual const char* GetText() = 0;  // owned by the item; valid while the item lives
};

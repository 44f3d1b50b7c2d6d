#pragma once
#include <windows.h>

// IObject heads every reference-counted interface of the system, and every interface that callers hand to the
// library (event handlers, list items, runnables, listeners). Its three operations occupy slots 0 to 2.
//
// Reference rules, for every class unless its own header says otherwise:
// - A factory (CreateObject, an operation that makes a wrapper) hands the caller one reference to release.
// - An operation that keeps an object it is given adds a reference to the new one, then releases the old one;
//   the same pointer changes nothing; null releases the old one and keeps nothing.
// - Getters of members (a list's first node, a node's item, a binding's root key) return borrowed pointers.
// - BSTRs returned by an operation belong to the caller (SysFreeString).
struct IObject {
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int GetRefCount() = 0;
};

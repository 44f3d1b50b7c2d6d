#pragma once
#include <windows.h>

// The lifetime of the library's skinned windows, controls and popup menus. Callers own none of them, so their
// IObject operations answer 1; inside, the operations count holds, and the object is freed when the last hold
// goes. The owner (the manager's window list, a window's control list) keeps one hold, the common-library Window
// keeps one on its handler and one more while it dispatches a message to it (its deferred destroy), and code of
// this library that calls out to a client holds the object it works on. So an object destroyed from inside one of
// its own handlers (a window closing itself, a menu item whose handler closes the menu) is torn down at once
// but freed only after the handler has returned. Used on the thread that owns the windows.
template <class... Interfaces>
class HeldObject : public Interfaces... {
public:
    int AddRef() override
    {
        ++holds_;
        return 1;
    }
    int Release() override
    {
        if (--holds_ == 0) {
            delete this;
        }
        return 1;
    }
    int GetRefCount() override { return 1; }

    // How many objects of the class are alive (not yet freed), for tests that watch the deferred destroy.
    static int Live() { return live_; }

    HeldObject(const HeldObject&) = delete;
    HeldObject& operator=(const HeldObject&) = delete;

protected:
    HeldObject() { ++live_; }
    virtual ~HeldObject() { --live_; }

private:
    int holds_ = 1;  // the creator's
    static inline int live_ = 0;
};

// Holds an object for the length of a scope.
template <class T>
class ScopedHold {
public:
    explicit ScopedHold(T* object) : object_(object) { object_->AddRef(); }
    ~ScopedHold() { object_->Release(); }
    ScopedHold(const ScopedHold&) = delete;
    ScopedHold& operator=(const ScopedHold&) = delete;

private:
    T* object_;
};

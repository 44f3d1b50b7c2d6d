#pragma once
#include <windows.h>

#include <utility>

// The one reference-count implementation of the system. `RefCounted<Iface>` implements the three IObject
// operations of `Iface` (which must derive from IObject) with interlocked updates of a signed 32-bit count that
// starts at 1. The last Release deletes the object through its virtual destructor; debug builds then poison the
// table pointer so that a late call through a dangling pointer faults at once.
template <class Iface>
class RefCounted : public Iface {
public:
    int AddRef() override { return InterlockedIncrement(&refs_); }
    int Release() override
    {
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            delete this;
        }
        return left;
    }
    int GetRefCount() override { return refs_; }

protected:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted()
    {
#ifndef NDEBUG
        *reinterpret_cast<void**>(static_cast<Iface*>(this)) = reinterpret_cast<void*>(0xDEADBEEF);
#endif
    }

private:
    volatile LONG refs_ = 1;
};

// Objects whose IObject operations must exist in their table but which are owned elsewhere (a window's
// handler part, a dispatcher's runnable part): AddRef and Release do nothing and return 1.
template <class Iface>
class NotCounted : public Iface {
public:
    int AddRef() override { return 1; }
    int Release() override { return 1; }
    int GetRefCount() override { return 1; }
};

// Owning pointer to an IObject-derived interface.
// - Ref<T> r(p) adopts p's reference (the usual case: the pointer came from a factory);
// - Ref<T>::AddRefOf(p) adds a reference of its own (the pointer was borrowed);
// - Detach gives the reference up to the caller; Reset releases it.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* adopt) : p_(adopt) {}
    static Ref AddRefOf(T* borrowed)
    {
        if (borrowed) {
            borrowed->AddRef();
        }
        return Ref(borrowed);
    }
    Ref(const Ref& other) : p_(other.p_)
    {
        if (p_) {
            p_->AddRef();
        }
    }
    Ref(Ref&& other) noexcept : p_(other.Detach()) {}
    Ref& operator=(Ref other) noexcept
    {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() { Reset(); }

    void Reset(T* adopt = nullptr)
    {
        T* old = p_;
        p_ = adopt;
        if (old) {
            old->Release();
        }
    }
    T* Detach()
    {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    // For factory out-parameters: releases what is held and hands out the slot.
    T** Out()
    {
        Reset();
        return &p_;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Replaces a kept object by another under the keeping rule: reference the new one first, then release the
// old one (so passing the pointer already held changes nothing).
template <class T>
void KeepObject(T*& slot, T* next)
{
    if (next) {
        next->AddRef();
    }
    T* old = slot;
    slot = next;
    if (old) {
        old->Release();
    }
}

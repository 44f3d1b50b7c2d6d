#pragma once
// Included by the stand-in sources only, which are compiled against the C form of the COM interface
// declarations (CINTERFACE): each stand-in fills a table of the interface with the operations it answers.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace standin {

// A stand-in answers only what the code under test is known to call. Any other operation is a fault of the
// stand-in, and it stops the test program at once, naming the table and slot (it cannot return: it does not
// know how many arguments to take off the stack).
template <class Vtbl, int Slot>
HRESULT STDMETHODCALLTYPE Unexpected(void*)
{
    fprintf(stderr, "stand-in: unexpected call: %s\n", __PRETTY_FUNCTION__);
    fflush(stderr);
    abort();
}

template <class Vtbl, size_t... Slots>
void FillUnexpected(Vtbl& table, std::index_sequence<Slots...>)
{
    typedef HRESULT(STDMETHODCALLTYPE * Any)(void*);
    Any traps[] = {&Unexpected<Vtbl, static_cast<int>(Slots)>...};
    static_assert(sizeof(traps) == sizeof(Vtbl), "a table holds only function pointers");
    memcpy(&table, traps, sizeof(Vtbl));
}

// A table whose every slot stops the program; the stand-in then sets the operations it answers.
template <class Vtbl>
Vtbl UnexpectedTable()
{
    Vtbl table;
    FillUnexpected(table, std::make_index_sequence<sizeof(Vtbl) / sizeof(void*)>());
    return table;
}

// From an interface member to the object that holds it (the interface is the object's first member).
template <class Object, class Iface>
Object* ObjectOf(Iface* iface)
{
    return reinterpret_cast<Object*>(iface);
}

// ---- objects of several interfaces

// A stand-in object answers each of its interfaces through a face: the interface (its table pointer first) and
// the object behind it. The object holds its interlocked count in `refs` (ComObject) and says in two functions
// that its source defines beside it, found through the object's type, what it answers and what its last release
// frees: `void* FaceFor(Object*, REFIID)` (null: not answered) and `void Destroy(Object*)`.
template <class Object, class Iface>
struct Face {
    Iface iface;
    Object* object;
};

struct ComObject {
    LONG refs = 1;
};

template <class Object, class Iface>
Object* OwnerOf(Iface* iface)
{
    return ObjectOf<Face<Object, Iface>>(iface)->object;
}

template <class Object>
ULONG AddRefObject(Object* object)
{
    return InterlockedIncrement(&object->refs);
}

template <class Object>
ULONG ReleaseObject(Object* object)
{
    LONG left = InterlockedDecrement(&object->refs);
    if (left == 0) {
        Destroy(object);
    }
    return left;
}

template <class Object>
HRESULT QueryObject(Object* object, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = FaceFor(object, iid);
    if (!*out) {
        return E_NOINTERFACE;
    }
    AddRefObject(object);
    return S_OK;
}

template <class Object, class Iface>
HRESULT STDMETHODCALLTYPE QueryOf(Iface* This, REFIID iid, void** out)
{
    return QueryObject(OwnerOf<Object>(This), iid, out);
}

template <class Object, class Iface>
ULONG STDMETHODCALLTYPE AddRefOf(Iface* This)
{
    return AddRefObject(OwnerOf<Object>(This));
}

template <class Object, class Iface>
ULONG STDMETHODCALLTYPE ReleaseOf(Iface* This)
{
    return ReleaseObject(OwnerOf<Object>(This));
}

// The three IUnknown slots of a face's table, answered by its object.
template <class Object, class Iface, class Table>
void SetUnknown(Table& table)
{
    table.QueryInterface = QueryOf<Object, Iface>;
    table.AddRef = AddRefOf<Object, Iface>;
    table.Release = ReleaseOf<Object, Iface>;
}

}  // namespace standin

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

}  // namespace standin

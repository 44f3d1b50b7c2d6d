#pragma once
// One manager's exports of Managers.dll, bound by ordinal as the host binds them.
#include <windows.h>

#include "host/IHost.h"

// The library's host pointer (ordinal 1) and the manager's create and destroy (createOrdinal and the next one).
// The library stays loaded until the test frees `lib`: its host pointer is global to the loaded module.
template <class Query>
struct ManagerExports {
    typedef int(WINAPI* SetHostFn)(IHost*);
    typedef int(WINAPI* CreateFn)(IDispatcher**, Query**);
    typedef int(WINAPI* DestroyFn)(IDispatcher*);

    explicit ManagerExports(int createOrdinal) : lib(LoadLibraryA("Managers.dll"))
    {
        if (lib) {
            setHost = At<SetHostFn>(1);
            create = At<CreateFn>(createOrdinal);
            destroy = At<DestroyFn>(createOrdinal + 1);
        }
    }
    bool Bound() const { return setHost && create && destroy; }

    HMODULE lib;
    SetHostFn setHost = nullptr;
    CreateFn create = nullptr;
    DestroyFn destroy = nullptr;

private:
    template <class F>
    F At(int ordinal) const
    {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, MAKEINTRESOURCEA(ordinal))));
    }
};

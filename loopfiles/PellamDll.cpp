// Pellam.dll's exports: making and destroying the loop store.
#include <windows.h>

#include <new>

#include "loopfiles/VeveStore.h"

struct IHost;

namespace {

// The host for the whole library; null in the shell extension, which only summarises loop files.
IHost* g_host = nullptr;

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI CreateVeveStore(IHost* host, IVeveStore** out)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    try {
        g_host = host;
        *out = new (std::nothrow) VeveStore(host, nullptr);
    } catch (...) {
        *out = nullptr;
    }
    return 0;
}

extern "C" int WINAPI DestroyVeveStore(IVeveStore* store)
{
    if (!store) {
        return -1;
    }
    try {
        delete static_cast<VeveStore*>(store);
    } catch (...) {
    }
    return 0;
}

// qvres.dll: export 1 makes the resource manager.
#include <windows.h>

#include <new>

#include "ResourceManager.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI CreateResourceManager(IResourceManager** out)
{
    // A null out is refused with -1 before anything is allocated, so no manager is made.
    if (!out) {
        return -1;
    }
    *out = new (std::nothrow) ResourceManager();
    return 0;
}

#include <windows.h>

#include "IResourceManager.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The resource manager comes in a later step. Until then the export holds its ordinal, refuses and touches
// nothing; its argument list is the real one, so that the caller's stack is cleaned up as it expects.
extern "C" int WINAPI CreateResourceManager(IResourceManager**)
{
    return -1;
}

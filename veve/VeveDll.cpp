#include <windows.h>

#include "veve/IVeveModel.h"

struct IHost;
struct IDispatcher;
struct IVeveInfo;

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The Veve component's create and destroy exports hold ordinals 1 and 2 so that the ordinal table never moves.
// The component itself comes later; until then both refuse and touch nothing. Their argument lists are those of
// the real exports, so that a caller's stack is cleaned up as it expects.
extern "C" int WINAPI CreateVeve(IHost*, IDispatcher**, IVeveInfo**)
{
    return -1;
}

extern "C" int WINAPI DestroyVeve(IDispatcher*)
{
    return -1;
}

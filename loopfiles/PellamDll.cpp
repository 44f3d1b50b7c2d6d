#include <windows.h>

struct IHost;
struct IVeveStore;

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The loop store comes in a later step. Until then both exports hold their ordinals, refuse and touch nothing;
// their argument lists are the real ones, so that a caller's stack is cleaned up as it expects.
extern "C" int WINAPI CreateVeveStore(IHost*, IVeveStore**)
{
    return -1;
}

extern "C" int WINAPI DestroyVeveStore(IVeveStore*)
{
    return -1;
}

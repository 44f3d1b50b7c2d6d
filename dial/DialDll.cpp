#include <windows.h>

struct IHost;
struct IDial;

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The dial comes in a later step. Until then both exports hold their ordinals, refuse and touch nothing; their
// argument lists are the real ones, so that a caller's stack is cleaned up as it expects.
extern "C" int WINAPI CreateDial(IHost*, IDial**)
{
    return -1;
}

extern "C" int WINAPI DestroyDial(IDial*)
{
    return -1;
}

#include <windows.h>

struct IHost;
struct IDial;

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The dial comes in a later step. Until then both exports hold their ordinals, refuse and touch nothing; their
// argument lists are the real ones, so that a caller's stack is cleaned up as it expects. A refusal leaves no
// out-parameter holding what the caller had in it.
extern "C" int WINAPI CreateDial(IHost*, IDial** out)
{
    if (out) {
        *out = nullptr;
    }
    return -1;
}

extern "C" int WINAPI DestroyDial(IDial*)
{
    return -1;
}

#include <windows.h>

struct IHost;
struct IVeveMiniMap;
struct IGuiControl;

// The mini-map comes in a later step. Until then the entry point only succeeds, and the other exports hold their
// ordinals, refuse and touch nothing; their argument lists are the real ones, so that a caller's stack is cleaned
// up as it expects.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" int WINAPI RegisterMapControl(IHost*)
{
    return -1;
}

// A refusal leaves no out-parameter holding what the caller had in it.
extern "C" int WINAPI CreateMiniMap(IHost*, IVeveMiniMap** out, IGuiControl*)
{
    if (out) {
        *out = nullptr;
    }
    return -1;
}

extern "C" int WINAPI DestroyMiniMap(IVeveMiniMap*)
{
    return -1;
}

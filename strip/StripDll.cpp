#include <windows.h>

struct IHost;
struct IDispatcher;
struct IStrip;

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The Strip component comes in a later step. Until then both exports hold their ordinals, refuse and touch
// nothing; their argument lists are the real ones, so that a caller's stack is cleaned up as it expects. A
// refusal leaves no out-parameter holding what the caller had in it.
extern "C" int WINAPI CreateStrip(IHost*, IDispatcher** out, IStrip** strip)
{
    if (out) {
        *out = nullptr;
    }
    if (strip) {
        *strip = nullptr;
    }
    return -1;
}

extern "C" int WINAPI DestroyStrip(IDispatcher*)
{
    return -1;
}

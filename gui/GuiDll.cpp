#include <windows.h>

struct IGuiManager;

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The GUI manager comes in a later step. Until then the export holds its ordinal, refuses and touches nothing;
// its argument list is the real one, so that the caller's stack is cleaned up as it expects.
extern "C" int WINAPI CreateGuiManager(IGuiManager**)
{
    return -1;
}

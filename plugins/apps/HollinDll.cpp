#include <windows.h>

struct AppHandlerList;

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The handlers come in a later step. Until then the plug-in reports no valid interface version, so a loop store
// unloads it at once, and the other exports refuse and touch nothing.
extern "C" int WINAPI zpl_GetVersion()
{
    return -1;
}

extern "C" int WINAPI zpl_Register(AppHandlerList*)
{
    return -1;
}

extern "C" int WINAPI zpl_Free(AppHandlerList*)
{
    return -1;
}

// Hollin.zpl's exports: the plug-in contract of the loop store, found by name.
#include <windows.h>

#include "Handlers.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" int WINAPI zpl_GetVersion()
{
    return kAppPluginVersion;
}

// Nothing thrown inside may reach the loop store, which is another module.
extern "C" int WINAPI zpl_Register(AppHandlerList* list)
{
    try {
        return RegisterHandlers(list);
    } catch (...) {
        return -1;
    }
}

extern "C" int WINAPI zpl_Free(AppHandlerList* list)
{
    try {
        return FreeHandlers(list);
    } catch (...) {
        return -1;
    }
}

#include <windows.h>

#include "GuiManager.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// Export #1. A manager that cannot be made is a failure, never an empty success.
extern "C" int WINAPI CreateGuiManager(IGuiManager** out)
{
    if (!out) {
        return -1;
    }
    *out = nullptr;
    try {
        *out = GuiManager::Create();
    } catch (...) {
        *out = nullptr;
    }
    return *out ? 0 : -1;
}

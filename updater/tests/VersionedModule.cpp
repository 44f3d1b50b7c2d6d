// A module of the updater tests: a DLL that does nothing, built once per version resource it carries.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

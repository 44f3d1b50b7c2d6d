#include <windows.h>
#include <objbase.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The info tip comes in a later step. Until then the server serves no class and registers nothing; it holds no
// object, so it may always be unloaded.
extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    return S_OK;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, void** out)
{
    if (out) {
        *out = nullptr;  // COM's rule for every failed request
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT WINAPI DllRegisterServer()
{
    return E_FAIL;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    return E_FAIL;
}

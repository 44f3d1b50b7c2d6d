// MWShellExt.dll's four entry points: an in-process COM server of the loop files' info tip.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "shellext/RegistrarScript.h"
#include "shellext/ShellExt.h"
#include "shellext/ShellExtIds.h"
#include "shellext/ShellExtResources.h"

namespace {

HINSTANCE g_instance = nullptr;

bool ModulePath(char* path, DWORD size)
{
    DWORD n = GetModuleFileNameA(g_instance, path, size);
    return n > 0 && n < size;
}

// Runs the registration script held as REGISTRY resource `id`, one way or the other.
HRESULT RunScript(int id, const char* module, bool registering)
{
    HRSRC found = FindResourceA(g_instance, MAKEINTRESOURCEA(id), "REGISTRY");
    HGLOBAL loaded = found ? LoadResource(g_instance, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    DWORD size = found ? SizeofResource(g_instance, found) : 0;
    if (!bytes || size == 0) {
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    try {
        std::string text(bytes, size);
        return RunRegistrarScript(text.c_str(), HKEY_CLASSES_ROOT, module, registering);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT RegisterTypeLibrary(const char* module)
{
    WCHAR path[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, module, -1, path, MAX_PATH)) {
        return E_FAIL;
    }
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &library);
    if (FAILED(hr)) {
        return hr;
    }
    WCHAR folder[MAX_PATH];
    lstrcpynW(folder, path, MAX_PATH);
    if (WCHAR* slash = wcsrchr(folder, L'\\')) {
        *slash = L'\0';
    }
    hr = RegisterTypeLib(library, path, folder);
    library->Release();
    return hr;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow()
{
    return ShellExtModuleLocks() == 0 ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (clsid != kShellExtClsid) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    IClassFactory* factory = NewShellExtFactory();
    if (!factory) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = factory->QueryInterface(iid, out);
    factory->Release();
    return hr;
}

extern "C" HRESULT WINAPI DllRegisterServer()
{
    char module[MAX_PATH];
    if (!ModulePath(module, sizeof module)) {
        return E_FAIL;
    }
    HRESULT hr = RunScript(SHELLEXT_SCRIPT_APPID, module, true);
    if (SUCCEEDED(hr)) {
        hr = RunScript(SHELLEXT_SCRIPT_CLASS, module, true);
    }
    if (SUCCEEDED(hr)) {
        hr = RegisterTypeLibrary(module);
    }
    return hr;
}

// Everything DllRegisterServer added goes, in the reverse order; the first failure is reported, but the later
// steps are still taken so that as little as possible is left behind.
extern "C" HRESULT WINAPI DllUnregisterServer()
{
    char module[MAX_PATH];
    if (!ModulePath(module, sizeof module)) {
        return E_FAIL;
    }
    // A type library that is not registered is nothing to remove (the system reports it as a failure).
    HRESULT hr = S_OK;
    HKEY registered = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "TypeLib\\" MW_SHELLEXT_LIBID_TEXT "\\1.0", 0, KEY_READ, &registered) ==
        ERROR_SUCCESS) {
        RegCloseKey(registered);
        hr = UnRegisterTypeLib(kShellExtLibid, 1, 0, LOCALE_NEUTRAL, SYS_WIN32);
    }
    HRESULT classes = RunScript(SHELLEXT_SCRIPT_CLASS, module, false);
    HRESULT appId = RunScript(SHELLEXT_SCRIPT_APPID, module, false);
    return FAILED(hr) ? hr : FAILED(classes) ? classes : appId;
}

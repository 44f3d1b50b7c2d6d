/*
 * Turns a library path into a set of callable entry points, all or none. Load resolves the path,
 * maps the library and looks up its exports; module_ is set only once every lookup has succeeded,
 * and the header's wrappers test it before calling. Free clears that handle.
 */
#include <windows.h>

#include "hook/HookDll.h"
#include "common/Text.h"

#include <cstring>

namespace {

template <class Fn>
bool Bind(HMODULE module, WORD ordinal, Fn* out)
{
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
    return *out != nullptr;
}

// A bare file name is taken from the folder of the module holding this code (the program's folder), never from
// the search path: a library of that name in the current folder must not be loaded into every process.
bool ResolvePath(const char* path, char* out, int size)
{
    if (strchr(path, '\\') || strchr(path, '/') || strchr(path, ':')) {
        return CopyText(out, size, path) == static_cast<int>(strlen(path));
    }
    HMODULE self = nullptr;
    // Looked up by an address inside this code, so it also works from within a DLL; the reference
    // count is untouched, so self must not be freed.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&ResolvePath), &self)) {
        return false;
    }
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(self, folder, MAX_PATH);
    // A return equal to the buffer size means the path was cut.
    if (n == 0 || n >= MAX_PATH) {
        return false;
    }
    char* slash = strrchr(folder, '\\');
    if (!slash) {
        return false;
    }
    *slash = '\0';
    // With 260 bytes, a returned length of 258 is the longest accepted.
    return FormatText(out, size, "%s\\%s", folder, path) < size - 1;
}

}  // namespace

bool HookDll::Load(const char* path)
{
    // Freed first, so a failed load leaves nothing loaded.
    Free();
    char resolved[MAX_PATH];
    if (!path || !path[0] || !ResolvePath(path, resolved, sizeof resolved)) {
        return false;
    }
    HMODULE module = LoadLibraryA(resolved);
    if (!module) {
        return false;
    }
    const bool bound = Bind(module, kInstallHooksOrdinal, &install_) &&
                       Bind(module, kUninstallHooksOrdinal, &uninstall_) &&
                       Bind(module, kSetHookNotifyThreadOrdinal, &setNotifyThread_) &&
                       Bind(module, kSetHookEnabledOrdinal, &setEnabled_) &&
                       Bind(module, kSetHookKeySwallowingOrdinal, &setKeySwallowing_) &&
                       Bind(module, kSetHookHotKeysOrdinal, &setHotKeys_) &&
                       Bind(module, kSetHookRunValueOrdinal, &setRunValue_);
    if (!bound) {
        // Entries already bound keep stale addresses, but module_ is still null, so no wrapper
        // calls them.
        FreeLibrary(module);
        return false;
    }
    module_ = module;
    return true;
}

void HookDll::Free()
{
    if (module_) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
}

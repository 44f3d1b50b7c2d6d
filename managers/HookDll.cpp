/*
 * Loads the hook library and looks up its seven entry points by ordinal, all or nothing. The
 * constructor stores the module handle only once every lookup has succeeded, and the destructor
 * unloads the library only if that handle is set.
 */
#include <windows.h>

#include "HookDll.h"

namespace {

template <class Fn>
bool Bind(HMODULE module, WORD ordinal, Fn* out)
{
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
    return *out != nullptr;
}

}  // namespace

HookDll::HookDll(const char* path)
{
    if (!path || !path[0]) {
        return;
    }
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        return;
    }
    // The chain stops at the first ordinal that is not found, leaving the later pointers
    // untouched.
    const bool bound = Bind(module, kInstallHooksOrdinal, &install_) &&
                       Bind(module, kUninstallHooksOrdinal, &uninstall_) &&
                       Bind(module, kSetHookNotifyThreadOrdinal, &setNotifyThread_) &&
                       Bind(module, kSetHookEnabledOrdinal, &setEnabled_) &&
                       Bind(module, kSetHookKeySwallowingOrdinal, &setKeySwallowing_) &&
                       Bind(module, kSetHookHotKeysOrdinal, &setHotKeys_) &&
                       Bind(module, kSetHookRunValueOrdinal, &setRunValue_);
    if (!bound) {
        FreeLibrary(module);
        return;
    }
    // Stored last, so a library already freed above is not freed again by the destructor.
    module_ = module;
}

HookDll::~HookDll()
{
    if (module_) {
        FreeLibrary(module_);
    }
}

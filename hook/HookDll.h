// MWHook.DLL's exports bound by ordinal, for the programs that drive the library.
#pragma once
#include <windows.h>

#include "hook/HookApi.h"

// MWHook.DLL bound by ordinal, the one binder of its exports (the hook manager's, and the hook tests'): its
// seven exports bound by ordinal, freed at the end. A library that lacks any of them is not used at all (each
// call then answers -1), so a stray older copy beside the program cannot be half driven. A bare file name is
// looked for only in the folder of the module that holds this code. The bound entries change only in Load and
// Free: while loaded, any thread may call them.
class HookDll {
public:
    HookDll() = default;
    explicit HookDll(const char* path) { Load(path); }
    HookDll(const HookDll&) = delete;
    HookDll& operator=(const HookDll&) = delete;
    ~HookDll() { Free(); }

    // True when the library is loaded with all its exports (an earlier one is freed first).
    bool Load(const char* path);
    void Free();
    bool IsLoaded() const { return module_ != nullptr; }

    int InstallHooks() { return module_ ? install_() : -1; }
    int UninstallHooks() { return module_ ? uninstall_() : -1; }
    int SetNotifyThread(DWORD threadId) { return module_ ? setNotifyThread_(threadId) : -1; }
    int SetEnabled(bool enabled) { return module_ ? setEnabled_(enabled ? TRUE : FALSE) : -1; }
    int SetKeySwallowing(bool swallow) { return module_ ? setKeySwallowing_(swallow ? TRUE : FALSE) : -1; }
    int SetHotKeys(const DWORD* hotKeys) { return module_ ? setHotKeys_(hotKeys) : -1; }
    int SetRunValue(DWORD runValue) { return module_ ? setRunValue_(runValue) : -1; }

private:
    HMODULE module_ = nullptr;
    InstallHooksFn install_ = nullptr;
    UninstallHooksFn uninstall_ = nullptr;
    SetHookNotifyThreadFn setNotifyThread_ = nullptr;
    SetHookEnabledFn setEnabled_ = nullptr;
    SetHookKeySwallowingFn setKeySwallowing_ = nullptr;
    SetHookHotKeysFn setHotKeys_ = nullptr;
    SetHookRunValueFn setRunValue_ = nullptr;
};

#pragma once
#include <windows.h>

// What the hook manager needs to drive MWHook.DLL. The library is bound by ordinal only; the numbers below are its
// contract with every installer and must never change.

#define MW_HOOK_DLL_NAME "MWHook.DLL"

enum HookExport : WORD {
    kInstallHooksOrdinal = 1,
    kUninstallHooksOrdinal = 2,
    kSetHookNotifyThreadOrdinal = 3,
    kSetHookEnabledOrdinal = 4,
    kSetHookKeySwallowingOrdinal = 5,
    kSetHookHotKeysOrdinal = 6,
    kSetHookRunValueOrdinal = 7,
};

typedef int(WINAPI* InstallHooksFn)();
typedef int(WINAPI* UninstallHooksFn)();
typedef int(WINAPI* SetHookNotifyThreadFn)(DWORD threadId);
typedef int(WINAPI* SetHookEnabledFn)(BOOL enabled);
typedef int(WINAPI* SetHookKeySwallowingFn)(BOOL swallow);
typedef int(WINAPI* SetHookHotKeysFn)(const DWORD* hotKeys);
typedef int(WINAPI* SetHookRunValueFn)(DWORD runValue);

// Event codes of WM_MW_HOOKEVENT (wParam; lParam is the window).
enum HookEvent : WPARAM {
    kHookEventShown = 1,
    kHookEventGone = 2,
    kHookEventEnterSizeMove = 4,
    kHookEventExitSizeMove = 5,
    kHookEventScrollBegin = 6,
    kHookEventScrollEnd = 7,
};

// The private system commands (SC_MW_ACTIVATE, SC_MW_DROP) are honoured only when the high word of their wParam
// holds this run's value, which the installer hands to the library with SetHookRunValue (refused to every other
// program while the installer's hooks are in): a system command that merely has the same code, sent by a program
// for its own purposes or meant for an earlier run, does nothing. The value is no secret, since the library's
// shared block can be read by any program that loads it. The low word keeps the command code, whose low four bits
// stay clear as the system requires of WM_SYSCOMMAND.
inline WPARAM MakeHookCommand(UINT code, WORD runValue)
{
    return (static_cast<WPARAM>(runValue) << 16) | (code & 0xFFF0);
}

// A fresh non-zero run value for one run of the installer.
inline WORD MakeHookRunValue()
{
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    DWORD mix = counter.LowPart ^ (counter.HighPart * 0x9E3779B1u) ^ (GetCurrentProcessId() * 0x85EBCA6Bu) ^
                (GetTickCount() * 0xC2B2AE35u);
    mix ^= mix >> 16;
    mix *= 0x7FEB352Du;
    mix ^= mix >> 15;
    WORD value = static_cast<WORD>(mix ^ (mix >> 16));
    return value ? value : 1;
}

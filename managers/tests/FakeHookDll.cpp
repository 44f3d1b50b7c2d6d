/*
 * Stands in for the hook library by writing each call into one static record. GetFakeHookState
 * hands that record out by address, so a test reads and resets the same memory the exports write.
 * Every numbered setter notes its ordinal before it looks at its argument, which lets a test check
 * the order of calls as well as the values.
 */
#include <windows.h>

#include "FakeHookDll.h"

// A stand-in of MWHook.DLL with the same ordinals, which hooks nothing and records what it is told.

namespace {

FakeHookState g_state = {0, 0, 0, 0, -1, -1, {}, 0, 0, {}, 0};

void Note(int ordinal)
{
    // After 64 calls further ordinals are dropped and callCount stays at 64; the other counters go
    // on.
    if (g_state.callCount < static_cast<int>(sizeof g_state.calls / sizeof g_state.calls[0])) {
        g_state.calls[g_state.callCount++] = ordinal;
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" {

int WINAPI InstallHooks()
{
    Note(1);
    ++g_state.installs;
    return g_state.installResult;
}

int WINAPI UninstallHooks()
{
    Note(2);
    ++g_state.uninstalls;
    return 0;
}

int WINAPI SetHookNotifyThread(DWORD threadId)
{
    Note(3);
    g_state.notifyThread = threadId;
    return 0;
}

int WINAPI SetHookEnabled(BOOL enabled)
{
    Note(4);
    g_state.enabled = enabled ? 1 : 0;
    return 0;
}

int WINAPI SetHookKeySwallowing(BOOL swallow)
{
    Note(5);
    g_state.swallow = swallow ? 1 : 0;
    return 0;
}

int WINAPI SetHookHotKeys(const DWORD* hotKeys)
{
    Note(6);
    if (!hotKeys) {
        return -1;
    }
    ++g_state.hotKeyCalls;
    for (int i = 0; i < 6; ++i) {
        g_state.hotKeys[i] = hotKeys[i];
    }
    return 0;
}

int WINAPI SetHookRunValue(DWORD runValue)
{
    Note(7);
    g_state.runValue = runValue;
    return 0;
}

FakeHookState* WINAPI GetFakeHookState()
{
    return &g_state;
}

}  // extern "C"

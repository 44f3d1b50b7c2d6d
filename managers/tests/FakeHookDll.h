#pragma once
#include <windows.h>

// What the stand-in of the system hook library records of the calls the hook manager makes. The library hands
// out its one block through export 8; tests set installResult and clear the block between cases.
struct FakeHookState {
    int installResult;  // what InstallHooks answers
    int installs;
    int uninstalls;
    DWORD notifyThread;
    int enabled;   // -1 until set
    int swallow;   // -1 until set
    DWORD hotKeys[6];
    int hotKeyCalls;
    DWORD runValue;
    int calls[64];  // the ordinals called, in order
    int callCount;
};

typedef FakeHookState*(WINAPI* GetFakeHookStateFn)();
enum { kGetFakeHookStateOrdinal = 8 };

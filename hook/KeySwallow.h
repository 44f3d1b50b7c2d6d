#pragma once
#include <windows.h>

// Which keystrokes the keyboard hook discards while a hot key is held.
//
// A key's own key-down is processed before the thread's key state shows it, and a swallowed key-down may never
// show in it at all; so a key counts as held when the thread's key state says so, when it is the key being
// pressed right now, or when its key-down was swallowed and it is still physically down (a key-up that went to a
// thread without the hook must not leave it held for ever). A key-up is discarded exactly when its key-down was:
// the application sees every keystroke whole or not at all.

typedef SHORT(WINAPI* KeyStateFn)(int vk);

enum : DWORD {
    kHotKeyShift = 0x100,
    kHotKeyCtrl = 0x200,
    kHotKeyAlt = 0x400,
    kHotKeyUnset = 0x1000,
};

// Where the key states come from: GetKeyState and GetAsyncKeyState in the hook.
struct KeySources {
    KeyStateFn keyState;       // the hooked thread's key state (high bit: held)
    KeyStateFn physicalState;  // the keyboard's state now
};

struct KeyboardView {
    BYTE pressed;               // the key whose key-down is being processed; 0 for none
    const bool* swallowedDown;  // 256 entries: key-downs discarded whose key-ups are still to come
    KeySources sources;
};

bool IsHotKeyDown(DWORD value, const KeyboardView& keys);

// Decides one keystroke and keeps swallowedDown in step. swallowing: the hooks are enabled and key swallowing is on.
bool DiscardKeystroke(BYTE vk, bool keyUp, bool swallowing, const DWORD* hotKeys, int hotKeyCount,
                      bool* swallowedDown, const KeySources& sources);

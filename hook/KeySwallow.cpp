#include <windows.h>

#include "KeySwallow.h"

namespace {

// The hook is given the generic modifier codes, but the left and right codes stand for them too.
BYTE GenericKey(BYTE vk)
{
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

bool IsHeld(BYTE vk, const KeyboardView& keys)
{
    if (!vk) {
        return false;
    }
    if (keys.pressed && GenericKey(keys.pressed) == vk) {
        return true;
    }
    if (keys.swallowedDown[vk] && keys.sources.physicalState(vk) < 0) {
        return true;
    }
    return keys.sources.keyState(vk) < 0;
}

}  // namespace

bool IsHotKeyDown(DWORD value, const KeyboardView& keys)
{
    if (value & kHotKeyUnset) {
        return false;
    }
    if (!IsHeld(static_cast<BYTE>(value & 0xFF), keys)) {
        return false;
    }
    if ((value & kHotKeyAlt) && !IsHeld(VK_MENU, keys)) {
        return false;
    }
    if ((value & kHotKeyCtrl) && !IsHeld(VK_CONTROL, keys)) {
        return false;
    }
    if ((value & kHotKeyShift) && !IsHeld(VK_SHIFT, keys)) {
        return false;
    }
    return true;
}

bool DiscardKeystroke(BYTE vk, bool keyUp, bool swallowing, const DWORD* hotKeys, int hotKeyCount,
                      bool* swallowedDown, const KeySources& sources)
{
    BYTE key = GenericKey(vk);
    if (keyUp) {
        bool discard = swallowedDown[key];
        swallowedDown[key] = false;
        return discard;
    }
    bool discard = false;
    if (swallowing) {
        KeyboardView keys = {key, swallowedDown, sources};
        for (int i = 0; i < hotKeyCount && !discard; ++i) {
            discard = IsHotKeyDown(hotKeys[i], keys);
        }
    }
    // A key-down let through after one was swallowed (the hot key ended while the key repeats) makes the key the
    // application's again, key-up included.
    swallowedDown[key] = discard;
    return discard;
}

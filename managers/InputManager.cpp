#include <windows.h>

#include "IHookManager.h"
#include "strip/IStrip.h"
#include "InputManager.h"
#include "host/Commands.h"
#include "host/Settings.h"

namespace {

// Commands that repeat while their trigger is held come at most this often.
const DWORD kRepeatMs = 1000;

// The hot keys in the order in which they are tested: when several are down, the first one wins.
struct HotKeyCommand {
    int32_t Settings::*key;
    int cmd;
    intptr_t arg;
};
const HotKeyCommand kHotKeys[] = {
    {&Settings::ShowDesktop, CmdShowDesktop, 0},
    {&Settings::ArrangeVeve, CmdArrangeVeve, 0},
    {&Settings::Exit, CmdExit, 0},
    {&Settings::DiscreteMoveR, CmdStepFocus, 1},
    {&Settings::DiscreteMoveL, CmdStepFocus, -1},
    {&Settings::ShowDial, CmdToggleDial, 0},
};

float Ratio(int part, int whole)
{
    return static_cast<float>(static_cast<double>(part) / whole);
}

bool Elapsed(DWORD now, DWORD since, int32_t wait)
{
    return now - since >= static_cast<DWORD>(wait < 0 ? 0 : wait);
}

}  // namespace

InputManager::InputManager(IHost* host, IDispatcher* dispatcher, InputSource* source)
    : host_(host), source_(source ? source : Win32Input()), dispatcher(dispatcher)
{
}

int InputManager::Init()
{
    lastStripTrigger = 0;
    lastHotKeyPost = 0;
    userScrolling = false;
    middleDragging = false;
    topRestSince = 0;
    edgeRestSince = 0;
    scrollVelocity = 0.0f;
    // Without its handler the wheel would silently stop stepping: report that as a failed start.
    if (!dispatcher) {
        return -1;
    }
    return dispatcher->RegisterCommand(CmdWheel, CommandHandlerOf<InputManager, &InputManager::OnWheel>) < 0 ? -1 : 0;
}

int InputManager::OnTimer()
{
    Settings* settings = host_ ? host_->GetSettings() : nullptr;
    if (!settings) {
        return 0;
    }
    const InputSource::Screen screen = source_->ReadScreen();
    screenWidth = screen.width;
    screenHeight = screen.height;
    pixelsPerInchX = screen.ppiX;
    pixelsPerInchY = screen.ppiY;
    POINT at;
    if (source_->ReadCursor(&at)) {
        cursor = at;
    }
    const DWORD now = source_->Now();

    if (host_->IsInteractiveMode()) {
        ScrollAndStripStep(*settings, now);
    }
    // Hot keys work in every mode, also while the system is disabled or busy.
    if (settings->HotKeysActive) {
        HotKeyStep(*settings, now);
    }
    return 0;
}

int InputManager::OnWheel(intptr_t clicks)
{
    Settings* settings = host_ ? host_->GetSettings() : nullptr;
    if (clicks != 0 && settings && IsAsyncDown(settings->DiscreteMoveKey)) {
        host_->Post(CmdStepFocus, clicks);
    }
    return 0;
}

void InputManager::ScrollAndStripStep(const Settings& settings, DWORD now)
{
    // The rest time is not reset by the post, so a cursor that stays at the top asks again every second; the
    // Strip ignores the request while it is visible.
    if (TopEdgeTrigger(settings, now) < 0) {
        lastStripTrigger = 0;
    } else if (now - lastStripTrigger >= kRepeatMs) {
        host_->Post(CmdShowStrip, 0);
        lastStripTrigger = now;
    }

    const bool active = MiddleDragStep(settings) || EdgeScrollStep(settings, now);
    if (active) {
        // A middle drag that has not moved yet has no velocity and starts nothing.
        if (!userScrolling && scrollVelocity != 0.0f) {
            userScrolling = true;
            host_->Post(CmdUserScrollBegin, 0);
        }
    } else if (userScrolling) {
        userScrolling = false;
        scrollVelocity = 0.0f;
        host_->Post(CmdUserScrollEnd, 0);
    }
}

bool InputManager::MiddleDragStep(const Settings& settings)
{
    if (!settings.ScrollByWheel) {
        return false;
    }
    // The button is only watched: its clicks still reach the window under the cursor.
    if (!IsAsyncDown(VK_MBUTTON)) {
        middleDragging = false;
        return false;
    }
    if (!middleDragging) {
        if (cursor.x < 0 || cursor.y < 0 || cursor.x >= screenWidth || cursor.y >= screenHeight) {
            return false;
        }
        dragStartX = cursor.x;
        middleDragging = true;
    }
    if (pixelsPerInchX <= 0) {
        return false;
    }
    scrollVelocity = Ratio(cursor.x - dragStartX, pixelsPerInchX) * settings.ScrollSpeed * 0.4f;
    return true;
}

bool InputManager::EdgeScrollStep(const Settings& settings, DWORD now)
{
    // Once a scroll runs, the rest rules and the vertical band no longer apply: the cursor may drift up to 2 %
    // of the width away from the edge and keep scrolling.
    if (!userScrolling && !EdgeRestReady(settings, now)) {
        return false;
    }
    if (screenWidth < 2 || screenHeight < 1) {
        return false;
    }
    const float p = Ratio(cursor.x, screenWidth - 1);
    float b;
    if (p >= 0.0f && p < 0.02) {
        b = static_cast<float>((0.02 - p) * -50);
    } else if (p > 0.98 && p <= 1.0f) {
        b = static_cast<float>((p - 0.98) * 50);
    } else {
        return false;
    }
    if (b == 0.0f) {
        return false;
    }
    // Faster towards the edge and towards the top of the screen, never below 1 in magnitude.
    const float towardsTop = 1.0f - Ratio(cursor.y, screenHeight);
    scrollVelocity = b * towardsTop * settings.ScrollSpeed + (b > 0.0f ? 1.0f : -1.0f);
    return true;
}

bool InputManager::EdgeRestReady(const Settings& settings, DWORD now)
{
    if (middleDragging || !settings.ScrollByHover || IsScrollTracking()) {
        return false;
    }
    const bool atSide = cursor.x == 0 || cursor.x == screenWidth - 1;
    const float band = screenHeight > 1 ? Ratio(cursor.y, screenHeight - 1) : -1.0f;
    if (!atSide || band < 0.15f || band > 0.85f) {
        edgeRestSince = 0;
        return false;
    }
    int32_t wait = settings.ResponseTime;
    if (settings.ProtectScrolling) {
        // Dragging a window or a document to the edge needs no key: the user's hands are busy.
        if (!IsWindowMoving() && !IsOleDragActive()) {
            if (!IsProtectionKeyHeld(settings)) {
                return false;
            }
            wait = 0;
        }
    } else if (IsStripVisibleOrShowing()) {
        return false;
    }
    if (edgeRestSince == 0) {
        edgeRestSince = now;
    }
    return Elapsed(now, edgeRestSince, wait);
}

int InputManager::TopEdgeTrigger(const Settings& settings, DWORD now)
{
    const float along = screenWidth > 1 ? Ratio(cursor.x, screenWidth - 1) : -1.0f;
    if (cursor.y != 0 || along < 0.1f || along > 0.9f) {
        topRestSince = 0;
        return -1;
    }
    if (IsWindowMoving()) {
        return -1;
    }
    int32_t wait = settings.HoverUntilDisplay;
    if (settings.ProtectStrip && !IsOleDragActive()) {
        if (!IsProtectionKeyHeld(settings)) {
            return -1;
        }
        wait = 0;
    }
    if (topRestSince == 0) {
        topRestSince = now;
    }
    return Elapsed(now, topRestSince, wait) ? CmdShowStrip : -1;
}

bool InputManager::IsProtectionKeyHeld(const Settings& settings)
{
    // Outside normal mode (the Veve View is shown, or the system is busy) no protection applies.
    return host_->GetMode() != HostModeNormal || IsAsyncDown(settings.ProtectionKey);
}

void InputManager::HotKeyStep(const Settings& settings, DWORD now)
{
    // Six hot keys share three modifiers: each key's state is asked once per tick at most.
    KeyStates keys(this);
    const HotKeyCommand* picked = nullptr;
    for (const HotKeyCommand& hotKey : kHotKeys) {
        if (IsHotKeyDown(settings.*hotKey.key, keys)) {
            picked = &hotKey;
            break;
        }
    }
    if (!picked) {
        lastHotKeyPost = 0;  // releasing every hot key re-arms at once
        return;
    }
    if (now - lastHotKeyPost >= kRepeatMs) {
        host_->Post(picked->cmd, picked->arg);
        lastHotKeyPost = now;
    }
}

bool InputManager::KeyStates::Down(int vk)
{
    vk &= 0xFF;
    if (!(read[vk / 32] & (1u << (vk % 32)))) {
        read[vk / 32] |= 1u << (vk % 32);
        if (owner->IsAsyncDown(vk)) {
            down[vk / 32] |= 1u << (vk % 32);
        }
    }
    return (down[vk / 32] & (1u << (vk % 32))) != 0;
}

bool InputManager::IsHotKeyDown(int32_t value, KeyStates& keys)
{
    if (value & HotKeyNone) {
        return false;
    }
    // The asynchronous state: this thread's own key state follows only the key messages it reads itself, and
    // while the user works in another application the keyboard's messages go to that application's thread.
    // Modifiers that the value does not name are not checked. The modifiers come first: they are shared, and
    // at rest a hot key whose modifier is up needs no question about its own key.
    if (((value & HotKeyAlt) && !keys.Down(VK_MENU)) || ((value & HotKeyCtrl) && !keys.Down(VK_CONTROL)) ||
        ((value & HotKeyShift) && !keys.Down(VK_SHIFT))) {
        return false;
    }
    return keys.Down(value & 0xFF);
}

bool InputManager::IsWindowMoving()
{
    IHookManager* hook = host_->GetHookManager();
    return hook && hook->IsWindowMoving();
}

bool InputManager::IsOleDragActive()
{
    IHookManager* hook = host_->GetHookManager();
    return hook && hook->IsOleDragActive();
}

bool InputManager::IsScrollTracking()
{
    IHookManager* hook = host_->GetHookManager();
    return hook && hook->IsScrollTracking();
}

bool InputManager::IsStripVisibleOrShowing()
{
    IStrip* strip = host_->GetStrip();
    return strip && strip->IsVisibleOrShowing();
}

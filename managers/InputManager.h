#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "IInputManager.h"
#include "InputSource.h"
#include "host/IComponent.h"
#include "host/IHost.h"

struct Settings;

// The main-thread component that turns the cursor, the mouse buttons and the keyboard into commands on every
// tick of the host's main-thread timer: user scrolling from the side edges and from middle-button drags (with
// the velocity that the Veve's scroller reads), the strip trigger at the top edge, the six hot keys, and focus
// steps from wheel clicks while the discrete-move key is held. Not reference counted: the library's destroy
// export deletes it. Every setting is read from the host's block when it is needed, never cached.
class InputManager final : public MainThreadComponent, public IInputManager {
public:
    // The dispatcher is borrowed (the host owns it); a null source means the real machine.
    InputManager(IHost* host, IDispatcher* dispatcher, InputSource* source = nullptr);
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // IComponent
    int Init() override;
    int OnTimer() override;

    // IInputManager
    float GetScrollVelocity() override { return scrollVelocity; }
    bool IsEdgeScrolling() override { return userScrolling && !middleDragging; }

    // CmdWheel: signed wheel clicks from the hook manager.
    int OnWheel(intptr_t clicks);

private:
    void ScrollAndStripStep(const Settings& settings, DWORD now);
    bool MiddleDragStep(const Settings& settings);
    bool EdgeScrollStep(const Settings& settings, DWORD now);
    bool EdgeRestReady(const Settings& settings, DWORD now);
    int TopEdgeTrigger(const Settings& settings, DWORD now);
    bool IsProtectionKeyHeld(const Settings& settings);
    // The keys asked about during one tick, each asked of the system once.
    struct KeyStates {
        explicit KeyStates(InputManager* manager) : owner(manager) {}
        bool Down(int vk);
        InputManager* owner;
        unsigned read[8] = {};
        unsigned down[8] = {};
    };
    void HotKeyStep(const Settings& settings, DWORD now);
    bool IsHotKeyDown(int32_t value, KeyStates& keys);
    bool IsAsyncDown(int vk) { return (source_->AsyncKeyState(vk) & 0x8000) != 0; }
    bool IsWindowMoving();
    bool IsOleDragActive();
    bool IsScrollTracking();
    bool IsStripVisibleOrShowing();

    IHost* host_;
    InputSource* source_;

    IDispatcher* dispatcher;
    DWORD lastStripTrigger = 0;
    DWORD lastHotKeyPost = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int pixelsPerInchX = 0;
    int pixelsPerInchY = 0;  // read with the horizontal value; nothing scrolls vertically
    POINT cursor = {0, 0};
    // Read by the Veve thread without a lock: each is written whole here.
    std::atomic<bool> userScrolling{false};
    std::atomic<bool> middleDragging{false};
    int dragStartX = 0;
    DWORD topRestSince = 0;
    DWORD edgeRestSince = 0;
    std::atomic<float> scrollVelocity{0.0f};
};

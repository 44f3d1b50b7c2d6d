#pragma once
#include <windows.h>

#include "IObject.h"
#include "IWindow.h"
#include "IWindowEvents.h"

// What the owner of a tray icon hears: menu commands, the shell's mouse notifications and balloon events.
// Results are not looked at. Slot order shared with the host: never reorder.
struct ITrayListener : IObject {
    virtual int OnCommand(int id) = 0;
    virtual int OnLButtonDown() = 0;
    virtual int OnLButtonUp() = 0;
    virtual int OnLButtonDblClk() = 0;
    virtual int OnRButtonDown() = 0;
    virtual int OnRButtonUp() = 0;
    virtual int OnRButtonDblClk() = 0;
    virtual int OnBalloonShow() = 0;
    virtual int OnBalloonHide() = 0;
    virtual int OnBalloonTimeout() = 0;
    virtual int OnBalloonClick() = 0;
};

// One icon in the notification area (CreateObject type 6). The tray icon is the event handler of a hidden Window
// of its own, which receives the shell's notifications, the menu's commands and a once-a-second timer that puts
// the icon back after the task bar was restarted.
//
// The hidden window holds a reference to the tray icon, so the object lives until Destroy, whatever its owner
// releases: call Destroy before the last Release. Everything but Create, SetListener, SetMenuItemText and
// GetWindow answers -1 between Destroy (or before Create) and the next Create. Used on the creating thread only.
struct ITrayIcon : IWindowEvents {
    // The icon and menu stay the caller's (shared resources); the tip is cut to 127 characters.
    virtual int Create(HINSTANCE instance, HICON icon, HMENU menu, const char* tip, ITrayListener* listener) = 0;
    virtual int Destroy() = 0;
    virtual int SetListener(ITrayListener* listener) = 0;
    virtual int SetTip(const char* tip) = 0;
    // The icon it replaces is not destroyed.
    virtual int SetIcon(HICON icon) = 0;
    // -1 when the menu has no item with that command id.
    virtual int SetMenuItemText(unsigned id, const char* text) = 0;
    // Tracks the menu at the cursor; the chosen command arrives as ITrayListener::OnCommand.
    virtual int ShowMenu() = 0;
    // Until HideBalloon, every later change (tip, icon) shows the balloon again. Negative flags count as 0.
    virtual int ShowBalloon(const char* title, const char* text, int flags) = 0;
    virtual int HideBalloon() = 0;
    virtual IWindow* GetWindow() = 0;  // borrowed; null while destroyed
};

#pragma once
#include <windows.h>

// What the host's own command handlers act on besides the host's state: the full-screen test of the window
// services, the video device's surface restore, the tray's look, the proxy window and the loading window.
// The program gives the real pieces; tests give a recording stand-in.
struct HostEnvironment {
    virtual ~HostEnvironment() = default;
    virtual HWND GetFullScreenWindow() = 0;
    virtual int RestoreVideo() = 0;
    virtual bool HasTray() = 0;
    virtual void SetTrayLook(int enabled) = 0;
    virtual void SetProxyActive(bool active) = 0;
    virtual int ShowLoading() = 0;
    virtual void HideLoading() = 0;
    virtual void SetLoadingText(const char* text) = 0;
    // The first turn of the main loop ends with these: the updater, then on the very first run the tutorial.
    virtual void PlayTutorial() = 0;
    virtual void StartUpdater() = 0;
};

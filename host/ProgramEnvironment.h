#pragma once
#include <windows.h>

#include "HostEnvironment.h"
#include "WindowServices.h"

class System;

// What the host's handlers act on in the program: the system's own window services, video device, tray and
// proxy, and its loading window.
class ProgramEnvironment : public HostEnvironment {
public:
    void SetSystem(System* system) { system_ = system; }

    HWND GetFullScreenWindow() override;
    int RestoreVideo() override;
    bool HasTray() override;
    void SetTrayLook(int enabled) override;
    void SetProxyActive(bool) override {}  // the system drives its proxy window itself
    int ShowLoading() override;
    void HideLoading() override;
    void SetLoadingText(const char* text) override;
    void PlayTutorial() override;
    // Opens "QuorvaneUpdate.exe" beside the program, hidden, with the program's file, product key and name.
    void StartUpdater() override;

private:
    System* system_ = nullptr;
};

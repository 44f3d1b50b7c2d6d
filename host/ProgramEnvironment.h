#pragma once
#include <windows.h>

#include "HostEnvironment.h"

// The window covering the whole primary screen from its top-left corner (a game, a presentation), or null. The
// desktop is not one: neither the shell's "Progman" window nor the system's desktop window, which is what is
// found at the corner when nothing else is there.
HWND FindFullScreenWindow();
// The test of one root window against a screen of the given size.
bool IsFullScreenWindow(HWND root, int screenWidth, int screenHeight);

// What the host's handlers act on in the program. Pieces whose libraries are not part of the program yet (video
// restore, tray, loading window, tutorial) do nothing here until they come.
class ProgramEnvironment : public HostEnvironment {
public:
    HWND GetFullScreenWindow() override { return FindFullScreenWindow(); }
    int RestoreVideo() override { return 0; }
    bool HasTray() override { return false; }
    void SetTrayLook(int) override {}
    void SetProxyActive(bool) override {}
    int ShowLoading() override { return 0; }
    void HideLoading() override {}
    void SetLoadingText(const char*) override {}
    void PlayTutorial() override {}
    // Opens "QuorvaneUpdate.exe" beside the program, hidden, with the program's file, product key and name.
    void StartUpdater() override;
};

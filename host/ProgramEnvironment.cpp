/*
 * Carries out the host's requests by passing them on to the parts of the System given to
 * SetSystem. The parts are asked for again at each call and no pointer to them is kept, so a
 * request made while a part is absent finds null and does nothing or returns a neutral answer.
 * StartUpdater alone needs no System, just the program's folder.
 */
#include <windows.h>
#include <shellapi.h>

#include "ProgramEnvironment.h"
#include "ProgramFolder.h"
#include "System.h"
#include "TrayMenu.h"
#include "WaitWindows.h"
#include "common/Text.h"
#include "video/IVideoDevice.h"

HWND ProgramEnvironment::GetFullScreenWindow()
{
    IWindowServices* services = system_ ? system_->GetWindowServices() : nullptr;
    // Without window services the search runs directly, so a caller gets a real answer even before
    // SetSystem.
    return services ? services->GetFullScreenWindow() : FindFullScreenWindow();
}

int ProgramEnvironment::RestoreVideo()
{
    IVideoDevice* video = system_ ? system_->GetVideo() : nullptr;
    // No video device means nothing to restore, which counts as 0 and not as a failure.
    return video ? video->RestoreAll() : 0;
}

bool ProgramEnvironment::HasTray()
{
    return system_ && system_->GetTray();
}

void ProgramEnvironment::SetTrayLook(int enabled)
{
    if (TrayMenu* tray = system_ ? system_->GetTray() : nullptr) {
        tray->SetLook(enabled);
    }
}

// A loading window that cannot take its picture of the screen stays hidden; the mode still changes.
int ProgramEnvironment::ShowLoading()
{
    if (LoadingWindow* loading = system_ ? system_->GetLoadingWindow() : nullptr) {
        loading->Show();
    }
    return 0;
}

void ProgramEnvironment::HideLoading()
{
    if (LoadingWindow* loading = system_ ? system_->GetLoadingWindow() : nullptr) {
        loading->Hide();
    }
}

void ProgramEnvironment::SetLoadingText(const char* text)
{
    if (LoadingWindow* loading = system_ ? system_->GetLoadingWindow() : nullptr) {
        loading->SetText(text);
    }
}

void ProgramEnvironment::PlayTutorial()
{
    if (TrayMenu* tray = system_ ? system_->GetTray() : nullptr) {
        tray->PlayTutorialSoon();
    }
}

void ProgramEnvironment::StartUpdater()
{
    char folder[MAX_PATH];
    if (GetProgramFolder(folder, sizeof folder) != 0) {
        return;
    }
    char updater[MAX_PATH];
    // The folder comes without a trailing backslash, so the format adds it: "C:\Apps" gives
    // "C:\Apps\QuorvaneUpdate.exe".
    FormatText(updater, sizeof updater, "%s\\QuorvaneUpdate.exe", folder);
    ShellExecuteA(nullptr, "open", updater, "Marrowins.exe Marrowins2 Marrowins", folder, SW_HIDE);
}

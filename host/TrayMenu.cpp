#include <windows.h>
#include <shellapi.h>

#include "Commands.h"
#include "IHost.h"
#include "MessageWait.h"
#include "ProgramFolder.h"
#include "TrayMenu.h"
#include "common/ObjectFactory.h"
#include "common/Text.h"

TrayMenu::TrayMenu(IHost* host, HINSTANCE resources, const PageWindowServices& pages)
    : host_(host),
      resources_(resources),
      about_(new AboutDialog(host->GetResources(), resources, pages)),
      tutorial_(new TutorialWindow(host->GetResources(), pages)),
      shellOpen_(pages.shellOpen)
{
}

namespace {

// The tray whose tutorial waits for the message loop (one tray per program, on the main thread).
TrayMenu* g_deferredTray = nullptr;

}  // namespace

TrayMenu::~TrayMenu()
{
    if (deferredPlay_) {
        KillTimer(nullptr, deferredPlay_);
        g_deferredTray = nullptr;
    }
    // The About dialog is owned by the icon's hidden window: it goes before the window takes it along.
    delete about_;
    delete tutorial_;
    if (icon_) {
        icon_->Destroy();
        icon_->Release();
    }
    if (menu_) {
        DestroyMenu(menu_);
    }
}

int TrayMenu::Create(int look)
{
    if (icon_) {
        return -1;
    }
    icon_ = NewObject<ITrayIcon>(ObjectTypeTrayIcon);
    menu_ = LoadMenuA(resources_, MAKEINTRESOURCEA(IdTrayMenu));
    popup_ = menu_ ? GetSubMenu(menu_, 0) : nullptr;
    HICON icon = LoadIconA(resources_, MAKEINTRESOURCEA(look ? IdIconEnabled : IdIconDisabled));
    if (!icon_ || !popup_ || icon_->Create(resources_, icon, popup_, "Marrowins", this) != 0) {
        if (icon_) {
            icon_->Release();
            icon_ = nullptr;
        }
        if (menu_) {
            DestroyMenu(menu_);
        }
        menu_ = popup_ = nullptr;
        return -1;
    }
    SetLook(look);
    return 0;
}

void TrayMenu::SetLook(int look)
{
    look_ = look ? 1 : 0;
    if (!icon_) {
        return;
    }
    icon_->SetIcon(LoadIconA(resources_, MAKEINTRESOURCEA(look_ ? IdIconEnabled : IdIconDisabled)));
    icon_->SetTip(look_ ? "Marrowins" : "Marrowins (Disabled)");
    icon_->SetMenuItemText(IdEnableDisable, look_ ? "Disable" : "Enable");
    const UINT state = MF_BYCOMMAND | (look_ ? MF_ENABLED : MF_GRAYED);
    EnableMenuItem(popup_, IdShowDesktop, state);
    EnableMenuItem(popup_, IdArrangeWindows, state);
    defaultId_ = look_ ? IdShowDesktop : IdEnableDisable;
    SetMenuDefaultItem(popup_, defaultId_, FALSE);
}

int TrayMenu::PlayTutorial()
{
    if (tutorial_->IsPlaying()) {
        return -1;  // a second play while it runs does nothing
    }
    if (tutorial_->Play() != 0) {
        tutorial_->Close();
        return -1;
    }
    return 0;
}

// The tutorial's question or page waits for the user while commands go on arriving: played from the message
// loop, its own modal loop serves them. Never inside a wait (an Execute's, whose timer dispatch would start it
// there): the play waits for the loop.
void TrayMenu::PlayTutorialSoon()
{
    if (deferredPlay_ || g_deferredTray) {
        return;
    }
    deferredPlay_ = SetTimer(nullptr, 0, 0, PlayDeferred);
    if (deferredPlay_) {
        g_deferredTray = this;
    }
}

void CALLBACK TrayMenu::PlayDeferred(HWND, UINT, UINT_PTR timer, DWORD)
{
    if (IsInsideWait()) {
        return;  // the timer comes again
    }
    KillTimer(nullptr, timer);
    TrayMenu* tray = g_deferredTray;
    g_deferredTray = nullptr;
    if (tray && tray->deferredPlay_ == timer) {
        tray->deferredPlay_ = 0;
        tray->PlayTutorial();
    }
}

int TrayMenu::OnCommand(int id)
{
    switch (id) {
    case IdShowDesktop:
        host_->Post(CmdShowDesktop, 0);
        break;
    case IdArrangeWindows:
        host_->Post(CmdArrangeVeve, 0);
        break;
    case IdEnableDisable:
        host_->Execute(look_ ? CmdDisable : CmdEnable, EnableLevelUser);
        break;
    case IdHelp: {
        char folder[MAX_PATH], help[MAX_PATH];
        if (GetProgramFolder(folder, sizeof folder) == 0 &&
            FormatText(help, sizeof help, "%s\\Marrowins.chm", folder) < static_cast<int>(sizeof help) - 1) {
            shellOpen_(nullptr, "open", help, nullptr, nullptr, SW_SHOWNORMAL);
        }
        break;
    }
    case IdPlayTutorial:
        PlayTutorial();
        break;
    case IdAbout:
        if (!about_->IsOpen()) {
            IWindow* window = icon_ ? icon_->GetWindow() : nullptr;
            about_->Open(window ? window->GetHwnd() : nullptr);
        }
        break;
    case IdExit:
        host_->Execute(CmdExit, 0);
        break;
    default:
        break;
    }
    return 0;
}

int TrayMenu::OnLButtonDblClk()
{
    // A grayed default item would do nothing; SetLook keeps the default on an enabled item.
    return OnCommand(defaultId_);
}

int TrayMenu::OnRButtonUp()
{
    return icon_ ? icon_->ShowMenu() : -1;
}

#pragma once
#include <windows.h>

#include "PageWindows.h"
#include "common/ITrayIcon.h"
#include "common/RefCounted.h"

struct IHost;

// Resource ids of the tray (the program's resources).
enum TrayResources {
    IdIconEnabled = 104,
    IdIconDisabled = 105,
    IdTrayMenu = 111,
    IdShowDesktop = 40014,
    IdArrangeWindows = 40015,
    IdEnableDisable = 40016,
    IdHelp = 40020,
    IdPlayTutorial = 40021,
    IdAbout = 40023,
    IdExit = 40003,
};

// The notification-area icon and its menu: the listener of a common-library tray icon, on the main thread.
// Not counted: the host owns it.
class TrayMenu final : public NotCounted<ITrayListener> {
public:
    TrayMenu(IHost* host, HINSTANCE resources, const PageWindowServices& pages = PageWindowServices());
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;
    ~TrayMenu();

    // -1 when it exists already or the icon cannot be made.
    int Create(int look);
    // 1 enabled, 0 disabled.
    void SetLook(int look);
    // Plays the tutorial; what a failed play made is closed again.
    int PlayTutorial();
    // Plays it from the thread's message loop, once the caller's turn is over (the first run's start-up).
    void PlayTutorialSoon();

    int OnCommand(int id) override;
    int OnLButtonDown() override { return 0; }
    int OnLButtonUp() override { return 0; }
    int OnLButtonDblClk() override;
    int OnRButtonDown() override { return 0; }
    int OnRButtonUp() override;
    int OnRButtonDblClk() override { return 0; }
    int OnBalloonShow() override { return 0; }
    int OnBalloonHide() override { return 0; }
    int OnBalloonTimeout() override { return 0; }
    int OnBalloonClick() override { return 0; }

    ITrayIcon* GetIcon() { return icon_; }
    HMENU GetPopup() { return popup_; }
    int GetLook() const { return look_; }
    int GetDefaultCommand() const { return defaultId_; }
    AboutDialog* GetAbout() { return about_; }
    TutorialWindow* GetTutorial() { return tutorial_; }

private:
    static void CALLBACK PlayDeferred(HWND, UINT, UINT_PTR timer, DWORD);

    IHost* host_;
    HINSTANCE resources_;
    ITrayIcon* icon_ = nullptr;
    int look_ = 0;
    HMENU menu_ = nullptr;
    HMENU popup_ = nullptr;
    int defaultId_ = IdEnableDisable;
    AboutDialog* about_;
    TutorialWindow* tutorial_;
    decltype(PageWindowServices::shellOpen) shellOpen_;
    UINT_PTR deferredPlay_ = 0;
};

#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/StringHolder.h"
#include "gui/IWindowListener.h"
#include "host/IComponent.h"
#include "strip/IStrip.h"
#include "strip/IStripSite.h"
#include "strip/StripHost.h"

struct IHost;
struct ISkinWindow;
struct IVeveMiniMap;
struct IDial;
class StripPanel;

// The strip's menu items.
enum StripMenuIds : int {
    kMenuSave = 335,
    kMenuSaveAs = 336,
    kMenuMail = 337,
    kMenuFeedback = 338,
    kMenuSupport = 339,
    kMenuTellFriend = 340,
    kMenuUpdateImage = 342,
};

// What the auto-hide test weighs, gathered at one timer tick.
struct AutoHideFacts {
    bool visible;               // the strip window is visible
    bool focusOnSearchBox;      // the keyboard focus is on the strip's edit box
    bool focusOutsideStrip;     // the focus is on a window whose root is not the strip (a panel)
    bool nearStrip;                  // the cursor is over the strip or just below it, or a window is being moved
    bool leftButtonDown;
    bool foregroundElsewhere;   // the foreground window belongs to another thread than the strip's
    DWORD sinceNear;            // milliseconds since the cursor was last near
    DWORD hideTime;
    bool panelOpen;
};
enum AutoHideDecision { AutoHideStay, AutoHideStayNear, AutoHideHide };
// The first rule that applies decides; AutoHideStayNear means the cursor is near now.
AutoHideDecision DecideAutoHide(const AutoHideFacts& facts);

// The Strip component: the strip bar on its own thread, the panel below it, the mini-map and the dial.
class StripComponent final : public IComponent, public DefaultWindowListener, public IStrip, public IStripSite {
public:
    explicit StripComponent(IDispatcher* dispatcher);
    ~StripComponent();
    StripComponent(const StripComponent&) = delete;
    StripComponent& operator=(const StripComponent&) = delete;

    // IComponent
    int Init() override;
    int OnTimer() override { return 0; }
    int ThreadInit() override;
    int Run() override;
    int ThreadExit() override;
    void OnThreadMessage(MSG*) override {}

    // The strip window's listener
    void OnCommand(int id, int code) override;
    void OnShown() override;
    void OnHidden() override;
    void OnSize(int width, int height) override;
    void OnTimer(int id) override;
    void OnExitSizeMove() override;
    void OnCtlColor(HDC dc, int controlId, COLORREF* back, COLORREF* text, HBRUSH* brush) override;

    // IStrip
    bool IsShown() override { return shown_; }
    bool IsVisibleOrShowing() override { return visible_ || showing_; }
    int OpenUrl(const char* url) override;
    int OpenRelativeUrl(const char* base, const char* url, int ignored) override;
    int CombineUrl(const char* base, const char* url, char* out) override;
    bool IsFriendWindowVisible() override;

    // Commands
    int OnShowStrip(intptr_t flags);
    int OnHideStrip(intptr_t flags);
    int OnSettingsChanged(intptr_t);
    int OnVeveNameChanged(intptr_t);
    int OnDisplayChanged(intptr_t);
    int OnRefreshMap(intptr_t flags);
    int OnOpenLinks(intptr_t links);
    int OnOpenVeveFile(intptr_t path);
    int OnToggleDial(intptr_t);
    int OnShowFriendWindow(intptr_t);

    // IStripSite: the panel manager (key -1 means the form id), the strip window, the mini-map and the loop.
    int OpenPanel(int formId, StripPanel* panel, int x, int y, int key) override;
    void OnPanelHidden(StripPanel* panel) override;
    void OnPanelShown(StripPanel* panel) override;
    ISkinWindow* GetStripWindow() override { return window_; }
    IVeveMiniMap* GetMiniMap() override { return miniMap_; }
    int GetVeveName(char* buffer, int size) override;
    // Null also once the loop no longer has the name of the file the Strip saw.
    const char* GetLoopFile() override;
    void SetLoopFile(const char* path) override;

    int PlacePanel(int x, int y);
    int ClosePanel();
    bool IsUntitled() const { return untitled_; }
    void OnMenuCommand(int id);

    IDial* GetDial() { return dial_; }
    StripPanel* GetPanel() { return panel_; }
    int GetLatchedButton() const { return latched_; }
    bool IsHiding() const { return hiding_; }
    bool IsShowing() const { return showing_; }
    bool IsExitPending() const { return exitPending_; }
    // Panels closed and waiting to be deleted once the handlers on the stack have returned.
    int RetiredPanelCount() const { return static_cast<int>(retired_.size()); }

private:
    void LayOut();
    void ApplySettings();
    void SetEffects(bool on);
    bool AutoHideCheck();
    void ShowMenu(int buttonId, const int* items, const char* const* texts, int count);
    void LatchButton(int id);
    void CloseVeve();
    void QuickSave();
    void OpenLoopPanel(int formId, StripPanel* panel);
    void PlaceOpenPanel(bool effects);
    // Ends the panel: OnDestroy, its window destroyed at once, the object deleted after the handlers return.
    void RetirePanel(StripPanel* panel);
    void DeleteRetiredPanels();
    void FreeLinks(struct LinkList* links);
    void TearDown();

    IDispatcher* dispatcher_;
    ISkinWindow* window_ = nullptr;
    bool exitPending_ = false;
    // While "close the current Veve?" is asked, the loop file to open after the answer: a path that arrives
    // meanwhile (its box's loop runs commands) takes its place instead of asking once more.
    bool askingToClose_ = false;
    char* pathAfterAnswer_ = nullptr;
    // The three flags other threads query are written only on the strip thread; the queries never touch the
    // window, which the strip thread may be destroying meanwhile.
    std::atomic<bool> showing_{false};
    bool hiding_ = false;
    std::atomic<bool> shown_{false};
    std::atomic<bool> visible_{false};
    StripPanel* panel_ = nullptr;
    int panelX_ = 0;
    int panelY_ = 0;
    int latched_ = -1;
    HBRUSH searchBrush_ = nullptr;
    DWORD lastNear_ = 0;
    IVeveMiniMap* miniMap_ = nullptr;
    IDial* dial_ = nullptr;
    StringHolder loopName_;
    StringHolder loopFile_;
    bool untitled_ = true;
    int flags_ = 0;
    bool effectsOn_ = true;
    bool oleStarted_ = false;
    std::vector<StripPanel*> retired_;
};

// The strip component's web pages, "Send to a Friend", web search and settings panel.
#include <windows.h>

#include "strip/StripExtras.h"

#include <atomic>
#include <string>

#include "gui/IGuiControl.h"
#include "gui/IGuiManager.h"
#include "host/IHost.h"
#include "strip/IStripSite.h"
#include "strip/StripHost.h"
#include "strip/SettingsPanel.h"
#include "strip/StripSearch.h"
#include "gui/ISkinWindow.h"
#include "strip/StripWebPages.h"

namespace {
FriendWindow* g_friend = nullptr;
// Kept for the queries of other threads, which must not touch the friend window object.
std::atomic<HWND> g_friendHwnd{nullptr};
SearchHistory* g_history = nullptr;
// How long the strip thread's end waits for each search still running.
constexpr DWORD kSearchEndWaitMs = 2000;
}  // namespace

SearchHistory* StripSearchHistory()
{
    return g_history;
}

int StripExtrasInit(IHost* host)
{
    // A kind already registered (a component made again in the same process) serves as it is.
    if (host && host->GetGui()) {
        host->GetGui()->RegisterControlKind(kPageIndicatorKind, CreatePageIndicator);
    }
    return 0;
}

void StripExtrasThreadInit(IStripSite* strip)
{
    char key[260] = {};
    if (StripHost()) {
        StripHost()->GetRegistryPath(key, sizeof key);
    }
    delete g_history;
    g_history = new SearchHistory(key);
    g_history->Load();
    if (strip->GetStripWindow()) {
        if (IGuiControl* box = strip->GetStripWindow()->FindControlById(kSearchBoxId)) {
            box->SetProperty(17, reinterpret_cast<intptr_t>(g_history->GetList()));
        }
    }
}

void StripExtrasThreadExit(IStripSite* strip)
{
    ReapSearchWorkers(kSearchEndWaitMs);
    if (strip->GetStripWindow()) {
        if (IGuiControl* box = strip->GetStripWindow()->FindControlById(kSearchBoxId)) {
            box->SetProperty(17, 0);
        }
    }
    delete g_history;
    g_history = nullptr;
    g_friendHwnd = nullptr;
    delete g_friend;
    g_friend = nullptr;
    ReleaseShellObjects();
}

void OpenStripWebPage(IStripSite* strip, int key)
{
    const char* path = key == kFeedbackKey ? "/marrowins/feedback_questions.php?btn=1" : "/marrowins/mail_support.php";
    WebPagePanel* panel = new WebPagePanel;
    panel->SetUrl(ProductPageUrl(path).c_str());
    if (strip->OpenPanel(kWebPageForm, panel, 0, 0, key) != 0) {
        delete panel;
    }
}

int ShowStripFriendWindow()
{
    if (!g_friend || !g_friend->IsVisible()) {
        delete g_friend;
        g_friendHwnd = nullptr;
        g_friend = new FriendWindow;
        if (g_friend->Create() != 0) {
            delete g_friend;
            g_friend = nullptr;
            return 0;
        }
        g_friendHwnd = g_friend->Window()->GetQvWnd()->GetHwnd();
    }
    g_friend->Show();
    return 0;
}

bool StripFriendWindowVisible()
{
    HWND hwnd = g_friendHwnd;
    return hwnd && IsWindow(hwnd) && IsWindowVisible(hwnd);
}

void StartStripSearch(IStripSite* strip, const char* text)
{
    if (g_history) {
        g_history->Add(text);
    }
    if (!text || !*text) {
        return;
    }
    // While a search panel is open its own box searches: this one is refused as the same panel.
    SearchPanel* panel = new SearchPanel(g_history);
    if (strip->OpenPanel(kSearchForm, panel, -425, -22, -1) != 0) {
        delete panel;
        return;
    }
    panel->SearchNew(text);
}

void OpenStripSettings(IStripSite* strip)
{
    SettingsPanel* panel = new SettingsPanel;
    if (strip->OpenPanel(kSettingsForm, panel, 0, 0, -1) != 0) {
        delete panel;
    }
}

// The strip component's web pages, "Send to a Friend", web search and settings panel.
#include <windows.h>

#include "strip/StripExtras.h"

#include <string>

#include "strip/StripComponent.h"
#include "gui/ISkinWindow.h"
#include "strip/StripWebPages.h"

namespace {
FriendWindow* g_friend = nullptr;
// Kept for the queries of other threads, which must not touch the friend window object.
volatile HWND g_friendHwnd = nullptr;
}  // namespace

int StripExtrasInit(IHost*)
{
    return 0;
}

void StripExtrasThreadInit(StripComponent*) {}

void StripExtrasThreadExit(StripComponent*)
{
    g_friendHwnd = nullptr;
    delete g_friend;
    g_friend = nullptr;
    ReleaseShellObjects();
}

void OpenStripWebPage(StripComponent* strip, int key)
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

bool StripComponent::IsFriendWindowVisible()
{
    return StripFriendWindowVisible();
}

void StartStripSearch(StripComponent*, const char*) {}

void OpenStripSettings(StripComponent*) {}

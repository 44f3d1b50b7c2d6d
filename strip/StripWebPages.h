#pragma once
#include <windows.h>
#include <objidl.h>
#include <oleidl.h>
#include <shlobj.h>

#include <string>

#include "common/StringHolder.h"
#include "gui/IWindowListener.h"
#include "strip/StripPanels.h"

struct ISkinWindow;
struct IWebBrowserHost;

// How the user's web browser is found and waited for. The running system uses the defaults; tests name a
// browser class of their own and shorter limits.
struct BrowserLaunchSettings {
    char browserClass[64];    // HKEY_CLASSES_ROOT\<class>\shell\open\command holds the command template
    DWORD waitLimitMs;        // the longest wait for the browser to show a window
    DWORD pollMs;             // the pause between two looks at its windows
    DWORD windowWaitMs;       // the longest wait for one window of it to answer
};
BrowserLaunchSettings& BrowserLaunch();

// The browser's command line from its template with the URL as exactly one argument that cannot change the
// command: the URL's double quotes and control characters percent-encoded, each "%1" replaced by the quoted
// URL (inside the template's own quotes when it has them), or the quoted URL appended after a blank when the
// template has no "%1". -1 (out empty) for a command line longer than the system takes.
int BuildBrowserCommand(const char* commandTemplate, const char* url, std::string* out);

// Starts the user's default web browser on url and waits (within the limit) until it shows a window.
int OpenInBrowser(const char* url);
// CombineUrl, then OpenInBrowser: 0 once the browser was asked, -1 when the URL could not be combined.
int OpenRelativeUrl(const char* base, const char* url);

// The addresses of the maker's pages.
enum WebPageKeys : int { kWebPageForm = 326, kWebPageView = 327, kWebPageSubmit = 328, kSupportKey = 329,
                         kFeedbackKey = 343 };
// The full address of a path on the maker's server.
std::string ProductPageUrl(const char* path);

// The panel that shows one of the maker's pages with a form (feedback, support).
class WebPagePanel final : public StripPanel {
public:
    void SetUrl(const char* url) { url_.Set(url); }
    int OnCreate() override;
    void OnCommand(int id, int code) override;
    int height = 400;

private:
    StringHolder url_;
};

// The "Send to a Friend" window. Owned by the strip component.
class FriendWindow final : public DefaultWindowListener {
public:
    FriendWindow() = default;
    ~FriendWindow() { Destroy(); }
    FriendWindow(const FriendWindow&) = delete;
    FriendWindow& operator=(const FriendWindow&) = delete;

    int Create();
    int Show();
    bool IsVisible();
    int Destroy();
    ISkinWindow* Window() { return window_; }

    void OnDestroy() override;
    void OnTimer(int id) override;

private:
    ISkinWindow* window_ = nullptr;
    IWebBrowserHost* browser_ = nullptr;
};

// One shell item id list, made and freed with the shell's allocator.
class ItemIdList {
public:
    ItemIdList() = default;
    ~ItemIdList() { Free(); }
    ItemIdList(const ItemIdList&) = delete;
    ItemIdList& operator=(const ItemIdList&) = delete;

    // false when the path cannot be parsed.
    bool Parse(const char* path);
    HRESULT GetUIObjectOf(REFIID iid, void** out, HWND owner, IShellFolder* desktop);
    LPITEMIDLIST Get() const { return list_; }

private:
    void Free();
    LPITEMIDLIST list_ = nullptr;
};

// The desktop folder and the shell allocator of the strip thread: taken on first use there, released by
// ReleaseShellObjects when the thread ends.
IShellFolder* StripDesktopFolder();
IMalloc* StripShellAllocator();
void ReleaseShellObjects();

// Where the mail program's drop target comes from (the shell's Mail Recipient by default).
typedef HRESULT (*MailTargetFactory)(IDropTarget** out);
MailTargetFactory SetMailTargetFactory(MailTargetFactory factory);

// The folder the desktop shortcut goes in: the desktop directory unless a folder is set (tests).
void SetShortcutFolder(const char* folder);

// Starting the user's browser, the browser's command line, the desktop shortcut and the mail hand-over.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/Raii.h"
#include "strip/StripShell.h"
#include "strip/StripWebPages.h"
#include "strip/StripPanels.h"
#include "strip/StripComponent.h"
#include "strip/tests/WebTestSupport.h"
#include "testsupport/StandInMshtml.h"
#include "testsupport/StandInWebBrowser.h"
#include "gui/ISkinWindow.h"

namespace {

// Splits a command line the way a started program would see it, through CommandLineToArgvW, so
// tests compare whole arguments and not quoting. Characters are copied one to one between narrow
// and wide, which holds for ASCII text. An empty command gives one element, the running program's
// own path, because that is how CommandLineToArgvW treats an empty string.
std::vector<std::string> ArgumentsOf(const std::string& command)
{
    std::vector<std::string> out;
    std::wstring wide(command.begin(), command.end());
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(wide.c_str(), &count);
    for (int i = 0; list && i < count; ++i) {
        std::wstring w(list[i]);
        out.emplace_back(w.begin(), w.end());
    }
    LocalFree(list);
    return out;
}

TEST(BrowserCommand, TheUrlIsExactlyOneArgument)
{
    // Each row gives a template, a URL and the exact command expected. A quote in the URL becomes
    // %22, so it cannot end the argument early. In the row ending in "dir\", a single backslash
    // before the closing quote would escape that quote and pull " -tail" into the URL; it is
    // doubled in the command and read back as one. A template without %1 gets the quoted URL at
    // its end.
    const struct {
        const char* templ;
        const char* url;
        const char* command;
        int argument;        // which argument holds the URL
        const char* seen;    // the URL as the browser reads it
        // The count includes the program itself. It catches a URL split at a space as well as one
        // that has swallowed the switch after it.
        size_t arguments;
    } cases[] = {
        {"\"C:\\b.exe\" \"%1\"", "http://h/a b", "\"C:\\b.exe\" \"http://h/a b\"", 1, "http://h/a b", 2},
        {"C:\\b.exe %1", "http://h/", "C:\\b.exe \"http://h/\"", 1, "http://h/", 2},
        {"C:\\b.exe -nohome", "http://h/", "C:\\b.exe -nohome \"http://h/\"", 2, "http://h/", 3},
        {"b.exe \"%1\" -tail", "http://h/?q=\"x\" -evil", "b.exe \"http://h/?q=%22x%22 -evil\" -tail", 1,
         "http://h/?q=%22x%22 -evil", 3},
        {"b.exe %1 -tail", "http://h/dir\\", "b.exe \"http://h/dir\\\\\" -tail", 1, "http://h/dir\\", 3},
        {"b.exe \"%1\" -tail", "http://h/a\\\\", "b.exe \"http://h/a\\\\\\\\\" -tail", 1, "http://h/a\\\\", 3},
        {"b.exe %1 %1", "http://h/", "b.exe \"http://h/\" \"http://h/\"", 2, "http://h/", 3},
        {"b.exe %1", "http://h/\r\n\tx", "b.exe \"http://h/%0D%0A%09x\"", 1, "http://h/%0D%0A%09x", 2},
    };
    for (const auto& c : cases) {
        std::string command;
        ASSERT_EQ(0, BuildBrowserCommand(c.templ, c.url, &command)) << c.templ;
        EXPECT_EQ(c.command, command) << c.templ;
        const std::vector<std::string> args = ArgumentsOf(command);
        // Has to stop the test on a mismatch, since the next line indexes args with a position
        // that exists only when the count is right.
        ASSERT_EQ(c.arguments, args.size()) << command;
        EXPECT_EQ(c.seen, args[c.argument]) << command;
    }
    // Long addresses open; one longer than any command line is refused.
    const std::string longUrl = "http://h/?" + std::string(5000, 'a');
    std::string command;
    ASSERT_EQ(0, BuildBrowserCommand("b.exe \"%1\"", longUrl.c_str(), &command));
    EXPECT_EQ("b.exe \"" + longUrl + "\"", command);
    // With the template this passes the 32,767 characters CreateProcess accepts, while the 5,010
    // character URL above stays well below.
    const std::string tooLong = "http://h/?" + std::string(33000, 'a');
    EXPECT_EQ(-1, BuildBrowserCommand("b.exe \"%1\"", tooLong.c_str(), &command));
    // command still held the long command of the call before, so this shows that a refusal empties
    // the output and leaves nothing stale to run.
    EXPECT_EQ("", command);
}

// The stand-in browser registered under a class of the test's own.
class BrowserLaunchTest : public ::testing::Test {
protected:
    // Points the process-wide launch settings at a class key of the test's own, so the user's
    // registered browser is not started. The old settings are copied first because TearDown puts
    // them back. The log's path goes into this process's environment, from which the started
    // browser inherits it.
    void SetUp() override
    {
        saved_ = BrowserLaunch();
        std::strcpy(BrowserLaunch().browserClass, "MarrowinsTest.Browser");
        BrowserLaunch().waitLimitMs = 8000;
        char exe[MAX_PATH];
        GetModuleFileNameA(nullptr, exe, sizeof exe);
        *std::strrchr(exe, '\\') = '\0';
        browser_ = std::string(exe) + "\\strip_standin_browser.exe";
        log_ = files_.PathOf("browser.log");
        SetEnvironmentVariableA("MW_STANDIN_BROWSER_LOG", log_.c_str());
    }
    void TearDown() override
    {
        // SHDeleteKeyA removes the key with everything below it; the command sits three levels
        // down, and RegDeleteKey refuses a key that has subkeys.
        SHDeleteKeyA(HKEY_CLASSES_ROOT, "MarrowinsTest.Browser");
        SetEnvironmentVariableA("MW_STANDIN_BROWSER_LOG", nullptr);
        SetEnvironmentVariableA("MW_STANDIN_BROWSER", nullptr);
        BrowserLaunch() = saved_;
    }
    // Writes the browser's command as the default value of the test class. A second call opens the
    // same key and replaces the value, so a test can register several templates in turn. The type
    // decides whether the text counts as expandable.
    void Register(const std::string& templ, DWORD type = REG_SZ)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, "MarrowinsTest.Browser\\shell\\open\\command", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        // The stored size counts the terminating null, as registry string values require.
        RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(templ.c_str()),
                       static_cast<DWORD>(templ.size() + 1));
        RegCloseKey(key);
    }
    // Reads the log as a command line. While there is no log the text is empty and ArgumentsOf
    // gives one element, so the checks for two or three arguments fail as they should.
    std::vector<std::string> Seen() { return ArgumentsOf(ReadWholeFile(log_)); }

    BrowserLaunchSettings saved_ = {};
    PageResources files_;
    std::string browser_;
    std::string log_;
};

TEST_F(BrowserLaunchTest, TheBrowserGetsTheUrlAndTheCallerWaitsForItsVisibleWindow)
{
    Register("\"" + browser_ + "\" -url \"%1\"");
    SetEnvironmentVariableA("MW_STANDIN_BROWSER", "window");
    // Space, quotes, an ampersand and 600 filler characters in one URL: it has to arrive as a
    // single argument, changed only in its quotes.
    const std::string url = "http://h.test/a b?q=\"1\"&x=" + std::string(600, 'z');
    ASSERT_EQ(0, OpenInBrowser(url.c_str()));
    // It returned once the main window was up, not at the hidden helper window.
    HWND shown = FindWindowA("MWStandInBrowser", "Stand-in browser");
    ASSERT_NE(nullptr, shown);
    EXPECT_TRUE(IsWindowVisible(shown));
    const std::vector<std::string> seen = Seen();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ("-url", seen[1]);
    EXPECT_EQ("http://h.test/a b?q=%221%22&x=" + std::string(600, 'z'), seen[2]);
    // The window belongs to another process, and DestroyWindow works only on the calling thread's
    // own windows, so the browser is asked to close by message.
    PostMessageA(shown, WM_CLOSE, 0, 0);
}

// A template stored to be expanded names the browser through the environment; the URL is never expanded.
TEST_F(BrowserLaunchTest, AnExpandableTemplateIsExpandedAndTheUrlIsNot)
{
    const std::string folder = browser_.substr(0, browser_.rfind('\\'));
    // Must be set before OpenInBrowser is called, since the template is expanded from the
    // environment as it is at that moment.
    SetEnvironmentVariableA("MW_TEST_BROWSER_FOLDER", folder.c_str());
    SetEnvironmentVariableA("MW_STANDIN_BROWSER", "exit");
    const struct {
        const char* templ;
        DWORD type;
        int result;
    } cases[] = {
        {"\"%MW_TEST_BROWSER_FOLDER%\\strip_standin_browser.exe\" \"%1\"", REG_EXPAND_SZ, 0},
        // the same text stored as plain text names no program that exists
        {"\"%MW_TEST_BROWSER_FOLDER%\\strip_standin_browser.exe\" \"%1\"", REG_SZ, -1},
    };
    for (const auto& c : cases) {
        // Removes what an earlier launch wrote, so that Seen() can only report the launch of this
        // row.
        DeleteFileA(log_.c_str());
        Register(c.templ, c.type);
        // The URL carries the same variable name as the template. Were the expansion done after
        // the URL had been put in, argument 1 would hold the folder's path in its place.
        EXPECT_EQ(c.result, OpenInBrowser("http://h.test/%MW_TEST_BROWSER_FOLDER%")) << c.type;
        if (c.result == 0) {
            const std::vector<std::string> seen = Seen();
            ASSERT_EQ(2u, seen.size());
            EXPECT_EQ("http://h.test/%MW_TEST_BROWSER_FOLDER%", seen[1]);
        }
    }
    // The fixture's TearDown clears only its own two variables, so this one is removed here.
    SetEnvironmentVariableA("MW_TEST_BROWSER_FOLDER", nullptr);
}

TEST_F(BrowserLaunchTest, ABrowserThatExitsOrShowsNothingEndsTheWait)
{
    // No %1 in this template: the URL is appended, which makes it argument 1 of two.
    Register("\"" + browser_ + "\"");
    SetEnvironmentVariableA("MW_STANDIN_BROWSER", "exit");
    EXPECT_EQ(0, OpenInBrowser("http://h.test/exit"));
    std::vector<std::string> seen = Seen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("http://h.test/exit", seen[1]);

    SetEnvironmentVariableA("MW_STANDIN_BROWSER", "hidden");
    // The hidden browser never shows the window that is waited for, so the call runs to its limit;
    // 300 ms in place of the fixture's 8000 keeps the test short.
    BrowserLaunch().waitLimitMs = 300;
    // Without this the log of the "exit" run, which also has two arguments, would still be there
    // to read.
    DeleteFileA(log_.c_str());
    EXPECT_EQ(0, OpenInBrowser("http://h.test/hidden"));
    // The wait ended at its limit, which a loaded machine may reach before the browser has even written its log.
    EXPECT_TRUE(PumpUntil([this] {
        // One read serves both checks: the browser may be writing the log meanwhile, and two reads
        // could see different contents. The size is tested before now[1] is touched.
        const std::vector<std::string> now = Seen();
        return now.size() == 2u && now[1] == "http://h.test/hidden";
    }));
    seen = Seen();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("http://h.test/hidden", seen[1]);
}

TEST_F(BrowserLaunchTest, NoRegisteredBrowserOrOneThatCannotStartFails)
{
    // Has to come before Register, while the test's class has no command at all.
    EXPECT_EQ(-1, OpenInBrowser("http://h.test/"));
    Register("\"" + files_.PathOf("missing.exe") + "\" \"%1\"");
    EXPECT_EQ(-1, OpenInBrowser("http://h.test/"));
    EXPECT_EQ(-1, OpenInBrowser(nullptr));
}

// Makes a shortcut in a temporary folder instead of the real desktop, then loads it through the
// shell's own link object, so that the stored file is judged and not merely the return value. OLE
// is initialised first and, as the first local, is shut down last.
TEST(DesktopShortcut, TheLinkPointsAtTheLoopFileAndNamesIt)
{
    OleInit ole;
    PageResources files;
    SetShortcutFolder(files.Folder().c_str());
    const std::string loop = files.PathOf("My Loop.lp");
    ReadWholeFile(loop);
    // An empty file is enough: the link needs an existing target, not a valid loop.
    FILE* f = std::fopen(loop.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    ASSERT_EQ(0, CreateDesktopShortcut(loop.c_str()));
    const std::string linkFile = files.PathOf("My Loop.lnk");
    ASSERT_TRUE(FileThere(linkFile));

    IShellLinkA* link = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                     reinterpret_cast<void**>(&link)));
    IPersistFile* persist = nullptr;
    ASSERT_EQ(S_OK, link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    // IPersistFile takes wide paths only.
    std::wstring wide(linkFile.begin(), linkFile.end());
    ASSERT_EQ(S_OK, persist->Load(wide.c_str(), STGM_READ));
    char target[MAX_PATH] = {};
    char description[MAX_PATH] = {};
    link->GetPath(target, sizeof target, nullptr, 0);
    link->GetDescription(description, sizeof description);
    // Compared without case, since Windows paths ignore it and the shell may hand the path back in
    // another spelling.
    EXPECT_STRCASEEQ(loop.c_str(), target);
    EXPECT_STREQ("Shortcut to 'My Loop.lp'", description);
    persist->Release();
    link->Release();

    // The link's name is taken from the part after the last backslash, so a path without one is
    // refused.
    EXPECT_EQ(-1, CreateDesktopShortcut("no backslash.lp"));
    SetShortcutFolder(nullptr);
    // Called while ole is still in scope: COM objects have to be released before OLE is shut down
    // on the thread.
    ReleaseShellObjects();
}

// The mail program's drop target as the test sees it.
class StandInMailTarget final : public IDropTarget {
public:
    // Each interface handed out is a counted reference, and *out is null on refusal, as COM
    // callers rely on.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts and never deletes: the target is a local of the test, which reads refs after the
    // call.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    // Notes what the source offers and pulls the file name out of the data object. Refusal is told
    // through *effect and not through the result, which is S_OK either way.
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        entered = true;
        // *effect is both input and output: on entry it holds what the source allows, so it is
        // noted before the answer overwrites it below.
        enterEffect = *effect;
        enterKeys = keys;
        FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium = {};
        // When the data object cannot supply the file list, file stays empty and the test's path
        // comparison fails.
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            char path[MAX_PATH] = {};
            DragQueryFileA(static_cast<HDROP>(medium.hGlobal), 0, path, sizeof path);
            file = path;
            // The receiver of GetData owns the medium and has to free it.
            ReleaseStgMedium(&medium);
        }
        *effect = accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return left = true, S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return dropped = true, S_OK; }

    // Starts at 1 for the test's own hold, so 1 after a call means that every added reference was
    // released.
    ULONG refs = 1;
    bool accept = true;
    bool entered = false, left = false, dropped = false;
    DWORD enterEffect = 0, enterKeys = 0;
    std::string file;
};

// GiveTarget has no parameter to carry a target, so it finds it here. The pointer holds no
// reference; a test sets it before each call and clears it when done.
StandInMailTarget* g_target = nullptr;
// Stands in for creating the mail program's drop target. A null g_target answers as an
// unregistered class does; otherwise the caller gets a reference that it must release.
HRESULT GiveTarget(IDropTarget** out)
{
    if (!g_target) {
        return REGDB_E_CLASSNOTREG;
    }
    g_target->AddRef();
    *out = g_target;
    return S_OK;
}

TEST(MailHandOver, TheLoopFileIsDroppedOnTheMailTarget)
{
    OleInit ole;
    PageResources files;
    const std::string loop = files.PathOf("Mail Me.lp");
    FILE* f = std::fopen(loop.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    MailTargetFactory old = SetMailTargetFactory(GiveTarget);
    // An accepting target gets Drop and no DragLeave, a refusing one DragLeave and no Drop.
    // SendByMail returns 0 in both cases.
    const struct {
        bool accept;
        bool dropped;
        bool left;
    } cases[] = {{true, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        StandInMailTarget target;
        target.accept = c.accept;
        g_target = &target;
        EXPECT_EQ(0, SendByMail(loop.c_str()));
        EXPECT_TRUE(target.entered);
        EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK), target.enterEffect);
        EXPECT_EQ(static_cast<DWORD>(MK_LBUTTON), target.enterKeys);
        EXPECT_STRCASEEQ(loop.c_str(), target.file.c_str());
        EXPECT_EQ(c.dropped, target.dropped);
        EXPECT_EQ(c.left, target.left);
        EXPECT_EQ(1u, target.refs);  // every reference given back
    }
    StandInMailTarget target;
    g_target = &target;
    // The target is available here, so the failure comes from the path, whose folder does not
    // exist. The count must be back at 1 on this way out too.
    EXPECT_EQ(-1, SendByMail(files.PathOf("missing\\none.lp").c_str()));
    EXPECT_EQ(1u, target.refs);
    g_target = nullptr;
    EXPECT_EQ(-1, SendByMail(loop.c_str()));  // no mail target
    // The factory is process-wide, so the old one goes back for the tests that follow.
    SetMailTargetFactory(old);
    ReleaseShellObjects();
}

}  // namespace

namespace {

// The maker's pages in the web page panel and the "Send to a Friend" window, over the stand-in browser.
class WebWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(ole_.Result()));
        ASSERT_TRUE(classes_.ok());
        standin::ResetBrowser();
        page_ = standin::NewHtmlDocument(L"<form name=frm></form>");
        standin::Browser().document = page_;
        oldHost_ = StripHost();
        SetStripHost(&host_);
    }
    // Undoes SetUp before the members die: the Strip must not keep a pointer to host_, and the
    // browser's document is cleared before the page is released.
    void TearDown() override
    {
        SetStripHost(oldHost_);
        standin::Browser().document = nullptr;
        page_->Release();
        standin::ResetBrowser();
    }

    // Declared first and therefore destroyed last, after the host and the class registration.
    OleInit ole_;
    standin::ClassRegistration classes_;
    WebTestHost host_;
    IHost* oldHost_ = nullptr;
    IUnknown* page_ = nullptr;
};

TEST_F(WebWindowsTest, TheWebPagePanelShowsItsPageAndSubmitsItsForm)
{
    WebPagePanel panel;
    const std::string url = ProductPageUrl("/marrowins/mail_support.php");
    EXPECT_EQ("http://www.quorvane.com/marrowins/mail_support.php", url);
    // The address has to be set before OnCreate, after which the browser is expected to have been
    // sent to it.
    panel.SetUrl(url.c_str());
    panel.window = host_.Resources().BuildLayout(kWebPageForm, nullptr, &panel, nullptr);
    ASSERT_NE(nullptr, panel.window);
    ASSERT_EQ(0, panel.OnCreate());
    RECT r;
    panel.window->GetRect(&r);
    EXPECT_EQ(400, r.bottom - r.top);
    EXPECT_EQ(std::wstring(url.begin(), url.end()), standin::BrowserSeen().url);
    // Calls the handler directly, as a click on the button would. The script names the form frm
    // from SetUp and catches errors, so a page without that form raises none.
    panel.OnCommand(kWebPageSubmit, 0);
    EXPECT_EQ(L"try{frm.submit();}catch(e){}", standin::LastHtmlScript(page_));
    host_.GetGui()->DestroyWindow(panel.window);
}

// Follows one window through its life: created hidden, shown, destroyed by itself when the host's
// mode changes, then created and destroyed by hand.
TEST_F(WebWindowsTest, TheFriendWindowIsCentredAndGoesOutsideTheNormalMode)
{
    FriendWindow friendWindow;
    ASSERT_EQ(0, friendWindow.Create());
    // A second Create while the window exists is refused and leaves the first window in place.
    EXPECT_EQ(-1, friendWindow.Create());
    HWND hwnd = friendWindow.Window()->GetQvWnd()->GetHwnd();
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    EXPECT_STREQ("Send to a Friend", title);
    RECT r;
    GetWindowRect(hwnd, &r);
    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    // Half of the 460 pixel width is 230, so on a screen 1024 by 768 the window starts at 512 -
    // 230 = 282 and 384 - 200 = 184.
    EXPECT_EQ(w / 2 - 230, r.left);
    EXPECT_EQ(h / 2 - 200, r.top);
    EXPECT_EQ(460, r.right - r.left);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    EXPECT_EQ(L"http://www.quorvane.com/marrowins/mail.php", standin::BrowserSeen().url);
    EXPECT_FALSE(friendWindow.IsVisible());
    ASSERT_EQ(0, friendWindow.Show());
    // Show need not have made the window visible when it returns, so messages are run until it
    // has; the line after this judges the outcome.
    PumpUntil([&] { return friendWindow.IsVisible(); }, 5000);
    EXPECT_TRUE(friendWindow.IsVisible());

    host_.mode = 2;  // the Veve scrolls
    // Changing the mode sends the window nothing. It finds out while messages are being run, then
    // destroys itself and clears Window().
    EXPECT_TRUE(PumpUntil([&] { return friendWindow.Window() == nullptr; }, 5000));
    // Uses the handle saved earlier, as Window() is null by now.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(friendWindow.IsVisible());
    EXPECT_EQ(-1, friendWindow.Show());
    // Made again when asked for.
    host_.mode = 1;
    EXPECT_EQ(0, friendWindow.Create());
    // Unlike the change of mode, Destroy takes effect before it returns, so no messages are run
    // before the next check.
    EXPECT_EQ(0, friendWindow.Destroy());
    EXPECT_EQ(nullptr, friendWindow.Window());
}

}  // namespace

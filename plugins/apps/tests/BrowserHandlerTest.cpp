// Internet Explorer and Firefox against stand-in browsers: the pages captured and the restores' calls and waits.
#include <windows.h>
#include <exdisp.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "HandlerTestKit.h"
#include "StandInBrowsers.h"
#include "common/Raii.h"
#include "plugins/apps/BrowserHandlers.h"
#include "testsupport/StandInDispatch.h"
#include "testsupport/StandInWindows.h"

using standin::Calls;
using Strings = std::vector<std::string>;

namespace {

const RECT kPlace = {100, 50, 500, 350};

class BrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        Calls().Clear();
        standin::IeBrowser() = standin::IeBrowserScript();
        ASSERT_TRUE(SUCCEEDED(com.Result()));
    }
    void TearDown() override
    {
        standin::IeBrowser() = standin::IeBrowserScript();
        Calls().Clear();
    }

    // Members are destroyed in reverse order: the window thread first, then the limits return to
    // their saved values, and the COM guard goes last.
    ComInit com{COINIT_MULTITHREADED};
    // Sets the page waits to 300 ms, so a window scripted to hang for 1500 ms overruns them
    // without slowing the run much.
    ShortLimits limits;
    standin::WindowThread windows;
};

// An Internet Explorer window: frame, (tab window,) document view and the server window with the page.
HWND IeWindow(standin::WindowThread& windows, const char* url, bool tabs, DWORD hangMs = 0, bool server = true)
{
    HWND frame = windows.Create("IEFrame", nullptr, "Page - Internet Explorer");
    // With tabs the document view sits one level deeper, so a search of the frame's direct
    // children alone would miss it.
    HWND parent = tabs ? windows.Create("TabWindowClass", frame, "") : frame;
    HWND view = windows.Create("Shell DocObject View", parent, "");
    if (server) {
        standin::WindowScript script;
        // NewIeDocument hands over a reference that belongs to this function. It is released only
        // after Create has received the script; before that it is the one thing sure to keep the
        // document alive.
        IUnknown* document = standin::NewIeDocument(url);
        script.htmlDocument = document;
        script.answerDelayMs = hangMs;
        windows.Create("Internet Explorer_Server", view, "", script);
        document->Release();
    }
    return frame;
}

TEST_F(BrowserTest, InternetExplorerCaptureReadsThePageAddressWithOrWithoutTabs)
{
    const struct {
        const char* what;
        bool tabs;
        bool server;
        DWORD hangMs;
        const char* expected;  // null: no state
    } cases[] = {
        {"a window without tabs", false, true, 0, "http://example.test/page.html"},
        {"a window with tabs", true, true, 0, "http://example.test/page.html"},
        {"no server window", false, false, 0, nullptr},
        {"a page that does not answer in time", false, true, 1500, nullptr},
    };
    IeHandler ie;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND frame = IeWindow(windows, "http://example.test/page.html", c.tabs, c.hangMs, c.server);
        bool none = false;
        std::string text = TextOf(&ie, ie.Capture(frame, nullptr), &none);
        // TextOf turns a null into an empty string, so null is checked separately. Otherwise an
        // empty state would pass for no state.
        EXPECT_EQ(c.expected == nullptr, none);
        EXPECT_EQ(c.expected ? c.expected : "", text);
    }
}

TEST_F(BrowserTest, InternetExplorerRestoreNavigatesANewInstanceAndPlacesIt)
{
    standin::ClassRegistration factory(CLSID_InternetExplorer, [] { return standin::NewIeBrowser(); });
    ASSERT_TRUE(factory.ok());
    IeHandler ie;
    ASSERT_EQ(0, ie.Restore("http://example.test/", &kPlace, nullptr));
    // The rectangle holds edges, the browser takes a size: 500 - 100 gives the width 400 and 350 -
    // 50 the height 300. Visible comes last, so the window appears already in place.
    EXPECT_EQ((Strings{"Browser.Navigate('http://example.test/', empty, empty, empty, empty)", "Browser.Left=100",
                       "Browser.Top=50", "Browser.Width=400", "Browser.Height=300", "Browser.Visible=true"}),
              Calls().Take());
    standin::IeBrowser().navigateResult = E_FAIL;
    EXPECT_EQ(-1, ie.Restore("http://example.test/", &kPlace, nullptr));
    EXPECT_EQ((Strings{"Browser.Navigate('http://example.test/', empty, empty, empty, empty)",
                       "Browser.Quit()"}),
              Calls().Take())
        << "the instance made for the page is not left behind hidden";
    // Navigation works again here, so the -1 results below can come only from the address itself.
    standin::IeBrowser().navigateResult = S_OK;
    for (const char* script : {"javascript:alert(1)", "vbscript:msgbox(1)", "data:text/html,x"}) {
        EXPECT_EQ(-1, ie.Restore(script, &kPlace, nullptr)) << script;
    }
    EXPECT_TRUE(Calls().Take().empty()) << "no browser was made for an address that runs script";
}

TEST_F(BrowserTest, InternetExplorerRestoreWithoutABrowserFails)
{
    // The class is registered but its factory yields no object, so creation fails at a later point
    // than it would for an unknown class.
    standin::ClassRegistration factory(CLSID_InternetExplorer, []() -> IUnknown* { return nullptr; });
    IeHandler ie;
    EXPECT_EQ(-1, ie.Restore("http://example.test/", &kPlace, nullptr));
    EXPECT_TRUE(Calls().Take().empty());
}

// A Firefox window whose pages (null: an address that cannot be read) sit in content windows below parents of
// their own, below the window's inner frame.
// The page at hungPage (-1: none) hangs for 1500 ms before it answers.
HWND FirefoxWindow(standin::WindowThread& windows, const std::vector<const char*>& pages, int hungPage = -1)
{
    HWND top = windows.Create("MozillaUIWindowClass", nullptr, "Mozilla Firefox");
    HWND frame = windows.Create("MozillaWindowClass", top, "");
    int index = 0;
    for (const char* url : pages) {
        HWND parent = windows.Create("MozillaWindowClass", frame, "");
        standin::WindowScript script;
        // A null address still gets a content window and an object, so the capture has to skip the
        // page after asking it.
        IUnknown* content = standin::NewFirefoxContent(url);
        script.clientObject = content;
        // The index is compared before it is raised, so hungPage 0 means the first page, and -1
        // matches none.
        script.answerDelayMs = index++ == hungPage ? 1500 : 0;
        windows.Create("MozillaContentWindowClass", parent, "", script);
        content->Release();
    }
    return top;
}

TEST_F(BrowserTest, FirefoxCaptureJoinsThePagesLastCollectedFirst)
{
    const struct {
        const char* what;
        std::vector<const char*> pages;
        const char* expected;
        int hungPage;
    } cases[] = {
        {"three pages", {"http://a.test/", "http://b.test/", "http://c.test/"},
         "http://c.test/|http://b.test/|http://a.test/", -1},
        {"one page", {"http://a.test/"}, "http://a.test/", -1},
        {"an unreadable page is left out", {"http://a.test/", nullptr, "http://c.test/"},
         "http://c.test/|http://a.test/", -1},
        {"a page that does not answer in time is left out", {"http://a.test/", "http://b.test/", "http://c.test/"},
         "http://c.test/|http://b.test/", 0},
        {"no readable page", {nullptr}, "", -1},
        {"no content window", {}, "", -1},
    };
    FirefoxHandler firefox;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HWND window = FirefoxWindow(windows, c.pages, c.hungPage);
        // Starts as true so that the check below passes only if TextOf has reported a text. A
        // window with an inner frame but no readable page gives an empty state, not null.
        bool none = true;
        EXPECT_EQ(c.expected, TextOf(&firefox, firefox.Capture(window, nullptr), &none));
        EXPECT_FALSE(none);
    }
    // Without the inner frame the window does not count as a browser window at all, and the result
    // is null.
    HWND bare = windows.Create("MozillaUIWindowClass", nullptr, "no frame");
    EXPECT_EQ(nullptr, firefox.Capture(bare, nullptr));
}

TEST_F(BrowserTest, FirefoxCaptureStopsAt128ContentWindows)
{
    std::vector<std::string> urls;
    for (int i = 0; i < 130; ++i) {
        urls.push_back("http://p" + std::to_string(i) + ".test/");
    }
    std::vector<const char*> pages;
    // The pointers are taken only once urls is complete: a later push_back could move the strings
    // and leave earlier pointers dangling.
    for (const std::string& u : urls) {
        pages.push_back(u.c_str());
    }
    FirefoxHandler firefox;
    std::string text = TextOf(&firefox, firefox.Capture(FirefoxWindow(windows, pages), nullptr));
    // Of the windows p0 to p129 the first 128 are collected, which makes 127 separators. The text
    // runs backwards, so it begins with p127; p128 and p129 are not in it.
    EXPECT_EQ(127, std::count(text.begin(), text.end(), '|'));
    EXPECT_EQ(0u, text.find("http://p127.test/|"));
}

TEST(FirefoxParameters, WholeAddressesAreKeptAndTheRestLeftOut)
{
    EXPECT_EQ("-new-window \"http://a.test/|http://b.test/\"", FirefoxParameters("http://a.test/|http://b.test/"));
    EXPECT_EQ("-new-window \"\"", FirefoxParameters(""));
    // A backslash at the end stays a backslash: the closing quote still closes the argument.
    EXPECT_EQ("-new-window \"file:///C:/dir\\\\\"", FirefoxParameters("file:///C:/dir\\"));
    std::string longUrl = "http://long.test/" + std::string(2000, 'x');
    std::string state;
    for (int i = 0; i < 20; ++i) {
        state += (i ? "|" : "") + longUrl;
    }
    std::string parameters = FirefoxParameters(state.c_str());
    EXPECT_LE(parameters.size(), kMaxFirefoxParameters);
    EXPECT_EQ('"', parameters.back());
    // The text before the first address, -new-window with its blank and opening quote, is 13
    // characters long; the 14th character taken off is the closing quote.
    std::string inner = parameters.substr(13, parameters.size() - 14);
    size_t kept = static_cast<size_t>(std::count(inner.begin(), inner.end(), '|')) + 1;
    EXPECT_EQ(15u, kept);  // 15 addresses of 2017 characters fit in 32000, the 16th would not
    // 15 addresses of 2017 characters and 14 separators make 30269. An address cut off in the
    // middle would break this sum.
    EXPECT_EQ(kept * longUrl.size() + kept - 1, inner.size());
}

TEST(Addresses, OnlyPagesAndFilesFromALoopFileAreOpened)
{
    const struct {
        const char* address;
        bool openable;
    } cases[] = {
        {"http://a.test/", true},          {"HTTPS://a.test/", true},       {"ftp://f.test/x", true},
        {"file:///C:/dir/x.html", true},   {"javascript:alert(1)", false},  {"JavaScript:alert(1)", false},
        {"vbscript:msgbox", false},        {"data:text/html,<b>x</b>", false}, {"about:blank", false},
        {"mhtml:file://x!y", false},       {"res://ieframe.dll/x", false},   {"no scheme", false},
        {"", false},                       {" javascript:x", false},         {"httpx://a.test/", false},
    };
    // The scheme counts in upper or lower case but must match as a whole from the first character:
    // HTTPS passes, while httpx and a javascript address behind a blank do not.
    for (const auto& c : cases) {
        EXPECT_EQ(c.openable, IsOpenableAddress(c.address, strlen(c.address))) << c.address;
    }
    // A refused address takes its separator with it, so no empty entry is left between the two
    // that stay.
    EXPECT_EQ("-new-window \"http://a.test/|http://c.test/\"",
              FirefoxParameters("http://a.test/|javascript:alert(1)|http://c.test/|vbscript:x"));
}

class FirefoxRestoreTest : public BrowserTest {
protected:
    // Declared before programs, which keeps its log in this folder. On the way out the programs
    // are closed first and the folder is removed after them.
    ScratchFolder scratch{"firefox"};
    StandInPrograms programs{"MozillaUIWindowClass", scratch};
};

TEST_F(FirefoxRestoreTest, ANewWindowIsPlacedAndAnOldOneIsLeftAlone)
{
    HWND old = windows.Create("MozillaUIWindowClass", nullptr, "already open", standin::WindowScript(),
                              RECT{0, 0, 200, 150}, true);
    FirefoxHandler firefox;
    ASSERT_EQ(0, firefox.Restore("http://a.test/|http://b.test/", &kPlace, nullptr));
    EXPECT_EQ((Strings{"-new-window \"http://a.test/|http://b.test/\""}), programs.Starts());
    // Windows() passes over windows of the test's own process, so the old window of the same class
    // is not counted here.
    std::vector<HWND> opened = programs.Windows();
    ASSERT_EQ(1u, opened.size());
    RECT r;
    GetWindowRect(opened[0], &r);
    EXPECT_EQ(kPlace.left, r.left);
    EXPECT_EQ(kPlace.top, r.top);
    EXPECT_EQ(kPlace.right, r.right);
    EXPECT_EQ(kPlace.bottom, r.bottom);
    GetWindowRect(old, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(200, r.right);
}

TEST_F(FirefoxRestoreTest, AQuoteIsRefusedAndAReusedWindowFailsAfterTheLimit)
{
    FirefoxHandler firefox;
    // The quote would end the quoted argument and turn -profile x into arguments of its own, so
    // the whole state is refused instead of being shortened.
    EXPECT_EQ(-1, firefox.Restore("http://a.test/\" -profile x", &kPlace, nullptr));
    EXPECT_EQ(-1, firefox.Restore("javascript:alert(1)|data:text/html,x", &kPlace, nullptr));
    EXPECT_TRUE(programs.Starts().empty());
    // Started programs inherit this variable. The program still logs its start, but no new window
    // comes, and the restore gives up when firefoxWindowMs has passed. The StandInPrograms
    // destructor removes the variable again.
    SetEnvironmentVariableA("MW_STANDIN_NO_WINDOW", "1");
    EXPECT_EQ(-1, firefox.Restore("http://a.test/", &kPlace, nullptr));
    EXPECT_EQ((Strings{"-new-window \"http://a.test/\""}), programs.Starts());
}

TEST_F(BrowserTest, FirefoxRestoreWithoutFirefoxFailsAtOnce)
{
    FirefoxHandler firefox;
    // No stand-in on the path: the start itself fails, without waiting for a window.
    Platform().firefoxWindowMs = 60000;
    // The raised limit ends with the test, because ShortLimits puts back the whole saved platform,
    // not just the fields it changed.
    EXPECT_EQ(-1, firefox.Restore("http://a.test/", &kPlace, nullptr));
}

}  // namespace

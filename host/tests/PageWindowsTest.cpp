// The tutorial and About windows over the program's own resource package, the stand-in web browser (which can
// be told to complete its page or never to) and the test's own keyboard, mouse, screen and message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/StandInRoutingHost.h"
#include "common/Raii.h"
#include "common/tests/TempFolder.h"
#include "host/PageWindows.h"
#include "host/MessageWait.h"
#include "host/TrayMenu.h"
#include "resources/ResourceManager.h"
#include "testsupport/PeExports.h"
#include "testsupport/StandInWebBrowser.h"
#include "testsupport/TestRegistry.h"

namespace {

const char kTutorialTitle[] = "Marrowins Flash Tutorial";

// The fake services below are plain functions with no object to hold their state, so what they
// answer and what they record sits in one global. A fresh World has no key down, no foreground
// window and a user who answers No.
struct World {
    bool escape = false;
    bool leftButton = false;
    POINT cursor = {0, 0};
    HWND foreground = nullptr;
    int answer = IDNO;
    std::vector<std::string> asked;   // text | caption | type
    std::vector<std::string> opened;  // verb | file | parameters | show
} g_world;

// Sets the high bit for a key that is down, the way the Windows key state functions report it.
// Only Esc and the left button can be down; any other key reads as up.
SHORT WINAPI Keys(int key)
{
    bool down = (key == VK_ESCAPE && g_world.escape) || (key == VK_LBUTTON && g_world.leftButton);
    return down ? static_cast<SHORT>(0x8000) : 0;
}
BOOL WINAPI Cursor(POINT* at)
{
    *at = g_world.cursor;
    return TRUE;
}
HWND WINAPI Foreground() { return g_world.foreground; }
// Joins the arguments with bars so that one string comparison covers text, caption and flags
// together; the flags appear as a decimal number.
int WINAPI Ask(HWND, const char* text, const char* caption, UINT type)
{
    g_world.asked.push_back(std::string(text) + "|" + caption + "|" + std::to_string(type));
    return g_world.answer;
}
HINSTANCE WINAPI Open(HWND, const char* verb, const char* file, const char* parameters, const char*, INT show)
{
    g_world.opened.push_back(std::string(verb) + "|" + file + "|" + (parameters ? parameters : "") + "|" +
                             std::to_string(show));
    // ShellExecute reports success with a value above 32, so 33 reads as a program that started.
    return reinterpret_cast<HINSTANCE>(33);
}

// A host whose resources are the program's own package.
struct PackageHost : StandInRoutingHost {
    // Stays null until a test sets it, so a PackageHost used as it comes is a host without
    // resources.
    IResourceManager* GetResources() override { return resources; }
    IResourceManager* resources = nullptr;
};

// Looks the window up by class and exact title among the top-level windows. Null means that no
// such window exists, so the tests use it to prove that the tutorial is really gone and not just
// marked as closed.
HWND Tutorial() { return FindWindowA("QVWnd", kTutorialTitle); }

class PageWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_world = World();
        standin::ResetBrowser();
        ASSERT_TRUE(classes_.ok());
        resources_.Reset(new ResourceManager());
        ASSERT_EQ(0, resources_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()));
        host_.resources = resources_.Get();
        // Registers the Flash control's class under the test's own key, and classesRoot below
        // points there. The tests thus find a player whether or not the machine has one.
        ASSERT_TRUE(registry_.WriteDword("CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}", "", 0));
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, registry_.Path(), 0, KEY_READ, root_.Out()));
        services_.keyState = Keys;
        services_.cursor = Cursor;
        services_.foreground = Foreground;
        services_.screen = [] { return SIZE{1280, 1024}; };
        services_.ask = Ask;
        services_.shellOpen = Open;
        services_.classesRoot = root_.Get();
        // Short, because the tests with a page that never completes sit through this wait.
        services_.pageWaitMs = 300;
    }

    // Sends the timer message directly instead of waiting for a real tick: the window has handled
    // it when the call returns, so a check can follow at once.
    void TimerTick(HWND w) { SendMessageA(w, WM_TIMER, 1, 0); }

    // The order of the members matters, since they are destroyed in reverse: COM is set up before
    // the browser class is registered and outlives it, and the resources are released before the
    // temporary folder they were loaded into.
    OleInit ole_;
    standin::ClassRegistration classes_;
    TempFolder temp_;
    Ref<ResourceManager> resources_;
    PackageHost host_;
    TestRegistryKey registry_{"PageWindows"};
    UniqueKey root_;
    PageWindowServices services_;
};

TEST(TutorialCloseSpot, IsThePageSpotScaledToTheScreenKeepingProportions)
{
    // The numbers fit a 1024x768 page scaled by the smaller of the two ratios, centred and cut to
    // whole pixels. For 1280x1024 the ratio is 1.25, not 1.33, so the page is 960 high with 32
    // pixels above it: left is 942 * 1.25 = 1177.5, giving 1177, and top is 741 * 1.25 + 32 =
    // 958.25, giving 958. On 1920x1080 the bands are at the sides, 240 pixels each.
    struct Case {
        int width, height;
        RECT spot;
    } cases[] = {
        {1024, 768, {942, 741, 1014, 763}},
        {1280, 1024, {1177, 958, 1267, 985}},
        {1920, 1080, {1564, 1042, 1665, 1072}},
        {800, 600, {735, 578, 792, 596}},
    };
    for (const Case& c : cases) {
        RECT r = TutorialCloseSpot(c.width, c.height);
        EXPECT_TRUE(EqualRect(&r, &c.spot)) << c.width << "x" << c.height << ": " << r.left << "," << r.top << ","
                                            << r.right << "," << r.bottom;
    }
}

TEST_F(PageWindowsTest, WithoutTheFlashPlayerTheUserIsOfferedTheDownloadAndNothingPlays)
{
    UniqueKey empty;
    // A key that exists but is empty: opening the classes root works, and only the player's class
    // is not found in it.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, registry_.Sub("nothing").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, empty.Out(), nullptr));
    services_.classesRoot = empty.Get();
    // Has the form in which Ask records a question, the flags as a number at the end.
    const std::string question =
        "Cannot find Macromedia Flash Player on your system.\nIn order to watch Marrowins Tutorial it is necessary "
        "that you download and install the Player.\nWould you like to do it now?|Marrowins|" +
        std::to_string(MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
    for (int answer : {IDNO, IDYES}) {
        g_world = World();
        g_world.answer = answer;
        TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
        // Fails for both answers, because even a user who accepts the download has no player yet
        // and nothing can play now.
        EXPECT_EQ(-1, tray.PlayTutorial());
        EXPECT_EQ(std::vector<std::string>{question}, g_world.asked);
        std::vector<std::string> opened;
        if (answer == IDYES) {
            opened.push_back(std::string("open|iexplore.exe|") + kFlashDownloadPage + "|" +
                             std::to_string(SW_SHOWNORMAL));
        }
        EXPECT_EQ(opened, g_world.opened);
        EXPECT_EQ(nullptr, Tutorial());
        EXPECT_EQ(0, standin::BrowserSeen().made);
    }
}

TEST_F(PageWindowsTest, TutorialCoversTheScreenAndClosesByItsSpotEscOrWmClose)
{
    TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
    ASSERT_EQ(0, tray.PlayTutorial());
    HWND w = Tutorial();
    ASSERT_TRUE(w);
    EXPECT_EQ(w, tray.GetTutorial()->GetHwnd());
    EXPECT_TRUE(IsWindowVisible(w));
    // The mask includes WS_CAPTION so that the comparison also proves the absence of a title bar
    // and border, not just the presence of WS_POPUP.
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP), GetWindowLongA(w, GWL_STYLE) & (WS_POPUP | WS_CAPTION));
    const DWORD ex = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
    EXPECT_EQ(ex, GetWindowLongA(w, GWL_EXSTYLE) & ex);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    EXPECT_EQ(1280, r.right);
    EXPECT_EQ(1024, r.bottom);
    // A reference, not a copy: the checks further down read the same record after later plays and
    // closes have changed it.
    const standin::BrowserRecord& seen = standin::BrowserSeen();
    EXPECT_EQ(1280, seen.width);
    EXPECT_EQ(1024, seen.height);
    std::string page(seen.url.begin(), seen.url.end());
    // Keeps the substr below in range; 12 is the length of "tutorial.htm", and a shorter address
    // would make the unsigned subtraction wrap.
    ASSERT_GE(page.size(), 12u);
    EXPECT_EQ("tutorial.htm", page.substr(page.size() - 12));
    // Keeps the separator at its end, so the dependencies can be appended as they are. They have
    // to lie beside the page, or its relative references would find nothing.
    const std::string folder = page.substr(0, page.size() - 12);
    for (const char* dependency : {"pages.css", "logo.png", "tutorial.png"}) {
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + dependency).c_str())) << dependency;
    }
    EXPECT_EQ(-1, tray.PlayTutorial());  // a second play while it runs does nothing
    EXPECT_EQ(1, seen.made);

    // Ticks of the close timer: only a press inside the spot (1177, 958)-(1267, 985) closes it.
    struct Tick {
        bool button;
        POINT at;
        bool closes;
    } ticks[] = {
        {false, {1200, 970}, false},
        {true, {1176, 970}, false},
        {true, {1200, 985}, false},
        {true, {100, 100}, false},
        {true, {1177, 958}, true},
    };
    for (const Tick& t : ticks) {
        g_world.leftButton = t.button;
        g_world.cursor = t.at;
        TimerTick(w);
        EXPECT_EQ(!t.closes, tray.GetTutorial()->IsPlaying()) << t.at.x << "," << t.at.y;
    }
    EXPECT_EQ(nullptr, Tutorial());
    EXPECT_FALSE(seen.alive);
    // The cursor still lies in the spot, so a button left down would close the next tutorial at
    // its first tick and hide what Esc does.
    g_world.leftButton = false;

    // Esc closes it while it is the foreground window; WM_CLOSE always.
    ASSERT_EQ(0, tray.PlayTutorial());
    w = Tutorial();
    g_world.escape = true;
    // Some other window in front: the key state is global, so the tutorial has to check that the
    // key press was meant for it.
    g_world.foreground = GetDesktopWindow();
    TimerTick(w);
    EXPECT_TRUE(tray.GetTutorial()->IsPlaying()) << "Esc pressed in another window";
    g_world.foreground = w;
    TimerTick(w);
    EXPECT_FALSE(tray.GetTutorial()->IsPlaying());
    EXPECT_EQ(nullptr, Tutorial());
    g_world.escape = false;

    ASSERT_EQ(0, tray.PlayTutorial());
    SendMessageA(Tutorial(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(tray.GetTutorial()->IsPlaying());
    EXPECT_EQ(nullptr, Tutorial());
    EXPECT_FALSE(seen.alive);
    // One browser for each of the three plays that started; the refused second play added none.
    EXPECT_EQ(3, seen.made);
}

TEST_F(PageWindowsTest, TheFirstRunsTutorialPlaysFromTheMessageLoop)
{
    TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
    tray.PlayTutorialSoon();
    tray.PlayTutorialSoon();  // once
    EXPECT_FALSE(tray.GetTutorial()->IsPlaying()) << "played inside the caller's turn";
    // A wait of the main thread (an Execute's) dispatches the timers but does not start it.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The event is never set, so the wait runs its full 100 ms and has time to dispatch whatever
    // is due.
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitWithMessages(1, &never, FALSE, 100));
    CloseHandle(never);
    EXPECT_FALSE(tray.GetTutorial()->IsPlaying()) << "played inside a wait";
    MSG msg;
    // At most 200 turns of up to 50 ms, so a tutorial that never starts fails the test after about
    // ten seconds instead of hanging it.
    for (int turns = 0; turns < 200 && !tray.GetTutorial()->IsPlaying(); ++turns) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(tray.GetTutorial()->IsPlaying());
    EXPECT_EQ(1, standin::BrowserSeen().made);
    tray.GetTutorial()->Close();
    // Some more turns of the loop, in which a second play from the repeated PlayTutorialSoon would
    // show up.
    for (int turns = 0; turns < 5; ++turns) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
    }
    EXPECT_EQ(1, standin::BrowserSeen().made) << "played twice";
}

TEST_F(PageWindowsTest, ATutorialThatCannotShowItsPageIsClosedAgain)
{
    struct Case {
        const char* what;
        HRESULT create;
        int readsUntilComplete;
    } cases[] = {
        {"no browser", E_FAIL, 0},
        {"a page that never completes", S_OK, -1},
    };
    for (const Case& c : cases) {
        standin::ResetBrowser();
        standin::Browser().createResult = c.create;
        standin::Browser().readsUntilComplete = c.readsUntilComplete;
        TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
        EXPECT_EQ(-1, tray.PlayTutorial()) << c.what;
        EXPECT_FALSE(tray.GetTutorial()->IsPlaying()) << c.what;
        EXPECT_EQ(nullptr, Tutorial()) << c.what;
        EXPECT_FALSE(standin::BrowserSeen().alive) << c.what;
    }
}

TEST_F(PageWindowsTest, AboutOpensOnceShowsItsPageAboveOkAndClosesReadyToOpenAgain)
{
    TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
    ASSERT_EQ(0, tray.Create(1));
    HWND owner = tray.GetIcon()->GetWindow()->GetHwnd();
    // Two rounds, because closing has to leave the dialog ready to open again; the first is closed
    // by the OK button and the second by WM_CLOSE.
    for (int round = 0; round < 2; ++round) {
        tray.OnCommand(IdAbout);
        ASSERT_TRUE(tray.GetAbout()->IsOpen()) << round;
        HWND dialog = tray.GetAbout()->GetHwnd();
        tray.OnCommand(IdAbout);  // open already: nothing happens
        EXPECT_EQ(dialog, tray.GetAbout()->GetHwnd());
        // Counts one browser for each round, which shows that the repeated command made no second
        // one behind the open dialog.
        EXPECT_EQ(round + 1, standin::BrowserSeen().made);
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(owner, GetWindow(dialog, GW_OWNER));
        char caption[64] = "";
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ("About Marrowins", caption);
        char button[16] = "";
        GetWindowTextA(GetDlgItem(dialog, IDOK), button, sizeof button);
        EXPECT_STREQ("OK", button);
        RECT client;
        GetClientRect(dialog, &client);
        const standin::BrowserRecord& seen = standin::BrowserSeen();
        EXPECT_EQ(0, seen.left);
        EXPECT_EQ(0, seen.top);
        EXPECT_EQ(client.right, seen.width);
        // The page takes the full width and ends 45 pixels above the bottom edge, which leaves a
        // strip for the OK button.
        EXPECT_EQ(client.bottom - 45, seen.height);
        std::string page(seen.url.begin(), seen.url.end());
        ASSERT_GE(page.size(), 9u);
        EXPECT_EQ("about.htm", page.substr(page.size() - 9));

        if (round == 0) {
            // What a click on the button sends to its parent: the control's id in the low word and
            // the notification code in the high word.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        } else {
            SendMessageA(dialog, WM_CLOSE, 0, 0);
        }
        EXPECT_FALSE(tray.GetAbout()->IsOpen());
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_FALSE(seen.alive);
    }
}

// The main loop's way with a message: a modeless dialog takes its keyboard first.
void PumpAsTheMainLoop()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (RouteToModelessDialog(&msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST_F(PageWindowsTest, TheAboutDialogTakesEnterEscAndTabFromTheMainLoop)
{
    struct Case {
        WPARAM key;
        bool closes;
    } const cases[] = {{VK_RETURN, true}, {VK_ESCAPE, true}, {VK_TAB, false}};
    TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
    ASSERT_EQ(0, tray.Create(1));
    for (const Case& c : cases) {
        tray.OnCommand(IdAbout);
        ASSERT_TRUE(tray.GetAbout()->IsOpen()) << c.key;
        HWND dialog = tray.GetAbout()->GetHwnd();
        HWND ok = GetDlgItem(dialog, IDOK);
        SetForegroundWindow(dialog);
        SetFocus(ok);
        // Posted to the button and not to the dialog, because keyboard messages go to the window
        // with the focus. The key-up's 0xC0000001 is a repeat count of 1 with the two top bits
        // set, as Windows sends it for a key that was down and is released.
        PostMessageA(ok, WM_KEYDOWN, c.key, 1);
        PostMessageA(ok, WM_KEYUP, c.key, 0xC0000001);
        PumpAsTheMainLoop();
        EXPECT_EQ(c.closes, !tray.GetAbout()->IsOpen()) << c.key;
        if (!c.closes) {
            // Tab keeps the focus among the dialog's own tab stops.
            EXPECT_TRUE(GetFocus() == dialog || IsChild(dialog, GetFocus())) << c.key;
            // Tab leaves the dialog open, so it is closed here for the check below to hold for
            // every case.
            tray.GetAbout()->Close();
        }
        EXPECT_FALSE(IsWindow(dialog)) << c.key;
    }
}

TEST_F(PageWindowsTest, AnAboutPageThatNeverCompletesClosesTheDialogAgain)
{
    standin::Browser().readsUntilComplete = -1;
    TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
    ASSERT_EQ(0, tray.Create(1));
    tray.OnCommand(IdAbout);
    EXPECT_FALSE(tray.GetAbout()->IsOpen());
    EXPECT_EQ(nullptr, FindWindowA(nullptr, "About Marrowins"));
    EXPECT_EQ(1, standin::BrowserSeen().made);
    EXPECT_FALSE(standin::BrowserSeen().alive);

    // A missing page is the same failure.
    standin::ResetBrowser();
    // Its resources are null, so there is no page to show. Open has to report the failure and
    // leave no half-made dialog behind.
    PackageHost empty;
    AboutDialog about(empty.GetResources(), GetModuleHandleA(nullptr), services_);
    EXPECT_EQ(-1, about.Open(nullptr));
    EXPECT_FALSE(about.IsOpen());
    EXPECT_EQ(nullptr, FindWindowA(nullptr, "About Marrowins"));
}

TEST_F(PageWindowsTest, TheTrayTakesItsOpenWindowsAlong)
{
    {
        // The inner block ends the tray's life while both windows are open, so the checks after it
        // see what the destructor leaves.
        TrayMenu tray(&host_, GetModuleHandleA(nullptr), services_);
        ASSERT_EQ(0, tray.Create(1));
        tray.OnCommand(IdAbout);
        ASSERT_TRUE(tray.GetAbout()->IsOpen());
        standin::ResetBrowser();
        tray.OnCommand(IdPlayTutorial);
        ASSERT_TRUE(tray.GetTutorial()->IsPlaying());
    }
    EXPECT_EQ(nullptr, Tutorial());
    EXPECT_EQ(nullptr, FindWindowA(nullptr, "About Marrowins"));
    EXPECT_FALSE(standin::BrowserSeen().alive);
}

}  // namespace

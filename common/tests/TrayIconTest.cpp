/*
 * Tests a tray icon against the running shell, so it needs a desktop with a task bar. Calls go
 * from the tray to RecordingShell, which passes them on and logs each with the shell's answer in
 * g_shellCalls; tests clear that log before the step they want to look at. In the other direction,
 * tests send messages to the tray's hidden window and read what RecordingListener heard. ShellAdd
 * and ShellDelete ask the shell itself whether it has the icon. The tray must be destroyed before
 * its last Release, because its window holds a reference to it.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/TrayIcon.h"

namespace {

// What the tray told the shell, in order. The records go on to the real shell as well.
struct ShellCall {
    DWORD message;
    NOTIFYICONDATAA record;
    BOOL answer;
};
std::vector<ShellCall> g_shellCalls;

BOOL WINAPI RecordingShell(DWORD message, NOTIFYICONDATAA* record)
{
    BOOL answer = Shell_NotifyIconA(message, record);
    // The record is copied, so later changes by the tray don't alter the log.
    g_shellCalls.push_back({message, *record, answer});
    return answer;
}

// The shell's own view: asks it to add or remove the icon of that window itself.
BOOL ShellAdd(HWND hwnd)
{
    // The shell knows an icon by its window and uID, here 0 as in the tray's own record. It
    // refuses a second icon with the same pair, so FALSE means the icon is there; TRUE means it
    // was missing and has now been added.
    NOTIFYICONDATAA record = {};
    record.cbSize = kTrayRecordSize;
    record.hWnd = hwnd;
    return Shell_NotifyIconA(NIM_ADD, &record);
}

// TRUE means the icon was there and is now gone, so a test can also use this to make the shell
// lose it.
BOOL ShellDelete(HWND hwnd)
{
    NOTIFYICONDATAA record = {};
    record.cbSize = kTrayRecordSize;
    record.hWnd = hwnd;
    return Shell_NotifyIconA(NIM_DELETE, &record);
}

class RecordingListener : public RefCounted<ITrayListener> {
public:
    std::vector<std::string> log;
    int OnCommand(int id) override { return Note("OnCommand " + std::to_string(id)); }
    int OnLButtonDown() override { return Note("OnLButtonDown"); }
    int OnLButtonUp() override { return Note("OnLButtonUp"); }
    int OnLButtonDblClk() override { return Note("OnLButtonDblClk"); }
    int OnRButtonDown() override { return Note("OnRButtonDown"); }
    int OnRButtonUp() override { return Note("OnRButtonUp"); }
    int OnRButtonDblClk() override { return Note("OnRButtonDblClk"); }
    int OnBalloonShow() override { return Note("OnBalloonShow"); }
    int OnBalloonHide() override { return Note("OnBalloonHide"); }
    int OnBalloonTimeout() override { return Note("OnBalloonTimeout"); }
    int OnBalloonClick() override { return Note("OnBalloonClick"); }

private:
    int Note(const std::string& what)
    {
        log.push_back(what);
        return 0;
    }
};

struct TrayFixture : testing::Test {
    void SetUp() override
    {
        g_shellCalls.clear();
        listener = new RecordingListener();
        icon = LoadIcon(nullptr, IDI_APPLICATION);
        menu = CreatePopupMenu();
        // Grayed, so a test can see that a new text leaves the item's state alone.
        AppendMenuA(menu, MF_STRING | MF_GRAYED, 40016, "Enable/Disable");
        AppendMenuA(menu, MF_STRING, 40003, "Exit");
    }
    void TearDown() override
    {
        // A test may have destroyed the icon already; Destroy then returns -1, which is ignored
        // here. The tray goes before the listener and the menu it was given.
        if (tray) {
            tray->Destroy();
            tray->Release();
        }
        listener->Release();
        DestroyMenu(menu);
    }
    HWND Create(const char* tip = "Marrowins", UINT period = kTrayReAddPeriod)
    {
        tray = NewTrayIcon(RecordingShell, period);
        // Not an ASSERT, since those return without a value and this function has one to give.
        EXPECT_EQ(0, tray->Create(GetModuleHandleA(nullptr), icon, menu, tip, listener));
        return tray->GetWindow() ? tray->GetWindow()->GetHwnd() : nullptr;
    }
    RecordingListener* listener = nullptr;
    ITrayIcon* tray = nullptr;
    HICON icon = nullptr;
    HMENU menu = nullptr;
};

TEST_F(TrayFixture, CreateAddsTheIconAndDestroyRemovesIt)
{
    tray = NewObject<ITrayIcon>(ObjectTypeTrayIcon);
    ASSERT_NE(nullptr, tray);
    EXPECT_EQ(nullptr, tray->GetWindow());
    ASSERT_EQ(0, tray->Create(GetModuleHandleA(nullptr), icon, menu, "Marrowins", listener));
    HWND hwnd = tray->GetWindow()->GetHwnd();
    ASSERT_NE(nullptr, hwnd);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(2, tray->GetRefCount());  // its hidden window holds it as handler
    EXPECT_EQ(2, listener->GetRefCount());
    EXPECT_FALSE(ShellAdd(hwnd));  // the shell has it already
    EXPECT_EQ(-1, tray->Create(GetModuleHandleA(nullptr), icon, menu, "Again", listener));

    ASSERT_EQ(0, tray->Destroy());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(ShellDelete(hwnd));  // gone from the shell
    EXPECT_EQ(1, tray->GetRefCount());
    EXPECT_EQ(nullptr, tray->GetWindow());
    struct Refused {
        const char* what;
        std::function<int()> call;
    } refused[] = {
        {"Destroy", [&] { return tray->Destroy(); }},
        {"SetTip", [&] { return tray->SetTip("x"); }},
        {"SetIcon", [&] { return tray->SetIcon(icon); }},
        {"ShowMenu", [&] { return tray->ShowMenu(); }},
        {"ShowBalloon", [&] { return tray->ShowBalloon("t", "x", 0); }},
        {"HideBalloon", [&] { return tray->HideBalloon(); }},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(-1, r.call()) << r.what;
    }
    // Create can follow Destroy.
    ASSERT_EQ(0, tray->Create(GetModuleHandleA(nullptr), icon, menu, "Back", nullptr));
    EXPECT_EQ(1, listener->GetRefCount());
    EXPECT_FALSE(ShellAdd(tray->GetWindow()->GetHwnd()));
}

TEST_F(TrayFixture, EveryChangeSendsTheWholeRecordAndBalloonsComeBackUntilHidden)
{
    std::string longTip(200, 't');
    HWND hwnd = Create(longTip.c_str());
    ASSERT_EQ(1u, g_shellCalls.size());
    // Points into the log, so it is good only until the next shell call or clear.
    const NOTIFYICONDATAA& added = g_shellCalls[0].record;
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), g_shellCalls[0].message);
    EXPECT_TRUE(g_shellCalls[0].answer);
    EXPECT_EQ(kTrayRecordSize, added.cbSize);
    EXPECT_EQ(hwnd, added.hWnd);
    EXPECT_EQ(0u, added.uID);
    // NIF_MESSAGE, NIF_ICON and NIF_TIP (1 + 2 + 4). The steps below expect 0x17 when NIF_INFO
    // (0x10) joins them.
    EXPECT_EQ(7u, added.uFlags);
    EXPECT_EQ(1029u, added.uCallbackMessage);
    EXPECT_EQ(icon, added.hIcon);
    // szTip has 128 characters, one of them for the terminator, so 200 are cut to 127.
    EXPECT_EQ(std::string(127, 't'), added.szTip);

    HICON other = LoadIcon(nullptr, IDI_WARNING);
    std::string longTitle(100, 'h'), longText(300, 'x');
    // The order matters, as each step starts from the record the one before it left: the tip
    // "second" is still there when the icon changes. A shown balloon stays in the record and goes
    // out again with the next change, until HideBalloon sends empty texts once; after that the
    // flags fall back to 0x07. An info flag of -5 goes out as 0, while NIIF_WARNING is kept. A
    // null tip isn't checked.
    struct Step {
        const char* what;
        std::function<int()> call;
        UINT flags;
        const char* tip;
        std::string title, text;
        DWORD infoFlags;
        HICON icon;
    } steps[] = {
        {"balloon", [&] { return tray->ShowBalloon("Title", "Text", -5); }, 0x17, nullptr, "Title", "Text", 0,
         icon},
        {"tip shows it again", [&] { return tray->SetTip("second"); }, 0x17, "second", "Title", "Text", 0, icon},
        {"icon shows it again", [&] { return tray->SetIcon(other); }, 0x17, "second", "Title", "Text", 0, other},
        {"hide: an empty balloon", [&] { return tray->HideBalloon(); }, 0x17, "second", "", "", 0, other},
        {"tip alone", [&] { return tray->SetTip("third"); }, 0x07, "third", "", "", 0, other},
        {"long balloon", [&] { return tray->ShowBalloon(longTitle.c_str(), longText.c_str(), NIIF_WARNING); },
         0x17, "third", std::string(63, 'h'), std::string(255, 'x'), NIIF_WARNING, other},
    };
    for (const Step& s : steps) {
        g_shellCalls.clear();
        EXPECT_EQ(0, s.call()) << s.what;
        ASSERT_EQ(1u, g_shellCalls.size()) << s.what;
        const NOTIFYICONDATAA& r = g_shellCalls[0].record;
        EXPECT_EQ(static_cast<DWORD>(NIM_MODIFY), g_shellCalls[0].message) << s.what;
        EXPECT_TRUE(g_shellCalls[0].answer) << s.what;
        EXPECT_EQ(s.flags, r.uFlags) << s.what;
        if (s.tip) {
            EXPECT_STREQ(s.tip, r.szTip) << s.what;
        }
        if (r.uFlags & NIF_INFO) {
            EXPECT_EQ(s.title, r.szInfoTitle) << s.what;
            EXPECT_EQ(s.text, r.szInfo) << s.what;
            EXPECT_EQ(s.infoFlags, r.dwInfoFlags) << s.what;
        }
        EXPECT_EQ(s.icon, r.hIcon) << s.what;
    }
    g_shellCalls.clear();
    EXPECT_EQ(0, tray->Destroy());
    ASSERT_EQ(1u, g_shellCalls.size());
    EXPECT_EQ(static_cast<DWORD>(NIM_DELETE), g_shellCalls[0].message);
    EXPECT_TRUE(g_shellCalls[0].answer);
}

TEST_F(TrayFixture, ShellNotificationsReachTheListener)
{
    HWND hwnd = Create();
    // iconId goes out as wParam and event as lParam. The answer 1 says the tray took the message,
    // even when no listener method fits, as for WM_MOUSEMOVE; commands and foreign messages answer
    // 0. For WM_COMMAND the low word is the item's id and the high word its source, 0 for a menu.
    struct Case {
        UINT message;
        WPARAM iconId;
        LPARAM event;
        LRESULT answer;
        const char* heard;  // null: nothing
    } cases[] = {
        // A left double click, in the order the shell reports it.
        {1029, 0, WM_LBUTTONDOWN, 1, "OnLButtonDown"},
        {1029, 0, WM_LBUTTONUP, 1, "OnLButtonUp"},
        {1029, 0, WM_LBUTTONDBLCLK, 1, "OnLButtonDblClk"},
        {1029, 0, WM_LBUTTONUP, 1, "OnLButtonUp"},
        {1029, 0, WM_RBUTTONDOWN, 1, "OnRButtonDown"},
        {1029, 0, WM_RBUTTONUP, 1, "OnRButtonUp"},
        {1029, 0, WM_RBUTTONDBLCLK, 1, "OnRButtonDblClk"},
        {1029, 0, 0x402, 1, "OnBalloonShow"},
        {1029, 0, 0x403, 1, "OnBalloonHide"},
        {1029, 0, 0x404, 1, "OnBalloonTimeout"},
        {1029, 0, 0x405, 1, "OnBalloonClick"},
        {1029, 0, WM_MOUSEMOVE, 1, nullptr},
        {1029, 1, WM_LBUTTONDOWN, 1, nullptr},  // another icon's
        {1030, 0, WM_LBUTTONDOWN, 0, nullptr},  // not the callback: default processing
        {WM_COMMAND, MAKEWPARAM(40003, 0), 0, 0, "OnCommand 40003"},
        {WM_COMMAND, MAKEWPARAM(40003, 1), 0, 0, nullptr},  // an accelerator, not a menu
    };
    for (const Case& c : cases) {
        listener->log.clear();
        LPARAM lParam = c.message == WM_COMMAND ? 0 : c.event;
        // SendMessageA to a window of the same thread calls its procedure at once, so the log is
        // complete when it returns.
        EXPECT_EQ(c.answer, SendMessageA(hwnd, c.message, c.iconId, lParam)) << c.message << " " << c.event;
        std::vector<std::string> expected;
        if (c.heard) {
            expected.push_back(c.heard);
        }
        EXPECT_EQ(expected, listener->log) << c.message << " " << c.event;
    }
    EXPECT_EQ(0, tray->SetListener(nullptr));
    EXPECT_EQ(1, listener->GetRefCount());
    EXPECT_EQ(1, SendMessageA(hwnd, 1029, 0, WM_LBUTTONDOWN));
    EXPECT_EQ(0, SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(40003, 0), 0));
}

// A task bar that restarts has lost every icon and tells the top-level windows "TaskbarCreated"; the icon is
// back with the next tick of the re-add timer.
TEST_F(TrayFixture, IconComesBackAfterTheTaskBarRestarts)
{
    HWND hwnd = Create("Marrowins", 10);
    ASSERT_TRUE(ShellDelete(hwnd));
    g_shellCalls.clear();
    SendMessageA(hwnd, RegisterWindowMessageA("TaskbarCreated"), 0, 0);

    DWORD start = GetTickCount();
    bool back = false;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms.
    while (!back && GetTickCount() - start < 5000) {
        MSG msg;
        // Timer ticks arrive as messages, so without this loop the tray's re-add timer would do
        // nothing.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        for (const ShellCall& call : g_shellCalls) {
            // A refused add is logged too, so the shell's answer counts as well.
            back = back || (call.message == NIM_ADD && call.answer);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    ASSERT_TRUE(back);
    EXPECT_FALSE(ShellAdd(hwnd));
    // Further ticks are refused by the shell while the icon is there, and change nothing.
    g_shellCalls.clear();
    SendMessageA(hwnd, WM_TIMER, kTrayTimerId, 0);
    ASSERT_FALSE(g_shellCalls.empty());
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), g_shellCalls.back().message);
    EXPECT_FALSE(g_shellCalls.back().answer);
}

TEST_F(TrayFixture, MenuItemsChangeTheirTextOnly)
{
    // Without Create there is no window holding a reference, so one Release ends it.
    ITrayIcon* empty = NewTrayIcon();
    EXPECT_EQ(-1, empty->SetMenuItemText(40016, "Disable"));  // no menu before Create
    EXPECT_EQ(0, empty->Release());
    Create();
    EXPECT_EQ(0, tray->SetMenuItemText(40016, "Disable"));
    char text[32];
    GetMenuStringA(menu, 40016, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ("Disable", text);
    EXPECT_TRUE(GetMenuState(menu, 40016, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(-1, tray->SetMenuItemText(999, "None"));
}

// ShowMenu blocks this thread, but the menu's own message loop still delivers timer messages, so
// the call comes from inside it. It kills its timer first, to run once, and then closes the menu.
VOID CALLBACK CloseMenu(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    EndMenu();
}

TEST_F(TrayFixture, ShowMenuReturnsWhenTheMenuCloses)
{
    Create();
    UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseMenu);
    EXPECT_EQ(0, tray->ShowMenu());
    // Does nothing if CloseMenu has run; otherwise it keeps the timer from firing in a later test.
    KillTimer(nullptr, timer);
    EXPECT_TRUE(listener->log.empty());
}

}  // namespace

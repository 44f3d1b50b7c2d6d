// The hook library at work in a second process: the tests install the hooks from this process, as the hook
// manager does, and drive the windows of hook_target.exe with real input.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HookTestSupport.h"
#include "hook/PseudoMaximize.h"
#include "common/Messages.h"

namespace {

// Alt+Right (the default step to the right) and five unset keys.
const DWORD kHotKeys[6] = {0xC27, 0x1000, 0x1000, 0x1000, 0x1000, 0x1000};
// Within the 16 bits that SetRunValue accepts. The tests derive their wrong values from it, such
// as 0x5EC7 ^ 0x0101 = 0x5FC6.
const WORD kRunValue = 0x5EC7;

class HookInOtherProcess : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the target reports to this thread's queue
        ready_ = hooks_.Load("MWHook.dll") && standIn_.Start();
        if (ready_) {
            hooks_.SetNotifyThread(standIn_.threadId());
            hooks_.SetHotKeys(kHotKeys);
            hooks_.SetKeySwallowing(TRUE);
            hooks_.SetRunValue(kRunValue);
            // The hooks go in before the target starts, so they are already there when it creates
            // its windows; if installing fails, the target is not started at all.
            ready_ = hooks_.InstallHooks() == 0 && target_.Start();
        }
    }
    static void TearDownTestSuite()
    {
        // The last test frees the library itself, and then there is nothing left to uninstall.
        if (hooks_.IsLoaded()) {
            hooks_.UninstallHooks();
        }
        target_.Stop();
        hooks_.Free();
        standIn_.Stop();
    }
    void SetUp() override
    {
        ASSERT_TRUE(ready_) << "hook library, stand-in thread or target did not start";
        // Catches a test that runs after the one that frees the library, for example when one is
        // added below it.
        ASSERT_TRUE(hooks_.IsLoaded()) << "the library was already removed";
        hooks_.SetEnabled(TRUE);
        hooks_.SetKeySwallowing(TRUE);
        hooks_.SetHotKeys(kHotKeys);
        hooks_.SetRunValue(kRunValue);
        standIn_.Clear();
        TheObserver().Pump();
        TheObserver().Clear();
    }
    HWND Main() const { return target_.window(kTargetMain); }
    HWND Second() const { return target_.window(kTargetSecond); }
    HWND Edge() const { return target_.window(kTargetEdge); }

    static bool ready_;
    static HookDll hooks_;
    static HookManagerStandIn standIn_;
    static TargetProcess target_;
};

bool HookInOtherProcess::ready_ = false;
HookDll HookInOtherProcess::hooks_;
HookManagerStandIn HookInOtherProcess::standIn_;
TargetProcess HookInOtherProcess::target_;

TEST_F(HookInOtherProcess, LibraryRunsInsideTheTarget)
{
    EXPECT_EQ(target_.Command(kCmdIsHookLoaded), 1);
    // Invalid settings are refused: a null key table, and 0x10000, the first value that needs more
    // than 16 bits.
    EXPECT_EQ(hooks_.SetHotKeys(nullptr), -1);
    EXPECT_EQ(hooks_.SetRunValue(0x10000), -1);
}

// --- wheel ------------------------------------------------------------------------------------------------------

TEST_F(HookInOtherProcess, WheelNotchIsReportedAndStillReachesTheWindow)
{
    struct Case {
        int delta;
        BOOL enabled;
        bool reported;
    };
    // The negative notch checks that the sign survives; the disabled case checks that the window
    // still gets the wheel while the manager thread hears nothing.
    const Case cases[] = {{120, TRUE, true}, {-120, TRUE, true}, {120, FALSE, false}};
    ASSERT_TRUE(target_.MakeForeground(Main()));
    RECT r;
    GetWindowRect(Main(), &r);
    // Inside the main window, which is 400 x 300, so that the wheel reaches it whether the system
    // goes by focus or by cursor.
    SetCursorPos(r.left + 300, r.top + 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "delta " << c.delta << " enabled " << c.enabled);
        hooks_.SetEnabled(c.enabled);
        standIn_.Clear();
        TheObserver().Clear();
        // A notch of -120 travels as 0xFFFFFF88; its low 16 bits come back in the high word of
        // wParam, and the cast to short makes them -120 again.
        SendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(c.delta));
        // The hook has run once the window has the wheel message; its post is then queued before the flush.
        ASSERT_TRUE(PollUntil([&] {
            for (const TargetReport& t : TheObserver().reports()) {
                if (t.window == kTargetMain && t.message == WM_MOUSEWHEEL &&
                    static_cast<short>(HIWORD(t.wParam)) == c.delta) {
                    return true;
                }
            }
            return false;
        })) << "the wheel message did not reach the window";
        ASSERT_TRUE(standIn_.Flush());
        std::vector<WPARAM> wheels = standIn_.Wheels();
        if (c.reported) {
            ASSERT_EQ(wheels.size(), 1u);
            EXPECT_EQ(static_cast<short>(HIWORD(wheels[0])), c.delta);
        } else {
            EXPECT_TRUE(wheels.empty());
        }
    }
}

// --- window events ----------------------------------------------------------------------------------------------

TEST_F(HookInOtherProcess, WindowEventsReachTheManagerThread)
{
    // Sends with a limit of five seconds, so a stuck target cannot block the test for good.
    auto send = [](HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(w, message, wParam, lParam, SMTO_NORMAL, 5000, &result);
    };
    // The events are the complete expected list in order: an additional event fails the case just
    // as a missing one does, and an empty list means that none may come.
    struct Case {
        const char* name;
        int window;
        BOOL enabled;
        std::function<void(HWND)> act;
        std::vector<WPARAM> events;
    };
    // The order matters, because each case starts from the state the one before it left: the
    // hidden window is shown next, the maximized one restored, the scroll that began is ended.
    // Hiding and minimizing give 2; showing, restoring and maximizing give 1.
    const std::vector<Case> cases = {
        {"explicit hide", kTargetSecond, TRUE, [](HWND w) { ShowWindow(w, SW_HIDE); }, {2}},
        {"explicit show", kTargetSecond, TRUE, [](HWND w) { ShowWindow(w, SW_SHOWNA); }, {1}},
        {"hidden along with the owner", kTargetSecond, TRUE,
         [&](HWND w) { send(w, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING); }, {}},
        {"minimized", kTargetSecond, TRUE, [](HWND w) { ShowWindow(w, SW_SHOWMINNOACTIVE); }, {2}},
        {"restored", kTargetSecond, TRUE, [](HWND w) { ShowWindow(w, SW_SHOWNOACTIVATE); }, {1}},
        {"maximized", kTargetSecond, TRUE, [](HWND w) { ShowWindow(w, SW_MAXIMIZE); }, {1}},
        {"restored from maximized", kTargetSecond, TRUE, [](HWND w) { ShowWindow(w, SW_SHOWNOACTIVATE); }, {1}},
        {"move loop with a resize inside", kTargetSecond, TRUE,
         [&](HWND w) {
             send(w, WM_ENTERSIZEMOVE, 0, 0);
             // The resize inside the loop must add no event of its own between 4 and 5.
             SetWindowPos(w, nullptr, 0, 0, 310, 210, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
             send(w, WM_EXITSIZEMOVE, 0, 0);
         },
         {4, 5}},
        {"scroll begins once", kTargetSecond, TRUE,
         [&](HWND w) {
             // Two scroll messages, one horizontal and one vertical, belong to a single scroll and
             // give a single 6.
             send(w, WM_HSCROLL, SB_LINEDOWN, 0);
             send(w, WM_VSCROLL, SB_THUMBTRACK, 0);
         },
         {6}},
        {"scroll ends once", kTargetSecond, TRUE,
         [&](HWND w) {
             // The second end finds no scroll under way and must stay silent.
             send(w, WM_VSCROLL, SB_ENDSCROLL, 0);
             send(w, WM_VSCROLL, SB_ENDSCROLL, 0);
         },
         {7}},
        {"nothing while disabled", kTargetSecond, FALSE, [](HWND w) { ShowWindow(w, SW_HIDE); }, {}},
        {"shown again", kTargetSecond, TRUE, [](HWND w) { ShowWindow(w, SW_SHOWNA); }, {1}},
        {"popup without system menu is not managed", kTargetEdge, TRUE,
         [](HWND w) {
             ShowWindow(w, SW_SHOWNA);
             ShowWindow(w, SW_HIDE);
         },
         {}},
        {"popup with flag bit 0 is managed", kTargetEdge, TRUE,
         [](HWND w) {
             // The same popup as in the case before, now with the flag set: its show and hide are
             // reported where they were ignored a moment ago.
             SetPropA(w, MW_PROP_WINDOW_FLAGS, reinterpret_cast<HANDLE>(1));
             ShowWindow(w, SW_SHOWNA);
             ShowWindow(w, SW_HIDE);
             // Taken off again, so that the popup counts as unmanaged in the later tests.
             RemovePropA(w, MW_PROP_WINDOW_FLAGS);
         },
         {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = target_.window(c.window);
        hooks_.SetEnabled(c.enabled);
        // Done before the records are cleared, and again after the action, so that events from the
        // previous case are not counted in this one.
        ASSERT_TRUE(target_.Sync(w));
        standIn_.Clear();
        c.act(w);
        ASSERT_TRUE(target_.Sync(w));
        ASSERT_TRUE(standIn_.Flush());
        EXPECT_EQ(standIn_.EventsFor(w), c.events);
    }
}

TEST_F(HookInOtherProcess, NewWindowsAreMarkedAndTheirEndIsReported)
{
    HWND extra = reinterpret_cast<HWND>(target_.Command(kCmdCreateWindow));
    ASSERT_TRUE(extra);
    // GetProp returns null both for a missing property and for one holding 0, so its presence is
    // tested separately: a new window carries the mark with the value 0, not yet pseudo-maximized.
    EXPECT_TRUE(HasProp(extra, MW_PROP_PSEUDO_MAXIMIZED));
    EXPECT_EQ(PropNumber(extra, MW_PROP_PSEUDO_MAXIMIZED), 0);
    standIn_.Clear();
    ASSERT_TRUE(target_.Command(kCmdDestroyWindow, reinterpret_cast<LPARAM>(extra)));
    ASSERT_TRUE(standIn_.Flush());
    std::vector<WPARAM> events = standIn_.EventsFor(extra);
    ASSERT_FALSE(events.empty());
    // Only the last event is fixed, since destroying a visible window may report more than one.
    EXPECT_EQ(events.back(), static_cast<WPARAM>(2));
}

// --- keys ------------------------------------------------------------------------------------------------------

// Keys of a sequence: A Alt, R Right, C Ctrl, X and B letters; "+" down, "-" up.
WORD KeyOf(char c)
{
    switch (c) {
    case 'A':
        return VK_MENU;
    case 'R':
        return VK_RIGHT;
    case 'C':
        return VK_CONTROL;
    default:
        // The virtual key code of a letter is its upper-case character code. A, R and C are taken
        // by the named keys, so these letters cannot be typed in a sequence.
        return static_cast<WORD>(c);
    }
}

// The reverse of KeyOf, so that what was typed and what was seen are written the same way.
char NameOf(WPARAM vk)
{
    switch (vk) {
    case VK_MENU:
        return 'A';
    case VK_RIGHT:
        return 'R';
    case VK_CONTROL:
        return 'C';
    default:
        return static_cast<char>(vk);
    }
}

TEST_F(HookInOtherProcess, HotKeyIsSwallowedInBothDirections)
{
    struct Case {
        const char* typed;
        BOOL enabled;
        BOOL swallowing;
        const char* seen;
    };
    // The release of a key shares the fate of its press. In the second row Right is let go after
    // Alt, yet its release is swallowed because its press was. In the fourth row Right came first
    // and was delivered, so its release is delivered too, while Alt, which completed the
    // combination, disappears in both directions. Other keys pressed while the combination is held
    // vanish with it, and an extra Ctrl does not prevent the match.
    const Case cases[] = {
        {"A+ R+ X+ X- R- A- B+ B-", TRUE, TRUE, "A+ A- B+ B-"},
        {"A+ R+ A- R- B+ B-", TRUE, TRUE, "A+ A- B+ B-"},
        {"C+ A+ R+ R- A- C-", TRUE, TRUE, "C+ A+ A- C-"},
        {"R+ A+ X+ X- A- R-", TRUE, TRUE, "R+ R-"},
        {"A+ R+ X+ X- R- A-", TRUE, FALSE, "A+ R+ X+ X- R- A-"},
        {"A+ R+ X+ X- R- A-", FALSE, TRUE, "A+ R+ X+ X- R- A-"},
    };
    ASSERT_TRUE(target_.MakeForeground(Main()));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << " enabled " << c.enabled << " swallowing " << c.swallowing);
        hooks_.SetEnabled(c.enabled);
        hooks_.SetKeySwallowing(c.swallowing);
        TheObserver().Clear();
        // A step is two characters and a space; the last one has no space, so advancing by 2 lands
        // on the terminator instead of beyond it.
        for (const char* k = c.typed; *k; k += k[2] ? 3 : 2) {
            SendKey(KeyOf(k[0]), k[1] == '-');
        }
        // Input is handled in order: once the closing Z is in, everything typed before it was decided.
        SendKey('Z', false);
        // The release is what the wait looks for. Z appears in no sequence and is left out of the
        // result below.
        SendKey('Z', true);
        ASSERT_TRUE(PollUntil([&] { return TheObserver().Saw(kTargetMain, WM_KEYUP, 'Z'); }));
        std::string seen;
        for (const TargetReport& r : TheObserver().reports()) {
            // While Alt is down, keys arrive as WM_SYSKEYDOWN and WM_SYSKEYUP, so both kinds count
            // as the same press or release.
            bool down = r.message == WM_KEYDOWN || r.message == WM_SYSKEYDOWN;
            bool up = r.message == WM_KEYUP || r.message == WM_SYSKEYUP;
            if (r.window == kTargetMain && (down || up) && r.wParam != 'Z') {
                seen += seen.empty() ? "" : " ";
                seen += NameOf(r.wParam);
                seen += down ? '+' : '-';
            }
        }
        EXPECT_EQ(seen, c.seen);
    }
}

// --- right clicks at the screen edges -----------------------------------------------------------------------------

// The X server follows a cursor move a little later, and the cursor is read from it: the point counts once the
// target itself reads it there, as its hook will when it handles the click.
bool MoveCursorFor(TargetProcess& target, POINT at)
{
    // Packed just as the target packs its answer, so one comparison covers both coordinates.
    const LRESULT where = MAKELONG(at.x, at.y);
    DWORD lastMove = 0;
    return PollUntil([&] {
        POINT now;
        if (!GetCursorPos(&now) || now.x != at.x || now.y != at.y || target.Command(kCmdCursorPos) != where) {
            // The move is repeated at most every half second, which gives an earlier one time to
            // arrive instead of starting it anew with every poll.
            if (GetTickCount() - lastMove >= 500) {
                SetCursorPos(at.x, at.y);
                lastMove = GetTickCount();
            }
            return false;
        }
        return true;
    }, 5000);
}

// The button and menu fields mean something only when done is true; otherwise the clicks went
// astray and the attempt has to be repeated.
struct EdgeClick {
    bool done;       // the closing left click arrived where it was made
    bool rightDown;  // the window had the right button's messages
    bool rightUp;
    bool menu;
};

// A right click, then a left click at the same point to close the sequence.
EdgeClick RightClickAt(TargetProcess& target, POINT at)
{
    // The popup starts at the corner of the screen, so its client point, which the report carries,
    // equals the screen point clicked.
    const WPARAM where = static_cast<WPARAM>(MAKELPARAM(at.x, at.y));
    Observer& observer = TheObserver();
    observer.Clear();
    EdgeClick click = {};
    if (!MoveCursorFor(target, at)) {
        // Nothing was clicked; done is still false, so the caller tries again.
        return click;
    }
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
    // Waits for the left release at any point, so clicks that went astray end the wait as well.
    // Input is handled in order, so the right button's messages, if the window gets them, are
    // reported before it.
    bool closed = PollUntil([&] {
        for (const TargetReport& r : observer.reports()) {
            if (r.window == kTargetEdge && r.message == WM_LBUTTONUP) {
                return true;
            }
        }
        return false;
    });
    // A cursor move of the X server that was still on its way makes the clicks land elsewhere: not a result.
    click.done = closed && observer.Saw(kTargetEdge, WM_LBUTTONUP, where);
    for (const TargetReport& r : observer.reports()) {
        if (r.window == kTargetEdge) {
            click.rightDown = click.rightDown || r.message == WM_RBUTTONDOWN;
            // A right press at another point also voids the attempt. The release cannot be checked
            // this way, because its report carries the key flags instead of the point.
            click.done = click.done && !(r.message == WM_RBUTTONDOWN && r.wParam != where);
            click.rightUp = click.rightUp || r.message == WM_RBUTTONUP;
            // DefWindowProcA makes this message out of the right button's release, so it stays
            // away when the release is consumed.
            click.menu = click.menu || r.message == WM_CONTEXTMENU;
        }
    }
    return click;
}

TEST_F(HookInOtherProcess, RightClicksAtTheLeftRightAndTopEdgesAreConsumed)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        const char* name;
        POINT at;
        bool consumed;
    };
    // The strip is exactly one pixel wide: x = 0 is consumed and x = 1 is not. The bottom row is
    // not part of it, though the top corner is.
    const Case cases[] = {
        {"left column", {0, h / 2}, true},      {"right column", {w - 1, h / 2}, true},
        {"top row", {w / 2, 0}, true},          {"top left corner", {0, 0}, true},
        {"one pixel in", {1, h / 2}, false},    {"bottom row", {w / 2, h - 1}, false},
        {"middle", {w / 2, h / 2}, false},
    };
    // Shown only for this test: it covers the whole screen and stays on top, so left visible it
    // would take the mouse input of other tests.
    ShowWindow(Edge(), SW_SHOWNA);
    ASSERT_TRUE(target_.MakeForeground(Edge()));
    // The expectations below do not depend on this: the edge clicks are consumed even when the
    // hooks are disabled.
    for (BOOL enabled : {TRUE, FALSE}) {
        hooks_.SetEnabled(enabled);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " enabled " << enabled);
            EdgeClick click = {};
            // Only attempts whose clicks landed elsewhere are repeated; a click that landed
            // counts, whatever its result.
            for (int attempt = 0; attempt < 5 && !click.done; ++attempt) {
                click = RightClickAt(target_, c.at);
            }
            ASSERT_TRUE(click.done) << "the clicks never landed at the point";
            EXPECT_EQ(click.rightDown, !c.consumed);
            EXPECT_EQ(click.rightUp, !c.consumed);
            EXPECT_EQ(click.menu, !c.consumed);
        }
    }
    ShowWindow(Edge(), SW_HIDE);
}

// --- private system commands ------------------------------------------------------------------------------------

TEST_F(HookInOtherProcess, ActivationIsHonouredOnlyWithTheRunValue)
{
    struct Case {
        const char* name;
        DWORD installed;  // the run value handed to the library
        WPARAM command;
        BOOL enabled;
        bool honoured;
        DWORD foreignValue = 0;  // non-zero: another program then tries to set this value, and is refused
    };
    // With 0 installed a plain command must still be refused, or a library without a value would
    // obey anyone. Disabling the hooks does not switch the command off. In the last row the target
    // tries to install 0x7CE5 first, and the old value must remain in force.
    const Case cases[] = {
        {"without the value", kRunValue, SC_MW_ACTIVATE, TRUE, false},
        {"with another value", kRunValue, MakeHookCommand(SC_MW_ACTIVATE, kRunValue ^ 0x0101), TRUE, false},
        {"no value installed", 0, SC_MW_ACTIVATE, TRUE, false},
        {"with the value", kRunValue, MakeHookCommand(SC_MW_ACTIVATE, kRunValue), TRUE, true},
        {"with the value, disabled", kRunValue, MakeHookCommand(SC_MW_ACTIVATE, kRunValue), FALSE, true},
        {"with the value, after another program tried to change it", kRunValue,
         MakeHookCommand(SC_MW_ACTIVATE, kRunValue), TRUE, true, kRunValue ^ 0x2222u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks_.SetRunValue(c.installed);
        hooks_.SetEnabled(c.enabled);
        if (c.foreignValue) {
            // -1 rather than -2 shows that the target reached the library's export and was refused
            // by it.
            EXPECT_EQ(target_.Command(kCmdSetRunValue, static_cast<LPARAM>(c.foreignValue)), -1);
        }
        // Starting with the main window in front makes a change to the second one visible, and
        // undoes the change of the case before.
        ASSERT_TRUE(target_.MakeForeground(Main()));
        // Does not wait for the target; the Sync that follows makes sure the command was handled
        // before the result is judged.
        SendNotifyMessageA(Main(), WM_SYSCOMMAND, c.command, reinterpret_cast<LPARAM>(Second()));
        ASSERT_TRUE(target_.Sync(Main()));
        if (c.honoured) {
            // Activation may take effect a little later, so it is polled for; a refusal is checked
            // once, right after the command was handled.
            EXPECT_TRUE(PollUntil([&] { return GetForegroundWindow() == Second(); }, 3000));
        } else {
            EXPECT_EQ(GetForegroundWindow(), Main());
        }
    }
}

// A file list on the clipboard, as the system's own drags put it there.
std::string PutFileOnClipboard()
{
    char folder[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, folder);
    std::string path = std::string(folder) + "hook drop test.txt";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(file);
    // Succeeds only for a path that exists, which is why the file is created first. The long form
    // is then used both in the list and in the expected titles.
    GetLongPathNameA(path.c_str(), folder, MAX_PATH);
    path = folder;
    // Two zeros follow the path: one ends the name and the other ends the list. A path of 20
    // characters therefore takes 22 bytes after the header.
    SIZE_T size = sizeof(DROPFILES) + path.size() + 2;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // The list starts right behind the header. The wide-character flag stays 0 from the zeroed
    // allocation, which marks the names as single-byte text.
    drop->pFiles = sizeof(DROPFILES);
    memcpy(reinterpret_cast<char*>(drop + 1), path.c_str(), path.size());
    GlobalUnlock(block);
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        // From here on the clipboard owns the block, so it is not freed here.
        SetClipboardData(CF_HDROP, block);
        CloseClipboard();
    }
    return path;
}

TEST_F(HookInOtherProcess, DropIsHonouredOnlyWithTheRunValue)
{
    const std::string path = PutFileOnClipboard();
    struct Case {
        const char* name;
        WPARAM command;
        POINT at;  // client point of the main window
        std::string title;
        bool foreignChild = false;  // a child of this process under the point, with a bogus drop-target property
    };
    // The point (300, 200) lies on the main window outside both children; (60, 60) and (200, 60)
    // are the middles of the plain and the OLE child. The 1 in "files:1:" demands that the handle
    // passed on was a movable one.
    const Case cases[] = {
        {"without the value", SC_MW_DROP, {300, 200}, TARGET_IDLE_TITLE},
        {"with another value", MakeHookCommand(SC_MW_DROP, kRunValue + 1), {300, 200}, TARGET_IDLE_TITLE},
        {"onto the window itself", MakeHookCommand(SC_MW_DROP, kRunValue), {300, 200}, "files:1:" + path},
        {"onto a child without a drop target: to the window that accepts files",
         MakeHookCommand(SC_MW_DROP, kRunValue), {kPlainChildAt.x + 50, kPlainChildAt.y + 50}, "files:1:" + path},
        {"onto a child with an OLE drop target", MakeHookCommand(SC_MW_DROP, kRunValue),
         {kOleChildAt.x + 50, kOleChildAt.y + 50}, "ole:" + path},
        {"onto a child of another process: its property is never called, the window that accepts files gets it",
         MakeHookCommand(SC_MW_DROP, kRunValue), {300, 200}, "files:1:" + path, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for every case, so that a refused drop is not mistaken for the result of the
        // one before.
        SetWindowTextA(Main(), TARGET_IDLE_TITLE);
        // Cleans up in its destructor because a failed ASSERT leaves the test at once; the child
        // would otherwise stay on the target's window.
        struct ForeignChild {
            HWND window = nullptr;
            ~ForeignChild()
            {
                if (window) {
                    RemovePropA(window, "OleDropTargetInterface");
                    DestroyWindow(window);
                }
            }
        } foreign;
        if (c.foreignChild) {
            // Centred on the drop point: for (300, 200) it covers 250 to 350 and 150 to 250. It
            // accepts files too, so the test shows that the drop passes it by in favour of the
            // main window.
            foreign.window = CreateWindowExA(WS_EX_ACCEPTFILES, "STATIC", "foreign", WS_CHILD | WS_VISIBLE,
                                             c.at.x - 50, c.at.y - 50, 100, 100, Main(), nullptr, nullptr, nullptr);
            ASSERT_NE(foreign.window, nullptr);
            // In the target's address space this is no interface at all.
            SetPropA(foreign.window, "OleDropTargetInterface", reinterpret_cast<HANDLE>(0x10));
        }
        SendNotifyMessageA(Main(), WM_SYSCOMMAND, c.command, MAKELPARAM(c.at.x, c.at.y));
        ASSERT_TRUE(target_.Sync(Main()));
        EXPECT_EQ(WindowText(Main()), c.title);
    }
    SetWindowTextA(Main(), TARGET_IDLE_TITLE);
    DeleteFileA(path.c_str());
}

// --- pseudo-maximized windows of another process ----------------------------------------------------------------

struct Styles {
    bool maximized;
    bool maximizeBox;
};

Styles StylesOf(HWND w)
{
    LONG style = GetWindowLongA(w, GWL_STYLE);
    return {(style & WS_MAXIMIZE) != 0, (style & WS_MAXIMIZEBOX) != 0};
}

// Each test starts with the main window pseudo-maximized and kNormal saved as its restore
// rectangle, and ends with the window back at kNormal without any of the properties, even when the
// test stopped halfway.
class PseudoMaximizedTarget : public HookInOtherProcess {
protected:
    void SetUp() override
    {
        HookInOtherProcess::SetUp();
        // Brings the window out of a minimized or maximized state first, so that the rectangle set
        // next is its normal one.
        ShowWindow(Main(), SW_SHOWNOACTIVATE);
        SetWindowPos(Main(), nullptr, kNormal.left, kNormal.top, kNormal.right - kNormal.left,
                     kNormal.bottom - kNormal.top, SWP_NOZORDER | SWP_NOACTIVATE);
        ShowWindow(Main(), SW_MAXIMIZE);
        ASSERT_TRUE(IsZoomed(Main()));
        // Handed over as the window services do when they pseudo-maximize a window: this Wine cannot read the
        // placement of another process's window (it reports the window's rectangle as its normal position).
        RECT restore = kNormal;
        // Works on a copy, because PseudoMaximize may shift the rectangle it is given.
        ASSERT_EQ(PseudoMaximize(Main(), &restore), 0);
    }
    void TearDown() override
    {
        ShowWindow(Main(), SW_RESTORE);
        // Comes before the resize below, because resizing a window that is still marked would be
        // taken for a resize by the user.
        RemovePseudoMaximizeProperties(Main());
        SetWindowPos(Main(), nullptr, kNormal.left, kNormal.top, kNormal.right - kNormal.left,
                     kNormal.bottom - kNormal.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    static constexpr RECT kNormal = {100, 100, 500, 400};
};

TEST_F(PseudoMaximizedTarget, MinimizeThroughTheSystemMenuMaximizesFirst)
{
    Styles pseudo = StylesOf(Main());
    EXPECT_FALSE(pseudo.maximized);
    EXPECT_FALSE(pseudo.maximizeBox);
    EXPECT_EQ(PropNumber(Main(), MW_PROP_PSEUDO_MAXIMIZED), 1);
    EXPECT_EQ(PropNumber(Main(), MW_PROP_RESTORED_LEFT), kNormal.left);
    EXPECT_EQ(PropNumber(Main(), MW_PROP_RESTORED_TOP), kNormal.top);
    EXPECT_EQ(PropNumber(Main(), MW_PROP_RESTORED_RIGHT), kNormal.right);
    EXPECT_EQ(PropNumber(Main(), MW_PROP_RESTORED_BOTTOM), kNormal.bottom);

    // Off the screen sideways, as the Veve moves it: still pseudo-maximized.
    SetWindowPos(Main(), nullptr, -2000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(target_.Sync(Main()));
    EXPECT_TRUE(IsPseudoMaximizedWindow(Main()));

    DWORD_PTR result = 0;
    // Sent as a system command, the way the window menu does it, and with a time limit because the
    // window belongs to another process.
    SendMessageTimeoutA(Main(), WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 5000, &result);
    EXPECT_TRUE(IsIconic(Main()));
    // The state has ended, yet the property remains with the value 0, as on a new window.
    EXPECT_EQ(PropNumber(Main(), MW_PROP_PSEUDO_MAXIMIZED), 0);
    EXPECT_TRUE(StylesOf(Main()).maximizeBox);

    // The first restore leads back to the state before minimizing, which is maximized; only the
    // second one reaches the normal rectangle.
    ShowWindow(Main(), SW_RESTORE);
    EXPECT_TRUE(IsZoomed(Main())) << "restored from the taskbar it comes back maximized";
    ShowWindow(Main(), SW_RESTORE);
    RECT r;
    GetWindowRect(Main(), &r);
    EXPECT_TRUE(EqualRect(&r, &kNormal)) << "and restored once more it takes its old rectangle";
}

TEST_F(PseudoMaximizedTarget, ResizingByTheUserGivesTheMaximizeBoxBack)
{
    // The size changes from the maximized one to 500 x 400 while the corner stays. A move alone,
    // as in the test above, keeps the state; a change of size ends it.
    SetWindowPos(Main(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(target_.Sync(Main()));
    EXPECT_FALSE(IsPseudoMaximizedWindow(Main()));
    EXPECT_EQ(PropNumber(Main(), MW_PROP_PSEUDO_MAXIMIZED), 0);
    Styles styles = StylesOf(Main());
    EXPECT_TRUE(styles.maximizeBox);
    EXPECT_FALSE(styles.maximized);
    RECT r;
    GetWindowRect(Main(), &r);
    EXPECT_EQ(r.right - r.left, 500) << "the window stays where the user put it";
}

TEST_F(PseudoMaximizedTarget, EndingItMaximizesWithTheOldRestoreRectangle)
{
    ASSERT_EQ(EndPseudoMaximizeWindow(Main()), 0);
    ASSERT_TRUE(target_.Sync(Main()));
    Styles styles = StylesOf(Main());
    EXPECT_TRUE(styles.maximized);
    EXPECT_TRUE(styles.maximizeBox);
    EXPECT_EQ(PropNumber(Main(), MW_PROP_PSEUDO_MAXIMIZED), 0);
    RECT max, r;
    GetMaximizedRect(&max);
    GetWindowRect(Main(), &r);
    EXPECT_TRUE(EqualRect(&max, &r));
    // The restore rectangle itself is applied with SetWindowPlacement, which this Wine refuses for another
    // process's window; inside the window's own process it is checked above and by the helpers' own tests.
    EXPECT_EQ(EndPseudoMaximizeWindow(Main()), -1);
}

// --- removal -----------------------------------------------------------------------------------------------------

// A pseudo-maximized window whose thread stops taking messages (a hung application), made and hung on a thread
// of its own; it hangs until released or for at most kHangLimitMs.
class HungWindow {
public:
    // Bounds the damage: if the removal did wait for the window, the test would fail after 20
    // seconds instead of never ending.
    static const DWORD kHangLimitMs = 20000;
    HungWindow()
    {
        // Both events are manual-reset: once set they stay set, so the release may be signalled by
        // RectAfterRelease and again by the destructor.
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        // The thread sets this event after it has made and moved the window, so window_ can be
        // read from the test's thread afterwards.
        WaitForSingleObject(ready_, 10000);
    }
    ~HungWindow()
    {
        SetEvent(release_);
        // Waits longer than the hang can last, because the thread uses the members of this object
        // until it ends.
        WaitForSingleObject(thread_, kHangLimitMs + 10000);
        CloseHandle(thread_);
        CloseHandle(release_);
        CloseHandle(ready_);
    }
    HWND window() const { return window_; }
    // True when its hang ended by the limit rather than by the release.
    bool HangEndedByItself() const { return hangTimedOut_; }
    // Its rectangle once it took its messages again.
    RECT RectAfterRelease()
    {
        SetEvent(release_);
        // The rectangle is written by the other thread just before it ends, so it may be read only
        // after this wait.
        WaitForSingleObject(thread_, 10000);
        return finalRect_;
    }

private:
    static DWORD WINAPI Run(void* self) { return static_cast<HungWindow*>(self)->Hang(); }
    DWORD Hang()
    {
        window_ = CreateWindowExA(0, "STATIC", "hung", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
        ShowWindow(window_, SW_SHOWMAXIMIZED);
        PseudoMaximize(window_, nullptr);
        // Off the screen to the left, so that the test can tell whether the removal brought the
        // window back.
        SetWindowPos(window_, nullptr, -3000, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetEvent(ready_);
        // The hang itself: this wait takes no messages, so whatever another thread sends to the
        // window goes unanswered until the release or the limit.
        hangTimedOut_ = WaitForSingleObject(release_, kHangLimitMs) == WAIT_TIMEOUT;
        MSG msg;
        // Catches up on what arrived during the hang, including a move requested without waiting;
        // only then is the rectangle final.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&msg);
        }
        GetWindowRect(window_, &finalRect_);
        DestroyWindow(window_);
        return 0;
    }
    HANDLE ready_ = nullptr, release_ = nullptr, thread_ = nullptr;
    HWND window_ = nullptr;
    // Atomic because the test reads it while the thread may still be running.
    std::atomic<bool> hangTimedOut_{false};
    RECT finalRect_ = {};
};

// Removing the hooks runs at program exit and log-off: one hung application must not hold it up, and its window
// still comes back onto the screen once it answers again.
TEST_F(HookInOtherProcess, RemovingTheHooksDoesNotWaitForAHungWindow)
{
    HungWindow hung;
    ASSERT_TRUE(IsWindow(hung.window()));
    ASSERT_TRUE(IsPseudoMaximizedWindow(hung.window()));

    EXPECT_EQ(hooks_.UninstallHooks(), 0);
    // The window has not been released yet, so a removal that depended on its answer could have
    // returned only after the limit had passed.
    EXPECT_FALSE(hung.HangEndedByItself()) << "the removal waited until the window answered again";
    // Checked while the window still hangs: the properties can be removed without any answer from
    // its thread.
    for (const char* name : {MW_PROP_PSEUDO_MAXIMIZED, MW_PROP_RESTORED_LEFT, MW_PROP_RESTORED_RIGHT}) {
        EXPECT_FALSE(HasProp(hung.window(), name)) << name;
    }
    // Getting the rectangle releases the window, so this has to come after the checks that need it
    // hung.
    RECT max, r = hung.RectAfterRelease();
    GetMaximizedRect(&max);
    EXPECT_TRUE(EqualRect(&r, &max)) << "moved onto the screen without waiting: " << r.left;
    // SetUp does not install hooks, so the tests that follow need them put back here.
    ASSERT_EQ(hooks_.InstallHooks(), 0);
}


// Last in the suite: it takes the hooks and the library away.
TEST_F(HookInOtherProcess, RemovedHooksRestoreWindowsAndTheLibraryUnloads)
{
    EXPECT_EQ(hooks_.InstallHooks(), 0) << "installing again replaces the hooks";
    ShowWindow(Main(), SW_MAXIMIZE);
    // With null the restore rectangle is the window's own normal position.
    ASSERT_EQ(PseudoMaximize(Main(), nullptr), 0);

    EXPECT_EQ(hooks_.UninstallHooks(), 0);
    EXPECT_TRUE(StylesOf(Main()).maximized);
    EXPECT_TRUE(StylesOf(Main()).maximizeBox);
    // The properties themselves must be gone; a value of 0, which is enough when a single window
    // leaves the state, would not do here.
    for (const char* name : {MW_PROP_PSEUDO_MAXIMIZED, MW_PROP_RESTORED_LEFT, MW_PROP_RESTORED_TOP,
                             MW_PROP_RESTORED_RIGHT, MW_PROP_RESTORED_BOTTOM}) {
        EXPECT_FALSE(HasProp(Main(), name)) << name;
    }
    ShowWindow(Main(), SW_RESTORE);

    // No hook reports any more.
    standIn_.Clear();
    // The same hide and show that gave the events 2 and 1 while the hooks were installed.
    ShowWindow(Second(), SW_HIDE);
    ShowWindow(Second(), SW_SHOWNA);
    ASSERT_TRUE(target_.Sync(Second()));
    ASSERT_TRUE(standIn_.Flush());
    EXPECT_TRUE(standIn_.EventsFor(Second()).empty());

    // Must follow the removal of the hooks. From here on IsLoaded is false, which
    // TearDownTestSuite relies on.
    hooks_.Free();
    EXPECT_EQ(GetModuleHandleA(MW_HOOK_DLL_NAME), nullptr);
    // Windows lets go of a hook library in other processes once no hook needs it; this Wine never does, so the
    // target lets go itself, and lives on with its windows working.
    ASSERT_EQ(target_.Command(kCmdIsHookLoaded), 1);
    EXPECT_EQ(target_.Command(kCmdUnloadHook), 1);
    // Sends messages through the windows after the library has left the target: a call still
    // leading into it would bring the process down, which the last two checks would show.
    ShowWindow(Second(), SW_HIDE);
    ShowWindow(Second(), SW_SHOWNA);
    SetWindowPos(Main(), nullptr, 0, 0, 420, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(target_.Sync(Main()));
    EXPECT_TRUE(target_.IsRunning());
}

}  // namespace

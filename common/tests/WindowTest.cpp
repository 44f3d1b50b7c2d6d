/*
 * Sends real window messages to an IWindow object and checks which IWindowEvents calls come out,
 * what goes back to the sender, and how the lifetimes of the object, its HWND and its handler are
 * tied together. Each fixture test starts with one window object and one RecordingHandler; an HWND
 * exists only once a test calls CreateHidden, Create or Subclass. Sent messages are handled before
 * SendMessageA or DestroyWindow returns, so the recorded calls can be compared right afterwards.
 * The fixture's log is shared by handlers, the test control's procedure and steps the tests add
 * themselves, which makes the order between them visible. The last test needs no window and pins
 * the vtable positions of the interfaces.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/ITrayIcon.h"
#include "common/ObjectFactory.h"
#include "common/RefCounted.h"
#include "common/Window.h"

namespace {

// The C-style cast lets one helper take both pointers and integers: static_cast refuses pointers
// here, and reinterpret_cast refuses integers of another width.
template <class T>
intptr_t Arg(T value)
{
    return (intptr_t)value;
}

// One operation a handler was called with, and its unpacked arguments.
struct Call {
    std::string op;
    std::vector<intptr_t> args;
    // Arguments are compared as signed full-width numbers, so -5 and 65531 count as different
    // although both come from the 16-bit word 0xFFFB.
    bool operator==(const Call& other) const { return op == other.op && args == other.args; }
};

// Found by the test framework through the argument's namespace, so a failed comparison prints as
// OnMove(65531, 10) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Call& call)
{
    out << call.op << "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        out << (i ? ", " : "") << call.args[i];
    }
    return out << ")";
}

// Records every call, and the watched operations into `log` too (shared with the test's other witnesses);
// answers `answer`, or the answer given for that operation. `react` runs inside the operation, for handlers that act on their own window.
class RecordingHandler : public RefCounted<IWindowEvents> {
public:
    std::vector<Call> calls;
    // Not owned; null switches the logging off while `calls` still records everything.
    std::vector<std::string>* log = nullptr;
    // Kept to the operations whose order the tests compare; otherwise the many messages around
    // creation and destruction would drown them.
    std::set<std::string> watched = {"OnCreate", "OnClose", "OnDestroy"};
    // -1 is the answer that asks the window for default processing, so an unconfigured handler
    // changes nothing in how its window behaves.
    int answer = -1;
    // An entry here wins over `answer`, so one operation can be swallowed while the others keep
    // their default processing.
    std::map<std::string, int> answers;
    std::function<void(const std::string& op)> react;

    // Pointer arguments are stored as plain numbers. What they point to belongs to the message, so
    // a test may follow them only while the operation is running.
    int OnCreate(CREATESTRUCTA* c) override { return Note("OnCreate", {Arg(c)}); }
    int OnDestroy() override { return Note("OnDestroy", {}); }
    int OnClose() override { return Note("OnClose", {}); }
    int OnKeyDown(WPARAM key) override { return Note("OnKeyDown", {Arg(key)}); }
    int OnKeyUp(WPARAM key) override { return Note("OnKeyUp", {Arg(key)}); }
    int OnPaint() override { return Note("OnPaint", {}); }
    int OnSetCursor() override { return Note("OnSetCursor", {}); }
    int OnTimer(WPARAM id) override { return Note("OnTimer", {Arg(id)}); }
    int OnLButtonDown(int x, int y) override { return Note("OnLButtonDown", {x, y}); }
    int OnLButtonUp(int x, int y) override { return Note("OnLButtonUp", {x, y}); }
    int OnLButtonDblClk(int x, int y) override { return Note("OnLButtonDblClk", {x, y}); }
    int OnRButtonDown(int x, int y) override { return Note("OnRButtonDown", {x, y}); }
    int OnRButtonUp(int x, int y) override { return Note("OnRButtonUp", {x, y}); }
    int OnRButtonDblClk(int x, int y) override { return Note("OnRButtonDblClk", {x, y}); }
    int OnMouseMove(int x, int y) override { return Note("OnMouseMove", {x, y}); }
    int OnMouseWheel(int clicks) override { return Note("OnMouseWheel", {clicks}); }
    int OnMove(int x, int y) override { return Note("OnMove", {x, y}); }
    int OnSize(WPARAM type, int w, int h) override { return Note("OnSize", {Arg(type), w, h}); }
    int OnSizing(WPARAM edge, RECT* r) override { return Note("OnSizing", {Arg(edge), Arg(r)}); }
    int OnMoving(RECT* r) override { return Note("OnMoving", {Arg(r)}); }
    int OnShowWindow(bool shown) override { return Note("OnShowWindow", {shown}); }
    int OnPrint(HDC dc) override { return Note("OnPrint", {Arg(dc)}); }
    int OnCommand(int code, int id, HWND c) override { return Note("OnCommand", {code, id, Arg(c)}); }
    int OnSetFocus(HWND lost) override { return Note("OnSetFocus", {Arg(lost)}); }
    int OnKillFocus(HWND gets) override { return Note("OnKillFocus", {Arg(gets)}); }
    int OnEraseBkgnd(HDC dc) override { return Note("OnEraseBkgnd", {Arg(dc)}); }
    int OnNcHitTest(int x, int y) override { return Note("OnNcHitTest", {x, y}); }
    int OnDisplayChange(int w, int h, int bpp) override { return Note("OnDisplayChange", {w, h, bpp}); }
    int OnCopyData(COPYDATASTRUCT* d) override { return Note("OnCopyData", {Arg(d)}); }
    int OnUserMessage(WPARAM w, LPARAM l) override { return Note("OnUserMessage", {Arg(w), Arg(l)}); }
    int OnMessage(UINT m, WPARAM w, LPARAM l) override { return Note("OnMessage", {Arg(m), Arg(w), Arg(l)}); }
    int OnEnterSizeMove() override { return Note("OnEnterSizeMove", {}); }
    int OnExitSizeMove() override { return Note("OnExitSizeMove", {}); }
    int OnSysKeyDown(WPARAM key, LPARAM flags) override { return Note("OnSysKeyDown", {Arg(key), Arg(flags)}); }
    int OnChar(WPARAM c) override { return Note("OnChar", {Arg(c)}); }
    int OnWindowPosChanged(WINDOWPOS* p) override { return Note("OnWindowPosChanged", {Arg(p)}); }

private:
    // The common path of all operations: record, choose the answer, run `react`, return. The call
    // is recorded first so that `react` can read its arguments through calls.back(). This may be
    // entered again from within itself, for instance when `react` destroys the window during
    // OnClose and OnDestroy arrives before OnClose has returned.
    int Note(const char* op, std::vector<intptr_t> args)
    {
        calls.push_back({op, std::move(args)});
        // Logged on entry, so for nested operations the log shows the outer one first.
        if (log && watched.count(op)) {
            log->push_back(op);
        }
        // The answer is fixed before `react` runs, so whatever `react` changes counts from the
        // next call on. The count() test keeps operator[] from adding a 0 entry, which would
        // swallow later messages of that operation.
        int result = answers.count(op) ? answers[op] : answer;
        if (react) {
            react(op);
        }
        return result;
    }
};

// Messages that reached a test control's own procedure.
std::vector<std::string>* g_controlLog = nullptr;
// Lies in the range left to window classes, so DefWindowProcA gives it no meaning and returns 0.
constexpr UINT kControlProbe = WM_USER + 7;
// Differs from the 0 of DefWindowProcA, so this result proves that the control's own procedure was
// reached.
constexpr LRESULT kControlAnswer = 0x5151;

// A window class of the test's own, standing for a native control whose procedure can be watched.
LRESULT CALLBACK TestControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that are not watched; these go to DefWindowProcA without a trace.
    const char* name = message == WM_DESTROY ? "control WM_DESTROY"
                       : message == WM_NCDESTROY ? "control WM_NCDESTROY"
                       : message == kControlProbe ? "control probe"
                                                  : nullptr;
    // The log is set only by tests that want it; otherwise the control works silently.
    if (name && g_controlLog) {
        g_controlLog->push_back(name);
    }
    return message == kControlProbe ? kControlAnswer : DefWindowProcA(hwnd, message, wParam, lParam);
}

// Returns a hidden top-level window that the caller must get destroyed, by itself or through the
// Window that subclasses it. Its user data and procedure start out untouched by any Window object.
HWND MakeTestControl()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = TestControlProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "MwTestControl";
    // The result is ignored on purpose: from the second call on the registration fails because the
    // class already exists, and the creation below uses the existing class.
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "MwTestControl", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Holds one reference of its own to the handler throughout, so a handler count of 1 means that no
// Window keeps it, and 2 that one does.
struct WindowFixture : testing::Test {
    void SetUp() override
    {
        handler = new RecordingHandler();
        handler->log = &log;
        // Only the object is made here; it has neither an HWND nor a handler until the test gives
        // it some.
        window = NewObject<IWindow>(ObjectTypeWindow);
        ASSERT_NE(nullptr, window);
    }
    void TearDown() override
    {
        // A test that gives up the last reference itself sets `window` to null, which prevents a
        // second release here. The window goes before the handler because its destruction can
        // still call OnDestroy, which writes to the log.
        if (window) {
            window->Release();
        }
        // The log dies with the fixture, so the global pointer must not outlive it.
        g_controlLog = nullptr;
        handler->Release();
    }
    // A hidden top-level "QVWnd" window handled by `handler`.
    HWND CreateHidden(DWORD style = WS_POPUP, DWORD exStyle = 0)
    {
        // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void;
        // callers check the handle where they depend on it. The window takes 100,100 to 200,180 on
        // the screen.
        EXPECT_EQ(0, window->Create("Probe", style, exStyle, 100, 100, 100, 80, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), handler));
        return window->GetHwnd();
    }
    std::vector<std::string> log;
    RecordingHandler* handler = nullptr;
    IWindow* window = nullptr;
};

// Each row sends one message and expects exactly one operation with the listed arguments, and the
// handler's answer as the result of SendMessageA.
TEST_F(WindowFixture, EveryMessageReachesItsOperationWithUnpackedArguments)
{
    HWND hwnd = CreateHidden();
    ASSERT_NE(nullptr, hwnd);
    // The structures only lend their addresses: the rows check that the same pointer arrives, not
    // what it points to.
    RECT rect = {1, 2, 3, 4};
    WINDOWPOS pos = {};
    COPYDATASTRUCT data = {};
    // Invented handles can be used because the handler answers each row itself, so no default
    // processing gets to see them.
    const intptr_t fakeDc = 0x5678;
    const intptr_t fakeWindow = 0x1234;
    // Coordinates differ by message. Mouse buttons and moves are sign-extended, so the word 0xFFFB
    // arrives as -5; OnMove, OnSize and OnNcHitTest get it unsigned, as 65531. The wheel counts
    // whole steps of 120, cut toward zero: -240 gives -2, while 100 and -100 both give 0. For
    // WM_COMMAND the high word is a signed code, 0xFFFF becoming -1, but the low word is an
    // unsigned id, 0xFFFF becoming 65535.
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        Call expected;
    } cases[] = {
        {WM_CLOSE, 0, 0, {"OnClose", {}}},
        {WM_KEYDOWN, VK_LEFT, 0x10001, {"OnKeyDown", {VK_LEFT}}},
        {WM_KEYUP, VK_RIGHT, 0, {"OnKeyUp", {VK_RIGHT}}},
        {WM_PAINT, 0, 0, {"OnPaint", {}}},
        {WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), {"OnSetCursor", {}}},
        {WM_TIMER, 7, 0, {"OnTimer", {7}}},
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-5, 10), {"OnLButtonDown", {-5, 10}}},
        {WM_LBUTTONUP, 0, MAKELPARAM(20, -3), {"OnLButtonUp", {20, -3}}},
        {WM_LBUTTONDBLCLK, 0, MAKELPARAM(-5, 10), {"OnLButtonDblClk", {-5, 10}}},
        {WM_RBUTTONDOWN, 0, MAKELPARAM(-5, 10), {"OnRButtonDown", {-5, 10}}},
        {WM_RBUTTONUP, 0, MAKELPARAM(-5, 10), {"OnRButtonUp", {-5, 10}}},
        {WM_RBUTTONDBLCLK, 0, MAKELPARAM(-5, 10), {"OnRButtonDblClk", {-5, 10}}},
        {WM_MOUSEMOVE, 0, MAKELPARAM(-32768, 32767), {"OnMouseMove", {-32768, 32767}}},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, -240), 0, {"OnMouseWheel", {-2}}},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 100), 0, {"OnMouseWheel", {0}}},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, -100), 0, {"OnMouseWheel", {0}}},
        {WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, 360), 0, {"OnMouseWheel", {3}}},
        {WM_MOVE, 0, MAKELPARAM(-5, 10), {"OnMove", {65531, 10}}},
        {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(40000, 65535), {"OnSize", {SIZE_MAXIMIZED, 40000, 65535}}},
        {WM_SIZING, WMSZ_LEFT, Arg(&rect), {"OnSizing", {WMSZ_LEFT, Arg(&rect)}}},
        {WM_MOVING, 0, Arg(&rect), {"OnMoving", {Arg(&rect)}}},
        {WM_SHOWWINDOW, 5, 0, {"OnShowWindow", {1}}},
        {WM_SHOWWINDOW, 0, SW_PARENTCLOSING, {"OnShowWindow", {0}}},
        {WM_PRINT, fakeDc, PRF_CLIENT, {"OnPrint", {fakeDc}}},
        {WM_COMMAND, MAKEWPARAM(7, 0xFFFF), fakeWindow, {"OnCommand", {-1, 7, fakeWindow}}},
        {WM_COMMAND, MAKEWPARAM(0xFFFF, 0), 0, {"OnCommand", {0, 65535, 0}}},
        {WM_SETFOCUS, fakeWindow, 0, {"OnSetFocus", {fakeWindow}}},
        {WM_KILLFOCUS, fakeWindow, 0, {"OnKillFocus", {fakeWindow}}},
        {WM_ERASEBKGND, fakeDc, 0, {"OnEraseBkgnd", {fakeDc}}},
        {WM_NCHITTEST, 0, MAKELPARAM(-5, -1), {"OnNcHitTest", {65531, 65535}}},
        {WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768), {"OnDisplayChange", {1024, 768, 32}}},
        {WM_COPYDATA, fakeWindow, Arg(&data), {"OnCopyData", {Arg(&data)}}},
        {WM_USER, 1, 2, {"OnUserMessage", {1, 2}}},
        {WM_USER + 1, 3, 4, {"OnMessage", {WM_USER + 1, 3, 4}}},
        {WM_NULL, 0, 0, {"OnMessage", {WM_NULL, 0, 0}}},
        {WM_ENTERSIZEMOVE, 0, 0, {"OnEnterSizeMove", {}}},
        {WM_EXITSIZEMOVE, 0, 0, {"OnExitSizeMove", {}}},
        {WM_SYSKEYDOWN, VK_F4, 0x20000000, {"OnSysKeyDown", {VK_F4, 0x20000000}}},
        {WM_CHAR, 'a', 1, {"OnChar", {'a'}}},
        {WM_WINDOWPOSCHANGED, 0, Arg(&pos), {"OnWindowPosChanged", {Arg(&pos)}}},
    };
    // A new answer for each row, starting at 101, shows that the result belongs to this very call;
    // it also never meets -1, which would start default processing.
    int answer = 100;
    for (const Case& c : cases) {
        // Drops the calls of the previous row, and before the first row those made during
        // creation.
        handler->calls.clear();
        handler->answer = ++answer;
        EXPECT_EQ(answer, SendMessageA(hwnd, c.message, c.wParam, c.lParam)) << c.expected;
        // Must stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(1u, handler->calls.size()) << c.expected;
        EXPECT_EQ(c.expected, handler->calls[0]);
    }
}

// WM_CREATE arrives while Create is still running, so a handler that uses its window in OnCreate
// depends on the handle being recorded before the message is dispatched, not after creation
// returns.
TEST_F(WindowFixture, OnCreateSeesTheNewHandle)
{
    HWND seen = nullptr;
    CREATESTRUCTA* create = nullptr;
    handler->react = [&](const std::string& op) {
        if (op == "OnCreate") {
            seen = window->GetHwnd();
            // Note has already stored this call, so back() is the running OnCreate. The structure
            // lives only during the message, which is why its name is checked here and only the
            // pointer afterwards.
            create = reinterpret_cast<CREATESTRUCTA*>(handler->calls.back().args[0]);
            EXPECT_STREQ("Probe", create->lpszName);
        }
    };
    // The handler answers -1 to OnCreate. A window procedure returning -1 for WM_CREATE would
    // abort the creation, so success also shows that the answer was turned into default
    // processing.
    HWND hwnd = CreateHidden();
    ASSERT_NE(nullptr, hwnd);
    EXPECT_EQ(hwnd, seen);
    EXPECT_NE(nullptr, create);
    EXPECT_EQ(hwnd, FindWindowA(kWindowClassName, "Probe"));
}

// For other messages -1 means "not handled" and the result comes from DefWindowProc. For WM_USER
// the answer itself is the result, so there -1 reaches the sender.
TEST_F(WindowFixture, MinusOneAsksForDefaultProcessingExceptForWmUser)
{
    HWND hwnd = CreateHidden();
    // Shown without activation, so the test does not take the focus from the user.
    window->Show(SW_SHOWNOACTIVATE);
    // The point 150,140 lies inside the window, and a popup without borders is all client area,
    // hence HTCLIENT by default. WM_USER + 1 with answer -1 gives 0, the result of DefWindowProc
    // for a message it does not know.
    struct Case {
        UINT message;
        LPARAM lParam;
        int answer;
        LRESULT result;
    } cases[] = {
        {WM_GETTEXTLENGTH, 0, -1, 5},  // "Probe", from DefWindowProc
        {WM_GETTEXTLENGTH, 0, 9, 9},
        {WM_NCHITTEST, MAKELPARAM(150, 140), -1, HTCLIENT},
        {WM_NCHITTEST, MAKELPARAM(150, 140), HTCAPTION, HTCAPTION},
        {WM_USER, 0, -1, -1},  // returned as it stands, never default-processed
        {WM_USER, 0, 3, 3},
        {WM_USER + 1, 0, -1, 0},
        {WM_USER + 1, 0, 4, 4},
    };
    for (const Case& c : cases) {
        handler->answer = c.answer;
        EXPECT_EQ(c.result, SendMessageA(hwnd, c.message, 0, c.lParam)) << c.message << " " << c.answer;
    }
    // WM_CLOSE left to the default destroys the window; the handle stays recorded, but it is never destroyed
    // again.
    handler->answer = -1;
    // Removes the OnCreate of the creation, so that only the closing is compared.
    log.clear();
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"OnClose", "OnDestroy"}), log);
    EXPECT_FALSE(IsWindow(hwnd));
    // The recorded handle now names a dead window. It also keeps the object occupied, so the
    // Create below is refused, unlike after a successful Destroy, which clears the handle.
    EXPECT_EQ(hwnd, window->GetHwnd());
    EXPECT_EQ(-1, window->Destroy());
    EXPECT_EQ(-1, window->Create("Again", WS_POPUP, 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr),
                                 nullptr));
}

// Having no handler is a valid state: a created window falls back to DefWindowProc, a subclassed
// control to its own procedure.
TEST_F(WindowFixture, WithoutHandlerMessagesGetDefaultProcessing)
{
    ASSERT_EQ(0, window->Create("Abc", WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                                nullptr));
    EXPECT_EQ(3, SendMessageA(window->GetHwnd(), WM_GETTEXTLENGTH, 0, 0));

    IWindow* control = NewObject<IWindow>(ObjectTypeWindow);
    HWND hwnd = MakeTestControl();
    ASSERT_EQ(0, control->Subclass(hwnd));
    // DefWindowProc would answer 0 here, so this value shows that the message was passed on to the
    // procedure the control had before.
    EXPECT_EQ(kControlAnswer, SendMessageA(hwnd, kControlProbe, 0, 0));
    // Release returns the references left. At 0 the object takes the control's window with it.
    EXPECT_EQ(0, control->Release());
    EXPECT_FALSE(IsWindow(hwnd));
}

// Follows the reference counts of two handlers through setting, replacing and clearing, then
// through refused, failed and successful creations.
TEST_F(WindowFixture, HandlerIsKeptUnderTheKeepingRule)
{
    RecordingHandler* other = new RecordingHandler();
    other->log = &log;
    // Both counts start at 1, the test's own reference. Giving `handler` makes it 2, giving it
    // again leaves it at 2, giving `other` moves the extra reference over (1 and 2), and null
    // returns both to 1.
    struct Step {
        IWindowEvents* give;
        int handlerCount;
        int otherCount;
    } steps[] = {
        {handler, 2, 1}, {handler, 2, 1}, {other, 1, 2}, {other, 1, 2}, {nullptr, 1, 1}, {handler, 2, 1},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(0, window->SetHandler(s.give));
        EXPECT_EQ(s.give, window->GetHandler());
        EXPECT_EQ(s.handlerCount, handler->GetRefCount());
        EXPECT_EQ(s.otherCount, other->GetRefCount());
    }
    // Creating without a handler keeps the one set; a refused creation leaves the handler given to it kept.
    ASSERT_EQ(0, window->Create("", WS_POPUP, 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    EXPECT_EQ(handler, window->GetHandler());
    // Refused because the object already has a window; such a call must not touch the handler in
    // use, so `other` stays at 1.
    EXPECT_EQ(-1, window->Create("", WS_POPUP, 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), other));
    EXPECT_EQ(handler, window->GetHandler());
    EXPECT_EQ(1, other->GetRefCount());
    // Destroy clears the handle, which makes the object free for the next Create.
    EXPECT_EQ(0, window->Destroy());
    EXPECT_EQ(nullptr, window->GetHwnd());
    // Here the object is free, so the attempt gets as far as the system, which rejects the parent.
    // The handler was exchanged before that and stays exchanged: `other` rises to 2 and `handler`
    // falls back to 1.
    EXPECT_EQ(-1, window->Create("", WS_CHILD, 0, 0, 0, 1, 1, reinterpret_cast<HWND>(0xdead0), nullptr,
                                 GetModuleHandleA(nullptr), other));
    EXPECT_EQ(nullptr, window->GetHwnd());
    EXPECT_EQ(other, window->GetHandler());
    EXPECT_EQ(2, other->GetRefCount());
    EXPECT_EQ(1, handler->GetRefCount());

    // The last release destroys the window while the handler still hears it, then lets the handler go.
    ASSERT_EQ(0, window->Create("", WS_POPUP, 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    HWND hwnd = window->GetHwnd();
    // Forgets the OnCreate of the window just made, leaving only what the release causes.
    log.clear();
    EXPECT_EQ(0, window->Release());
    window = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(std::vector<std::string>{"OnDestroy"}, log);
    // Back to the test's own reference, which the next line gives up.
    EXPECT_EQ(1, other->GetRefCount());
    other->Release();
}

// Takes an Edit control through a whole cycle: subclass, default and swallowed messages,
// unsubclass, subclass again and destroy, and finally a release that destroys the control.
TEST_F(WindowFixture, SubclassedEditBehavesAsBeforeUntilItsHandlerAnswers)
{
    HWND edit = CreateWindowExA(0, "Edit", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, edit);
    // Remembered so that the exact procedure can be compared after Unsubclass.
    LONG_PTR own = GetWindowLongPtrA(edit, GWLP_WNDPROC);
    // Subclass takes only the window handle, so the handler is given beforehand and hears the
    // control from its first message on.
    window->SetHandler(handler);

    ASSERT_EQ(0, window->Subclass(edit));
    EXPECT_TRUE(window->IsSubclassed());
    EXPECT_EQ(edit, window->GetHwnd());
    // The user-data slot carries the object's address, which leads from the bare HWND back to the
    // Window. Other code must leave this slot alone while the control is subclassed.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(window), GetWindowLongPtrA(edit, GWLP_USERDATA));
    EXPECT_NE(own, GetWindowLongPtrA(edit, GWLP_WNDPROC));
    // An object that holds a control accepts neither another Subclass nor a Create until it has
    // let go of it.
    EXPECT_EQ(-1, window->Subclass(edit));
    EXPECT_EQ(-1, window->Create("", WS_POPUP, 0, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));

    char text[16];
    SetWindowTextA(edit, "");
    // The handler answers -1, so both characters pass through to the Edit control, which appends
    // them.
    SendMessageA(edit, WM_CHAR, 'a', 1);
    SendMessageA(edit, WM_CHAR, 'b', 1);
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ("ab", text);
    handler->answers["OnChar"] = 0;  // swallowed: the control never sees it
    SendMessageA(edit, WM_CHAR, 'c', 1);
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_STREQ("ab", text);
    // Asks the control's former procedure directly, without going through the handler; the result
    // is the length of "ab".
    EXPECT_EQ(2, window->CallOldProc(WM_GETTEXTLENGTH, 0, 0));

    EXPECT_EQ(0, window->Unsubclass());
    EXPECT_EQ(own, GetWindowLongPtrA(edit, GWLP_WNDPROC));
    EXPECT_FALSE(window->IsSubclassed());
    EXPECT_EQ(nullptr, window->GetHwnd());
    // Once the control is given back the object is empty, and both Unsubclass and CallOldProc
    // report -1 instead of working on the former control.
    EXPECT_EQ(-1, window->Unsubclass());
    EXPECT_EQ(-1, window->CallOldProc(WM_GETTEXTLENGTH, 0, 0));

    // Its WM_DESTROY gives the control its own procedure back and leaves the object empty.
    ASSERT_EQ(0, window->Subclass(edit));
    log.clear();
    // Destroyed from outside the object. Unlike a created window after its default close, a
    // subclassed one leaves no stale handle behind.
    DestroyWindow(edit);
    EXPECT_EQ(std::vector<std::string>{"OnDestroy"}, log);
    EXPECT_FALSE(window->IsSubclassed());
    EXPECT_EQ(nullptr, window->GetHwnd());

    // The last release of a Window holding a control destroys the control.
    edit = CreateWindowExA(0, "Edit", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
    ASSERT_EQ(0, window->Subclass(edit));
    EXPECT_EQ(0, window->Release());
    window = nullptr;
    EXPECT_FALSE(IsWindow(edit));
}

// The handler comes first, and since it answers -1 the control still gets WM_DESTROY and
// WM_NCDESTROY to free what it holds. The second must arrive although the object has let go of the
// control by then.
TEST_F(WindowFixture, ControlSeesItsOwnDestroyAfterTheHandler)
{
    std::vector<std::string> expected = {"OnDestroy", "control WM_DESTROY", "control WM_NCDESTROY"};
    // The handler and the control write to the same vector, so their relative order can be
    // compared.
    g_controlLog = &log;
    HWND hwnd = MakeTestControl();
    window->SetHandler(handler);
    ASSERT_EQ(0, window->Subclass(hwnd));
    DestroyWindow(hwnd);
    EXPECT_EQ(expected, log);
}

// A window closing itself from inside its handler: the object (and its window) must not go while the message
// that asked for it is still being dispatched.
TEST_F(WindowFixture, WindowDestroyedFromInsideItsOwnHandler)
{
    // Destroying removes the window at once; releasing gives up the last outside reference and
    // leaves the rest to the end of the dispatch.
    enum How { DestroyIt, ReleaseIt };
    // The position of OnDestroy tells the two apart: it is nested inside OnClose for Destroy but
    // follows it for Release. Both are tried with answer -1 as well, where the default processing
    // of WM_CLOSE would destroy the window once more; OnDestroy must still appear only once.
    struct Case {
        How how;
        int answer;
        std::vector<std::string> sequence;
    } cases[] = {
        {DestroyIt, 0, {"OnClose", "OnDestroy", "OnClose returns"}},
        {DestroyIt, -1, {"OnClose", "OnDestroy", "OnClose returns"}},
        {ReleaseIt, -1, {"OnClose", "OnClose returns", "OnDestroy"}},
        {ReleaseIt, 0, {"OnClose", "OnClose returns", "OnDestroy"}},
    };
    for (const Case& c : cases) {
        // The release cases consume the object, so the following case needs a new one. After
        // Destroy the same object is used again.
        if (!window) {
            window = NewObject<IWindow>(ObjectTypeWindow);
        }
        HWND hwnd = CreateHidden();
        log.clear();
        handler->answer = c.answer;
        handler->react = [&](const std::string& op) {
            // `react` also runs for the OnDestroy nested inside OnClose and must do nothing there.
            if (op != "OnClose") {
                return;
            }
            if (c.how == DestroyIt) {
                // Destroy sends WM_DESTROY before it returns, so OnDestroy is in the log before
                // the line added below.
                EXPECT_EQ(0, window->Destroy());
            } else {
                EXPECT_EQ(1, window->Release());  // the message being dispatched holds the last one
                window = nullptr;
            }
            log.push_back("OnClose returns");
        };
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        // The function refers to this round's variables and must be gone before the next creation
        // calls the handler.
        handler->react = nullptr;
        EXPECT_EQ(c.sequence, log) << c.how << " " << c.answer;
        EXPECT_FALSE(IsWindow(hwnd));
        // A destroyed object still lives and keeps its handler, giving 2 with the test's
        // reference. A released one is gone, giving 1.
        if (window) {
            EXPECT_EQ(nullptr, window->GetHwnd());
            EXPECT_EQ(2, handler->GetRefCount());
        } else {
            EXPECT_EQ(1, handler->GetRefCount());
        }
    }
}

// What the dying window's user-data slot holds when WM_NCDESTROY comes, and how many references its handler has
// then (one of them the Window object's while it still lives), seen by a hook that runs before the window.
HWND g_dyingWindow = nullptr;
RecordingHandler* g_dyingHandler = nullptr;
// -1 marks "hook not reached"; the expected value is 0, so a hook that never saw the message makes
// the test fail.
LONG_PTR g_userDataAtNcDestroy = -1;
int g_handlerRefsAtNcDestroy = -1;

// A WH_CALLWNDPROC hook sees a sent message before the window procedure does, so it reads the slot
// as it stands when WM_NCDESTROY is about to arrive.
LRESULT CALLBACK WatchNcDestroy(int code, WPARAM wParam, LPARAM lParam)
{
    auto* sent = reinterpret_cast<CWPSTRUCT*>(lParam);
    // The hook sees every message sent to windows of the thread, and a dying parent gets its own
    // WM_NCDESTROY, so the window is compared too. The code is tested first because only with
    // HC_ACTION may the structure be read.
    if (code == HC_ACTION && sent->message == WM_NCDESTROY && sent->hwnd == g_dyingWindow) {
        g_userDataAtNcDestroy = GetWindowLongPtrA(sent->hwnd, GWLP_USERDATA);
        g_handlerRefsAtNcDestroy = g_dyingHandler->GetRefCount();
    }
    // The hook handle is ignored by this call, so null can be passed.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A handler that releases the last reference to its own window in OnDestroy: from then on nothing may reach the
// object (WM_NCDESTROY included), and a destroy that came through IWindow::Destroy must not touch it after it
// has gone.
TEST_F(WindowFixture, LastReferenceReleasedInOnDestroyLeavesNothingLeadingToTheObject)
{
    // Five ways for a window to die, differing in which calls are still on the stack when
    // OnDestroy gives up the last reference.
    enum How { ThroughDestroy, HandlerDestroysOnClose, ParentDestroyed, ControlDestroyed, ControlThroughDestroy };
    // Counts at WM_NCDESTROY, beginning with the test's own 1. If only the WM_DESTROY dispatch
    // kept the object alive, it is gone by then and the count stays 1. IWindow::Destroy holds the
    // object until it returns, which adds the object's reference and gives 2. Inside OnClose the
    // outer dispatch does the same, and the running handler call adds another, giving 3.
    struct Case {
        const char* name;
        How how;
        int refsAtNcDestroy;  // the object lives until the frame that destroyed the window returns
    } cases[] = {
        {"IWindow::Destroy", ThroughDestroy, 2},
        {"DestroyWindow in OnClose", HandlerDestroysOnClose, 3},  // OnClose, still running, holds one more
        {"parent destroyed", ParentDestroyed, 1},
        {"subclassed control destroyed", ControlDestroyed, 1},
        {"subclassed control through IWindow::Destroy", ControlThroughDestroy, 2},
    };
    // Limited to this thread, which owns all windows involved.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchNcDestroy, nullptr, GetCurrentThreadId());
    ASSERT_NE(nullptr, hook);
    g_dyingHandler = handler;
    for (const Case& c : cases) {
        if (!window) {
            window = NewObject<IWindow>(ObjectTypeWindow);
        }
        HWND parent = nullptr;
        HWND hwnd = nullptr;
        if (c.how == ParentDestroyed) {
            // A plain system window as parent, so the child's WM_DESTROY comes from the system and
            // no IWindow call is on the stack.
            parent = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
            ASSERT_EQ(0, window->Create("", WS_CHILD, 0, 0, 0, 10, 10, parent, nullptr, GetModuleHandleA(nullptr),
                                        handler));
            hwnd = window->GetHwnd();
        } else if (c.how == ControlDestroyed || c.how == ControlThroughDestroy) {
            hwnd = MakeTestControl();
            window->SetHandler(handler);
            ASSERT_EQ(0, window->Subclass(hwnd));
        } else {
            hwnd = CreateHidden();
        }
        ASSERT_NE(nullptr, hwnd) << c.name;
        g_dyingWindow = hwnd;
        g_userDataAtNcDestroy = -1;
        g_handlerRefsAtNcDestroy = -1;
        // From here on only `self` leads to the object, and OnDestroy releases it. Clearing
        // `window` keeps TearDown from releasing it again and makes the next round create a new
        // object.
        IWindow* self = window;
        window = nullptr;
        handler->react = [&](const std::string& op) {
            // Goes straight to the system function, bypassing IWindow::Destroy, so only the
            // dispatch of WM_CLOSE protects the object.
            if (op == "OnClose" && c.how == HandlerDestroysOnClose) {
                DestroyWindow(hwnd);
            } else if (op == "OnDestroy") {
                // After this line the object may be used only by the frames that hold a reference
                // of their own; the test itself must not touch `self` again.
                self->Release();
            }
        };
        switch (c.how) {
        case ThroughDestroy:
        case ControlThroughDestroy:
            EXPECT_EQ(0, self->Destroy()) << c.name;
            break;
        case HandlerDestroysOnClose:
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case ParentDestroyed:
            DestroyWindow(parent);
            break;
        case ControlDestroyed:
            DestroyWindow(hwnd);
            break;
        }
        handler->react = nullptr;
        EXPECT_FALSE(IsWindow(hwnd)) << c.name;
        // The slot must be cleared before WM_NCDESTROY, otherwise that message would be led to an
        // object that may already be freed.
        EXPECT_EQ(0, g_userDataAtNcDestroy) << c.name;
        EXPECT_EQ(c.refsAtNcDestroy, g_handlerRefsAtNcDestroy) << c.name;
        EXPECT_EQ(1, handler->GetRefCount()) << c.name;  // the object has gone and let its handler go
    }
    // The hook stays installed across all rounds and is removed before the handler it reads from
    // is released.
    g_dyingWindow = nullptr;
    UnhookWindowsHookEx(hook);
}

TEST_F(WindowFixture, ReleaseOnAnotherThreadLeavesAWindowThatNoLongerLeadsHere)
{
    HWND hwnd = CreateHidden();
    // Joined at once, so the release is complete before anything is checked, and the two threads
    // never use the object at the same time.
    std::thread([&] { EXPECT_EQ(0, window->Release()); }).join();
    window = nullptr;
    // The system lets a window be destroyed only by the thread that created it, so here the HWND
    // outlives its object.
    ASSERT_TRUE(IsWindow(hwnd));  // only its own thread may destroy it
    EXPECT_EQ(1, handler->GetRefCount());
    // Drops the calls from the creation; any call found afterwards would mean that the window
    // still leads to the handler.
    handler->calls.clear();
    // The orphaned window still answers, with the 0 of default processing.
    EXPECT_EQ(0, SendMessageA(hwnd, WM_USER + 1, 0, 0));
    EXPECT_TRUE(handler->calls.empty());
    // Back on the owning thread, the test removes the window that the object had to leave.
    DestroyWindow(hwnd);
}

TEST_F(WindowFixture, SetAlphaSetsTheLayeredAlphaByte)
{
    // Only a window with the layered style has an alpha value that can be set and read back.
    HWND hwnd = CreateHidden(WS_POPUP, WS_EX_LAYERED);
    // The factor from 0 to 1 is scaled to 255 and cut, so 0.5 gives 127.5 and then 127. Values
    // outside the range are refused and leave the byte alone, so their rows expect the value of
    // the row before and the order matters. NAN has its own row because each ordered comparison
    // with it is false, which lets it slip past a test for "too small or too large".
    struct Case {
        float alpha;
        int result;
        BYTE readBack;
    } cases[] = {
        {0.5f, 0, 127}, {1.01f, -1, 127}, {1.0f, 0, 255}, {-0.01f, -1, 255}, {NAN, -1, 255}, {0.0f, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, window->SetAlpha(c.alpha, 0, LWA_ALPHA)) << c.alpha;
        // Starts with a value that no row expects, so a read that wrote nothing would be noticed.
        BYTE alpha = 1;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags));
        EXPECT_EQ(c.readBack, alpha) << c.alpha;
    }
}

TEST_F(WindowFixture, RectanglesAndHitTestsOfParentAndChild)
{
    // Topmost, so that ordinary windows on the desktop do not cover the points tested below.
    HWND hwnd = CreateHidden(WS_POPUP, WS_EX_TOPMOST);
    // A real move left of the screen: WM_MOVE's position arrives unsigned.
    RECT left = {-5, 10, 95, 70};
    handler->calls.clear();
    EXPECT_EQ(0, window->SetRect(&left));
    Call moved = {"OnMove", {65531, 10}};
    // Searched for rather than compared as the only call, since one move produces several
    // messages. The system sends WM_MOVE from the default processing of WM_WINDOWPOSCHANGED, so it
    // depends on the handler answering -1.
    EXPECT_NE(handler->calls.end(), std::find(handler->calls.begin(), handler->calls.end(), moved));

    RECT place = {200, 200, 300, 260};
    EXPECT_EQ(0, window->SetRect(&place));
    // Hidden windows are not found at a screen point, so the window is shown before the hit tests.
    window->Show(SW_SHOWNOACTIVATE);
    RECT got = {};
    EXPECT_EQ(0, window->GetRect(&got));
    EXPECT_TRUE(EqualRect(&place, &got));
    EXPECT_EQ(-1, window->SetRect(nullptr));
    EXPECT_EQ(-1, window->GetRect(nullptr));

    IWindow* child = NewObject<IWindow>(ObjectTypeWindow);
    // Placed at 10,20 with size 30 by 40 in the parent's client area, hence 10,20 to 40,60. With
    // the parent at 200,200 that is 210,220 to 240,260 on the screen.
    ASSERT_EQ(0, child->Create("", WS_CHILD | WS_VISIBLE, 0, 10, 20, 30, 40, hwnd, nullptr,
                               GetModuleHandleA(nullptr), nullptr));
    EXPECT_EQ(0, child->GetRect(&got));  // in the parent's client coordinates, not on the screen
    RECT expected = {10, 20, 40, 60};
    EXPECT_TRUE(EqualRect(&expected, &got)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;

    // The point is inside the parent and right of the child. A window counts as on top only where
    // it is hit itself, not where one of its children is.
    EXPECT_TRUE(window->IsTopAtScreen(280, 250));
    EXPECT_FALSE(window->IsTopAtScreen(215, 225));  // the child is there
    EXPECT_TRUE(child->IsTopAtScreen(215, 225));
    // Client point 80,50 is screen point 280,250, and 15,25 is 215,225, so these repeat the two
    // checks above in the other coordinates.
    EXPECT_TRUE(window->IsTopAtClient(80, 50));
    EXPECT_FALSE(window->IsTopAtClient(15, 25));
    // Released while the parent still exists, so the child window is destroyed by its own object.
    child->Release();
}

TEST_F(WindowFixture, TextIsCutToTheBufferAndIconsGoThroughTheWindow)
{
    CreateHidden();
    EXPECT_EQ(0, window->SetText("abcdef"));
    // The size includes the terminating zero: 4 leaves room for "abc" and 1 for the empty string.
    // Cutting is not an error, so the result stays 0.
    struct Case {
        int size;
        const char* text;
    } cases[] = {{16, "abcdef"}, {4, "abc"}, {1, ""}};
    for (const Case& c : cases) {
        char buffer[16];
        // Filled with letters, so a missing terminator would show up as extra text.
        memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(0, window->GetText(buffer, c.size));
        EXPECT_STREQ(c.text, buffer);
    }
    // A shared system icon, which must not be destroyed by the test.
    HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
    EXPECT_EQ(0, window->SetIcon(ICON_SMALL, icon));
    EXPECT_EQ(icon, window->GetIcon(ICON_SMALL));
}

// The slot of a virtual function, from GCC's member-pointer layout (table offset + 1).
template <class M>
int SlotOf(M member)
{
    // For a virtual function the first word holds the byte offset in the vtable plus 1, the 1
    // marking it as virtual. With 8-byte pointers slot 3 has offset 24 and is stored as 25, and
    // (25 - 1) / 8 gives 3 again. The second word adjusts `this` and is not needed here.
    struct {
        intptr_t pointer;
        intptr_t adjust;
    } raw;
    // Stops the build where member pointers have another size, instead of computing meaningless
    // slots.
    static_assert(sizeof member == sizeof raw, "virtual member pointer layout");
    memcpy(&raw, &member, sizeof raw);
    return static_cast<int>((raw.pointer - 1) / static_cast<intptr_t>(sizeof(void*)));
}

// Callers compiled against these interfaces reach a function by its slot number, so inserting or
// reordering a virtual function breaks them without a compile error. New functions can only go at
// the end of an interface that nothing derives from.
TEST(WindowInterfaces, SlotsAreInTheirPublishedOrder)
{
    std::vector<int> events = {
        SlotOf(&IWindowEvents::OnCreate),        SlotOf(&IWindowEvents::OnDestroy),
        SlotOf(&IWindowEvents::OnClose),         SlotOf(&IWindowEvents::OnKeyDown),
        SlotOf(&IWindowEvents::OnKeyUp),         SlotOf(&IWindowEvents::OnPaint),
        SlotOf(&IWindowEvents::OnSetCursor),     SlotOf(&IWindowEvents::OnTimer),
        SlotOf(&IWindowEvents::OnLButtonDown),   SlotOf(&IWindowEvents::OnLButtonUp),
        SlotOf(&IWindowEvents::OnLButtonDblClk), SlotOf(&IWindowEvents::OnRButtonDown),
        SlotOf(&IWindowEvents::OnRButtonUp),     SlotOf(&IWindowEvents::OnRButtonDblClk),
        SlotOf(&IWindowEvents::OnMouseMove),     SlotOf(&IWindowEvents::OnMouseWheel),
        SlotOf(&IWindowEvents::OnMove),          SlotOf(&IWindowEvents::OnSize),
        SlotOf(&IWindowEvents::OnSizing),        SlotOf(&IWindowEvents::OnMoving),
        SlotOf(&IWindowEvents::OnShowWindow),    SlotOf(&IWindowEvents::OnPrint),
        SlotOf(&IWindowEvents::OnCommand),       SlotOf(&IWindowEvents::OnSetFocus),
        SlotOf(&IWindowEvents::OnKillFocus),     SlotOf(&IWindowEvents::OnEraseBkgnd),
        SlotOf(&IWindowEvents::OnNcHitTest),     SlotOf(&IWindowEvents::OnDisplayChange),
        SlotOf(&IWindowEvents::OnCopyData),      SlotOf(&IWindowEvents::OnUserMessage),
        SlotOf(&IWindowEvents::OnMessage),       SlotOf(&IWindowEvents::OnEnterSizeMove),
        SlotOf(&IWindowEvents::OnExitSizeMove),  SlotOf(&IWindowEvents::OnSysKeyDown),
        SlotOf(&IWindowEvents::OnChar),          SlotOf(&IWindowEvents::OnWindowPosChanged),
    };
    std::vector<int> window = {
        SlotOf(&IWindow::SetHandler),    SlotOf(&IWindow::GetHandler),    SlotOf(&IWindow::Subclass),
        SlotOf(&IWindow::Unsubclass),    SlotOf(&IWindow::IsSubclassed),  SlotOf(&IWindow::Create),
        SlotOf(&IWindow::Destroy),       SlotOf(&IWindow::Show),          SlotOf(&IWindow::GetHwnd),
        SlotOf(&IWindow::SetRect),       SlotOf(&IWindow::GetRect),       SlotOf(&IWindow::SetAlpha),
        SlotOf(&IWindow::IsTopAtScreen), SlotOf(&IWindow::IsTopAtClient), SlotOf(&IWindow::CallOldProc),
        SlotOf(&IWindow::SetText),       SlotOf(&IWindow::GetText),       SlotOf(&IWindow::SetIcon),
        SlotOf(&IWindow::GetIcon),       SlotOf(&IWindow::MessageBox),
    };
    std::vector<int> tray = {
        SlotOf(&ITrayIcon::Create),          SlotOf(&ITrayIcon::Destroy),     SlotOf(&ITrayIcon::SetListener),
        SlotOf(&ITrayIcon::SetTip),          SlotOf(&ITrayIcon::SetIcon),     SlotOf(&ITrayIcon::SetMenuItemText),
        SlotOf(&ITrayIcon::ShowMenu),        SlotOf(&ITrayIcon::ShowBalloon), SlotOf(&ITrayIcon::HideBalloon),
        SlotOf(&ITrayIcon::GetWindow),
    };
    std::vector<int> listener = {
        SlotOf(&ITrayListener::OnCommand),       SlotOf(&ITrayListener::OnLButtonDown),
        SlotOf(&ITrayListener::OnLButtonUp),     SlotOf(&ITrayListener::OnLButtonDblClk),
        SlotOf(&ITrayListener::OnRButtonDown),   SlotOf(&ITrayListener::OnRButtonUp),
        SlotOf(&ITrayListener::OnRButtonDblClk), SlotOf(&ITrayListener::OnBalloonShow),
        SlotOf(&ITrayListener::OnBalloonHide),   SlotOf(&ITrayListener::OnBalloonTimeout),
        SlotOf(&ITrayListener::OnBalloonClick),
    };
    // `first` is the slot of the first listed function; lower slots are inherited. The list of
    // IWindowEvents has 36 entries from slot 3 on and so ends at 38, and ITrayIcon, which
    // continues that table, begins at 39.
    struct Interface {
        const char* name;
        const std::vector<int>& slots;
        int first;
    } interfaces[] = {{"IWindowEvents", events, 3}, {"IWindow", window, 3}, {"ITrayIcon", tray, 39},
                      {"ITrayListener", listener, 3}};
    for (const Interface& i : interfaces) {
        for (size_t n = 0; n < i.slots.size(); ++n) {
            // The lists are written in the required order, so entry n must sit exactly n slots
            // after the first.
            EXPECT_EQ(i.first + static_cast<int>(n), i.slots[n]) << i.name << " operation " << n;
        }
    }
    // Read through ITrayIcon, the last event still has slot 38, which confirms that the event
    // slots precede the tray's own.
    EXPECT_EQ(38, SlotOf(&ITrayIcon::OnWindowPosChanged));
}

}  // namespace

/*
 * Exercises the window services on real windows: fitting, moving, maximizing and pseudo-maximizing
 * them, finding full-screen ones, and keeping flags on them. Most tests build windows, call one
 * service and read the result back from the system, so they depend on the size of the primary
 * screen and ask for it rather than assume it. The requests that go to the host end in a test host
 * that answers two commands and tracks heap blocks, which shows who frees what. A helper window on
 * its own thread can hold up a move, to test calls that return before the move has happened.
 * Another test pins the order of the virtual table.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <set>

#include "hook/PseudoMaximize.h"
#include "host/CommandQueue.h"
#include "host/Commands.h"
#include "host/IWindowServices.h"
#include "host/WindowServices.h"
#include "testsupport/StandInRoutingHost.h"

namespace {

// A host whose heap is counted and which answers the two commands window services send.
struct ServicesHost : StandInRoutingHost {
    // Alloc and Free keep live equal to the blocks handed out and not yet given back, so an empty
    // set means that nothing was leaked.
    void* Alloc(int size) override
    {
        void* p = StandInRoutingHost::Alloc(size);
        live.insert(p);
        return p;
    }
    int Free(void* p) override
    {
        live.erase(p);
        return StandInRoutingHost::Free(p);
    }
    int Execute(int cmd, intptr_t arg) override
    {
        // The argument is the address of the caller's request. The answer goes into it even when
        // cloneResult is a failure, so a null from QueryVeveModel then comes from the result and
        // not from an empty answer.
        if (cmd == CmdCloneVeve) {
            auto* request = reinterpret_cast<CloneVeveRequest*>(arg);
            lastCloneFlags = request->flags;
            request->out = reinterpret_cast<IVeveModel*>(cloneAnswer);
            return cloneResult;
        }
        return -1;
    }
    int Post(int cmd, intptr_t arg) override
    {
        // Accepting the post also takes over the two blocks: the text is copied and freed first,
        // because its pointer lives in the holder. A refused post returns -1 and leaves both
        // blocks with the sender.
        if (cmd == CmdSetBusyText && acceptPosts) {
            auto* holder = reinterpret_cast<BusyTextHolder*>(arg);
            busyText = holder->text ? holder->text : "";
            Free(holder->text);
            Free(holder);
            return 0;
        }
        return -1;
    }
    std::set<void*> live;
    int lastCloneFlags = -1, cloneResult = 0;
    // A recognizable value that the tests just compare; no model lies at this address.
    intptr_t cloneAnswer = 0x1234;
    bool acceptPosts = true;
    std::string busyText;
};

// A plain window class: unlike STATIC windows, these are found by WindowFromPoint.
const char* PlainClass()
{
    // The static makes the registration run once, at the first call; registering the same class
    // name again would fail. If it fails at first, the STATIC class serves instead.
    static ATOM atom = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "MWServicesTestWindow";
        return RegisterClassA(&wc);
    }();
    return atom ? "MWServicesTestWindow" : "STATIC";
}

// The window stays hidden unless the style has WS_VISIBLE. With an owner given, a popup becomes a
// window owned by it, as the tests of owned windows need.
HWND MakeWindow(DWORD style, int x, int y, int w, int h, HWND owner = nullptr)
{
    return CreateWindowExA(0, PlainClass(), "services test", style, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

// Gives screen coordinates, or an empty rectangle at 0, 0 when the window does not exist.
RECT RectOf(HWND w)
{
    RECT r = {};
    GetWindowRect(w, &r);
    return r;
}

struct ServicesFixture : testing::Test {
    ServicesHost host;
    WindowServices services{&host};
    // Filled anew before each test with the rectangle that the hook code gives a maximized window.
    RECT maximized = {};
    void SetUp() override { GetMaximizedRect(&maximized); }
};

// The table slot of a virtual operation, read from its member pointer as the compiler lays it out (the Itanium
// C++ ABI of this tool chain: one plus the byte offset in the table); -1 for an operation that is not virtual.
template <class Member>
int SlotOf(Member member)
{
    struct Layout {
        uintptr_t ptr;
        ptrdiff_t adjust;
    };
    static_assert(sizeof(Member) == sizeof(Layout), "a member pointer is a pointer and an adjustment");
    Layout layout;
    // The bytes are copied because a member pointer cannot be cast to a plain structure.
    std::memcpy(&layout, &member, sizeof layout);
    // An odd value marks a virtual operation. With 4-byte pointers, 45 gives (45 - 1) / 4 = slot
    // 11.
    return (layout.ptr & 1) ? static_cast<int>((layout.ptr - 1) / sizeof(void*)) : -1;
}

}  // namespace

// Other modules call the window services through the table only: its order is theirs.
TEST(WindowServicesTable, SlotsStandInTheirOrder)
{
    typedef IWindowServices I;
    const struct {
        const char* name;
        int slot;
    } slots[] = {
        {"EnumMonitors", SlotOf(&I::EnumMonitors)},
        {"FitRect", SlotOf(&I::FitRect)},
        {"IsPseudoMaximized", SlotOf(&I::IsPseudoMaximized)},
        {"EndPseudoMaximize", SlotOf(&I::EndPseudoMaximize)},
        {"MoveTopWindow", SlotOf(&I::MoveTopWindow)},
        {"GetWorkArea", SlotOf(&I::GetWorkArea)},
        {"GetMonitorCoverage", SlotOf(&I::GetMonitorCoverage)},
        {"MaximizeWindow", SlotOf(&I::MaximizeWindow)},
        {"GetFullScreenWindow", SlotOf(&I::GetFullScreenWindow)},
        {"GetModulePath", SlotOf(&I::GetModulePath)},
        {"QueryVeveModel", SlotOf(&I::QueryVeveModel)},
        {"WaitWithMessages", SlotOf(&I::WaitWithMessages)},
        {"SetWindowFlags", SlotOf(&I::SetWindowFlags)},
        {"GetWindowFlags", SlotOf(&I::GetWindowFlags)},
        {"RemoveWindowFlags", SlotOf(&I::RemoveWindowFlags)},
        {"SetBusyText", SlotOf(&I::SetBusyText)},
        {"DropDataObject", SlotOf(&I::DropDataObject)},
        {"GetHookRunValue", SlotOf(&I::GetHookRunValue)},
    };
    // The position in the list is the expected slot, so an operation added, removed or moved in
    // the interface must be matched here at the same place.
    for (size_t i = 0; i < sizeof slots / sizeof slots[0]; ++i) {
        EXPECT_EQ(static_cast<int>(i), slots[i].slot) << slots[i].name;
    }

    // The host's object answers there: slot 11, called through its table as another module's code does.
    StandInRoutingHost host;
    WindowServices services(&host);
    IWindowServices* shared = &services;
    // The calling convention must be spelled out: a member function takes its object in a
    // register, which a plain function pointer type would not do.
    typedef DWORD(__attribute__((thiscall)) * WaitSlot)(IWindowServices*, int, const HANDLE*, BOOL, DWORD);
    // The first word of the object points to its table, whose entries are the functions in slot
    // order.
    void** table = *reinterpret_cast<void***>(shared);
    // Manual reset, so it stays signalled once set. With a time limit of 0 the first call must
    // time out at once and the second must report the event, which shows that the arguments arrive
    // in their places.
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), reinterpret_cast<WaitSlot>(table[11])(shared, 1, &never, FALSE, 0));
    SetEvent(never);
    EXPECT_EQ(WAIT_OBJECT_0, reinterpret_cast<WaitSlot>(table[11])(shared, 1, &never, FALSE, 0));
    CloseHandle(never);
}

TEST_F(ServicesFixture, FitRectMovesIntoTheAreaAndCentresWhatIsTooWide)
{
    // With this area, -10..20 overflows by 10 on the left and shifts to 0..30, and 90..120
    // overflows by 20 on the right and shifts to 70..100. The 150 wide one gets the left edge (100
    // - 150) / 2 = -25, and the 40 wide one outside gets (100 - 40) / 2 = 30.
    const RECT area = {0, 0, 100, 100};
    struct Case {
        RECT rect;
        bool horizontal, vertical;
        RECT expected;
    } cases[] = {
        {{-10, 10, 20, 30}, true, false, {0, 10, 30, 30}},
        {{90, 10, 120, 30}, true, true, {70, 10, 100, 30}},
        {{10, -5, 20, 10}, false, true, {10, 0, 20, 15}},
        {{10, 95, 20, 110}, true, false, {10, 95, 20, 110}},      // a vertical overflow stays
        {{-20, 0, 130, 10}, false, false, {-25, 0, 125, 10}},     // too wide: centred even when not horizontal
        {{-50, 0, -10, 10}, false, false, {30, 0, 70, 10}},       // outside, not moved: centred
        {{20, 20, 30, 30}, true, true, {20, 20, 30, 30}},
    };
    for (const Case& c : cases) {
        RECT out;
        ASSERT_EQ(0, services.FitRect(&out, &c.rect, &area, c.horizontal, c.vertical));
        EXPECT_TRUE(EqualRect(&c.expected, &out)) << out.left << "," << out.top << "," << out.right << ","
                                                 << out.bottom;
    }
    RECT out;
    EXPECT_EQ(-1, services.FitRect(nullptr, &area, &area, true, true));
    EXPECT_EQ(-1, services.FitRect(&out, nullptr, &area, true, true));
}

TEST_F(ServicesFixture, MaximizedWindowLeavesThePrimaryScreenAndComesBackMaximized)
{
    HWND w = MakeWindow(WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    ASSERT_NE(nullptr, w);
    // Maximizing keeps 100, 100, 300 x 200 as the normal placement, which the end of the test
    // expects to find again.
    ShowWindow(w, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(IsZoomed(w));
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    const RECT before = RectOf(w);

    // Three screen widths to the right puts the window off the primary screen. The 50 asks for
    // another top, which the move must ignore.
    ASSERT_EQ(0, services.MoveTopWindow(w, before.left + 3 * screen, 50, MovePseudoMaximize));
    EXPECT_FALSE(IsZoomed(w));
    EXPECT_TRUE(services.IsPseudoMaximized(w));
    RECT away = RectOf(w);
    EXPECT_EQ(before.left + 3 * screen, away.left);
    EXPECT_EQ(before.top, away.top);  // only sideways
    EXPECT_EQ(before.right - before.left, away.right - away.left);
    // A pseudo-maximized window loses its maximize box, though the system no longer counts it as
    // maximized.
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & WS_MAXIMIZEBOX);

    // Sent back to its old corner, the window must become truly maximized again without a separate
    // call.
    ASSERT_EQ(0, services.MoveTopWindow(w, before.left, before.top, MovePseudoMaximize));
    EXPECT_TRUE(IsZoomed(w));
    EXPECT_FALSE(services.IsPseudoMaximized(w));
    // The length must be filled in before the call. The values read show that the trip away did
    // not overwrite the normal placement with the maximized one.
    WINDOWPLACEMENT wp = {sizeof wp};
    GetWindowPlacement(w, &wp);
    EXPECT_EQ(100, wp.rcNormalPosition.left);
    EXPECT_EQ(300, wp.rcNormalPosition.right - wp.rcNormalPosition.left);
    DestroyWindow(w);
}

// A maximized window of another thread whose next plain move (one that keeps the size) is held up inside that
// thread until released (a busy application): a move sent without waiting has then not happened yet when
// MoveTopWindow returns.
class SlowMovingWindow {
public:
    // Returns after the thread has created and maximized its window, so window() can be read
    // without a lock. The release event resets itself, so one SetEvent lets one held move go.
    SlowMovingWindow()
    {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Run, this, 0, &threadId_);
        WaitForSingleObject(ready_, 10000);
    }
    // The order matters: a held move is let go first, then the quit message ends the loop, and the
    // handles are closed after the wait for the thread, which may use release_ until then.
    ~SlowMovingWindow()
    {
        SetEvent(release_);
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        WaitForSingleObject(thread_, 20000);
        for (HANDLE h : {thread_, ready_, release_}) {
            CloseHandle(h);
        }
    }
    HWND window() const { return window_; }
    void HoldNextMove() { hold_ = true; }
    // Lets a held move go on, and waits until the window's thread has handled everything sent to it so far.
    bool Release()
    {
        // Drops a hold that no move has taken yet, so that a later move is not caught by it.
        hold_ = false;
        SetEvent(release_);
        DWORD_PTR answer = 0;
        // False when the window's thread has not answered within ten seconds.
        return SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer) != 0;
    }

private:
    static const DWORD kHoldLimitMs = 5000;
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        // Null for the messages that arrive while the window is being created, before Run stores
        // the pointer; those go straight to the default handling.
        auto* self = reinterpret_cast<SlowMovingWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        const UINT plainMove = SWP_NOSIZE | SWP_NOMOVE;
        // True for a change that keeps the size but not the position: SWP_NOSIZE set and
        // SWP_NOMOVE clear. A call with both flags, such as one that just restacks, does not
        // match. The exchange comes last, so a message that does not match leaves the hold in
        // place, and the first that matches uses it up.
        if (self && m == WM_WINDOWPOSCHANGING &&
            (reinterpret_cast<WINDOWPOS*>(lp)->flags & plainMove) == SWP_NOSIZE && self->hold_.exchange(false)) {
            // The limit lets the thread go on by itself if the test never releases it.
            WaitForSingleObject(self->release_, kHoldLimitMs);
        }
        return DefWindowProcA(w, m, wp, lp);
    }
    static DWORD WINAPI Run(void* param)
    {
        auto* self = static_cast<SlowMovingWindow*>(param);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "MWSlowMovingWindow";
        RegisterClassA(&wc);
        self->window_ = CreateWindowExA(0, wc.lpszClassName, "slow", WS_OVERLAPPEDWINDOW, 100, 100, 300, 200,
                                        nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(self->window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        ShowWindow(self->window_, SW_SHOWMAXIMIZED);
        // Signalled after the window is maximized, so the constructor cannot return too early.
        SetEvent(self->ready_);
        MSG msg;
        // Ends on the quit message, which gives 0, and also on an error, which gives -1.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            DispatchMessageA(&msg);
        }
        // Done here because a window can be destroyed just by the thread that created it.
        DestroyWindow(self->window_);
        return 0;
    }
    HANDLE ready_ = nullptr, release_ = nullptr, thread_ = nullptr;
    DWORD threadId_ = 0;
    HWND window_ = nullptr;
    // Set by the test thread and cleared by the window's thread, hence atomic.
    std::atomic<bool> hold_{false};
};

// The mini-map's drop moves a window without waiting for it: taken off the screen it stays pseudo-maximized,
// and sent back it is maximized again, although neither move has happened when the call returns.
TEST_F(ServicesFixture, MovesWithoutWaitingGoByWhereTheWindowIsSent)
{
    SlowMovingWindow slow;
    HWND w = slow.window();
    ASSERT_TRUE(IsZoomed(w));
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    const RECT before = RectOf(w);
    const int flags = MovePseudoMaximize | MoveOwnedWindows | MoveAsync;

    slow.HoldNextMove();
    ASSERT_EQ(0, services.MoveTopWindow(w, before.left + 3 * screen, 50, flags));
    // The window still stands on the screen here, so the state must follow the target of the move
    // and not the present position.
    EXPECT_TRUE(services.IsPseudoMaximized(w)) << "ended where it still stood";
    EXPECT_FALSE(IsZoomed(w));
    // From here the move has been carried out, and the real position can be checked.
    ASSERT_TRUE(slow.Release());
    EXPECT_EQ(before.left + 3 * screen, RectOf(w).left);
    EXPECT_EQ(before.top, RectOf(w).top);
    EXPECT_TRUE(services.IsPseudoMaximized(w));

    slow.HoldNextMove();
    // Three pixels beside the old left edge is near enough: the window must still end exactly on
    // the maximized rectangle.
    ASSERT_EQ(0, services.MoveTopWindow(w, before.left + 3, before.top, flags));
    EXPECT_FALSE(services.IsPseudoMaximized(w)) << "sent back onto the work area, it stays pseudo-maximized";
    // The maximize box is back before the held move is let go.
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_MAXIMIZEBOX);
    ASSERT_TRUE(slow.Release());
    EXPECT_TRUE(IsZoomed(w));
    const RECT back = RectOf(w);
    EXPECT_TRUE(EqualRect(&back, &maximized)) << back.left << "," << back.top;
}

// Owned windows go by the owner's own move: a pseudo-maximized owner moves only sideways, a maximized one that
// stays maximized not at all.
TEST_F(ServicesFixture, OwnedWindowsStayWithAnOwnerThatMovesOnlySideways)
{
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    const struct Case {
        const char* name;
        int flags;
        int dx;  // how far the owner and its owned window go sideways
    } cases[] = {
        {"pseudo-maximized, parked far below", MovePseudoMaximize | MoveOwnedWindows, 2 * screen},
        {"maximized, moved without pseudo-maximize handling", MoveOwnedWindows, 0},
    };
    for (const Case& c : cases) {
        HWND owner = MakeWindow(WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
        ShowWindow(owner, SW_SHOWMAXIMIZED);
        HWND owned = MakeWindow(WS_POPUP | WS_VISIBLE, 150, 150, 50, 50, owner);
        ASSERT_TRUE(owner && owned && IsZoomed(owner)) << c.name;
        const RECT ownerBefore = RectOf(owner), ownedBefore = RectOf(owned);
        // Asks for a top of 6000 in both cases. The owned window must follow what the owner really
        // does, 2 * screen or 0 sideways and nothing downwards, not the distance that was asked
        // for.
        ASSERT_EQ(0, services.MoveTopWindow(owner, ownerBefore.left + 2 * screen, 6000, c.flags)) << c.name;
        EXPECT_EQ(ownerBefore.left + c.dx, RectOf(owner).left) << c.name;
        EXPECT_EQ(ownerBefore.top, RectOf(owner).top) << c.name;
        EXPECT_EQ(ownedBefore.left + c.dx, RectOf(owned).left) << c.name;
        EXPECT_EQ(ownedBefore.top, RectOf(owned).top) << c.name << ": parted from its owner";
        // The owned window goes first, since destroying the owner would destroy it too and leave a
        // dead handle.
        DestroyWindow(owned);
        DestroyWindow(owner);
    }
}

TEST_F(ServicesFixture, MinimizedWindowsStayAndOwnedWindowsMoveAlong)
{
    HWND owner = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND owned = MakeWindow(WS_POPUP | WS_VISIBLE, 150, 150, 50, 50, owner);
    ASSERT_TRUE(owner && owned);
    // The owner goes from 100, 100 to 400, 120, so the owned window shifts by the same 300 and 20,
    // from 150, 150 to 450, 170.
    ASSERT_EQ(0, services.MoveTopWindow(owner, 400, 120, MoveOwnedWindows));
    EXPECT_EQ(400, RectOf(owner).left);
    EXPECT_EQ(120, RectOf(owner).top);
    EXPECT_EQ(450, RectOf(owned).left);
    EXPECT_EQ(170, RectOf(owned).top);

    ShowWindow(owner, SW_MINIMIZE);
    RECT ownedBefore = RectOf(owned);
    // A minimized owner is refused before anything moves, so the owned window must stay as well.
    EXPECT_EQ(-1, services.MoveTopWindow(owner, 10, 10, MoveOwnedWindows));
    RECT ownedAfter = RectOf(owned);
    EXPECT_TRUE(EqualRect(&ownedBefore, &ownedAfter));
    EXPECT_EQ(-1, services.MoveTopWindow(nullptr, 0, 0, 0));
    DestroyWindow(owned);
    DestroyWindow(owner);
}

TEST_F(ServicesFixture, EndingWithoutRestorePropertiesKeepsThePlacement)
{
    HWND w = MakeWindow(WS_OVERLAPPEDWINDOW, 120, 110, 200, 150);
    WINDOWPLACEMENT before = {sizeof before};
    GetWindowPlacement(w, &before);
    // Marks the window as pseudo-maximized by hand, without the data that a real pseudo-maximize
    // stores for the way back. Ending must then clear the mark and leave the normal placement
    // alone.
    SetPropA(w, MW_PROP_PSEUDO_MAXIMIZED, reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(0, services.EndPseudoMaximize(w));
    WINDOWPLACEMENT after = {sizeof after};
    GetWindowPlacement(w, &after);
    EXPECT_TRUE(EqualRect(&before.rcNormalPosition, &after.rcNormalPosition));
    EXPECT_EQ(-1, services.EndPseudoMaximize(w));  // no longer pseudo-maximized
    DestroyWindow(w);
}

TEST_F(ServicesFixture, MaximizeWindowPaths)
{
    // Without WS_MAXIMIZEBOX a window may not be maximized, so the call is refused just as for
    // null.
    HWND noBox = MakeWindow(WS_POPUP, 10, 10, 100, 100);
    EXPECT_EQ(-1, services.MaximizeWindow(noBox));
    EXPECT_EQ(-1, services.MaximizeWindow(nullptr));
    HWND onScreen = MakeWindow(WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
    EXPECT_EQ(0, services.MaximizeWindow(onScreen));
    EXPECT_TRUE(IsZoomed(onScreen));
    EXPECT_EQ(0, services.MaximizeWindow(onScreen));  // already maximized
    // Mostly off every monitor: pseudo-maximized at its own left.
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // 50 of its 300 pixels in width are on the screen, about 0.17 of the window and so under the
    // half.
    HWND away = MakeWindow(WS_OVERLAPPEDWINDOW, screen - 50, 10, 300, 200);
    EXPECT_LT(services.GetMonitorCoverage(away), 0.5f);
    EXPECT_EQ(0, services.MaximizeWindow(away));
    EXPECT_TRUE(services.IsPseudoMaximized(away));
    EXPECT_EQ(screen - 50, RectOf(away).left);
    EXPECT_EQ(maximized.top, RectOf(away).top);
    for (HWND w : {noBox, onScreen, away}) {
        DestroyWindow(w);
    }
}

TEST_F(ServicesFixture, MonitorCoverage)
{
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // The window is 200 wide: at screen - 100 half of it is visible, and at screen + 10 nothing
    // is. This holds where no second monitor lies to the right.
    struct Case {
        int x;
        float expected;
    } cases[] = {{10, 1.0f}, {screen - 100, 0.5f}, {screen + 10, 0.0f}};
    for (const Case& c : cases) {
        HWND w = MakeWindow(WS_POPUP, c.x, 10, 200, 100);
        EXPECT_NEAR(c.expected, services.GetMonitorCoverage(w), 0.01) << c.x;
        DestroyWindow(w);
    }
    EXPECT_EQ(0.0f, services.GetMonitorCoverage(nullptr));
    // The call returns 0 for success, not a count; the primary screen is expected in the first
    // entry.
    RECT monitors[4] = {};
    EXPECT_EQ(0, services.EnumMonitors(monitors, 4));
    EXPECT_EQ(screen, monitors[0].right - monitors[0].left);
    EXPECT_EQ(-1, services.EnumMonitors(nullptr, 4));
}

TEST_F(ServicesFixture, FullScreenWindowIsFoundOnlyWhenItCoversTheScreen)
{
    EXPECT_EQ(nullptr, services.GetFullScreenWindow());  // only the desktop at the corner
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    HWND full = CreateWindowExA(WS_EX_TOPMOST | WS_EX_NOACTIVATE, PlainClass(), "full", WS_POPUP | WS_VISIBLE, 0,
                                0, cx, cy, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, full);
    EXPECT_EQ(full, services.GetFullScreenWindow());
    // A disabled window does not count although it still covers the screen. It is enabled again
    // before the next step, so that the missing pixel in width is the one reason for the null
    // there.
    EnableWindow(full, FALSE);
    EXPECT_EQ(nullptr, services.GetFullScreenWindow());
    EnableWindow(full, TRUE);
    SetWindowPos(full, nullptr, 0, 0, cx - 1, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(nullptr, services.GetFullScreenWindow());
    DestroyWindow(full);
}

// With no task bar taking space a maximized window's frame reaches past every screen edge: only a window without
// a caption that covers the screen is a full-screen one.
TEST_F(ServicesFixture, MaximizedWindowsWithACaptionAreNotFullScreen)
{
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    enum Shape { Sized, Maximized, PseudoMaximized };
    const struct Case {
        const char* name;
        DWORD style;
        Shape shape;
        bool fullScreen;
    } cases[] = {
        {"popup over the screen", WS_POPUP, Sized, true},
        {"popup maximized", WS_POPUP | WS_MAXIMIZEBOX, Maximized, true},
        {"captioned window maximized", WS_OVERLAPPEDWINDOW, Maximized, false},
        {"captioned window pseudo-maximized", WS_OVERLAPPEDWINDOW, PseudoMaximized, false},
        {"captioned window sized over the screen", WS_OVERLAPPEDWINDOW, Sized, true},
    };
    for (const Case& c : cases) {
        HWND w = MakeWindow(c.style, 100, 100, 300, 200);
        ASSERT_NE(nullptr, w) << c.name;
        if (c.shape == Maximized) {
            ShowWindow(w, SW_SHOWMAXIMIZED);
            EXPECT_TRUE(IsZoomed(w)) << c.name;
        } else {
            // Gives the window the same rectangle that a maximized one has, so the cases differ in
            // style and state and not in size.
            SetWindowPos(w, nullptr, maximized.left, maximized.top, maximized.right - maximized.left,
                         maximized.bottom - maximized.top, SWP_NOZORDER | SWP_NOACTIVATE);
            if (c.shape == PseudoMaximized) {
                // Called after the sizing, so that the window already has its maximized size when
                // it is marked.
                ASSERT_EQ(0, PseudoMaximize(w, nullptr)) << c.name;
            }
            ShowWindow(w, SW_SHOWNOACTIVATE);
        }
        const RECT r = RectOf(w);
        // A precondition for the check below: if a shape left part of the screen free, a false
        // answer would prove nothing about the caption. The last case shows that a caption alone
        // does not rule a window out, as long as it is neither maximized nor pseudo-maximized.
        ASSERT_TRUE(r.left <= 0 && r.top <= 0 && r.right >= cx && r.bottom >= cy) << c.name << ": covers the screen";
        EXPECT_EQ(c.fullScreen, IsFullScreenWindow(w, cx, cy)) << c.name;
        DestroyWindow(w);
    }
}

TEST_F(ServicesFixture, WindowFlagsProperty)
{
    HWND w = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    // A window without the property reads as 0, so no flags and flags of 0 look alike.
    EXPECT_EQ(0u, services.GetWindowFlags(w));
    EXPECT_EQ(0, services.SetWindowFlags(w, 13));
    EXPECT_EQ(13u, services.GetWindowFlags(w));
    // The number itself is stored as the property's handle value, with no memory behind it that
    // would need freeing.
    EXPECT_EQ(13u, static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetPropA(w, "MarrowinsFlags"))));
    EXPECT_EQ(0, services.RemoveWindowFlags(w));
    EXPECT_EQ(0u, services.GetWindowFlags(w));
    EXPECT_EQ(-1, services.SetWindowFlags(nullptr, 1));
    DestroyWindow(w);
}

TEST_F(ServicesFixture, BusyTextAndModelCopiesGoThroughCommands)
{
    EXPECT_EQ(0, services.SetBusyText("Opening loop"));
    EXPECT_EQ("Opening loop", host.busyText);
    EXPECT_TRUE(host.live.empty());
    // SetBusyText still reports 0 when the post is refused, so the empty set is the sign that it
    // freed the holder and the text itself.
    host.acceptPosts = false;  // nobody takes it: the blocks are freed by the sender
    EXPECT_EQ(0, services.SetBusyText("lost"));
    EXPECT_TRUE(host.live.empty());

    EXPECT_EQ(reinterpret_cast<IVeveModel*>(0x1234), services.QueryVeveModel(CloneWithoutWindows));
    EXPECT_EQ(CloneWithoutWindows, host.lastCloneFlags);
    // The host goes on writing the answer into the request, but a failed command must give null.
    host.cloneResult = -1;
    EXPECT_EQ(nullptr, services.QueryVeveModel(0));
}

TEST_F(ServicesFixture, ModulePathAndRunValue)
{
    char path[MAX_PATH];
    // The length leaves out the terminator, so path + n - 4 points at the extension.
    int n = services.GetModulePath(path, sizeof path);
    EXPECT_GT(n, 4);
    EXPECT_STREQ(".exe", path + n - 4);
    // Four bytes hold three characters and the terminator: a path that is too long is cut, and the
    // result is 3.
    char tiny[4];
    EXPECT_EQ(3, services.GetModulePath(tiny, sizeof tiny));
    EXPECT_EQ('\0', tiny[3]);
    EXPECT_NE(0, services.GetHookRunValue());
}

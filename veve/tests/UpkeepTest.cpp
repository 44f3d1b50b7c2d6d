/*
 * Runs the window upkeep, the eligibility rules and the desktop window against real windows, on
 * the test's own thread. A fixture builds a component whose scroller and movers do nothing, so a
 * window's place changes only through the upkeep or the test itself. A typical test makes windows,
 * calls RefreshWindows to bring them onto the Veve, edits an entry's loop rectangle or the real
 * window, advances the test clock, and compares the entry with GetWindowRect after the next upkeep
 * call. Loop rectangles count in screen widths across and screen heights down. The clock, the
 * enumeration filter and the placement record are globals shared between tests.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "common/ScreenSizeCache.h"
#include "common/Window.h"
#include "hook/PseudoMaximize.h"
#include "testsupport/ProcessWindow.h"
#include "testsupport/StandInWindowServices.h"
#include "veve/VeveModel.h"
#include "veve/WindowEligibility.h"
#include "veve/WindowUpkeep.h"
#include "veve/tests/VeveComponentDoubles.h"

namespace {

const char kClass[] = "UpkeepTestWindow";
// SetUp puts the test clock here before it makes the component, and the clock then moves only
// through Advance, so the first refresh must be stamped with exactly this time.
const DWORD kStart = 500000;

void RegisterTestClass()
{
    // The flag lets every window creation call this without registering the classes twice. Both
    // classes share one description; only the name differs, because the drag image case in the
    // eligibility table depends on the class name alone.
    static bool done = false;
    if (done) {
        return;
    }
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    RegisterClassA(&wc);
    wc.lpszClassName = "SysDragImage";
    RegisterClassA(&wc);
    done = true;
}

// Windows of this process, destroyed with the fixture.
class Windows {
public:
    // Tests destroy some of these windows themselves, and DestroyWindow also takes a window's
    // children and owned windows with it, so each handle is checked first. A failed creation
    // leaves a null here, which IsWindow rejects too.
    ~Windows()
    {
        for (HWND w : made_) {
            if (IsWindow(w)) {
                DestroyWindow(w);
            }
        }
    }
    // The rectangle gives edges, which become a position and a size: {100, 100, 109, 400} makes a
    // window 9 pixels wide. For a style with WS_CHILD the parent argument is a true parent; for
    // any other style the system takes it as the owner.
    HWND Make(DWORD style, DWORD exStyle, RECT r, HWND parent = nullptr, const char* cls = kClass)
    {
        RegisterTestClass();
        HWND w = CreateWindowExA(exStyle, cls, "test", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        made_.push_back(w);
        return w;
    }
    HWND App(RECT r) { return Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, r); }

private:
    std::vector<HWND> made_;
};

// The flags are kept as a property on the window, with the number itself stored in place of a
// handle, so nothing is allocated or freed. GetProp returns null for an absent property, so a
// stored 0 reads the same as no flags.
void SetFlags(HWND w, DWORD flags)
{
    SetPropA(w, MW_PROP_WINDOW_FLAGS, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(flags)));
}

// ---- Eligibility ----

// A dialog of the system's own class "#32770" of a given size in pixels.
HWND MakeSystemDialog(int width, int height)
{
    // A dialog template in memory must be followed by its menu, class and title entries. Zeroed
    // words there mean no menu, the system's predefined dialog class and no title, which is how
    // the window gets the class \"#32770\".
    struct {
        DLGTEMPLATE t;
        WORD menu, cls, title;
    } tpl = {};
    tpl.t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    tpl.t.cx = 100;
    tpl.t.cy = 50;
    HWND d = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &tpl.t, nullptr, nullptr, 0);
    if (d) {
        // The template's cx and cy are dialog units, which depend on the font, so the size in
        // pixels can only be set once the dialog exists.
        SetWindowPos(d, nullptr, 50, 50, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return d;
}

// The fixed 1024 by 768 screen keeps the limits independent of the real display. With it a window
// at y 1536, twice the height, still qualifies while one at 30000 does not. Flags 1 lifts the
// exclusions it is paired with here except being hidden, and flags 2 excludes a window that would
// otherwise qualify.
TEST(Eligibility, WindowKinds)
{
    FixedScreen screen(1024, 768);
    Windows windows;
    const RECT normal = {100, 100, 500, 400};
    const DWORD app = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    const DWORD popupMenu = WS_POPUP | WS_SYSMENU | WS_VISIBLE;  // no smallest size of a framed window
    // These three also serve as owners in the table. Being owned excludes a window only when its
    // owner would itself be on the Veve, so the same owned window fails under the first and passes
    // under the hidden one and the tool window.
    HWND veve = windows.App(normal);
    HWND hidden = windows.Make(WS_OVERLAPPEDWINDOW, 0, normal);
    HWND tool = windows.Make(app, WS_EX_TOOLWINDOW, normal);

    struct Case {
        const char* name;
        HWND window;
        DWORD flags;
        bool expected;
    };
    // The initialisers create the windows, so all of them exist before the first one is judged.
    const Case cases[] = {
        {"application window", windows.App(normal), 0, true},
        {"flags 2 keeps an application window off", windows.App(normal), 2, false},
        {"hidden", hidden, 0, false},
        {"hidden with flags 1", windows.Make(WS_OVERLAPPEDWINDOW, 0, normal), 1, false},
        {"tool window", tool, 0, false},
        {"tool window with flags 1", windows.Make(app, WS_EX_TOOLWINDOW, normal), 1, true},
        {"transparent", windows.Make(app, WS_EX_TRANSPARENT, normal), 0, false},
        {"no system menu", windows.Make(WS_POPUP | WS_VISIBLE, 0, normal), 0, false},
        {"no system menu with flags 1", windows.Make(WS_POPUP | WS_VISIBLE, 0, normal), 1, true},
        {"minimized", windows.Make(app | WS_MINIMIZE, 0, normal), 0, false},
        {"child window", windows.Make(WS_CHILD | WS_VISIBLE | WS_SYSMENU, 0, {0, 0, 50, 50}, veve), 0, false},
        {"owned by a Veve window", windows.Make(app, 0, normal, veve), 0, false},
        {"owned by a hidden window", windows.Make(app, 0, normal, hidden), 0, true},
        {"owned by a tool window", windows.Make(app, 0, normal, tool), 0, true},
        {"owned by a Veve window, with flags 1", windows.Make(app, 0, normal, veve), 1, true},
        {"9 pixels wide", windows.Make(popupMenu, 0, {100, 100, 109, 400}), 0, false},
        {"10 pixels wide", windows.Make(popupMenu, 0, {100, 100, 110, 400}), 0, true},
        {"9 pixels wide with flags 1", windows.Make(popupMenu, 0, {100, 100, 109, 400}), 1, true},
        {"parked at y 30000", windows.App({100, 30000, 500, 30300}), 0, false},
        {"just inside the band below", windows.App({100, 1536, 500, 1836}), 0, true},
        {"parked at y 30000 with flags 1", windows.App({100, 30000, 500, 30300}), 1, true},
        {"drag image class", windows.Make(app, 0, normal, nullptr, "SysDragImage"), 0, false},
        {"drag image class with flags 1", windows.Make(app, 0, normal, nullptr, "SysDragImage"), 1, true},
        {"small system dialog", MakeSystemDialog(200, 150), 0, false},
        {"large system dialog", MakeSystemDialog(600, 400), 0, true},
        {"no window", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        if (c.flags) {
            SetFlags(c.window, c.flags);
        }
        EXPECT_EQ(c.expected, IsVeveWindow(c.window, &screen)) << c.name;
    }
    // The system dialogs are not made through the Windows helper and nothing else destroys them.
    // Their class name is the one in the table that starts with '#', so that character picks them
    // out; the rest are left to the helper's destructor.
    for (const Case& c : cases) {
        if (c.window && IsWindow(c.window)) {
            char cls[16] = {};
            GetClassNameA(c.window, cls, sizeof cls);
            if (cls[0] == '#') {
                DestroyWindow(c.window);
            }
        }
    }
}

TEST(Eligibility, OwnersInACycleEndTheWalk)
{
    Windows windows;
    const RECT r = {100, 100, 500, 400};
    HWND a = windows.App(r);
    HWND b = windows.App(r);
    // For a top-level window GWLP_HWNDPARENT sets the owner, not a parent. Each window is made the
    // owner of the other, which gives a walk up the owners no natural end.
    SetWindowLongPtrA(a, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(b));
    SetWindowLongPtrA(b, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(a));
    // The links are read back because a system may reject the second one. Without a real cycle the
    // calls below would pass without testing anything.
    if (GetWindow(a, GW_OWNER) != b || GetWindow(b, GW_OWNER) != a) {
        GTEST_SKIP() << "the system refuses owners in a cycle";
    }
    // The walk stops; each window is owned by a window that, seen from it, is not on the Veve.
    IsVeveWindow(a);
    IsVeveWindow(b);
    // Destroying a window also destroys the windows it owns, so the cycle is taken apart before
    // the helper's destructor runs.
    SetWindowLongPtrA(a, GWLP_HWNDPARENT, 0);
    SetWindowLongPtrA(b, GWLP_HWNDPARENT, 0);
}

// ---- The upkeep with a component on the test's thread ----

// Records what the Veve tells the hook manager.
struct RecordingHooks : FakeHookManager {
    // Kept in call order and never cleared, so the counts add up over a whole test: a window that
    // vanishes and comes back has two \"shown\" entries.
    std::vector<std::string> log;
    int ActivateWindow(HWND w) override
    {
        log.push_back(Event("activate %llx", reinterpret_cast<intptr_t>(w)));
        return 0;
    }
    int ReportWindowShown(HWND w) override
    {
        log.push_back(Event("shown %llx", reinterpret_cast<intptr_t>(w)));
        return 0;
    }
    int ReportWindowGone(HWND w) override
    {
        log.push_back(Event("gone %llx", reinterpret_cast<intptr_t>(w)));
        return 0;
    }
    // Takes the same format text as the recording method and compares the finished strings whole,
    // so both the kind of event and the window must match. A format that differs in any way counts
    // 0.
    int Count(const char* what, HWND w)
    {
        std::string e = Event(what, reinterpret_cast<intptr_t>(w));
        int n = 0;
        for (const std::string& s : log) {
            n += s == e;
        }
        return n;
    }
};

// The real window services: windows really move.
class UpkeepHost : public FakeVeveHost {
public:
    // The base class holds pointers to these members, so the host has to outlive the component
    // that uses it. The fixture ensures this by deleting the component in TearDown, before its
    // members go.
    UpkeepHost() : services(this)
    {
        windowServices = &services;
        hookManager = &hooks;
    }
    StandInWindowServices services;
    RecordingHooks hooks;
};

// Only this process's windows (and one other process's, when set) are enumerated, so that nothing else on the
// display takes part.
DWORD g_otherProcess = 0;
// EnumWindows passes on a single parameter, so the real callback and its own parameter travel
// together in this struct.
struct Enumeration {
    WNDENUMPROC callback;
    LPARAM param;
};
BOOL CALLBACK OnlyOurs(HWND w, LPARAM p)
{
    const Enumeration* e = reinterpret_cast<const Enumeration*>(p);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() || (g_otherProcess && process == g_otherProcess)) {
        // Handing back the callback's own answer lets it end the enumeration early. A window of
        // another process is skipped with TRUE instead, since FALSE would stop the walk there and
        // hide the windows after it.
        return e->callback(w, e->param);
    }
    return TRUE;
}
BOOL WINAPI EnumerateOurs(WNDENUMPROC callback, LPARAM param)
{
    // A local is enough here: EnumWindows calls back only until it returns.
    Enumeration e = {callback, param};
    return EnumWindows(OnlyOurs, reinterpret_cast<LPARAM>(&e));
}

// Eligibility and upkeep both measure by this screen, which has the real display's size. The tests
// can therefore compute expected places from the cx and cy that SetUp reads.
FixedScreen g_screen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));

// A scroller that is always in motion and does nothing else.
class MovingScroller : public IVeveScroller {
public:
    int CreateView() override { return 0; }
    int SetModel(IVeveModel*) override { return 0; }
    int ScrollerTick() override { return 0; }
    int BeginUserScroll() override { return 0; }
    int EndUserScroll() override { return 0; }
    int BeginMoveToWindow(HWND, unsigned) override { return 0; }
    int EndMotion() override { return 0; }
    bool IsMoving() override { return true; }
    double GetFrameTime() override { return 20.0; }
    int RecollectDesktop() override { return 0; }
};

// Movers that move nothing, so that the upkeep alone places the windows.
class NoMovers final : public IVeveMovers {
public:
    int ArrangeVeveWindows(int) override { return 0; }
    int DragBegin(HWND) override { return 0; }
    int DragEnd(HWND) override { return 0; }
    int MakeRoom(IVeveWindow*) override { return 0; }
    int CloseGap(IVeveWindow*) override { return 0; }
};

class UpkeepParts : public IVeveParts {
public:
    UpkeepParts()
    {
        seams.metrics = &g_screen;
        seams.enumerate = EnumerateOurs;
    }
    IVeveUpkeep* MakeUpkeep(VeveComponent* c) override { return NewWindowUpkeep(c, seams); }
    IVeveMovers* MakeMovers(VeveComponent*) override { return new NoMovers; }
    IVeveScroller* MakeScroller(VeveComponent*) override { return new MovingScroller; }
    IVeveDesktop* MakeDesktop(VeveComponent* c) override { return NewDesktopWindow(c, seams); }
    // The leading :: reaches the free function, which this method's own name hides. Passing
    // g_screen makes the component judge windows by the same screen the upkeep measures with.
    bool IsVeveWindow(HWND w) override { return ::IsVeveWindow(w, &g_screen); }
    UpkeepSeams seams;
};

// The component is taken down before any member is destroyed, so it never sees the test's windows
// vanish at the end, and the host and parts it points to are still there while it exits.
class Upkeep : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTestClock(kStart);
        VeveSeams s;
        s.parts = &parts;
        s.clock = TestClock;
        component = new VeveComponent(&host, nullptr, s);
        ASSERT_EQ(0, component->ThreadInit());
        cx = GetSystemMetrics(SM_CXSCREEN);
        cy = GetSystemMetrics(SM_CYSCREEN);
    }
    void TearDown() override
    {
        component->ThreadExit();
        delete component;
    }
    IVeveUpkeep* U() { return component->Upkeep(); }
    IVeveModel* M() { return component->Model(); }
    // Finds entries by handle value, so it still returns the entry of a destroyed window until the
    // grace time removes it. It gives null for a window that never joined.
    IVeveWindow* Entry(HWND w) { return component->FindOnVeve(w); }
    void Advance(DWORD ms) { SetTestClock(TestClock() + ms); }
    // Changes only the entry; the real window stays put until ApplyPositions. The window must
    // already have an entry, so a refresh has to come first.
    void SetLoopRect(HWND w, double x1, double y1, double x2, double y2)
    {
        const double r[4] = {x1, y1, x2, y2};
        Entry(w)->SetRect(r);
    }
    static RECT RectOf(HWND w)
    {
        RECT r = {};
        GetWindowRect(w, &r);
        return r;
    }

    UpkeepHost host;
    UpkeepParts parts;
    VeveComponent* component = nullptr;
    Windows windows;
    int cx = 0, cy = 0;
};

TEST_F(Upkeep, WindowsThatAppearJoinWithTheirRectanglesInLoopUnits)
{
    HWND w = windows.App({100, 50, 500, 350});
    HWND tool = windows.Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_TOOLWINDOW, {0, 0, 200, 200});
    // Set before the first refresh, so that the entry made there should carry the matching Veve
    // flag. The comparison further down is for equality, so no other flag may be set either.
    SetFlags(w, MarrowinsFlagMakeRoom);
    U()->RefreshWindows();

    IVeveWindow* e = Entry(w);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(nullptr, Entry(tool));
    double r[4];
    e->GetRect(r);
    EXPECT_NEAR(100.0 / cx, r[0], 1e-9);
    EXPECT_NEAR(50.0 / cy, r[1], 1e-9);
    EXPECT_NEAR(500.0 / cx, r[2], 1e-9);
    EXPECT_NEAR(350.0 / cy, r[3], 1e-9);
    EXPECT_TRUE(e->IsPresent());
    EXPECT_EQ(VeveWindowMakeRoomWhenSmall, e->GetFlags());
    EXPECT_EQ(1, host.hooks.Count("shown %llx", w));
    EXPECT_EQ(kStart, component->GetLastRefreshTime());

    // A second refresh finds it present: not reported again, its place read again.
    MoveWindow(w, 200, 60, 400, 300, FALSE);
    Advance(10);
    U()->RefreshWindows();
    e->GetRect(r);
    EXPECT_NEAR(200.0 / cx, r[0], 1e-9);
    EXPECT_EQ(1, host.hooks.Count("shown %llx", w));
}

// Two ways to vanish are followed side by side: one window is destroyed and never returns, the
// other is hidden and shown again. Both go missing at the refresh 100 ms after the start. An entry
// stays at 9999 ms and leaves at 10000 ms.
TEST_F(Upkeep, VanishedWindowsAreMissingAndLeaveAfterTheirGraceTime)
{
    HWND gone = windows.App({100, 50, 500, 350});
    HWND back = windows.App({100, 50, 500, 350});
    U()->RefreshWindows();
    // The id is compared later to prove that the returning window gets its old entry back, not a
    // new one for the same handle.
    const int backId = Entry(back)->GetId();
    ASSERT_EQ(0, component->TogglePinned(Entry(gone)));

    DestroyWindow(gone);
    ShowWindow(back, SW_HIDE);
    Advance(100);
    U()->RefreshWindows();
    ASSERT_NE(nullptr, Entry(gone));
    EXPECT_FALSE(Entry(gone)->IsPresent());
    EXPECT_TRUE(Entry(gone)->IsUnpinned());  // a vanished window loses its pin
    EXPECT_EQ(1, host.hooks.Count("gone %llx", gone));
    EXPECT_EQ(1, host.hooks.Count("gone %llx", back));

    // Back within the grace time: the same entry, reported shown again.
    ShowWindow(back, SW_SHOWNOACTIVATE);
    Advance(9999);
    U()->RefreshWindows();
    ASSERT_NE(nullptr, Entry(back));
    EXPECT_EQ(backId, Entry(back)->GetId());
    EXPECT_TRUE(Entry(back)->IsPresent());
    EXPECT_EQ(2, host.hooks.Count("shown %llx", back));
    ASSERT_NE(nullptr, Entry(gone));  // missing for exactly 9999 ms
    EXPECT_EQ(1, host.hooks.Count("gone %llx", gone));

    Advance(1);
    U()->RefreshWindows();
    EXPECT_EQ(nullptr, Entry(gone));
    EXPECT_NE(nullptr, Entry(back));

    // A drag's placeholder (no window), marked missing when its window was dropped, goes after its grace time.
    IVeveWindow* placeholder = M()->AddWindow(nullptr);
    ASSERT_NE(nullptr, placeholder);
    const int placeholderId = placeholder->GetId();
    // Marking starts the grace time for an entry that has no window, just as vanishing does for a
    // real one. The unmarked entry added at the end of the test has no such start and is still
    // there after 20 seconds.
    ASSERT_EQ(0, U()->MarkMissing(placeholder));
    Advance(9999);
    U()->RefreshWindows();
    EXPECT_NE(nullptr, M()->FindById(placeholderId, nullptr));
    Advance(1);
    U()->RefreshWindows();
    EXPECT_EQ(nullptr, M()->FindById(placeholderId, nullptr));

    // Entries without a window (a loop's windows not running) stay.
    M()->AddWindow(nullptr);
    Advance(20000);
    U()->RefreshWindows();
    // The earlier placeholder has already left, so the entry found under the null handle is the
    // one just added.
    EXPECT_NE(nullptr, M()->FindByHwnd(nullptr, nullptr));
}

TEST_F(Upkeep, WhileTheVeveMovesOnlyPinnedWindowsAreReadBack)
{
    HWND pinned = windows.App({100, 50, 500, 350});
    HWND loose = windows.App({100, 50, 500, 350});
    U()->RefreshWindows();
    ASSERT_EQ(0, component->TogglePinned(Entry(pinned)));
    ASSERT_EQ(0, component->OnStart(0));
    ASSERT_TRUE(component->IsScrollerMoving());
    SetLoopRect(loose, 1.0, 0.1, 1.3, 0.4);
    MoveWindow(pinned, 300, 60, 400, 300, FALSE);
    MoveWindow(loose, 300, 60, 400, 300, FALSE);
    Advance(10);
    U()->RefreshWindows();
    double r[4];
    Entry(loose)->GetRect(r);
    // Compared exactly, since the value must be the untouched 1.0 and not one computed again from
    // pixels. The window really stands at 300 pixels, so a read-back would show at once.
    EXPECT_EQ(1.0, r[0]);
    Entry(pinned)->GetRect(r);
    EXPECT_NEAR(300.0 / cx, r[0], 1e-9);
    component->OnStop(0);
}

TEST_F(Upkeep, ApplyPositionsPlacesUnpinnedWindowsAtTheirPlaces)
{
    HWND a = windows.App({100, 50, 500, 350});
    HWND off = windows.App({100, 50, 500, 350});
    HWND pinned = windows.App({30, 40, 330, 240});
    U()->RefreshWindows();
    ASSERT_EQ(0, component->TogglePinned(Entry(pinned)));
    SetLoopRect(a, 0.25, 0.1, 0.25 + 400.0 / cx, 0.1 + 300.0 / cy);
    SetLoopRect(off, 1.5, 0.2, 1.5 + 400.0 / cx, 0.2 + 300.0 / cy);  // wraps round to the left
    // This place must be ignored: a pinned window keeps its spot on the screen, and the refresh
    // afterwards overwrites the entry with 30 / cx.
    SetLoopRect(pinned, 0.6, 0.5, 0.9, 0.8);
    Advance(50);

    EXPECT_EQ(0, U()->ApplyPositions());
    RECT r = RectOf(a);
    EXPECT_EQ(std::lround(0.25 * cx), r.left);
    EXPECT_EQ(std::lround(0.1 * cy), r.top);
    r = RectOf(off);
    // The entry's left edge of 1.5 comes out at -1.0 screen widths, 2.5 lower: on a 1024 pixel
    // screen the window lands at -1024, just past the left edge.
    EXPECT_EQ(std::lround(-1.0 * cx), r.left);
    EXPECT_EQ(std::lround(0.2 * cy), r.top);
    r = RectOf(pinned);
    EXPECT_EQ(30, r.left);
    EXPECT_EQ(40, r.top);
    EXPECT_EQ(TestClock(), component->GetLastApplyTime());
    // The refresh read the places back; the pinned window's from where it really is.
    double loop[4];
    Entry(pinned)->GetRect(loop);
    EXPECT_NEAR(30.0 / cx, loop[0], 1e-9);
    EXPECT_TRUE(Entry(off)->IsPresent());
}

// A window whose thread does not answer: it is moved without waiting for it. `prepare` runs on its thread
// before it hangs; after `release` it handles its messages again until it is destroyed.
struct HungWindow {
    // The events are manual-reset, so once set they stay set. Wake and the destructor can both set
    // release, and a thread that reaches its wait late still passes straight through.
    HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Written by the window's thread and read by the test's. If it is still false when a call
    // returns, that call did not wait for the window to answer.
    std::atomic<bool> woke{false};
    HWND window = nullptr;
    HANDLE thread = nullptr;
    void (*prepare)(HWND window) = nullptr;

    static DWORD WINAPI Run(void* p)
    {
        HungWindow* h = static_cast<HungWindow*>(p);
        RegisterTestClass();
        h->window = CreateWindowExA(0, kClass, "hung", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                    nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        // Runs before made is signalled, so its changes are complete when Start returns. It must
        // be set before Start and, being a plain function pointer, cannot capture anything.
        if (h->prepare) {
            h->prepare(h->window);
        }
        SetEvent(h->made);
        // The limit keeps a call that does wait for this window from blocking the test run for
        // good: after 8 seconds the thread wakes, the call returns, and woke being true fails the
        // test.
        WaitForSingleObject(h->release, 8000);  // hung: no messages handled
        h->woke = true;
        MSG msg;
        // The queue is emptied before each wait, so the changes posted while the thread slept are
        // handled first. With one event in the list, WAIT_OBJECT_0 + 1 means new input; the finish
        // event, or 8 quiet seconds, ends the loop.
        do {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageA(&msg);
            }
        } while (MsgWaitForMultipleObjects(1, &h->finish, FALSE, 8000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1);
        // Only the thread that created a window can destroy it, so this happens here and not in
        // the test.
        DestroyWindow(h->window);
        return 0;
    }
    void Start()
    {
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
        WaitForSingleObject(made, 5000);
    }
    // Lets it answer again and waits until done() holds (its posted changes taken), at most 5 s.
    bool Wake(bool (*done)(HWND window))
    {
        SetEvent(release);
        const DWORD start = GetTickCount();
        while (!done(window)) {
            // The unsigned difference stays right even if the tick count wraps round during the
            // wait.
            if (GetTickCount() - start > 5000) {
                return false;
            }
            Sleep(20);
        }
        return true;
    }
    ~HungWindow()
    {
        // Both events are set so that the thread gets out whichever wait it is in. It uses this
        // object's members to the end, so it is waited for before the handles are closed and the
        // memory goes.
        SetEvent(release);
        SetEvent(finish);
        if (thread) {
            WaitForSingleObject(thread, 10000);
            CloseHandle(thread);
        }
        CloseHandle(made);
        CloseHandle(release);
        CloseHandle(finish);
    }
};

TEST_F(Upkeep, AHungWindowDoesNotHoldUpThePlacing)
{
    HungWindow hung;
    hung.Start();
    ASSERT_NE(nullptr, hung.window);
    HWND a = windows.App({100, 50, 500, 350});
    U()->RefreshWindows();
    ASSERT_NE(nullptr, Entry(hung.window));
    SetLoopRect(hung.window, 0.5, 0.1, 0.8, 0.4);
    SetLoopRect(a, 0.1, 0.1, 0.4, 0.4);

    U()->ApplyPositions();
    EXPECT_FALSE(hung.woke);  // returned while the window's thread still sleeps
    EXPECT_EQ(std::lround(0.1 * cx), RectOf(a).left);
    // It still stands where it was, and keeps the place it was sent to, through later refreshes too.
    double loop[4];
    Entry(hung.window)->GetRect(loop);
    // The window still stands at 100 while its entry says 0.5. Reading it back now would lose the
    // place it was sent to, so the entry has to keep 0.5 over the refresh 2 seconds later as well.
    EXPECT_EQ(100, RectOf(hung.window).left);
    EXPECT_NEAR(0.5, loop[0], 1e-9);
    Advance(2000);
    U()->RefreshWindows();
    Entry(hung.window)->GetRect(loop);
    EXPECT_NEAR(0.5, loop[0], 1e-9);

    // Once its thread runs again the window arrives; from then on it is read back as any other.
    SetEvent(hung.release);
    const DWORD start = GetTickCount();
    // The move was posted, so it arrives some time after the thread wakes, and the position is
    // polled.
    while (RectOf(hung.window).left != std::lround(0.5 * cx) && GetTickCount() - start < 5000) {
        Sleep(10);
    }
    ASSERT_EQ(std::lround(0.5 * cx), RectOf(hung.window).left);
    // This refresh finds the window where it was sent, which ends its special treatment. Only then
    // is the window moved to 200, and the next refresh must follow it there.
    U()->RefreshWindows();
    SetWindowPos(hung.window, nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    U()->RefreshWindows();
    Entry(hung.window)->GetRect(loop);
    EXPECT_NEAR(200.0 / cx, loop[0], 1e-9);
}

// The placements asked for: the hung window's only recorded (Wine would wait for it where the target systems
// post it), the others' made.
HWND g_hungWindow = nullptr;
std::vector<std::pair<HWND, WINDOWPLACEMENT>> g_placed;
BOOL WINAPI RecordPlacement(HWND w, const WINDOWPLACEMENT* p)
{
    g_placed.emplace_back(w, *p);
    return w == g_hungWindow ? TRUE : SetWindowPlacement(w, p);
}

// Pinning and bringing minimized windows back change other applications' windows too: a hung one gets its
// change posted, and neither the Veve's thread nor the other windows wait for it.
TEST_F(Upkeep, HungApplicationsHoldUpNeitherPinningNorRestoring)
{
    HungWindow pinned;
    pinned.Start();
    ASSERT_NE(nullptr, pinned.window);
    U()->RefreshWindows();
    ASSERT_NE(nullptr, Entry(pinned.window));
    EXPECT_EQ(0, component->TogglePinned(Entry(pinned.window)));
    EXPECT_FALSE(pinned.woke);  // returned while the window's thread still sleeps
    EXPECT_FALSE(Entry(pinned.window)->IsUnpinned());
    // Pinning shows on the window as the topmost style, which appears only once its own thread has
    // handled the posted change.
    EXPECT_TRUE(pinned.Wake([](HWND w) { return (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }))
        << "the posted z-order change did not arrive";

    g_placed.clear();
    parts.seams.setPlacement = RecordPlacement;
    component->ThreadExit();  // a new upkeep with the seam
    ASSERT_EQ(0, component->ThreadInit());

    HungWindow minimized;
    minimized.prepare = [](HWND w) {
        ShowWindow(w, SW_MINIMIZE);
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        GetWindowPlacement(w, &wp);
        wp.rcNormalPosition = RECT{-4000, 100, -3700, 300};  // minimized while it was parked
        SetWindowPlacement(w, &wp);
    };
    minimized.Start();
    ASSERT_NE(nullptr, minimized.window);
    // Set before the restore, because RecordPlacement passes every other window's placement on to
    // the system and would otherwise wait for this one.
    g_hungWindow = minimized.window;
    HWND other = windows.App({-3000, 50, -2600, 350});
    HWND answering = windows.App({100, 100, 400, 300});
    ShowWindow(answering, SW_MINIMIZE);
    U()->RefreshWindows();
    EXPECT_EQ(0, U()->RestoreAllWindows());
    EXPECT_FALSE(minimized.woke);
    // The margin is 2 percent of the screen width with the fraction dropped: 1024 * 0.02 is 20.48,
    // so 20 pixels.
    const int m = static_cast<int>(static_cast<float>(cx) * 0.02f);
    EXPECT_GE(RectOf(other).left, m) << "the others were held up";
    // Building the map keeps the first placement recorded for each window; a later one for the
    // same handle would be ignored.
    std::map<HWND, WINDOWPLACEMENT> placed(g_placed.begin(), g_placed.end());
    ASSERT_EQ(1u, placed.count(minimized.window));
    EXPECT_EQ(m, placed[minimized.window].rcNormalPosition.left);
    EXPECT_TRUE(placed[minimized.window].flags & WPF_ASYNCWINDOWPLACEMENT) << "posted, not waited for";
    ASSERT_EQ(1u, placed.count(answering));
    // A window whose thread answers is placed directly, so the posting flag must be absent. This
    // shows that the flag depends on the window and is not set for all.
    EXPECT_FALSE(placed[answering].flags & WPF_ASYNCWINDOWPLACEMENT);
    g_hungWindow = nullptr;
}

TEST_F(Upkeep, RestoreAllWindowsBringsEveryWindowBack)
{
    HWND left = windows.App({-3000, 50, -2600, 350});
    HWND right = windows.App({cx + 500, 100, cx + 900, 400});
    HWND pinned = windows.App({cx + 100, 100, cx + 400, 400});
    HWND bad = windows.App({100, 100, 400, 400});
    HWND minimized = windows.App({100, 100, 400, 300});
    U()->RefreshWindows();
    ASSERT_EQ(0, component->TogglePinned(Entry(pinned)));
    // A place no window can take (a broken loop file): the window is brought back from where it stands.
    SetLoopRect(bad, NAN, 0, 1, 1);
    // The entry holds a place that is no number while the real window stands beyond the right
    // edge, so only the window's own position can tell where to bring it back from.
    MoveWindow(bad, cx + 50, 100, 300, 300, FALSE);
    ShowWindow(minimized, SW_MINIMIZE);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    GetWindowPlacement(minimized, &wp);
    // A minimized window's rectangle says nothing about where it will reappear. Its normal
    // position does, so that is what starts off the screen here and what is checked after the
    // restore.
    wp.rcNormalPosition = RECT{-4000, 100, -3700, 300};
    SetWindowPlacement(minimized, &wp);
    Advance(10);

    EXPECT_EQ(0, U()->RestoreAllWindows());
    const int m = static_cast<int>(static_cast<float>(cx) * 0.02f);
    if (cx == 1024) {
        EXPECT_EQ(20, m);
    }
    for (HWND w : {left, right, pinned, bad}) {
        RECT r = RectOf(w);
        EXPECT_GE(r.left, m);
        EXPECT_LE(r.right, cx - m);
        EXPECT_GE(r.top, 0);
    }
    EXPECT_TRUE(Entry(pinned)->IsUnpinned());
    GetWindowPlacement(minimized, &wp);
    EXPECT_EQ(m, wp.rcNormalPosition.left);
}

// Windows beyond the same edge (the ones a run that was killed left aside, taken on by the next run) all fit to
// the same corner of the area: each comes back to a place of its own, inside the area.
TEST_F(Upkeep, RestoreAllWindowsPutsNoTwoWindowsOnOneSpot)
{
    // All four have the same size and top edge, and moving each just far enough to fit would put
    // every one at the left margin and y 0. The checks compare top left corners only, so
    // overlapping windows are accepted.
    const std::vector<HWND> apps = {windows.App({-3000, 0, -2600, 300}), windows.App({-1500, 0, -1100, 300}),
                                    windows.App({0, 0, 400, 300}), windows.App({-700, 0, -300, 300})};
    U()->RefreshWindows();
    Advance(10);
    EXPECT_EQ(0, U()->RestoreAllWindows());
    const int m = static_cast<int>(static_cast<float>(cx) * 0.02f);
    for (size_t i = 0; i < apps.size(); ++i) {
        const RECT r = RectOf(apps[i]);
        EXPECT_GE(r.left, m) << i;
        EXPECT_LE(r.right, cx - m) << i;
        EXPECT_GE(r.top, 0) << i;
        for (size_t j = 0; j < i; ++j) {
            const RECT o = RectOf(apps[j]);
            EXPECT_FALSE(r.left == o.left && r.top == o.top) << i << " and " << j << " at " << r.left << "," << r.top;
        }
    }
}

TEST_F(Upkeep, FindCurrentWindowTakesTheNearestToTheCentre)
{
    HWND a = windows.App({0, 50, 200, 350});
    HWND b = windows.App({cx / 2 - 100, 50, cx / 2 + 100, 350});
    HWND topmost = windows.Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_TOPMOST, {cx - 200, 50, cx, 350});
    U()->RefreshWindows();
    EXPECT_EQ(Entry(b), U()->FindCurrentWindow(0));
    ASSERT_EQ(0, component->TogglePinned(Entry(b)));
    // With the middle window pinned, the other two are equally far from the centre: on a 1024
    // pixel screen their centres are at 100 and 924, both 412 from 512. The one that is not
    // topmost is expected.
    EXPECT_EQ(Entry(a), U()->FindCurrentWindow(0));
    IVeveWindow* preferred = U()->FindCurrentWindow(2);
    ASSERT_NE(nullptr, preferred);
    EXPECT_NE(Entry(topmost), preferred);
    EXPECT_EQ(0, U()->MarkMissing(Entry(a)));
    // Marking succeeds once. A second call on the same entry, or one on null, returns -1.
    EXPECT_EQ(-1, U()->MarkMissing(Entry(a)));
    EXPECT_EQ(-1, U()->MarkMissing(nullptr));
}

// Wine's notepad as another application's window, which the upkeep counts as one of the desktop's.
class Notepad : public OtherApplication {
public:
    Notepad() : OtherApplication("notepad.exe"), window(Window()) {}
    // Clears the filter so that later tests do not enumerate a process that has ended, or another
    // one that has been given its id.
    ~Notepad() { g_otherProcess = 0; }
    DWORD Process() const { return ProcessId(); }
    const HWND window;
};

TEST_F(Upkeep, PlacesFromABrokenLoopNeverLeaveAnApplicationOffTheScreen)
{
    Notepad notepad;
    ASSERT_NE(nullptr, notepad.window);
    // Must be set before the refresh; until then the enumeration passes over the other process's
    // window and it could not join.
    g_otherProcess = notepad.Process();
    U()->RefreshWindows();
    ASSERT_NE(nullptr, Entry(notepad.window));
    EXPECT_EQ(1, host.hooks.Count("shown %llx", notepad.window));

    struct Case {
        const char* name;
        double y1;
        int expectedTop;
    };
    // A place up to 40 screen heights away is held to 32 pixels past the top edge or 32 above the
    // bottom one: 736 and -32 on a screen 768 high. A place on the screen is used as it is, so
    // 0.25 gives 192.
    const Case cases[] = {
        {"far below", 40.0, cy - 32},
        {"far above", -40.0, -32},
        {"on the screen", 0.25, static_cast<int>(std::lround(0.25 * cy))},
    };
    for (const Case& c : cases) {
        SetLoopRect(notepad.window, 0.1, c.y1, 0.4, c.y1 + 0.3);
        Advance(10);
        U()->ApplyPositions();
        RECT r = RectOf(notepad.window);
        EXPECT_EQ(std::lround(0.1 * cx), r.left) << c.name;
        EXPECT_EQ(c.expectedTop, r.top) << c.name;
    }
    // A place that is no number: the window stays where it is.
    const RECT before = RectOf(notepad.window);
    SetLoopRect(notepad.window, NAN, 0.1, 0.4, 0.4);
    Advance(10);
    U()->ApplyPositions();
    EXPECT_EQ(before.left, RectOf(notepad.window).left);
    EXPECT_EQ(before.top, RectOf(notepad.window).top);
}

// ---- The desktop window ----

HWND FindDesktopWindow()
{
    // Searches all top-level windows by class and title and returns the first match, whether
    // visible or not.
    return FindWindowExA(nullptr, nullptr, "QVWnd", "Marrowins Desktop Window");
}

TEST_F(Upkeep, DesktopWindowIsMadeHiddenAndShownAboveTheScreen)
{
    HWND desk = FindDesktopWindow();
    ASSERT_NE(nullptr, desk);
    EXPECT_FALSE(IsWindowVisible(desk));
    // The system adds WS_CLIPSIBLINGS to top-level windows by itself and visibility is checked
    // separately, so both are masked out; nothing but WS_POPUP may remain.
    EXPECT_EQ(static_cast<LONG>(WS_POPUP), GetWindowLongA(desk, GWL_STYLE) & ~(WS_CLIPSIBLINGS | WS_VISIBLE));
    EXPECT_EQ(0xA0, GetWindowLongA(desk, GWL_EXSTYLE) & 0xA0);
    EXPECT_EQ(1u, ReadMarrowinsFlags(desk));
    // Default handling of WM_CLOSE would destroy the window, so its still being there shows that
    // it handles the message itself.
    SendMessageA(desk, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(desk));

    RECT work;
    host.services.GetWorkArea(&work);
    EXPECT_EQ(0, component->OnShowDesktop(0));
    EXPECT_TRUE(component->IsDesktopShown());
    RECT r = RectOf(desk);
    EXPECT_EQ(0, r.left);
    // The desktop stands wholly above the screen, from half to a quarter of the screen height over
    // it: on a screen 768 high, from -384 to -192.
    EXPECT_EQ(-(cy / 2), r.top);
    EXPECT_EQ(work.right - work.left, r.right);
    EXPECT_EQ(-(cy / 4), r.bottom);
    ASSERT_NE(nullptr, Entry(desk));

    // Pressed again while it is the current window: the windows come back.
    EXPECT_EQ(0, component->OnShowDesktop(0));
    EXPECT_FALSE(component->IsDesktopShown());
    Advance(100);
    component->Refresh();
    // Hidden again, the desktop window counts as vanished, but its entry is still within the grace
    // time and can be asked.
    EXPECT_FALSE(Entry(desk)->IsPresent());

    host.interactive = false;
    EXPECT_EQ(-1, component->OnShowDesktop(0));
}

// The library keeps the screen's size for its conversions; its desktop window hears the system's broadcasts.
TEST_F(Upkeep, DesktopWindowRenewsTheKeptScreenSize)
{
    HWND desk = FindDesktopWindow();
    ASSERT_NE(nullptr, desk);
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        unsigned reads;
    };
    const Case cases[] = {
        {"a new display mode", WM_DISPLAYCHANGE, 32, MAKELPARAM(cx, cy), 1},
        {"a new work area", WM_SETTINGCHANGE, SPI_SETWORKAREA, 0, 1},
        {"another setting", WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0, 0},
    };
    ScreenSizeCache& kept = VeveScreenSizeCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kept.Get();
        // The cache may have been read by earlier tests too, so counts are compared with this one
        // rather than with a fixed number.
        const unsigned before = kept.Reads();
        EXPECT_EQ(cx, PrimaryScreenMetrics()->GetScreenSize().cx);
        EXPECT_EQ(before, kept.Reads());
        SendMessageA(desk, c.message, c.wParam, c.lParam);
        EXPECT_EQ(cy, PrimaryScreenMetrics()->GetScreenSize().cy);
        EXPECT_EQ(cx, PrimaryScreenMetrics()->GetScreenSize().cx);
        // The display's real size never changes here, so the count is the only evidence of a
        // renewal. Three sizes are asked for after the first Get, yet a renewing message may cost
        // just one new read, and an unrelated setting none.
        EXPECT_EQ(before + c.reads, kept.Reads());
    }
}

TEST_F(Upkeep, DesktopWindowGeometryOnA1024By768Screen)
{
    // The desktop window of another component on a screen of the Part's example size.
    FixedScreen screen(1024, 768);
    UpkeepSeams seams;
    seams.metrics = &screen;
    seams.enumerate = EnumerateOurs;
    UpkeepHost other;
    VeveSeams s;
    s.clock = TestClock;
    VeveComponent c(&other, nullptr, s);
    IVeveDesktop* desktop = NewDesktopWindow(&c, seams);
    ASSERT_NE(nullptr, desktop);
    RECT work;
    other.services.GetWorkArea(&work);
    EXPECT_EQ(0, desktop->ShowDesktop());
    EXPECT_TRUE(desktop->IsShown());
    HWND found = nullptr;
    // The fixture's own component has a desktop window with the same class and title. That one is
    // hidden, so the walk goes through all matches and takes the visible one.
    for (HWND w = FindWindowExA(nullptr, nullptr, "QVWnd", "Marrowins Desktop Window"); w;
         w = FindWindowExA(nullptr, w, "QVWnd", "Marrowins Desktop Window")) {
        if (IsWindowVisible(w)) {
            found = w;
        }
    }
    ASSERT_NE(nullptr, found);
    RECT r = RectOf(found);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(-384, r.top);
    EXPECT_EQ(work.right - work.left, r.right - r.left);
    EXPECT_EQ(192, r.bottom - r.top);
    // The test made this desktop window itself, outside any component's ThreadInit, so it also has
    // to delete it, and does so while its component still exists.
    delete desktop;
}

TEST_F(Upkeep, DesktopCoveredByAWindowIsHidden)
{
    HWND desk = FindDesktopWindow();
    EXPECT_EQ(0, component->OnShowDesktop(0));
    ASSERT_NE(nullptr, Entry(desk));
    // A window over the right part of the desktop's place; on the screen, so never level with it.
    HWND w = windows.App({cx * 8 / 10, cy / 10, cx * 8 / 10 + 400, cy / 2});
    SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Advance(10);
    // Covered: hidden, then shown afresh, where the current window would instead have been hidden for good.
    EXPECT_EQ(0, component->OnShowDesktop(0));
    EXPECT_TRUE(component->IsDesktopShown());
}

}  // namespace

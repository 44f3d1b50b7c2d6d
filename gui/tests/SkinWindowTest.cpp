/*
 * Drives skin windows through the manager's interface and compares three views of the result: what
 * the window answers, what the system reports for its HWND, and which calls a recording listener
 * heard. The effect tests wait for no clock: they hand timer ids to OnTimer themselves, so one
 * call is one tick and the state after it can be computed. Input is sent with SendMessageA, which
 * returns after the window has handled it, so the checks can follow directly. Settings made before
 * Show decide how a window appears, which is why many tests start from a hidden one.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/SkinWindow.h"

namespace {

using Calls = std::vector<std::string>;

// The layered state as the system holds it; flags tells which of key and alpha are in force.
struct Layered {
    COLORREF key;
    BYTE alpha;
    DWORD flags;
};

Layered LayeredOf(HWND hwnd)
{
    // Zeroed first, so that a failing query yields defined values and not what was on the stack.
    Layered l = {};
    GetLayeredWindowAttributes(hwnd, &l.key, &l.alpha, &l.flags);
    return l;
}

class SkinWindowTest : public GuiFixture {
protected:
    // Creates without showing, so a test can still set an effect, an opacity or a colour key
    // before the first Show. The rectangle's address is that of the parameter and is good only
    // until this call returns.
    ISkinWindow* Hidden(RECT rect, IWindowListener* listener = nullptr, int flags = 0)
    {
        return manager->CreateWindow(flags, &rect, nullptr, listener, nullptr);
    }
};

// ---- creation ----

TEST_F(SkinWindowTest, CreateWindowMakesTheThreeKindsOfSystemWindow)
{
    // The rectangle holds edges, not a position and a size: the checks at the end read back left
    // 10 and bottom 70.
    ISkinWindow* popup = Hidden({10, 20, 110, 70});
    ISkinWindow* taskBar = Hidden({0, 0, 50, 50}, nullptr, SkinWindowStyle::TaskBar);
    // The fifth argument makes a child inside another window, the third an owned window that stays
    // top-level.
    ISkinWindow* child = manager->CreateWindow(0, nullptr, nullptr, nullptr, popup->GetQvWnd());
    ISkinWindow* owned = manager->CreateWindow(0, nullptr, popup, nullptr, nullptr);
    struct Case {
        const char* what;
        ISkinWindow* window;
        DWORD style, exStyle;
    } cases[] = {
        {"popup", popup, WS_POPUP | WS_CLIPCHILDREN, WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
        {"task bar", taskBar, WS_CLIPCHILDREN | WS_SYSMENU, WS_EX_LAYERED | WS_EX_TOPMOST},
        {"child", child, WS_CHILD, 0},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.window, nullptr) << c.what;
        HWND hwnd = Hwnd(c.window);
        // Compared through the mask, so bits beyond the listed ones do not matter. The child's
        // extended style of 0 therefore accepts whatever is set there.
        EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & c.style, c.style) << c.what;
        EXPECT_EQ(GetWindowLongA(hwnd, GWL_EXSTYLE) & c.exStyle, c.exStyle) << c.what;
        EXPECT_FALSE(IsWindowVisible(hwnd)) << c.what;
        EXPECT_FALSE(c.window->IsVisible()) << c.what;
    }
    EXPECT_EQ(GetParent(Hwnd(child)), Hwnd(popup));
    EXPECT_EQ(child->GetParentQvWnd(), popup->GetQvWnd());
    EXPECT_EQ(popup->GetParentQvWnd(), nullptr);
    // GW_OWNER is asked for and not GetParent, which answers with the parent for a child but with
    // the owner for an owned popup.
    EXPECT_EQ(GetWindow(Hwnd(owned), GW_OWNER), Hwnd(popup));
    EXPECT_EQ(owned->GetOwner(), nullptr) << "the owner is stored only by SetOwner";
    RECT rect = {};
    popup->GetRect(&rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.bottom, 70);
    // The cast brings both sides to the same interface pointer; the wrapper must hand its events
    // to the very window that owns it.
    EXPECT_EQ(popup->GetQvWnd()->GetHandler(), static_cast<IWindowEvents*>(popup));
}

// ---- background ----

TEST_F(SkinWindowTest, BackgroundCellsFollowTheImageSizesAndTheRestIsTheSkinBrush)
{
    // Four images with different sizes and colours, so that a wrong edge or a wrong fill can be
    // traced to one of them. The cells without an image must show the provider's brush colour,
    // RGB(10, 20, 30).
    provider->images[100] = {10, 8, Dib(RGB(255, 0, 0))};
    provider->images[101] = {4, 5, Dib(RGB(0, 255, 0))};
    provider->images[108] = {12, 6, Dib(RGB(0, 0, 255))};
    provider->images[105] = {3, 3, Dib(RGB(255, 255, 0))};
    auto* window = static_cast<SkinWindow*>(Hidden({0, 0, 100, 60}));
    window->SetBackgroundImage(0, 100);
    window->SetBackgroundImage(1, 101);
    window->SetBackgroundImage(8, 108);
    window->SetBackgroundImage(5, 105);
    // Columns 0, 10, 100 - 12, 100; rows 0, 8, 60 - 6, 60.
    struct Cell {
        // Cells run row by row from the top left: 0 to 2, 3 to 5, 6 to 8. The largest image sets a
        // shared edge: the right column is 12 wide from cell 8 although cell 5's image is 3 wide,
        // and the top row is 8 high from cell 0 although cell 1's is 5 high. Images fill their
        // whole cell, so the 4 by 5 image covers 78 by 8 pixels.
        int cell;
        RECT rect;
        COLORREF colour;
    } cells[] = {
        {0, {0, 0, 10, 8}, RGB(255, 0, 0)},      {1, {10, 0, 88, 8}, RGB(0, 255, 0)},
        {2, {88, 0, 100, 8}, RGB(10, 20, 30)},   {3, {0, 8, 10, 54}, RGB(10, 20, 30)},
        {4, {10, 8, 88, 54}, RGB(10, 20, 30)},   {5, {88, 8, 100, 54}, RGB(255, 255, 0)},
        {6, {0, 54, 10, 60}, RGB(10, 20, 30)},   {7, {10, 54, 88, 60}, RGB(10, 20, 30)},
        {8, {88, 54, 100, 60}, RGB(0, 0, 255)},
    };
    // White is expected in none of the cells, so a pixel left unpainted counts as wrong.
    Canvas canvas(100, 60, RGB(255, 255, 255));
    EXPECT_EQ(window->PaintBackground(canvas.dc(), 0, 0), 0);
    for (const Cell& c : cells) {
        RECT got = window->CellRect(c.cell);
        EXPECT_TRUE(EqualRect(&got, &c.rect)) << "cell " << c.cell << ": " << got.left << "," << got.top << ","
                                              << got.right << "," << got.bottom;
        EXPECT_EQ(canvas.CountNot(c.rect, c.colour), 0) << "cell " << c.cell;
    }
    // An id without image clears the cell: it is painted with the brush and no longer counts.
    window->SetBackgroundImage(8, 999);
    // The column was 12 wide because of cell 8's own image; with the 3 wide image of cell 5 left
    // in it, it starts at 97.
    RECT cleared = window->CellRect(8);
    EXPECT_EQ(cleared.left, 100 - 3) << "column edge now from cell 5";
    // With an offset the cells move.
    Canvas shifted(100, 60, RGB(255, 255, 255));
    window->PaintBackground(shifted.dc(), 5, 7);
    // The first painted pixel is the offset itself and shows cell 0's red; its neighbour up and to
    // the left keeps the canvas white.
    EXPECT_EQ(shifted.At(5, 7), RGB(255, 0, 0));
    EXPECT_EQ(shifted.At(4, 6), RGB(255, 255, 255));
}

TEST_F(SkinWindowTest, AListenerThatPaintsTheBackgroundReplacesTheSkin)
{
    RecordingListener& listener = Listener();
    // An answer of 0 means that the listener has painted. The window then draws nothing and
    // returns -1, where it returns 0 after painting the skin itself. The recording listener paints
    // nothing, so the canvas must stay white, and the offset must reach it unchanged.
    listener.paintAnswer = 0;
    ISkinWindow* window = Hidden({0, 0, 20, 20}, &listener);
    Canvas canvas(20, 20, RGB(255, 255, 255));
    EXPECT_EQ(window->PaintBackground(canvas.dc(), -3, -4), -1);
    EXPECT_EQ(canvas.CountNot({0, 0, 20, 20}, RGB(255, 255, 255)), 0);
    EXPECT_EQ(listener.Only("PaintBackground"), Calls{"PaintBackground -3 -4"});
}

// ---- layered attributes ----

TEST_F(SkinWindowTest, OpacityAndColourKeyAreAppliedAtOnce)
{
    ISkinWindow* window = ShownWindow({0, 0, 40, 40});
    // The steps build on each other: each one checks the state that the earlier ones left. An
    // opacity of 0.5 gives 0.5 * 255 = 127.5, cut to 127. The refused 1.5 must leave that 127 in
    // place, and switching the key off must leave the alpha alone.
    struct Step {
        const char* what;
        int (*act)(ISkinWindow*);
        int result;
        BYTE alpha;
        DWORD flags;
        COLORREF key;
    } steps[] = {
        {"opacity", [](ISkinWindow* w) { return w->SetOpacity(0.5f); }, 0, 127, LWA_ALPHA, 0},
        {"key on", [](ISkinWindow* w) { return w->SetColorKey(true, RGB(255, 0, 255)); }, 0, 127,
         LWA_ALPHA | LWA_COLORKEY, RGB(255, 0, 255)},
        {"opacity refused", [](ISkinWindow* w) { return w->SetOpacity(1.5f); }, -1, 127, LWA_ALPHA | LWA_COLORKEY,
         RGB(255, 0, 255)},
        {"key off keeps the colour", [](ISkinWindow* w) { return w->SetColorKey(false, RGB(1, 1, 1)); }, 0, 127,
         LWA_ALPHA, RGB(255, 0, 255)},
        {"opaque", [](ISkinWindow* w) { return w->SetOpacity(1.0f); }, 0, 255, LWA_ALPHA, RGB(255, 0, 255)},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.act(window), step.result) << step.what;
        Layered l = LayeredOf(Hwnd(window));
        EXPECT_EQ(l.alpha, step.alpha) << step.what;
        EXPECT_EQ(l.flags, step.flags) << step.what;
        // Without LWA_COLORKEY the colour has no effect on the window, so it is compared just for
        // the steps that have the flag.
        if (step.flags & LWA_COLORKEY) {
            EXPECT_EQ(l.key, step.key) << step.what;
        }
    }
    EXPECT_FLOAT_EQ(window->GetOpacity(), 1.0f);
}

TEST_F(SkinWindowTest, AChildWindowShowsAtOnceAndRefusesTheLayeredOperations)
{
    ISkinWindow* top = ShownWindow({0, 0, 100, 100});
    RecordingListener& listener = Listener();
    RECT rect = {10, 10, 50, 50};
    // A child's rectangle is relative to its parent's client area, and top sits at the screen's
    // origin, so the point (20, 20) sent below lies inside the child.
    ISkinWindow* child = manager->CreateWindow(0, &rect, nullptr, &listener, top->GetQvWnd());
    EXPECT_EQ(child->SetOpacity(0.5f), -1);
    EXPECT_EQ(child->SetColorKey(true, 0), -1);
    // The refused effect must not be remembered: the Show that follows has to make the child
    // visible at once, without a tick.
    EXPECT_EQ(child->SetShowEffect(ShowEffect::Fade), -1);
    EXPECT_EQ(child->Show(), 0);
    EXPECT_TRUE(IsWindowVisible(Hwnd(child)));
    EXPECT_TRUE(child->IsVisible());
    EXPECT_EQ(child->Hide(), 0);
    EXPECT_FALSE(IsWindowVisible(Hwnd(child)));
    EXPECT_EQ(SendMessageA(Hwnd(child), WM_NCHITTEST, 0, MAKELPARAM(20, 20)), HTCLIENT);
    // A top-level window without an effect does report OnShown, as the test of the order of
    // notifications expects; a child stays silent.
    EXPECT_TRUE(listener.Only("OnShown").empty()) << "no effect, no show notifications";
}

// ---- show effects, driven tick by tick ----

TEST_F(SkinWindowTest, FadeInStepsTheAlphaAndFinishesOnTheFifthTick)
{
    RecordingListener& listener = Listener();
    ISkinWindow* window = Hidden({0, 0, 40, 40}, &listener);
    // The fade must end at the window's own opacity, not at 255, so a half opaque window is used.
    window->SetOpacity(0.5f);
    window->SetShowEffect(ShowEffect::Fade);
    ASSERT_EQ(window->Show(), 0);
    EXPECT_TRUE(IsWindowVisible(Hwnd(window))) << "shown at alpha 0 for the fade";
    EXPECT_EQ(LayeredOf(Hwnd(window)).alpha, 0);
    EXPECT_EQ(window->Show(), -1) << "a show runs already";
    // Each tick adds 0.2 to the amount, and the alpha is amount * 0.5 * 255: 25.5, 51, 76.5, 102,
    // 127.5, cut to whole numbers. The tolerance of 1 below covers float rounding.
    const int expected[] = {25, 51, 76, 102, 127};
    for (int tick = 0; tick < 5; ++tick) {
        // Asked before every tick, the fifth included, so the notification can come from the last
        // tick alone.
        EXPECT_TRUE(listener.Only("OnShown").empty()) << "before tick " << tick + 1;
        window->OnTimer(kTimerFade);
        EXPECT_NEAR(LayeredOf(Hwnd(window)).alpha, expected[tick], 1) << "tick " << tick + 1;
    }
    EXPECT_EQ(listener.Only("OnShown"), Calls{"OnShown"});
    EXPECT_TRUE(window->IsVisible());
    window->OnTimer(kTimerFade);  // a late tick changes nothing
    EXPECT_EQ(listener.Only("OnShown").size(), 1u);
}

TEST_F(SkinWindowTest, FadeOutEndsOnTheSixthTickAndAShowTurnsItRound)
{
    RecordingListener& listener = Listener();
    ISkinWindow* window = Hidden({0, 0, 40, 40}, &listener);
    window->Show();  // no effect yet: visible at once
    ASSERT_TRUE(window->IsVisible());
    window->SetShowEffect(ShowEffect::Fade);
    ASSERT_EQ(window->Hide(), 0);
    // A second hide is refused while one runs, just as a second show is during a fade-in.
    EXPECT_EQ(window->Hide(), -1);
    for (int tick = 0; tick < 5; ++tick) {
        window->OnTimer(kTimerFade);
    }
    // Counting down from 1 in floats misses 0 by a tiny remainder, while counting up reaches 1 on
    // the fifth tick. Hence a fade-out takes one tick more than a fade-in.
    EXPECT_TRUE(listener.Only("OnHidden").empty()) << "five steps of 0.2 leave a little above 0";
    window->OnTimer(kTimerFade);
    EXPECT_EQ(listener.Only("OnHidden"), Calls{"OnHidden"});
    EXPECT_FALSE(IsWindowVisible(Hwnd(window)));

    // Shown again, then hidden halfway and shown: the fade keeps its amount and runs back up.
    window->Show();
    for (int tick = 0; tick < 5; ++tick) {
        window->OnTimer(kTimerFade);
    }
    // The finished show has reported OnShown already; it is dropped so that the list below holds
    // just what follows the interrupted hide.
    listener.calls.clear();
    window->Hide();
    window->OnTimer(kTimerFade);
    window->OnTimer(kTimerFade);
    BYTE low = LayeredOf(Hwnd(window)).alpha;
    // Accepted with 0 and not refused with -1, because the running fade goes the other way. Two
    // ticks down left an amount of about 0.6, an alpha near 153, and the fade climbs from there
    // instead of starting at 0.
    EXPECT_EQ(window->Show(), 0);
    window->OnTimer(kTimerFade);
    EXPECT_GT(LayeredOf(Hwnd(window)).alpha, low);
    window->OnTimer(kTimerFade);
    // Two ticks bring 0.6 back to about 1; this third one covers a remainder from rounding and
    // would change nothing if the fade had ended.
    window->OnTimer(kTimerFade);
    EXPECT_EQ(listener.calls, (Calls{"OnShown"})) << "the hide never finished";
}

TEST_F(SkinWindowTest, SlideInComesDownFromAboveInTwentyFiveTicks)
{
    RecordingListener& listener = Listener();
    ISkinWindow* window = Hidden({100, 300, 300, 400}, &listener);
    window->SetShowEffect(ShowEffect::Slide);
    window->Show();
    RECT at = {};
    GetWindowRect(Hwnd(window), &at);
    // The window is 400 - 300 = 100 high, so it starts at 300 - 100 = 200.
    EXPECT_EQ(at.top, 200) << "starts one height up";
    // Added up in floats, step by step, to collect the same kind of rounding as an amount kept by
    // the window. After one tick the top is at 300 - 96 = 204, after 24 ticks near 296.
    float amount = 0.0f;
    for (int tick = 1; tick <= 24; ++tick) {
        window->OnTimer(kTimerSlide);
        amount += 0.04f;
        GetWindowRect(Hwnd(window), &at);
        EXPECT_NEAR(at.top, 300 - static_cast<int>(100 * (1.0f - amount)), 1) << "tick " << tick;
    }
    EXPECT_TRUE(listener.Only("OnShown").empty());
    window->OnTimer(kTimerSlide);
    GetWindowRect(Hwnd(window), &at);
    // No tolerance here: the last tick has to put the window exactly at its place, whatever the
    // steps before it rounded to.
    EXPECT_EQ(at.top, 300);
    EXPECT_EQ(at.left, 100);
    EXPECT_EQ(listener.Only("OnShown"), Calls{"OnShown"});
}

// A show or hide with another effect than the one still running ends the running one first: its timer must not
// go on fading or moving the window once the new show or hide has finished.
TEST_F(SkinWindowTest, AShowOrHideWithAnotherEffectEndsTheRunningEffectFirst)
{
    // Each row names an effect left unfinished and the call that interrupts it; the two bools tell
    // a show from a hide.
    struct Case {
        const char* what;
        int running;
        bool runningShows;
        int next;
        bool nextShows;
    } cases[] = {
        {"a show without effect during a fade-out", ShowEffect::Fade, false, ShowEffect::None, true},
        {"a hide without effect during a fade-in", ShowEffect::Fade, true, ShowEffect::None, false},
        {"a show without effect during a slide-in's hide", ShowEffect::Slide, false, ShowEffect::None, true},
        {"a hide without effect during a slide-in", ShowEffect::Slide, true, ShowEffect::None, false},
        {"a slide-in during a fade-out", ShowEffect::Fade, false, ShowEffect::Slide, true},
        {"a fade-in during a slide's hide", ShowEffect::Slide, false, ShowEffect::Fade, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingListener& listener = Listener();
        const RECT place = {100, 300, 300, 400};
        // A window of its own for every case, so no timer or half-done effect is carried into the
        // next one.
        ISkinWindow* window = Hidden(place, &listener);
        const HWND hwnd = Hwnd(window);
        if (!c.runningShows) {
            window->Show();  // no effect yet: visible at once
        }
        window->SetShowEffect(c.running);
        c.runningShows ? window->Show() : window->Hide();
        const UINT_PTR runningTimer = c.running == ShowEffect::Fade ? kTimerFade : kTimerSlide;
        // Two ticks leave either effect unfinished, since a fade needs five or six and a slide
        // twenty-five. The alpha or the position is then off its final value, and the checks at
        // the end can notice if it is not put right.
        for (int tick = 0; tick < 2; ++tick) {
            window->OnTimer(runningTimer);
        }
        window->SetShowEffect(c.next);
        // The interrupting call must succeed: the refusal with -1 is for repeating the same show
        // or hide while it runs.
        ASSERT_EQ(c.nextShows ? window->Show() : window->Hide(), 0);
        // For ShowEffect::None this yields kTimerSlide, which goes unused because the loop's
        // condition fails at once.
        const UINT_PTR nextTimer = c.next == ShowEffect::Fade ? kTimerFade : kTimerSlide;
        // Thirty ticks are enough for the longer effect, the slide with its twenty-five.
        for (int tick = 0; c.next != ShowEffect::None && tick < 30; ++tick) {
            window->OnTimer(nextTimer);
        }
        // What the old effect's timer would still do.
        for (int tick = 0; tick < 30; ++tick) {
            window->OnTimer(runningTimer);
        }
        // The system's KillTimer returns FALSE when the window has no timer with that id, so this
        // shows that the window had removed it itself.
        EXPECT_FALSE(KillTimer(hwnd, runningTimer)) << "the running effect's timer is gone";
        EXPECT_EQ(window->IsVisible(), c.nextShows);
        EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, c.nextShows);
        // Alpha and place matter for a window that ends up shown; the opacity was not changed
        // here, so the full 255 is expected.
        if (c.nextShows) {
            EXPECT_EQ(LayeredOf(hwnd).alpha, 255) << "shown at its opacity";
            RECT at = {};
            GetWindowRect(hwnd, &at);
            EXPECT_EQ(at.top, place.top);
            EXPECT_EQ(at.left, place.left);
        }
        manager->DestroyWindow(window);
    }
}

TEST_F(SkinWindowTest, ShowAndHideTellTheListenerAndTheOwnerInOrder)
{
    RecordingListener& ownerListener = Listener();
    RecordingListener& listener = Listener();
    ISkinWindow* owner = Hidden({0, 0, 50, 50}, &ownerListener);
    ISkinWindow* window = Hidden({0, 0, 30, 30}, &listener);
    // Being owned by the system is not enough for the owner's notifications to be set up through
    // GetOwner; SetOwner is what stores it.
    window->SetOwner(owner);
    EXPECT_EQ(window->GetOwner(), owner);
    std::vector<std::string> order;
    listener.react = [&](const std::string& c) {
        // Paint calls depend on when the system wants the window redrawn, so they are kept out of
        // the order.
        if (c.find("Paint") == std::string::npos) {
            order.push_back("own " + c);
        }
    };
    ownerListener.react = [&](const std::string& c) { order.push_back("owner " + c); };
    window->Show();
    window->Hide();
    // The two directions mirror each other: on a show the window's own listener hears first and
    // the owner's second, on a hide the owner's comes first.
    EXPECT_EQ(order, (Calls{"own OnShown", "owner OnOwnedShown", "owner OnOwnedHidden", "own OnHidden"}));
}

// ---- sizing ----

TEST_F(SkinWindowTest, SizingPartsFollowTheSizingCells)
{
    // The frame is 200 by 100, and the points lie 2 or 3 pixels inside its edges. WM_NCHITTEST
    // takes screen coordinates, so they are given in the frame's own system.
    const RECT frame = {100, 100, 300, 200};
    struct Point {
        const char* what;
        int x, y;
    } points[] = {
        {"top left", 102, 102},   {"top", 200, 102},        {"top right", 297, 102}, {"left", 102, 150},
        {"middle", 200, 150},     {"right", 297, 150},      {"bottom left", 102, 197}, {"bottom", 200, 197},
        {"bottom right", 297, 197},
    };
    struct Mask {
        const char* what;
        // A corner whose cell is off falls back to an adjoining edge that is on: with cells 1 and
        // 7 the point (102, 102) sizes as HTTOP. An edge does not borrow from its corners: with
        // the corners alone, (200, 102) stays HTCLIENT.
        std::vector<int> cells;
        // In the order of points, row by row, so index 4 is the middle.
        LRESULT expected[9];
    } masks[] = {
        {"every cell", {0, 1, 2, 3, 5, 6, 7, 8},
         {HTTOPLEFT, HTTOP, HTTOPRIGHT, HTLEFT, HTCLIENT, HTRIGHT, HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT}},
        {"top and bottom only", {1, 7},
         {HTTOP, HTTOP, HTTOP, HTCLIENT, HTCLIENT, HTCLIENT, HTBOTTOM, HTBOTTOM, HTBOTTOM}},
        {"corners only", {0, 2, 6, 8},
         {HTTOPLEFT, HTCLIENT, HTTOPRIGHT, HTCLIENT, HTCLIENT, HTCLIENT, HTBOTTOMLEFT, HTCLIENT, HTBOTTOMRIGHT}},
        {"none", {}, {HTCLIENT, HTCLIENT, HTCLIENT, HTCLIENT, HTCLIENT, HTCLIENT, HTCLIENT, HTCLIENT, HTCLIENT}},
    };
    for (const Mask& mask : masks) {
        // A new window for every mask, because edges switched on for one would still count for the
        // next.
        ISkinWindow* window = ShownWindow(frame);
        for (int cell : mask.cells) {
            window->SetSizingEdge(cell, true);
        }
        for (int i = 0; i < 9; ++i) {
            LRESULT got = SendMessageA(Hwnd(window), WM_NCHITTEST, 0, MAKELPARAM(points[i].x, points[i].y));
            EXPECT_EQ(got, mask.expected[i]) << mask.what << ", " << points[i].what;
        }
        manager->DestroyWindow(window);
    }
}

TEST_F(SkinWindowTest, SizingWorksLeftOfAndAboveThePrimaryMonitor)
{
    ISkinWindow* window = ShownWindow({-300, -150, -100, -50});
    // Cell 4 is switched on as well, yet the middle must remain HTCLIENT, as the last check shows.
    for (int cell = 0; cell < 9; ++cell) {
        window->SetSizingEdge(cell, true);
    }
    // MAKELPARAM keeps the low 16 bits of each coordinate, so -298 travels as 65238 and must be
    // read back as a signed value. Read unsigned, the point would lie far to the right of the
    // window.
    EXPECT_EQ(SendMessageA(Hwnd(window), WM_NCHITTEST, 0, MAKELPARAM(-298, -100)), HTLEFT);
    EXPECT_EQ(SendMessageA(Hwnd(window), WM_NCHITTEST, 0, MAKELPARAM(-103, -100)), HTRIGHT);
    EXPECT_EQ(SendMessageA(Hwnd(window), WM_NCHITTEST, 0, MAKELPARAM(-200, -148)), HTTOP);
    EXPECT_EQ(SendMessageA(Hwnd(window), WM_NCHITTEST, 0, MAKELPARAM(-200, -100)), HTCLIENT);
}

// Paints the left half of its window in the key colour, the right half white.
class HalfKeyedListener : public RecordingListener {
public:
    // Returning 0 keeps the skin from painting over the two halves.
    int PaintBackground(HDC dc, int, int) override
    {
        RECT left = {0, 0, 100, 100};
        RECT right = {100, 0, 200, 100};
        HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &left, key);
        // The brush made for this call is freed again, or every paint would leak one; the white
        // one is a stock object and needs no freeing.
        DeleteObject(key);
        FillRect(dc, &right, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 0;
    }
};

TEST_F(SkinWindowTest, AColourKeyShapesTheHitTestAndTheSizingOutline)
{
    HalfKeyedListener& listener = Listener<HalfKeyedListener>();
    ISkinWindow* window = Hidden({100, 100, 300, 200}, &listener);
    window->SetColorKey(true, RGB(255, 0, 255));
    // Cell 3 is the left edge, the one that the key colour moves inwards.
    window->SetSizingEdge(3, true);
    window->SetCursor(LoadCursor(nullptr, IDC_HAND));
    window->Show();
    // Forces the paint now, as no message loop runs here to deliver it; the tests below expect the
    // shape that the listener drew.
    UpdateWindow(Hwnd(window));
    // HitTest takes screen coordinates: 150 is 50 pixels into the window and in the keyed half,
    // 250 is 150 pixels in and in the white half.
    EXPECT_FALSE(window->HitTest(150, 150)) << "over the key colour";
    EXPECT_TRUE(window->HitTest(250, 150));
    EXPECT_FALSE(window->HitTest(350, 150)) << "outside";
    // The visible outline starts at x 200: its left edge sizes.
    EXPECT_EQ(SendMessageA(Hwnd(window), WM_NCHITTEST, 0, MAKELPARAM(203, 150)), HTLEFT);
    EXPECT_EQ(SendMessageA(Hwnd(window), WM_NCHITTEST, 0, MAKELPARAM(250, 150)), HTCLIENT);
    // The window's cursor shows where no sizing part is, and not on the outline.
    SetCursorPos(250, 150);
    EXPECT_EQ(window->OnSetCursor(), 0);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    SetCursorPos(203, 150);
    EXPECT_EQ(window->OnSetCursor(), -1);
}

TEST_F(SkinWindowTest, SizeLimitsClampTheProposedRectangle)
{
    ISkinWindow* window = ShownWindow({0, 0, 200, 200});
    // The order is smallest and largest width, then smallest and largest height, and -1 leaves a
    // side unlimited. A proposed 50 by 20 grows to 100 by 50 with its top left corner fixed, while
    // 890 by 690 passes unchanged.
    window->SetSizeLimits(100, -1, 50, -1);
    struct Case {
        RECT proposed;
        RECT expected;
    } unbounded[] = {
        {{10, 10, 60, 30}, {10, 10, 110, 60}},
        {{10, 10, 900, 700}, {10, 10, 900, 700}},
    };
    for (const Case& c : unbounded) {
        RECT r = c.proposed;
        // The window corrects the proposal in place through the pointer in lParam, so r is
        // compared after the call.
        SendMessageA(Hwnd(window), WM_SIZING, WMSZ_BOTTOMRIGHT, reinterpret_cast<LPARAM>(&r));
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << r.right << "," << r.bottom;
    }
    window->SetSizeLimits(100, 150, 50, 80);
    RECT r = {0, 0, 300, 300};
    // The limits hold for WM_MOVING too: 300 by 300 is cut to the largest size, 150 by 80.
    SendMessageA(Hwnd(window), WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    RECT expected = {0, 0, 150, 80};
    EXPECT_TRUE(EqualRect(&r, &expected));
}

// ---- closing and destroying ----

TEST_F(SkinWindowTest, CloseIsSwallowedUnlessTheStyleSaysItDestroys)
{
    RecordingListener& listener = Listener();
    ISkinWindow* window = ShownWindow({0, 0, 30, 30}, &listener);
    HWND hwnd = Hwnd(window);
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(listener.Only("OnDestroy").empty());

    // Style 1: the window destroys itself inside its own WM_CLOSE. It is torn down there (the listener hears
    // OnDestroy) and freed only when the message is done.
    window->SetStyle(SkinWindowStyle::CloseDestroys);
    int liveBefore = SkinWindow::Live();
    // Starts at a value that no count can have, so a missing OnDestroy does not pass unnoticed.
    int liveDuring = -1;
    listener.react = [&](const std::string& c) {
        if (c == "OnDestroy") {
            liveDuring = SkinWindow::Live();
        }
    };
    SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // During OnDestroy the object still counts as live; one fewer is expected after SendMessageA
    // has returned. Freeing it earlier would leave the window's own message handling running in a
    // deleted object.
    EXPECT_EQ(liveDuring, liveBefore);
    EXPECT_EQ(SkinWindow::Live(), liveBefore - 1);
    EXPECT_EQ(listener.Only("OnDestroy").size(), 1u);
    // The pointer is stale by now and serves just as a value to look up; the manager answers -1
    // for a window it no longer has.
    EXPECT_EQ(manager->DestroyWindow(window), -1) << "no longer the manager's";
}

TEST_F(SkinWindowTest, DestroyingTheManagerDestroysItsWindows)
{
    RecordingListener& listener = Listener();
    ISkinWindow* window = ShownWindow({0, 0, 30, 30}, &listener);
    // Gives the window a control, so that tearing it down has to cope with a child as well.
    window->CreateControl(kTestKind, "a", 0, nullptr, 1);
    HWND hwnd = Hwnd(window);
    int live = SkinWindow::Live();
    manager->Release();
    // Cleared so that nothing after this point uses the released manager.
    manager = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(listener.Only("OnDestroy").size(), 1u);
    EXPECT_EQ(SkinWindow::Live(), live - 1);
}

// ---- messages handed on ----

TEST_F(SkinWindowTest, CommandsTimersAndClicksReachTheListener)
{
    RecordingListener& listener = Listener();
    ISkinWindow* window = ShownWindow({0, 0, 30, 30}, &listener);
    HWND hwnd = Hwnd(window);
    // Drops what creating and showing the window recorded.
    listener.calls.clear();
    EXPECT_EQ(window->SetTimer(-1, 10), -1);
    EXPECT_EQ(window->KillTimer(-1), -1);
    // A hundred seconds, so the real timer does not fire during the test; the tick is sent by
    // hand. The system knows the timer as kClientTimerBase + 5, and the listener must hear the
    // plain 5.
    EXPECT_EQ(window->SetTimer(5, 100000), 0);
    SendMessageA(hwnd, WM_TIMER, kClientTimerBase + 5, 0);
    window->KillTimer(5);
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(7, 3), 0);
    // A command with a handle in lParam is not passed on as OnCommand, which is why id 8 is
    // missing from the expected calls.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(8, 3), reinterpret_cast<LPARAM>(hwnd));  // from a system control
    SendMessageA(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(4, 5));
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(6, 7));
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 40, 35, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    std::vector<std::string> heard;
    for (const std::string& call : listener.calls) {
        if (call.compare(0, 5, "Paint") != 0) {
            heard.push_back(call);
        }
    }
    EXPECT_EQ(heard, (Calls{"OnTimer 5", "OnCommand 7 3", "OnLButtonDown 4 5",
                                     "OnLButtonUp 6 7", "OnEnterSizeMove", "OnExitSizeMove", "OnSize 40 35"}));
}

class ColourListener : public RecordingListener {
public:
    // Starts at -2 because -1 is the id expected for an unknown control, so a call that never came
    // can be told apart.
    int seenId = -2;
    void OnCtlColor(HDC, int controlId, COLORREF* back, COLORREF*, HBRUSH*) override
    {
        seenId = controlId;
        *back = RGB(1, 2, 3);
    }
};

TEST_F(SkinWindowTest, SystemControlsGetTheSkinColoursWhichTheListenerMayChange)
{
    ColourListener& listener = Listener<ColourListener>();
    ISkinWindow* window = ShownWindow({0, 0, 30, 30}, &listener);
    Canvas canvas(2, 2);
    // With 0 in lParam no control can be identified. The listener replaces the background colour
    // alone, so the text colour and the returned brush must still be the provider's.
    LRESULT brush = SendMessageA(Hwnd(window), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(canvas.dc()), 0);
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), provider->GetBrush(0));
    EXPECT_EQ(GetBkColor(canvas.dc()), RGB(1, 2, 3));
    EXPECT_EQ(GetTextColor(canvas.dc()), RGB(200, 210, 220));
    EXPECT_EQ(listener.seenId, -1);
}

// ---- controls in the window ----

TEST_F(SkinWindowTest, TabMovesTheFocusAlongTheTabStopsBothWays)
{
    ISkinWindow* window = ShownWindow({0, 0, 200, 100});
    SetForegroundWindow(Hwnd(window));
    IGuiControl* a = window->CreateControl(kTestKind, "", ControlStyle::TabStop, nullptr, 1);
    // Without TabStop the walk passes over b, but it can still start from there.
    IGuiControl* b = window->CreateControl(kTestKind, "", 0, nullptr, 2);
    IGuiControl* c = window->CreateControl(kTestKind, "", ControlStyle::TabStop, nullptr, 3);
    IGuiControl* d = window->CreateControl(kTestKind, "", ControlStyle::TabStop, nullptr, 4);
    SetFocus(Hwnd(a));
    BYTE keys[256] = {};
    // SetKeyboardState replaces the whole table, so the current one is read first and just the
    // shift entry is changed.
    GetKeyboardState(keys);
    struct Step {
        // The walk starts from the window that receives the key, not from the focus: shift and Tab
        // sent to b gives a, although the focus is on d, whose predecessor would be c. It wraps at
        // both ends, from d to a and back.
        HWND from;
        bool shift;
        IGuiControl* expected;
    } steps[] = {
        {Hwnd(a), false, c}, {Hwnd(c), false, d}, {Hwnd(d), false, a}, {Hwnd(a), true, d}, {Hwnd(b), true, a},
        // From the window itself the walk starts at the first control, which it does not count.
        {Hwnd(window), false, c},
    };
    for (const Step& step : steps) {
        // The high bit, 0x80, marks a key as held down.
        keys[VK_SHIFT] = step.shift ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageA(step.from, WM_KEYDOWN, VK_TAB, 0);
        EXPECT_EQ(GetFocus(), Hwnd(step.expected)) << "from id " << GetDlgCtrlID(step.from) << " shift "
                                                   << step.shift;
    }
    // Releases shift again, or later tests in this thread would still see it held.
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

TEST_F(SkinWindowTest, ControlsAreFoundByIdHandleAndTag)
{
    ISkinWindow* window = ShownWindow({0, 0, 200, 100});
    IGuiControl* a = window->CreateControl(kTestKind, "", 0, nullptr, 1);
    IGuiControl* b = window->CreateControl(kTestKind, "", 0, nullptr, 2);
    // Shares its id with b and its tag with a, so the searches have to choose: by order for the
    // id, by group for the tag.
    IGuiControl* c = window->CreateControl(kTestKind, "", 0, nullptr, 2);
    a->SetTag("name");
    b->SetTag("Name");
    c->SetTag("name");
    c->SetGroup(5);
    EXPECT_EQ(window->FindControlById(2), b) << "the first with the id";
    EXPECT_EQ(window->FindControlById(9), nullptr);
    EXPECT_EQ(window->FindControlByHwnd(Hwnd(c)), c);
    EXPECT_EQ(window->FindControlByHwnd(nullptr), nullptr);
    // A group of -1 matches whatever group a control has. Tags are compared whole and by case, so
    // "nam" finds nothing and "Name" finds b.
    EXPECT_EQ(window->FindControlByTag("name", -1), a);
    EXPECT_EQ(window->FindControlByTag("Name", -1), b);
    EXPECT_EQ(window->FindControlByTag("name", 5), c);
    EXPECT_EQ(window->FindControlByTag("nam", -1), nullptr);
    EXPECT_EQ(window->FindControlByTag(nullptr, -1), nullptr);
    EXPECT_EQ(window->GetCheckedRadio(0), -1);

    EXPECT_EQ(window->DestroyControl(b), 0);
    // With b gone, the second control with id 2 becomes the first match.
    EXPECT_EQ(window->FindControlById(2), c);
    EXPECT_EQ(window->DestroyControl(b), -1);
    EXPECT_EQ(window->DestroyControl(nullptr), -1);
}

}  // namespace

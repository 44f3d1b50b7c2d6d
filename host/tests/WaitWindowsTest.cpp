// The splash and loading windows, driven through their clock, sleep, keyboard and screen seams.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FakeGui.h"
#include "WaitWindows.h"
#include "common/ObjectFactory.h"
#include "common/tests/TempFolder.h"
#include "resources/ResourceManager.h"
#include "testsupport/PeExports.h"

namespace {

DWORD gNow = 10000;
std::vector<DWORD> gSleeps;
bool gCtrl = false, gEsc = false;
// The window watched while a wait sleeps: whether anything of it was still waiting to be painted.
HWND gWatched = nullptr;
std::vector<bool> gUnpaintedWhileAsleep;

DWORD WINAPI Now() { return gNow; }
// Whether `upper` stands above `lower` in the z-order.
bool Above(HWND upper, HWND lower)
{
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == lower) {
            return true;
        }
    }
    return false;
}

void Raise(HWND w)
{
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// A window that the display raises over the busy window while it sleeps: whether the busy window was above it
// at each sleep (before it is raised again).
HWND gRaisedAtSleep = nullptr;
std::vector<bool> gOnTopAtSleep;

void WINAPI FakeSleep(DWORD ms)
{
    gSleeps.push_back(ms);
    if (gRaisedAtSleep && gWatched) {
        gOnTopAtSleep.push_back(Above(gWatched, gRaisedAtSleep));
        Raise(gRaisedAtSleep);
    }
    if (gWatched) {
        gUnpaintedWhileAsleep.push_back(GetUpdateRect(gWatched, nullptr, FALSE) != FALSE);
    }
    gNow += ms;
}
SHORT WINAPI Keys(int key)
{
    bool down = (key == VK_CONTROL && gCtrl) || (key == VK_ESCAPE && gEsc);
    return down ? static_cast<SHORT>(0x8000) : 0;
}

WaitWindowServices Services()
{
    WaitWindowServices s;
    s.now = Now;
    s.sleep = FakeSleep;
    s.keyState = Keys;
    s.screen = [] { return SIZE{1000, 700}; };
    return s;
}

class WaitWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        gSleeps.clear();
        gWatched = nullptr;
        gRaisedAtSleep = nullptr;
        gOnTopAtSleep.clear();
        gUnpaintedWhileAsleep.clear();
        gCtrl = gEsc = false;
        resources_.Reset(new ResourceManager());
        ASSERT_EQ(0, resources_->Load(BesideProgram("bin.qvp").c_str(), "res.xml", temp_.Get()));
    }

    static DWORD Style(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)); }
    static DWORD ExStyle(HWND w) { return static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE)); }
    static std::string Title(HWND w)
    {
        char text[128] = "";
        GetWindowTextA(w, text, sizeof text);
        return text;
    }

    ComInit com_;
    TempFolder temp_;
    Ref<ResourceManager> resources_;
    FakeGui gui_;
};

TEST_F(WaitWindowsTest, SplashIsCentredLayeredAndStaysItsMinimumTime)
{
    SplashWindow splash(resources_.Get(), &gui_, CreateObject, Services());
    EXPECT_EQ(-1, splash.Hide());  // no window yet
    ASSERT_EQ(0, splash.Create(200));
    EXPECT_EQ(-1, splash.Create(200));
    HWND w = splash.GetHwnd();
    EXPECT_EQ("Marrowins Splash Window", Title(w));
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP), Style(w) & (WS_POPUP | WS_CAPTION | WS_VISIBLE));
    EXPECT_EQ(static_cast<DWORD>(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              ExStyle(w) & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    ASSERT_EQ(0, splash.Show());
    EXPECT_TRUE(IsWindowVisible(w));
    RECT r;
    GetWindowRect(w, &r);
    // The splash picture is 420 x 240: centred on the 1000 x 700 screen.
    EXPECT_EQ(500 - 210, r.left);
    EXPECT_EQ(350 - 120, r.top);
    EXPECT_EQ(420, r.right - r.left);
    EXPECT_EQ(240, r.bottom - r.top);
    ASSERT_EQ(1u, gui_.layered.size());
    EXPECT_EQ(w, gui_.layered[0].window);
    EXPECT_EQ(1.0f, gui_.layered[0].alpha);
    // The user cannot close it.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w));
    gNow += 100;
    EXPECT_EQ(0, splash.Hide());
    EXPECT_EQ(std::vector<DWORD>{400}, gSleeps);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(-1, splash.Hide());
    // Shown long enough already: no wait.
    splash.Show();
    gNow += 600;
    gSleeps.clear();
    splash.Destroy();
    EXPECT_TRUE(gSleeps.empty());
    EXPECT_FALSE(IsWindow(w));
    // A picture that does not load makes no window.
    SplashWindow none(resources_.Get(), &gui_, CreateObject, Services());
    EXPECT_EQ(-1, none.Create(9999));
    EXPECT_EQ(nullptr, none.GetHwnd());
}

TEST_F(WaitWindowsTest, LoadingWindowDrawsItsBoxIntoTheSnapshot)
{
    LoadingWindow loading(resources_.Get(), &gui_, CreateObject, Services());
    ASSERT_EQ(0, loading.Create());
    HWND w = loading.GetHwnd();
    EXPECT_EQ("Marrowins Loading Window", Title(w));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(static_cast<DWORD>(WS_POPUP | WS_DISABLED), Style(w) & (WS_POPUP | WS_DISABLED | WS_CAPTION));
    EXPECT_EQ(static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_TOOLWINDOW), ExStyle(w) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
    ASSERT_EQ(0, loading.Show());
    EXPECT_EQ(-1, loading.Show());
    EXPECT_TRUE(IsWindowVisible(w));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(1000, r.right);
    EXPECT_EQ(700, r.bottom);
    const RECT box = {350, 318, 650, 382};
    EXPECT_TRUE(EqualRect(&box, &loading.GetBox()));
    ASSERT_EQ(1u, gui_.gradients.size());
    EXPECT_TRUE(EqualRect(&box, &gui_.gradients[0].rect));
    EXPECT_EQ(FakeGui::Colour(0), gui_.gradients[0].from);
    EXPECT_EQ(FakeGui::Colour(2), gui_.gradients[0].to);
    EXPECT_EQ(1, gui_.gradients[0].mode);
    // The icon into the snapshot, then the snapshot onto the window.
    ASSERT_EQ(2u, gui_.bitmaps.size());
    EXPECT_EQ(loading.GetSnapshot(), gui_.bitmaps[1].bitmap);
    EXPECT_EQ(366, gui_.bitmaps[0].x);
    EXPECT_EQ(334, gui_.bitmaps[0].y);
    EXPECT_EQ(32, gui_.bitmaps[0].w);
    EXPECT_EQ(32, gui_.bitmaps[0].h);
    EXPECT_FLOAT_EQ(1.0f, gui_.bitmaps[0].alpha);
    EXPECT_TRUE(gui_.bitmaps[0].sourceAlpha);
    ASSERT_EQ(1u, gui_.texts.size());
    EXPECT_EQ("Marrowins Processing...", gui_.texts[0].text);
    const RECT line = {410, 334, 650, 367};
    EXPECT_TRUE(EqualRect(&line, &gui_.texts[0].rect));
    EXPECT_EQ(FakeGui::Colour(1), gui_.texts[0].colour);
    EXPECT_EQ(146, gui_.texts[0].font);
    EXPECT_EQ(static_cast<unsigned>(DT_SINGLELINE | DT_VCENTER), gui_.texts[0].format);
    // Each frame redraws the box with the next opacity.
    gui_.bitmaps.erase(gui_.bitmaps.begin() + 1);
    loading.OnTimer(1);
    EXPECT_EQ(1, loading.GetFrame());
    ASSERT_EQ(2u, gui_.bitmaps.size());
    EXPECT_FLOAT_EQ(LoadingWindow::IconOpacity(0), gui_.bitmaps[0].alpha);
    // Painting puts the whole snapshot on the window at full opacity.
    gui_.bitmaps.clear();
    UpdateWindow(w);
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    ASSERT_FALSE(gui_.bitmaps.empty());
    EXPECT_EQ(loading.GetSnapshot(), gui_.bitmaps.back().bitmap);
    EXPECT_EQ(1000, gui_.bitmaps.back().w);
    EXPECT_EQ(1.0f, gui_.bitmaps.back().alpha);
    EXPECT_FALSE(gui_.bitmaps.back().sourceAlpha);
}

// The thread that shows the busy window goes straight back to work whose messages come before any paint, so
// every picture of it must be on the screen before its operations return: none is left to a later paint.
TEST_F(WaitWindowsTest, LoadingWindowIsPaintedBeforeItsCallerGoesOn)
{
    LoadingWindow loading(resources_.Get(), &gui_, CreateObject, Services());
    ASSERT_EQ(0, loading.Create());
    HWND w = loading.GetHwnd();
    gWatched = w;
    enum Then { PaintedAtOnce, DrawnByTheNextPaint, HiddenAfterItsLastFrameWasDrawn };
    struct Step {
        const char* what;
        void (*act)(LoadingWindow&);
        Then then;
    } steps[] = {
        {"shown", [](LoadingWindow& l) { l.Show(); }, PaintedAtOnce},
        {"a frame", [](LoadingWindow& l) { l.OnTimer(1); }, DrawnByTheNextPaint},
        {"a new busy text", [](LoadingWindow& l) { l.SetText("Saving Veve..."); }, DrawnByTheNextPaint},
        {"hidden soon after", [](LoadingWindow& l) { l.Hide(); }, HiddenAfterItsLastFrameWasDrawn},
    };
    for (const Step& step : steps) {
        gui_.bitmaps.clear();
        step.act(loading);
        const bool unpainted = GetUpdateRect(w, nullptr, FALSE) != FALSE;
        switch (step.then) {
        case PaintedAtOnce:
            EXPECT_TRUE(IsWindowVisible(w)) << step.what;
            EXPECT_FALSE(unpainted) << step.what << ": the window was left to a later paint";
            ASSERT_FALSE(gui_.bitmaps.empty()) << step.what;
            EXPECT_EQ(loading.GetSnapshot(), gui_.bitmaps.back().bitmap) << step.what;
            EXPECT_EQ(1000, gui_.bitmaps.back().w) << step.what;
            break;
        case DrawnByTheNextPaint:
            EXPECT_TRUE(unpainted) << step.what;
            break;
        case HiddenAfterItsLastFrameWasDrawn:
            // The rest of the minimum time passes with every frame on the screen, drawn.
            ASSERT_FALSE(gUnpaintedWhileAsleep.empty()) << step.what;
            for (bool unpaintedAsleep : gUnpaintedWhileAsleep) {
                EXPECT_FALSE(unpaintedAsleep) << step.what << ": the window waited with a frame not drawn";
            }
            EXPECT_FALSE(IsWindowVisible(w)) << step.what;
            break;
        }
    }
}

// A window raised over the busy window (as the display does with a window that takes the focus, whenever its
// thread gets to it) is under it again after the next frame, also while a hide waits out the minimum time.
TEST_F(WaitWindowsTest, LoadingWindowStacksItselfOnTopAtEveryFrame)
{
    WaitWindowServices services = Services();
    services.othersActive = [] { return true; };
    LoadingWindow loading(resources_.Get(), &gui_, CreateObject, services);
    ASSERT_EQ(0, loading.Create());
    HWND w = loading.GetHwnd();
    HWND other = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "STATIC", "raised", WS_POPUP, 0, 0, 50, 50,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    gWatched = w;
    ASSERT_EQ(0, loading.Show());
    for (int frame = 0; frame < 3; ++frame) {
        Raise(other);
        ASSERT_TRUE(Above(other, w));
        loading.OnTimer(1);
        EXPECT_TRUE(Above(w, other)) << "after frame " << loading.GetFrame();
    }
    gRaisedAtSleep = other;
    loading.Hide();
    ASSERT_GE(gOnTopAtSleep.size(), 2u);
    for (size_t i = 0; i < gOnTopAtSleep.size(); ++i) {
        EXPECT_TRUE(gOnTopAtSleep[i]) << "the busy window waited under another window, sleep " << i;
    }
    DestroyWindow(other);
}

// A question or menu of the program's own, active over the busy window, is what the user must answer: the
// frames leave it above.
TEST_F(WaitWindowsTest, LoadingWindowLeavesTheProgramsOwnActiveWindowAboveIt)
{
    WaitWindowServices services = Services();
    services.othersActive = [] { return false; };
    LoadingWindow loading(resources_.Get(), &gui_, CreateObject, services);
    ASSERT_EQ(0, loading.Create());
    HWND w = loading.GetHwnd();
    HWND question = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "STATIC", "question", WS_POPUP, 0, 0, 50,
                                    50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, question);
    ASSERT_EQ(0, loading.Show());
    Raise(question);
    for (int frame = 0; frame < 3; ++frame) {
        loading.OnTimer(1);
        EXPECT_TRUE(Above(question, w)) << "after frame " << loading.GetFrame();
    }
    loading.Hide();
    DestroyWindow(question);
}

TEST_F(WaitWindowsTest, IconPulsesBetweenThreeTenthsAndOne)
{
    struct Case {
        int frame;
        float opacity;
    } cases[] = {{0, 1.0f}, {44, 0.3f}, {22, 0.65f}, {88, 1.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(c.opacity, LoadingWindow::IconOpacity(c.frame), 0.01f) << c.frame;
    }
    for (int n = 0; n < 200; ++n) {
        float a = LoadingWindow::IconOpacity(n);
        EXPECT_GE(a, 0.3f - 1e-6f);
        EXPECT_LE(a, 1.0f + 1e-6f);
    }
}

TEST_F(WaitWindowsTest, BusyTextMinimumTimeAndCtrlEsc)
{
    LoadingWindow loading(resources_.Get(), &gui_, CreateObject, Services());
    ASSERT_EQ(0, loading.Create());
    // Set while hidden: shown the next time, cleared when it hides.
    loading.SetText("Saving Veve...");
    ASSERT_EQ(0, loading.Show());
    EXPECT_EQ("Saving Veve...", gui_.texts.back().text);
    gNow += 100;  // busy for 100 ms: the window stays 500, drawing a frame every 30 ms of the rest
    const int framesBefore = loading.GetFrame();
    EXPECT_EQ(0, loading.Hide());
    DWORD slept = 0;
    for (DWORD ms : gSleeps) {
        EXPECT_LE(ms, 30u);
        slept += ms;
    }
    EXPECT_EQ(400u, slept);
    EXPECT_EQ(static_cast<int>(gSleeps.size()), loading.GetFrame() - framesBefore);
    EXPECT_FALSE(loading.IsShown());
    EXPECT_FALSE(IsWindowVisible(loading.GetHwnd()));
    EXPECT_EQ(nullptr, loading.GetText());
    // A hide of a hidden window does nothing and waits for nothing.
    gSleeps.clear();
    EXPECT_EQ(0, loading.Hide());
    EXPECT_TRUE(gSleeps.empty());
    // Ctrl+Esc hides it on the next frame; Ctrl alone or Esc alone does not.
    ASSERT_EQ(0, loading.Show());
    gNow += 1000;
    gCtrl = true;
    loading.OnTimer(1);
    EXPECT_TRUE(loading.IsShown());
    gCtrl = false;
    gEsc = true;
    loading.OnTimer(1);
    EXPECT_TRUE(loading.IsShown());
    gCtrl = true;
    loading.OnTimer(1);
    EXPECT_FALSE(loading.IsShown());
    // WM_CLOSE hides it too.
    gCtrl = gEsc = false;
    ASSERT_EQ(0, loading.Show());
    gNow += 1000;
    SendMessageA(loading.GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(loading.IsShown());
    EXPECT_TRUE(IsWindow(loading.GetHwnd()));
}

}  // namespace

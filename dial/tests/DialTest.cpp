// Dial tests: the window, its size and place, the looks, Toggle, its messages, the hover popup and WM_PRINT.
#include <windows.h>

#include <gtest/gtest.h>

#include "dial/DialExports.h"
#include "dial/DialWindow.h"
#include "gui/GuiManager.h"
#include "host/Commands.h"
#include "testsupport/ModuleDoubles.h"

namespace {

// Drives a real DialWindow, made through CreateDial, against doubles of the host, its services and
// its pictures. The fixture replaces the tick count and the window under the cursor with TestTick
// and TestUnder, so a test sets g_under, calls TickAt with a time and checks the popup without
// waiting. Other tests call IDial or send window messages, then read back the window, its bitmap
// or the commands that the host double recorded. The drag test puts the system functions back and
// uses real mouse input.
DWORD g_tick = 0;
HWND g_under = nullptr;
DWORD TestTick() { return g_tick; }
HWND TestUnder() { return g_under; }

class DialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DialSystemCalls returns a reference to the one shared table, so a copy is kept for
        // TearDown to put back.
        saved_ = DialSystemCalls();
        DialSystemCalls() = DialSystem{TestTick, TestUnder};
        g_tick = 0;
        g_under = nullptr;
        manager_ = GuiManager::Create();
        ASSERT_NE(manager_, nullptr);
        resources_ = new doubles::Resources();
        // Pictures for looks 1 to 6. At 20 x 100 they are far smaller than the dial, so an image
        // of the right size proves the rescale.
        for (int id = 206; id <= 211; ++id) {
            resources_->pictures[id] = {20, 100, 0xFF2040C0};
        }
        resources_->pictures[207] = {20, 100, 0x80102030};  // half transparent, premultiplied
        resources_->pictures[212] = {198, 253, 0xFFFFFFFF};
        host_.gui = manager_;
        host_.resources = resources_;
        // Set before CreateDial, because Create already computes the size. A height of 738 gives
        // the 83 x 693 that many tests below expect.
        host_.services.workArea = RECT{0, 0, 1024, 738};
        ASSERT_EQ(CreateDial(&host_, &dial_), 0);
        ASSERT_NE(dial_, nullptr);
        window_ = static_cast<DialWindow*>(dial_);
    }
    void TearDown() override
    {
        if (dial_) {
            // The dial goes before the manager and the resources, since its destructor still calls
            // the host.
            DestroyDial(dial_);
        }
        manager_->Release();
        resources_->Release();
        PumpQueued();
        DialSystemCalls() = saved_;
    }
    HWND Hwnd() { return window_->Hwnd(); }
    RECT WindowRect(HWND hwnd)
    {
        RECT r = {};
        GetWindowRect(hwnd, &r);
        return r;
    }
    void TickAt(DWORD tick)
    {
        g_tick = tick;
        // Called directly, without pumping messages, so the window's real timer does not add ticks
        // of its own between the chosen times.
        window_->Tick();
    }
    bool PopupShown() { return window_->Popup() && window_->Popup()->IsVisible(); }

    DialSystem saved_ = {};
    GuiManager* manager_ = nullptr;
    doubles::Resources* resources_ = nullptr;
    doubles::Host host_;
    IDial* dial_ = nullptr;
    DialWindow* window_ = nullptr;
};

TEST_F(DialTest, CreateMakesTheHiddenDialWindowOnTheVeve)
{
    IDial* out = reinterpret_cast<IDial*>(1);
    EXPECT_EQ(CreateDial(nullptr, &out), -1);
    EXPECT_EQ(CreateDial(&host_, nullptr), -1);
    EXPECT_EQ(DestroyDial(nullptr), -1);

    char text[64] = {};
    GetWindowTextA(Hwnd(), text, sizeof text);
    EXPECT_STREQ(text, "Marrowins Dial");
    GetClassNameA(Hwnd(), text, sizeof text);
    EXPECT_STREQ(text, "QVWnd");
    EXPECT_TRUE(GetWindowLongA(Hwnd(), GWL_STYLE) & WS_POPUP);
    EXPECT_EQ(GetWindowLongA(Hwnd(), GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    EXPECT_FALSE(dial_->IsVisible());
    // 13 is the value of kDialFlags written out, so a change to one of the three flags fails here.
    EXPECT_EQ(host_.services.flags[Hwnd()], 13u);
    EXPECT_EQ(window_->Look(), -1);
    EXPECT_EQ(window_->Image(), nullptr);

    HWND hwnd = Hwnd();
    EXPECT_EQ(DestroyDial(dial_), 0);
    // Keeps TearDown from destroying the dial a second time. The handle was copied above because
    // window_ is no longer usable either.
    dial_ = nullptr;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(host_.services.flags.count(hwnd), 0u) << "the window flags go with it";
}

TEST_F(DialTest, SizeAndPlaceComeFromTheWorkArea)
{
    struct Case {
        // The heights check that fractions are dropped: 1170 gives 1099.8, so 1099, and a width of
        // 131.88, so 131. At 745 the height is 700 and the width exactly 84.
        int workHeight, width, height;
    } cases[] = {{738, 83, 693}, {994, 112, 934}, {1170, 131, 1099}, {745, 84, 700}};
    for (const Case& c : cases) {
        SIZE size = DialSizeFor(c.workHeight);
        EXPECT_EQ(size.cx, c.width) << c.workHeight;
        EXPECT_EQ(size.cy, c.height) << c.workHeight;
    }
    dial_->SetType(3);
    for (const Case& c : cases) {
        // The work area starts at 30, 10 so that its origin counts as well as its size. For 738
        // the left edge is 30 + 83 = 113 and the top is (10 + 748) / 2 - 346 = 33.
        host_.services.workArea = RECT{30, 10, 1054, 10 + c.workHeight};
        ASSERT_EQ(dial_->Show(), 0);
        RECT r = WindowRect(Hwnd());
        int top = (10 + 10 + c.workHeight) / 2 - c.height / 2;
        EXPECT_EQ(r.left, 30 + c.width) << c.workHeight;
        EXPECT_EQ(r.top, top) << c.workHeight;
        EXPECT_EQ(r.right - r.left, c.width) << c.workHeight;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.workHeight;
        BITMAP image = {};
        ASSERT_TRUE(GetObjectA(window_->Image(), sizeof image, &image));
        EXPECT_EQ(image.bmWidth, c.width) << "the image is remade at the new size";
        EXPECT_EQ(image.bmHeight, c.height);
        dial_->Hide();
    }

    // A display change while shown sizes and places it again.
    host_.services.workArea = RECT{0, 0, 1024, 738};
    dial_->Show();
    // Drops the captures posted by the earlier rebuilds, so the count below covers the display
    // change alone.
    host_.posted.clear();
    host_.services.workArea = RECT{0, 0, 1280, 994};
    SendMessageA(Hwnd(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
    EXPECT_EQ(window_->Width(), 112);
    EXPECT_EQ(WindowRect(Hwnd()).left, 112);
    EXPECT_EQ(host_.Count(host_.posted, CmdCaptureWindow), 1) << "the new image is captured";
}

TEST_F(DialTest, LooksLoadTheirPictureOnceAndBadLooksKeepTheImage)
{
    EXPECT_EQ(dial_->SetType(2), 0);
    // Look 2 is picture 205 + 2.
    EXPECT_EQ(resources_->loads, (std::vector<int>{207}));
    ASSERT_EQ(host_.posted.size(), 1u);
    EXPECT_EQ(host_.posted[0], std::make_pair(static_cast<int>(CmdCaptureWindow), reinterpret_cast<intptr_t>(Hwnd())));
    HBITMAP image = window_->Image();
    ASSERT_NE(image, nullptr);
    BITMAP info = {};
    GetObjectA(image, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(info.bmWidth, 83);  // the size of a 738-pixel work area, computed when the window was made

    EXPECT_EQ(dial_->SetType(2), 0);
    EXPECT_EQ(resources_->loads.size(), 1u) << "the same look twice rebuilds once";
    EXPECT_EQ(host_.posted.size(), 1u);

    struct Case {
        const char* what;
        int look;
    } cases[] = {{"look 0", 0}, {"look 7", 7}, {"look -1", -1}};
    for (const Case& c : cases) {
        // Each value differs from the current look, so SetType does reach RebuildImage, whose
        // range check turns it away.
        dial_->SetType(c.look);
        EXPECT_EQ(window_->Image(), image) << c.what;
    }
    // Picture 209 belongs to look 4.
    resources_->pictures.erase(209);
    dial_->SetType(4);
    EXPECT_EQ(window_->Image(), image) << "a picture that cannot be loaded";
    // Look 5 still has its picture, so this one gets past the load and fails in RescaleInto, after
    // the new section has been made.
    resources_->refuseRescale = true;
    dial_->SetType(5);
    EXPECT_EQ(window_->Image(), image) << "a picture that cannot be rescaled";
    EXPECT_EQ(host_.posted.size(), 1u);
}

TEST_F(DialTest, ShowCopesWithoutAnImage)
{
    dial_->SetType(9);  // a look from the registry outside 1 to 6
    EXPECT_EQ(dial_->Show(), 0);
    EXPECT_TRUE(dial_->IsVisible());
    EXPECT_EQ(window_->Image(), nullptr);
    // The canvas starts white, so a black pixel shows that Print painted it.
    doubles::Canvas canvas(83, 693, RGB(255, 255, 255));
    EXPECT_EQ(SendMessageA(Hwnd(), WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT), 0);
    EXPECT_EQ(canvas.At(40, 300), RGB(0, 0, 0)) << "the capture sees black";
}

TEST_F(DialTest, ToggleShowsHidesOrBringsTheVeveBack)
{
    dial_->SetType(1);
    host_.posted.clear();
    EXPECT_EQ(dial_->Toggle(), 0);
    EXPECT_TRUE(dial_->IsVisible()) << "hidden: shown";
    // Coverage above zero is enough to hide: a dial that is only partly on a monitor counts as
    // shown.
    host_.services.coverage = 0.3f;
    EXPECT_EQ(dial_->Toggle(), 0);
    EXPECT_FALSE(dial_->IsVisible()) << "shown on a monitor: hidden";
    dial_->Toggle();
    host_.services.coverage = 0.0f;
    EXPECT_EQ(dial_->Toggle(), 0);
    EXPECT_TRUE(dial_->IsVisible()) << "scrolled off every monitor: it stays";
    // The Toggle calls that showed or hid the dial posted nothing, so the single entry is from the
    // one with no coverage.
    ASSERT_EQ(host_.posted.size(), 1u);
    EXPECT_EQ(host_.posted[0], std::make_pair(static_cast<int>(CmdMoveToWindow), reinterpret_cast<intptr_t>(Hwnd())));
    host_.services.coverage = 1.0f;
    dial_->Toggle();
    EXPECT_FALSE(dial_->IsVisible());
}

TEST_F(DialTest, CloseIsRefusedAndEscapeHides)
{
    dial_->SetType(1);
    dial_->Show();
    SendMessageA(Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(Hwnd()));
    EXPECT_TRUE(dial_->IsVisible());
    SendMessageA(Hwnd(), WM_KEYDOWN, 'A', 0);
    EXPECT_TRUE(dial_->IsVisible());
    SendMessageA(Hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(dial_->IsVisible());
}

TEST_F(DialTest, PopupOpensAfterARestAndClosesAfterLeaving)
{
    dial_->SetType(1);
    dial_->Show();  // hover and away ticks at 0
    g_under = Hwnd();
    // Ticks on the dial move hoverTick_ only, so awayTick_ stays at 0. At 1499 the rest is one
    // millisecond short, and at 1500 the popup opens.
    TickAt(30);
    TickAt(1499);
    EXPECT_FALSE(PopupShown());
    TickAt(1500);
    ASSERT_TRUE(PopupShown());
    RECT dial = WindowRect(Hwnd());
    RECT popup = WindowRect(window_->Popup()->Hwnd());
    EXPECT_EQ(popup.left, dial.left + 83 / 2 - 99);
    EXPECT_EQ(popup.top, dial.top + 693 / 2 - 126);
    EXPECT_EQ(popup.right - popup.left, 198);
    EXPECT_EQ(popup.bottom - popup.top, 253);

    g_under = window_->Popup()->Hwnd();  // on the popup, which the dial owns
    // The root owner of the popup is the dial, so hoverTick_ moves to 5000. After the cursor
    // leaves, 6499 - 5000 is 1499 and the popup stays; at 6500 it goes.
    TickAt(5000);
    EXPECT_TRUE(PopupShown());
    g_under = nullptr;
    TickAt(5030);
    TickAt(6499);
    EXPECT_TRUE(PopupShown());
    TickAt(6500);
    EXPECT_FALSE(PopupShown()) << "1500 ms after the cursor left";

    // It comes back only after another full rest, which the cursor may not break.
    g_under = Hwnd();
    TickAt(7000);
    g_under = nullptr;
    // One tick elsewhere moves awayTick_ to 7100. The rest is counted from there and not from
    // 7000, so 8599 is too early and 8600 is enough.
    TickAt(7100);
    g_under = Hwnd();
    TickAt(8000);
    TickAt(8599);
    EXPECT_FALSE(PopupShown());
    TickAt(8600);
    EXPECT_TRUE(PopupShown());
}

TEST_F(DialTest, PopupStaysClosedWhileDraggedWhileTheFriendWindowShowsAndOutsideNormalMode)
{
    dial_->SetType(1);
    dial_->Show();
    g_under = Hwnd();
    SendMessageA(Hwnd(), WM_ENTERSIZEMOVE, 0, 0);
    // The cursor has rested for 3000 ms by now, so moving_ is all that holds the popup back.
    TickAt(3000);
    EXPECT_FALSE(PopupShown()) << "while the dial is dragged";
    g_tick = 3000;
    // Sets both stamps to 3000, which makes 4499 one millisecond short.
    SendMessageA(Hwnd(), WM_EXITSIZEMOVE, 0, 0);
    TickAt(4499);
    EXPECT_FALSE(PopupShown()) << "the rest starts again after the drag";

    host_.strip.friendVisible = true;
    TickAt(9000);
    EXPECT_FALSE(PopupShown()) << "while the Send to a Friend window shows";
    host_.strip.friendVisible = false;
    // The tick at 9000 left the stamps alone, so awayTick_ is still 3000 and the popup opens at
    // the first tick after the friend window has gone.
    TickAt(9030);
    ASSERT_TRUE(PopupShown());

    host_.mode = HostModeScrolling;
    TickAt(9060);
    // Outside normal mode Tick deletes the popup, so the pointer itself is null and not merely the
    // window hidden.
    EXPECT_EQ(window_->Popup(), nullptr) << "the Veve scrolls: the popup goes";
    TickAt(20000);
    EXPECT_EQ(window_->Popup(), nullptr);
    host_.mode = HostModeNormal;
    dial_->Hide();
    EXPECT_EQ(window_->Popup(), nullptr);
}

TEST_F(DialTest, APopupClickAsksForTheFriendWindowOnce)
{
    dial_->SetType(1);
    dial_->Show();
    g_under = Hwnd();
    TickAt(1500);
    ASSERT_TRUE(PopupShown());
    // Removes the capture command that SetType posted.
    host_.posted.clear();
    // The click passes through the popup's handler, WM_COMMAND and PopupClicked before SendMessage
    // returns, so the results can be checked at once.
    SendMessageA(window_->Popup()->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(host_.posted, (std::vector<std::pair<int, intptr_t>>{{CmdShowFriendWindow, 0}}));
    SendMessageA(window_->Popup()->Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_->Popup()->Hwnd())) << "the popup cannot be closed either";
}

using doubles::MoveMouse;
using doubles::PumpUntil;
using doubles::SendMouse;

TEST_F(DialTest, ARealPressAnywhereDragsTheDial)
{
    DialSystemCalls() = saved_;  // the real clock and cursor
    dial_->SetType(1);
    dial_->Show();
    RECT before = WindowRect(Hwnd());
    int x = (before.left + before.right) / 2, y = before.top + 300;
    MoveMouse(POINT{x, y});
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    MoveMouse(POINT{x + 20, y + 10});
    MoveMouse(POINT{x + 40, y + 20});
    SendMouse(MOUSEEVENTF_LEFTUP);
    // Waits for the position and for moving_ to clear, because the window can reach its final
    // place before the button release has ended the move loop.
    ASSERT_TRUE(PumpUntil([&] { return WindowRect(Hwnd()).left == before.left + 40 && !window_->IsMoving(); }))
        << WindowRect(Hwnd()).left << " against " << before.left + 40;
    EXPECT_EQ(WindowRect(Hwnd()).top, before.top + 20);
}

TEST_F(DialTest, PrintDrawsTheImageOverBlack)
{
    struct Case {
        int look;
        COLORREF expected;
    } cases[] = {{1, RGB(0x20, 0x40, 0xC0)}, {2, RGB(0x10, 0x20, 0x30)}};
    for (const Case& c : cases) {
        dial_->SetType(c.look);
        doubles::Canvas canvas(83, 693, RGB(255, 255, 255));
        EXPECT_EQ(SendMessageA(Hwnd(), WM_PRINT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT), 0);
        EXPECT_EQ(canvas.At(40, 300), c.expected) << "look " << c.look;
        // The corner shows that the small picture was stretched over the whole dial from its
        // origin.
        EXPECT_EQ(canvas.At(0, 0), c.expected);
    }
}

}  // namespace

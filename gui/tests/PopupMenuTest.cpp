/*
 * Tests the popup menu that a window manager shows from a system HMENU: its size, painting,
 * keyboard and mouse choices, focus rules, stacking and lifetime. The fixture makes an owner
 * window with a recording listener, and its Show helper opens a menu and keeps pointers to the
 * popup, its one menu control and that control's behaviour. A choice comes back either as an
 * OnCommand call on the owner's listener or, when an owner control is given, as a Notify call on
 * that control's recording behaviour. A popup that fades stays on screen after a choice, so tests
 * run the fade to its end before they check that the window is gone. Input is sent straight to the
 * menu control, except in the stacking test, which injects real mouse input.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "gui/PopupMenu.h"
#include "gui/SkinWindow.h"

namespace {

using Calls = std::vector<std::string>;

// A menu of three strings and a separator between the first two: ids 11, -1, 12, 13.
HMENU FourItems()
{
    // The caller owns the menu until ShowPopupMenu succeeds with it; from then on it is destroyed
    // together with its popup. The separator is appended with id 0, but the menu box reports -1
    // for it.
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 11, "Open");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    // The doubled ampersand is there for the painting test: a system menu would draw one
    // ampersand, while the popup must draw both.
    AppendMenuA(menu, MF_STRING, 12, "Rename && move");
    AppendMenuA(menu, MF_STRING, 13, "Close");
    return menu;
}

// Owner window and helpers shared by the tests. The pointers describe the menu shown last by Show,
// so a second call to Show replaces them.
class PopupMenuTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        ownerListener = &Listener();
        owner = ShownWindow({50, 50, 350, 250}, ownerListener);
        SetForegroundWindow(Hwnd(owner));
        // Showing and activating the owner may already have been recorded; clearing leaves just
        // what the menu causes.
        ownerListener->calls.clear();
    }
    ISkinWindow* Show(HMENU menu, MenuStyle* style = nullptr, IGuiControl* ownerControl = nullptr)
    {
        // Every menu opens at screen position 100, 120, which the position and stacking tests rely
        // on. A null style gives the default look, and a null owner control sends choices to the
        // owner window.
        popup = manager->ShowPopupMenu(menu, owner, ownerControl, 100, 120, style);
        EXPECT_NE(popup, nullptr);
        // EXPECT_NE does not stop the helper, so null is returned here before the popup is used;
        // the callers' ASSERT_NE then ends the test.
        if (!popup) {
            return nullptr;
        }
        // The menu control has id 0, which is why choices arrive as "OnCommand 0 13": the
        // control's id, then the item's id.
        control = popup->FindControlById(0);
        box = dynamic_cast<MenuBox*>(control->GetBehaviour());
        popupHwnd = Hwnd(popup);
        return popup;
    }
    // Runs the fade to its end, as its timer would.
    void FinishFade()
    {
        // Six ticks are enough for a whole fade. The IsWindow check ends the loop as soon as a
        // closing popup is destroyed; after a fade-in the window stays, and the count ends the
        // loop.
        for (int tick = 0; tick < 6 && IsWindow(popupHwnd); ++tick) {
            SendMessageA(popupHwnd, WM_TIMER, kTimerFade, 0);
        }
    }
    // Sent to the menu control whatever has the focus, so it also works when an owner control
    // keeps the focus.
    void Key(WPARAM key) { SendMessageA(Hwnd(control), WM_KEYDOWN, key, 0); }
    void ClickItem(int index)
    {
        // Clicks the middle of the item in the control's client coordinates. The move comes first
        // because it makes the item hot, and the release is what chooses it; no button press is
        // needed.
        RECT item = box->ItemRect(index);
        LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        SendMessageA(Hwnd(control), WM_MOUSEMOVE, 0, at);
        SendMessageA(Hwnd(control), WM_LBUTTONUP, 0, at);
    }
    int TextWidth(const char* text)
    {
        // A tiny canvas will do, since only its device context is used for measuring. The font is
        // the one that menus with font id 0 are expected to draw with. GetTextExtentPoint32A
        // counts both ampersands of "&&", just as the popup draws them.
        Canvas canvas(2, 2);
        SelectObject(canvas.dc(), GetStockObject(ANSI_FIXED_FONT));
        SIZE size = {};
        GetTextExtentPoint32A(canvas.dc(), text, lstrlenA(text), &size);
        return size.cx;
    }
    RECT PopupRect()
    {
        RECT r = {};
        GetWindowRect(popupHwnd, &r);
        return r;
    }

    RecordingListener* ownerListener = nullptr;
    ISkinWindow* owner = nullptr;
    ISkinWindow* popup = nullptr;
    // Kept apart from the popup pointer because the handle can still be asked about with IsWindow
    // after the popup has gone.
    HWND popupHwnd = nullptr;
    IGuiControl* control = nullptr;
    MenuBox* box = nullptr;
};

TEST_F(PopupMenuTest, ADefaultMenuIsItsWidestItemPlusTwentyWideAndItsItemsHigh)
{
    // Counts are compared with a baseline taken at the start, so menus that exist for other
    // reasons do not matter.
    int live = LivePopupMenus();
    ASSERT_NE(Show(FourItems()), nullptr);
    EXPECT_EQ(LivePopupMenus(), live + 1);
    RECT r = PopupRect();
    // An item is its text plus 8 pixels of margin on each side. The popup adds 20 to the widest
    // item and is never narrower than 80.
    int widest = TextWidth("Rename && move") + 16;
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.right - r.left, std::max(widest + 20, 80));
    // Three text items of 20 pixels and a separator of 7 make 67.
    EXPECT_EQ(r.bottom - r.top, 3 * 20 + 7);
    // The menu control fills the popup; the popup fades in and has a drop shadow.
    RECT inside = {};
    control->GetClientRect(&inside);
    EXPECT_EQ(inside.right, r.right - r.left);
    EXPECT_EQ(inside.bottom, r.bottom - r.top);
    EXPECT_EQ(popup->GetShowEffect(), ShowEffect::Fade);
    EXPECT_NE(popup->GetStyle() & SkinWindowStyle::DropShadow, 0);
    EXPECT_EQ(GetWindow(popupHwnd, GW_OWNER), Hwnd(owner));
    EXPECT_EQ(box->ItemId(1), -1) << "a separator";
    EXPECT_EQ(box->ItemId(2), 12);
    // The first item takes 0 to 20 and the separator 20 to 27, so the third entry starts at 27.
    EXPECT_EQ(box->ItemRect(2).top, 27);
}

TEST_F(PopupMenuTest, AStyleSetsTheWidthHeightEffectAndShadow)
{
    // Font id 1, a minimum width of 300 and an item height of 0, which means the height comes from
    // the font: its text height plus 6. A font 16 pixels high would give items of 22 and a popup
    // of 3 * 22 + 7 = 73.
    MenuStyle style = {1, 300, 0, ShowEffect::None, 0, RGB(9, 9, 9), RGB(0, 255, 0), RGB(255, 0, 0),
                       RGB(0, 0, 0), 0};
    ASSERT_NE(Show(FourItems(), &style), nullptr);
    RECT r = PopupRect();
    EXPECT_EQ(r.right - r.left, 300) << "exactly the minimum when it is the widest";
    TEXTMETRICA metrics = {};
    Canvas canvas(2, 2);
    // The system font stands behind font id 1 here, so its metrics give the expected item height.
    SelectObject(canvas.dc(), GetStockObject(SYSTEM_FONT));
    GetTextMetricsA(canvas.dc(), &metrics);
    EXPECT_EQ(r.bottom - r.top, 3 * (metrics.tmHeight + 6) + 7);
    EXPECT_EQ(control->GetFontId(), 1);
    EXPECT_EQ(popup->GetStyle() & SkinWindowStyle::DropShadow, 0);
    EXPECT_TRUE(popup->IsVisible()) << "no effect: shown at once";
}

TEST_F(PopupMenuTest, PaintingDrawsTheBackgroundTheHotItemAndTheSeparator)
{
    MenuStyle style = {0, 0, 20, ShowEffect::None, 0, RGB(255, 255, 255), RGB(0, 255, 0), RGB(255, 0, 0),
                       RGB(0, 0, 0), 0};
    ASSERT_NE(Show(FourItems(), &style), nullptr);
    // y = 30 falls in the third entry, which covers 27 to 47, so index 2 becomes hot; the
    // separator counts as index 1.
    SendMessageA(Hwnd(control), WM_MOUSEMOVE, 0, MAKELPARAM(10, 30));
    EXPECT_EQ(box->HotItem(), 2);
    RECT r = PopupRect();
    Canvas canvas(r.right - r.left, r.bottom - r.top, RGB(1, 1, 1));
    control->Paint(canvas.dc());
    EXPECT_EQ(canvas.At(2, 5), RGB(255, 255, 255)) << "background";
    // The separator covers rows 20 to 27, so its middle is 20 + 7 / 2 = 23. At x = 2 on the same
    // row the background still shows, because the line starts 4 pixels in.
    EXPECT_EQ(canvas.At(4, 23), RGB(255, 0, 0)) << "separator line at the middle, 4 pixels in";
    EXPECT_EQ(canvas.At(2, 23), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(0, 27), RGB(255, 0, 0)) << "frame of the hot item";
    // Just inside the frame, green 0, 255, 0 is mixed half and half with white 255, 255, 255,
    // which rounds to 128, 255, 128.
    EXPECT_EQ(canvas.At(2, 29), RGB(128, 255, 128)) << "half the hot fill over the background";

    // Item texts are data: "Rename && move" shows both ampersands, as the system draws it without prefixes.
    SendMessageA(Hwnd(control), WM_MOUSEMOVE, 0, MAKELPARAM(10, 200));
    // The move to y = 200 lies below the 67 pixel high menu, so no item is hot. Otherwise the
    // frame and fill of the row would differ from the plain text drawn for comparison.
    Canvas drawn(r.right - r.left, r.bottom - r.top, RGB(1, 1, 1));
    control->Paint(drawn.dc());
    Canvas expected(r.right - r.left, r.bottom - r.top, RGB(255, 255, 255));
    // The row of the third entry, 27 to 47, with the 8 pixel text margin on both sides.
    RECT text = {8, 27, r.right - r.left - 8, 47};
    SelectObject(expected.dc(), GetStockObject(ANSI_FIXED_FONT));
    SetBkMode(expected.dc(), TRANSPARENT);
    SetTextColor(expected.dc(), RGB(0, 0, 0));
    DrawTextA(expected.dc(), "Rename && move", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // Counts the pixels of that row that differ, so a failure shows how far the drawing is off
    // rather than stopping at the first pixel.
    int differing = 0;
    for (int y = 27; y < 47; ++y) {
        for (int x = 0; x < r.right - r.left; ++x) {
            differing += drawn.At(x, y) != expected.At(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(PopupMenuTest, AClickReportsTheItemOnceToTheOwnerWindowAndTheMenuGoes)
{
    HMENU menu = FourItems();
    // Taken after the HMENU was made: a bare menu handle is not counted, only one that a popup
    // holds.
    int live = LivePopupMenus();
    ASSERT_NE(Show(menu), nullptr);
    ClickItem(3);
    EXPECT_EQ(ownerListener->Only("OnCommand"), Calls{"OnCommand 0 13"});
    EXPECT_TRUE(IsWindow(popupHwnd)) << "the menu fades out";
    FinishFade();
    EXPECT_FALSE(IsWindow(popupHwnd));
    EXPECT_FALSE(IsMenu(menu)) << "the menu went with its popup";
    EXPECT_EQ(LivePopupMenus(), live);
    // Checked a second time because the first check ran before the fade: the end of the fade must
    // not report the choice again.
    EXPECT_EQ(ownerListener->Only("OnCommand"), Calls{"OnCommand 0 13"});
}

TEST_F(PopupMenuTest, ClicksOnSeparatorsAndEmptySpaceReportNothing)
{
    ASSERT_NE(Show(FourItems()), nullptr);
    // Index 1 is the separator; the release at y = 200 below is past the last item.
    ClickItem(1);
    SendMessageA(Hwnd(control), WM_MOUSEMOVE, 0, MAKELPARAM(5, 200));
    SendMessageA(Hwnd(control), WM_LBUTTONUP, 0, MAKELPARAM(5, 200));
    EXPECT_TRUE(ownerListener->Only("OnCommand").empty());
    EXPECT_TRUE(popup->IsVisible() || IsWindowVisible(popupHwnd));
}

TEST_F(PopupMenuTest, ASubmenuItemIsShownButNeverReportsItsHandleAsAnId)
{
    HMENU menu = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 21, "Inner");
    AppendMenuA(menu, MF_STRING, 11, "Open");
    // With MF_POPUP the id argument carries the submenu's handle. The box must answer -1 for such
    // an item, or a click would report the handle as if it were a command id.
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
    ASSERT_NE(Show(menu), nullptr);
    EXPECT_EQ(box->ItemId(1), -1);
    ClickItem(1);
    EXPECT_TRUE(ownerListener->Only("OnCommand").empty());
    // The first Down makes item 0 hot; the second passes over the submenu item and wraps back to
    // item 0.
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(box->HotItem(), 0) << "skipped like a separator";
    ClickItem(0);
    FinishFade();
    EXPECT_EQ(ownerListener->Only("OnCommand"), Calls{"OnCommand 0 11"});
    // DestroyMenu also destroys submenus, so ending the outer menu is enough.
    EXPECT_FALSE(IsMenu(sub)) << "destroyed with its menu";
}

TEST_F(PopupMenuTest, UpAndDownWrapAndSkipSeparatorsThenEnterChooses)
{
    ASSERT_NE(Show(FourItems()), nullptr);
    // Each step is a key and the index that must be hot after it. Nothing is hot at first, so the
    // first Down takes index 0; index 1, the separator, is skipped both ways, and the ends wrap: 3
    // to 0 going down and 0 to 3 going up. A letter key changes nothing.
    struct Step {
        WPARAM key;
        int hot;
    } steps[] = {{VK_DOWN, 0}, {VK_DOWN, 2}, {VK_DOWN, 3}, {VK_DOWN, 0}, {VK_UP, 3}, {VK_UP, 2}, {VK_UP, 0},
                 {'X', 0}};
    for (const Step& step : steps) {
        Key(step.key);
        EXPECT_EQ(box->HotItem(), step.hot) << "after key " << step.key;
    }
    // From index 0 Down skips the separator to index 2, whose id is 12.
    Key(VK_DOWN);
    Key(VK_RETURN);
    FinishFade();
    EXPECT_EQ(ownerListener->Only("OnCommand"), Calls{"OnCommand 0 12"});
    EXPECT_FALSE(IsWindow(popupHwnd));
}

TEST_F(PopupMenuTest, EscapeClosesWithoutAReport)
{
    int live = LivePopupMenus();
    ASSERT_NE(Show(FourItems()), nullptr);
    // An item is made hot first, so that Escape is shown to drop a choice that Enter would have
    // reported.
    Key(VK_DOWN);
    Key(VK_ESCAPE);
    FinishFade();
    EXPECT_FALSE(IsWindow(popupHwnd));
    EXPECT_TRUE(ownerListener->Only("OnCommand").empty());
    EXPECT_EQ(LivePopupMenus(), live);
}

TEST_F(PopupMenuTest, LosingTheFocusClosesAMenuWithoutOwnerControl)
{
    ASSERT_NE(Show(FourItems()), nullptr);
    EXPECT_EQ(GetFocus(), Hwnd(control));
    // Without an owner control the menu takes the focus itself, and losing it is the signal to
    // close.
    SetFocus(Hwnd(owner));
    FinishFade();
    EXPECT_FALSE(IsWindow(popupHwnd));
    EXPECT_TRUE(ownerListener->Only("OnCommand").empty());
}

TEST_F(PopupMenuTest, AnOwnerControlKeepsTheFocusAndHearsEnterOnce)
{
    IGuiControl* edit = owner->CreateControl(kTestKind, "", 0, nullptr, 5);
    // Must follow the creation of the control directly, since it returns the behaviour of the test
    // control made last.
    RecordingBehaviour* editBehaviour = LastTestBehaviour();
    SetFocus(Hwnd(edit));
    ASSERT_NE(Show(FourItems(), nullptr, edit), nullptr);
    EXPECT_EQ(GetFocus(), Hwnd(edit)) << "the focus goes straight back";
    // Enter with nothing hot: the owner control hears -1 and the menu stays.
    Key(VK_RETURN);
    EXPECT_EQ(editBehaviour->Only("Notify"), Calls{"Notify -1 0"});
    EXPECT_TRUE(IsWindowVisible(popupHwnd));
    SetFocus(Hwnd(owner));
    EXPECT_TRUE(IsWindowVisible(popupHwnd)) << "with an owner control the focus does not close it";
    // Drops the -1 from the first Enter, so that the check below sees just the real choice.
    editBehaviour->calls.clear();
    Key(VK_DOWN);
    Key(VK_RETURN);
    FinishFade();
    EXPECT_EQ(editBehaviour->Only("Notify"), Calls{"Notify 11 0"}) << "once, not again through the click path";
    EXPECT_TRUE(ownerListener->Only("OnCommand").empty());
    EXPECT_FALSE(IsWindow(popupHwnd));
}

// The menu stays on the screen and takes input while it fades out after a choice: whatever comes then (a second
// click, the double-click's second half, another Enter) chooses nothing more.
TEST_F(PopupMenuTest, OneChoicePerMenuWhileItFadesOut)
{
    // The second input of each pair has to fall within the fade; nothing pumps messages between
    // the two, so no timer can end the fade early.
    enum How { TwoClicks, DoubleClick, TwoEnters, ClickThenEnter };
    struct Case {
        How how;
        bool ownerControl;
    } cases[] = {{TwoClicks, false},  {DoubleClick, false}, {TwoEnters, false}, {ClickThenEnter, false},
                 {TwoClicks, true},   {DoubleClick, true},  {TwoEnters, true},  {ClickThenEnter, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << c.how << (c.ownerControl ? " with an owner control" : ""));
        ownerListener->calls.clear();
        IGuiControl* edit = c.ownerControl ? owner->CreateControl(kTestKind, "", 0, nullptr, 5) : nullptr;
        RecordingBehaviour* editBehaviour = c.ownerControl ? LastTestBehaviour() : nullptr;
        ASSERT_NE(Show(FourItems(), nullptr, edit), nullptr);
        // Index 2 is "Rename && move" with id 12. The move below makes it hot for the Enter cases
        // as well as the clicks.
        RECT item = box->ItemRect(2);
        LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        SendMessageA(Hwnd(control), WM_MOUSEMOVE, 0, at);
        if (c.how == TwoEnters) {
            Key(VK_RETURN);
        } else {
            SendMessageA(Hwnd(control), WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(Hwnd(control), WM_LBUTTONUP, 0, at);
        }
        // If the popup were already gone, the second input would reach nothing and the round would
        // prove nothing.
        ASSERT_TRUE(IsWindowVisible(popupHwnd)) << "the menu fades out";
        switch (c.how) {
        case TwoClicks:
            SendMessageA(Hwnd(control), WM_LBUTTONDOWN, MK_LBUTTON, at);
            SendMessageA(Hwnd(control), WM_LBUTTONUP, 0, at);
            break;
        case DoubleClick:
            // The system sends a double click as down, up, double click, up; the first two were
            // sent above.
            SendMessageA(Hwnd(control), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
            SendMessageA(Hwnd(control), WM_LBUTTONUP, 0, at);
            break;
        case TwoEnters:
        case ClickThenEnter:
            Key(VK_RETURN);
            break;
        }
        FinishFade();
        EXPECT_FALSE(IsWindow(popupHwnd));
        if (c.ownerControl) {
            EXPECT_EQ(editBehaviour->Only("Notify"), Calls{"Notify 12 0"});
            // Each round makes its own control with id 5, so this one goes before the next round.
            owner->DestroyControl(edit);
        } else {
            EXPECT_EQ(ownerListener->Only("OnCommand"), Calls{"OnCommand 0 12"});
        }
    }
}

TEST_F(PopupMenuTest, AClickWithAnOwnerControlGoesToTheControl)
{
    IGuiControl* edit = owner->CreateControl(kTestKind, "", 0, nullptr, 5);
    RecordingBehaviour* editBehaviour = LastTestBehaviour();
    ASSERT_NE(Show(FourItems(), nullptr, edit), nullptr);
    // The same click that reports to the owner window elsewhere must here reach just the owner
    // control.
    ClickItem(0);
    FinishFade();
    EXPECT_EQ(editBehaviour->Only("Notify"), Calls{"Notify 11 0"});
    EXPECT_TRUE(ownerListener->Only("OnCommand").empty());
}

TEST_F(PopupMenuTest, AHandlerThatClosesTheMenuRunsWhileTheMenuIsStillThere)
{
    // No effect: choosing hides and ends the popup at once, inside the click's own handlers. The owner's handler
    // then closes the menu again and shows another one.
    MenuStyle style = {0, 0, 20, ShowEffect::None, 0, 0, 0, 0, 0, 0};
    int liveMenus = LivePopupMenus();
    int liveWindows = SkinWindow::Live();
    ASSERT_NE(Show(FourItems(), &style), nullptr);
    ISkinWindow* first = popup;
    // No count is ever -1, so the check below also fails when the handler did not run.
    int menusInside = -1;
    HMENU second = FourItems();
    ownerListener->react = [&](const std::string& call) {
        // Other calls to the listener, such as those caused by showing the second menu, must not
        // run this again.
        if (call.compare(0, 9, "OnCommand") == 0) {
            // Read before the second menu is shown, so the one menu above the baseline is the
            // chosen one, still held during its own report.
            menusInside = LivePopupMenus();
            EXPECT_EQ(manager->DestroyWindow(first), -1) << "already torn down";
            // Goes to the manager directly and not through Show, so popupHwnd still names the
            // first menu for the check after the click.
            EXPECT_NE(manager->ShowPopupMenu(second, owner, nullptr, 0, 0, &style), nullptr);
        }
    };
    ClickItem(0);
    EXPECT_EQ(ownerListener->Only("OnCommand"), Calls{"OnCommand 0 11"});
    EXPECT_EQ(menusInside, liveMenus + 1) << "the chosen menu is held while its choice is delivered";
    EXPECT_FALSE(IsWindow(popupHwnd));
    EXPECT_EQ(LivePopupMenus(), liveMenus + 1) << "only the second menu is left";
    // The owner was already in the baseline; the one extra window is the second popup.
    EXPECT_EQ(SkinWindow::Live(), liveWindows + 1);
}

// Runs messages until the display has gone quiet: what the window system answers to a change of focus or stacking
// (exposures, focus events) arrives a moment later, and a popup must still be on top once it has.
void Settle()
{
    // Each round empties the queue and then waits up to 60 ms for more; a wait that times out
    // means quiet. The limit of 50 rounds keeps a display that never goes quiet from hanging the
    // test, at about 3 seconds of waiting at most.
    for (int round = 0; round < 50; ++round) {
        PumpQueued();
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 60, QS_ALLINPUT) == WAIT_TIMEOUT) {
            return;
        }
    }
}

void MouseInput(DWORD flags)
{
    // SendInput goes through the system's own hit testing, activation and stacking, which messages
    // sent straight to a control bypass. The offsets stay 0, so MOUSEEVENTF_MOVE leaves the cursor
    // where SetCursorPos put it.
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
    Settle();
}

// True when `upper` comes before `lower` in the z-order of the top-level windows.
bool IsAbove(HWND upper, HWND lower)
{
    // GW_HWNDNEXT walks downwards in the z-order, so meeting the lower window on the way proves
    // the order. The same window passed twice gives false.
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == lower) {
            return true;
        }
    }
    return false;
}

TEST_F(PopupMenuTest, APopupOverTheMiddleOfItsOwnerStaysAboveItAndARealClickChoosesARow)
{
    // Like an edit box's suggestions in the middle of a window, and like a menu reporting to its owner window.
    struct Case {
        const char* name;
        bool ownerControl;
        bool editBoxLook;
    } cases[] = {{"with an owner control", true, true}, {"reporting to the owner window", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT editRect = {10, 10, 210, 32};
        IGuiControl* edit = c.ownerControl ? owner->CreateControl(kTestKind, "", 0, &editRect, 5) : nullptr;
        RecordingBehaviour* editBehaviour = c.ownerControl ? LastTestBehaviour() : nullptr;
        SetForegroundWindow(Hwnd(owner));
        if (edit) {
            // The control needs the focus before the menu opens, since the test checks that it
            // still has it afterwards.
            SetFocus(Hwnd(edit));
        }
        // The owner has been on screen for a while, as when the user types into it: a window the display has
        // only just mapped is raised once more when the display reports the mapping.
        Settle();
        // Settling may have recorded calls on the listener, so the clearing comes after it.
        ownerListener->calls.clear();
        MenuStyle look = {0, 0, 20, ShowEffect::Fade, 0, RGB(255, 255, 255), RGB(0, 255, 0), RGB(255, 0, 0),
                          RGB(0, 0, 0), kMenuDefaultWidth};
        ASSERT_NE(Show(FourItems(), c.editBoxLook ? &look : nullptr, edit), nullptr);
        // This ends the fade-in, not a closing fade: the window stays and is fully shown before
        // the stacking is checked.
        FinishFade();
        Settle();

        RECT item = box->ItemRect(2);  // "Rename && move", id 12
        POINT row = {(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        // Item rectangles are in the control's client coordinates, while the cursor and
        // WindowFromPoint use the screen. The popup's top is at 120 and the row's middle at (27 +
        // 47) / 2 = 37, so the click lands at y = 157.
        ClientToScreen(Hwnd(control), &row);
        RECT ownerRect = {};
        GetWindowRect(Hwnd(owner), &ownerRect);
        ASSERT_TRUE(PtInRect(&ownerRect, row)) << "the row lies over the owner window";
        EXPECT_TRUE(IsAbove(popupHwnd, Hwnd(owner)));
        // WindowFromPoint may return the menu control, a child; GA_ROOT leads up to the popup
        // itself.
        EXPECT_EQ(GetAncestor(WindowFromPoint(row), GA_ROOT), popupHwnd);
        if (edit) {
            EXPECT_EQ(GetFocus(), Hwnd(edit)) << "typing goes on in the owner control";
        }

        SetCursorPos(row.x, row.y);
        MouseInput(MOUSEEVENTF_MOVE);
        // Press and release are sent apart so that the stacking can be checked in between: a press
        // that raised the owner would make the release miss the menu.
        MouseInput(MOUSEEVENTF_LEFTDOWN);
        EXPECT_TRUE(IsAbove(popupHwnd, Hwnd(owner))) << "still above once the press has been handled";
        EXPECT_EQ(GetAncestor(WindowFromPoint(row), GA_ROOT), popupHwnd);
        MouseInput(MOUSEEVENTF_LEFTUP);
        // The popup's own timer may have ended the fade while messages were pumped; FinishFade
        // then does nothing.
        FinishFade();
        Settle();
        EXPECT_FALSE(IsWindow(popupHwnd)) << "the choice closed the menu";
        if (edit) {
            EXPECT_EQ(editBehaviour->Only("Notify"), Calls{"Notify 12 0"});
            EXPECT_EQ(GetFocus(), Hwnd(edit));
            EXPECT_TRUE(ownerListener->Only("OnCommand").empty());
            owner->DestroyControl(edit);
        } else {
            EXPECT_EQ(ownerListener->Only("OnCommand"), Calls{"OnCommand 0 12"});
        }
    }
}

TEST_F(PopupMenuTest, NullMenuOrOwnerMakesNoWindow)
{
    int live = SkinWindow::Live();
    // On a refused call the menu is not taken over, so one handle serves both calls and the test
    // destroys it at the end.
    HMENU menu = FourItems();
    EXPECT_EQ(manager->ShowPopupMenu(nullptr, owner, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(manager->ShowPopupMenu(menu, nullptr, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(SkinWindow::Live(), live);
    EXPECT_TRUE(IsMenu(menu)) << "still the caller's";
    DestroyMenu(menu);
}

TEST_F(PopupMenuTest, AMenuStillOpenWhenTheManagerGoesEndsWithIt)
{
    int live = LivePopupMenus();
    ASSERT_NE(Show(FourItems()), nullptr);
    manager->Release();
    // The fixture's reference has been given up, so the pointer is cleared and nothing later goes
    // through it.
    manager = nullptr;
    // No fade is run here: releasing the manager must destroy an open popup and its menu at once.
    EXPECT_FALSE(IsWindow(popupHwnd));
    EXPECT_EQ(LivePopupMenus(), live);
}

}  // namespace

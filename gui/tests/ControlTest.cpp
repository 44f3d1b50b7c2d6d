/*
 * Checks what the generic control makes of window messages, properties, styles, anchors and
 * timers, and what it passes on to its behaviour, its listener and the controls near it. The
 * fixture opens a 200 by 100 window, and Make puts a control of the test kind into it whose
 * RecordingBehaviour writes its calls down as text. Tests send messages straight to the control's
 * window, step the fades with WM_TIMER messages of their own, and compare the recorded strings.
 * The behaviour pointer follows the control made last, so a test with several controls must keep
 * the earlier one itself. Later tests register creators of their own to take in a system edit
 * control and an HTML view.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <commctrl.h>

#include "GuiTestSupport.h"
#include "common/IWebBrowserHost.h"
#include "common/ObjectFactory.h"
#include "gui/SkinWindow.h"
#include "gui/ControlHelpers.h"
#include "gui/GuiControl.h"

namespace {

using Calls = std::vector<std::string>;

BOOL CALLBACK CountChild(HWND, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    // TRUE keeps the enumeration going; FALSE would end it at the first child.
    return TRUE;
}

int CountChildren(HWND parent)
{
    int count = 0;
    // EnumChildWindows goes down into children of children too, so a window left behind deeper
    // down is counted as well.
    EnumChildWindows(parent, CountChild, reinterpret_cast<LPARAM>(&count));
    return count;
}

class ControlTest : public GuiFixture {
protected:
    void SetUp() override
    {
        GuiFixture::SetUp();
        listener = &Listener();
        window = ShownWindow({0, 0, 200, 100}, listener);
        // Drops what opening the window reported, so that the tests see their own effects only.
        listener->calls.clear();
    }
    // A control of the test kind and the behaviour it got.
    IGuiControl* Make(RECT rect, int id = 1, int style = 0, ISkinWindow* in = nullptr)
    {
        IGuiControl* control = (in ? in : window)->CreateControl(kTestKind, "", style, &rect, id);
        // An EXPECT, since the ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_NE(control, nullptr);
        // LastTestBehaviour is overwritten by each creation, so it has to be read right after this
        // one.
        behaviour = LastTestBehaviour();
        return control;
    }
    RECT RectOf(IGuiControl* control)
    {
        RECT r = {};
        control->GetRect(&r);
        return r;
    }
    // KillTimer succeeds only if the timer was there. Asking therefore stops the timer, and a
    // second question would get false.
    static bool TimerRuns(HWND hwnd, UINT_PTR id) { return KillTimer(hwnd, id) != FALSE; }

    RecordingListener* listener = nullptr;
    ISkinWindow* window = nullptr;
    RecordingBehaviour* behaviour = nullptr;
};

// ---- what reaches the behaviour, and what it answers ----

TEST_F(ControlTest, PropertiesCommandsAndNotificationsMakeTheRoundTrip)
{
    IGuiControl* control = Make({10, 10, 60, 30}, 42);
    EXPECT_EQ(control->GetKind(), kTestKind);
    EXPECT_EQ(control->GetId(), 42);
    EXPECT_EQ(control->GetWindow(), window);
    EXPECT_EQ(control->GetBehaviour(), static_cast<IControlBehaviour*>(behaviour));
    // Property 1 is one the test behaviour knows. Property 3 below isn't, and its refusal has to
    // come back as -1.
    EXPECT_EQ(control->SetProperty(1, 1234), 0);
    int value = 0;
    EXPECT_EQ(control->GetProperty(1, &value), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(control->GetProperty(1, nullptr), -1);
    EXPECT_EQ(control->SetProperty(3, 1), -1) << "not the kind's property";
    EXPECT_EQ(control->GetProperty(3, &value), -1);
    EXPECT_EQ(control->Command(7, 20, 22), 42);
    EXPECT_EQ(control->Command(8, 0, 0), -1);
    // The kind reports through its parent window: WM_COMMAND code << 16 | id, heard as OnCommand (id, code).
    EXPECT_EQ(NotifyParent(control, 5), 0);
    // The code travels in the upper 16 bits of wParam, where -1 becomes 0xFFFF. Hearing -1 again
    // shows that the word is read back as a signed number.
    EXPECT_EQ(NotifyParent(control, -1), 0);
    EXPECT_EQ(listener->Only("OnCommand"), (Calls{"OnCommand 42 5", "OnCommand 42 -1"}));
    // Notifications of a system control inside the control reach the behaviour.
    SendMessageA(Hwnd(control), WM_COMMAND, MAKEWPARAM(3, 9), 0);
    // The message carried id 3 in the low word and code 9 in the high one; the behaviour gets the
    // code first.
    EXPECT_EQ(behaviour->Only("Notify"), Calls{"Notify 9 3"});
}

TEST_F(ControlTest, WithoutABehaviourPropertiesAndCommandsAreRefusedAndTextIsKept)
{
    IGuiControl* control = Make({10, 10, 60, 30});
    // From here on the control has to answer by itself, with nobody to ask.
    control->SetBehaviour(nullptr);
    EXPECT_EQ(control->SetProperty(1, 1), -1);
    int value = 0;
    EXPECT_EQ(control->GetProperty(1, &value), -1);
    EXPECT_EQ(control->Command(7, 1, 1), -1);
    Canvas canvas(50, 20);
    EXPECT_EQ(control->Paint(canvas.dc()), -1);
    // The text doesn't depend on a behaviour: the control keeps it when there is none.
    EXPECT_EQ(control->SetText("kept"), 0);
    char text[16] = "";
    EXPECT_EQ(control->GetText(text, sizeof text), 0);
    EXPECT_STREQ(text, "kept");
}

TEST_F(ControlTest, TextAndTagAreCutToTheBufferAndTerminated)
{
    IGuiControl* control = Make({10, 10, 60, 30});
    EXPECT_EQ(control->SetText(nullptr), -1);
    EXPECT_EQ(control->SetText("hello world"), 0);
    char small[6];
    // Filled with x, so that a missing terminator would show in the comparison.
    memset(small, 'x', sizeof small);
    EXPECT_EQ(control->GetText(small, sizeof small), 0);
    // Six bytes hold five characters and the terminator.
    EXPECT_STREQ(small, "hello");
    EXPECT_EQ(control->GetText(nullptr, 5), -1);
    // A size of 0 leaves no room even for the terminator, so it is refused.
    EXPECT_EQ(control->GetText(small, 0), -1);
    control->SetTag("a long tag");
    char tag[4];
    control->GetTag(tag, sizeof tag);
    EXPECT_STREQ(tag, "a l");
    // A behaviour that keeps the text itself answers for it.
    behaviour->keepsText = true;
    control->SetText("own");
    // Once the behaviour keeps the text, both setting and getting go to it, and the control's own
    // "hello world" no longer shows.
    EXPECT_EQ(behaviour->text, "own");
    char whole[16] = "";
    control->GetText(whole, sizeof whole);
    EXPECT_STREQ(whole, "own");
}

TEST_F(ControlTest, InputReachesTheBehaviourAndTabGoesToTheWindow)
{
    IGuiControl* a = Make({10, 10, 60, 30}, 1, ControlStyle::TabStop);
    // Kept here because the next Make points behaviour at b's.
    RecordingBehaviour* first = behaviour;
    IGuiControl* b = Make({70, 10, 120, 30}, 2, ControlStyle::TabStop);
    HWND hwnd = Hwnd(a);
    SetForegroundWindow(Hwnd(window));
    SendMessageA(hwnd, WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
    EXPECT_EQ(GetFocus(), hwnd) << "a click takes the focus";
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(SendMessageA(hwnd, WM_KEYDOWN, 'A', 0), 0);
    // Tab is answered with 0 like a handled key, but it moves the focus to the next tab stop and
    // never reaches the behaviour.
    EXPECT_EQ(SendMessageA(hwnd, WM_KEYDOWN, VK_TAB, 0), 0);
    EXPECT_EQ(GetFocus(), Hwnd(b));
    EXPECT_EQ(first->Only("L"), (Calls{"LButtonDown 3 4", "LButtonUp 5 6"}));
    EXPECT_EQ(first->Only("KeyDown"), Calls{"KeyDown 65"}) << "Tab is the window's";
    // Client timers run under kClientTimerBase plus their id, so a negative id would fall below
    // the range set aside for them.
    EXPECT_EQ(a->SetTimer(-1, 10), -1);
    EXPECT_EQ(a->KillTimer(-1), -1);
    SendMessageA(hwnd, WM_TIMER, kClientTimerBase + 3, 0);
    EXPECT_EQ(first->Only("Timer"), Calls{"Timer 3"});
}

TEST_F(ControlTest, StyleFourSwallowsEnterAndEscape)
{
    IGuiControl* control = Make({10, 10, 60, 30}, 1, ControlStyle::SwallowEnterEsc);
    // 0 means the character was taken, -1 that it is left to others.
    EXPECT_EQ(control->OnChar(VK_RETURN), 0);
    EXPECT_EQ(control->OnChar(VK_ESCAPE), 0);
    EXPECT_EQ(control->OnChar('a'), -1);
    // The style is looked at when the character comes, so taking it away works at once.
    control->SetStyle(0);
    EXPECT_EQ(control->OnChar(VK_RETURN), -1);
}

TEST_F(ControlTest, FontsChangeOnlyToKnownNewIds)
{
    IGuiControl* control = Make({10, 10, 60, 30});
    EXPECT_EQ(control->GetFontId(), 0) << "the skin's font 0 from the start";
    EXPECT_EQ(control->GetFontHandle(), provider->GetFont(0));
    EXPECT_EQ(control->SetFont(77), -1);
    // Font 0 is in use already: the call succeeds, but the behaviour isn't told of a change that
    // didn't happen.
    EXPECT_EQ(control->SetFont(0), 0);
    EXPECT_TRUE(behaviour->Only("FontChanged").empty());
    EXPECT_EQ(control->SetFont(1), 0);
    EXPECT_EQ(control->GetFontId(), 1);
    EXPECT_EQ(behaviour->Only("FontChanged").size(), 1u);
}

// ---- painting ----

TEST_F(ControlTest, PaintDrawsTheBorderTheParentBackgroundThenTheContent)
{
    IGuiControl* control = Make({10, 10, 60, 30}, 1, ControlStyle::Border | ControlStyle::ParentBackground);
    RECT content = {};
    control->GetContentRect(&content);
    // The control is 50 by 20 and its border one pixel wide, so the content runs from 1 to 49.
    EXPECT_EQ(content.left, 1);
    EXPECT_EQ(content.right, 49);
    struct Case {
        float blend;
        // With a blend of -1 the border has its plain blue. At 0.5 it lies halfway to red, and
        // half of 255 is cut to 127 in both channels.
        COLORREF border;
    } cases[] = {{-1.0f, RGB(0, 0, 255)}, {1.0f, RGB(255, 0, 0)}, {0.5f, RGB(127, 0, 127)}};
    for (const Case& c : cases) {
        behaviour->borderBlend = c.blend;
        behaviour->calls.clear();
        // Starts white, a colour none of the checks accept, so a pixel left undrawn is noticed.
        Canvas canvas(50, 20, RGB(255, 255, 255));
        EXPECT_EQ(control->Paint(canvas.dc()), 0);
        EXPECT_EQ(canvas.At(0, 0), c.border) << c.blend;
        EXPECT_EQ(canvas.At(49, 19), c.border) << c.blend;
        EXPECT_EQ(canvas.At(25, 10), RGB(10, 20, 30)) << "the window's background under the content";
        EXPECT_EQ(behaviour->Only("Paint"), Calls{"Paint"});
    }
}

TEST_F(ControlTest, StyleTwoLeavesPaintingToTheSystem)
{
    IGuiControl* control = Make({10, 10, 60, 30}, 1, ControlStyle::NoPaint);
    // -1 means not handled, so the window's own procedure gets to paint.
    EXPECT_EQ(control->OnPaint(), -1);
    EXPECT_EQ(control->OnEraseBkgnd(nullptr), -1);
    control->SetStyle(0);
    // Without the style the control reports the background as erased, so the system doesn't fill
    // it first.
    EXPECT_EQ(control->OnEraseBkgnd(nullptr), 1);
}

// ---- the companion scroll bar ----

TEST_F(ControlTest, StyleEightyMakesOneCompanionScrollBarThatTheControlFeeds)
{
    manager->UnregisterControlKind(ControlKind::ScrollBar);
    // A recording kind takes the scroll bar's place before the style is set, because setting the
    // style is what creates the bar.
    manager->RegisterControlKind(ControlKind::ScrollBar, CreateTestControlOf<ControlKind::ScrollBar>);
    IGuiControl* list = Make({10, 10, 110, 90}, 7);
    list->SetStyle(ControlStyle::VScrollBar);
    // The bar is now the control made last, while the behaviour member still points at the list's.
    RecordingBehaviour* bar = LastTestBehaviour();
    list->SetStyle(ControlStyle::VScrollBar | ControlStyle::TabStop);
    EXPECT_EQ(LastTestBehaviour(), bar) << "set twice, still one companion";
    // The companion isn't handed out by the list, so it is looked up by its place in the z-order,
    // directly above.
    IGuiControl* scrollBar = window->FindControlByHwnd(GetWindow(Hwnd(list), GW_HWNDPREV));
    ASSERT_NE(scrollBar, nullptr) << "the scroll bar lies just above the control";
    EXPECT_EQ(scrollBar->GetKind(), ControlKind::ScrollBar);
    // Companions take their ids from a range of their own.
    EXPECT_GE(scrollBar->GetId(), kCompanionIdFirst);
    EXPECT_EQ(scrollBar->GetBuddy(), list);
    RECT rect = {};
    scrollBar->GetRect(&rect);
    // The list covers 10 to 110 by 10 to 90. One pixel inside its edge the bar ends at 109 and,
    // being 15 wide, starts at 94; it runs from 11 to 89.
    RECT expected = {94, 11, 109, 89};
    EXPECT_TRUE(EqualRect(&rect, &expected));
    RECT content = {};
    list->GetContentRect(&content);
    // In the list's own coordinates the content ends at 84, which is column 94 of the window, just
    // where the bar begins.
    EXPECT_EQ(content.right, 100 - 16);

    list->SetScrollInfo(-1, -1, 5);
    // A value of -1 is left as it is, so only the third argument is passed on.
    EXPECT_EQ(bar->Only("SetProperty"), Calls{"SetProperty 14 5"});
    bar->calls.clear();
    list->SetScrollInfo(100, 10, 3);
    // The third argument, property 14, is sent last, after the other two.
    EXPECT_EQ(bar->Only("SetProperty"), (Calls{"SetProperty 15 100", "SetProperty 16 10", "SetProperty 14 3"}));
    // The way back: what the bar reports to the control ends at the control's behaviour.
    list->OnScroll(4);
    EXPECT_EQ(behaviour->Only("OnScroll"), Calls{"OnScroll 4"});

    // Clicking the scroll bar hands the focus back to its control.
    SetForegroundWindow(Hwnd(window));
    SetFocus(Hwnd(scrollBar));
    EXPECT_EQ(GetFocus(), Hwnd(list));

    int count = 0;
    // Walks through the whole companion range, so a second bar made by the repeated SetStyle would
    // be found.
    for (int id = kCompanionIdFirst; id <= kCompanionIdLast; ++id) {
        count += window->FindControlById(id) != nullptr;
    }
    EXPECT_EQ(count, 1);
    // Read now, because the bar is destroyed with the style and its pointer is no use afterwards.
    int companionId = scrollBar->GetId();
    list->SetStyle(0);
    EXPECT_EQ(window->FindControlById(companionId), nullptr) << "without the style the companion goes";
    // With no bar to feed, the call still succeeds.
    EXPECT_EQ(list->SetScrollInfo(1, 1, 1), 0);
}

// ---- anchors ----

TEST_F(ControlTest, AnchorsToTheWindowFollowItsSize)
{
    IGuiControl* stretch = Make({10, 10, 190, 30}, 1);
    IGuiControl* keep = Make({150, 60, 190, 90}, 2, ControlStyle::KeepSize);
    EXPECT_EQ(stretch->SetAnchor(2, nullptr, 2), -1);
    EXPECT_EQ(stretch->SetAnchor(2, stretch->GetQvWnd(), 0), -1) << "its own window";
    // Edge 0 is the left, 2 the right and 3 the bottom. The control's right edge at 190 is 10 from
    // the window's, and that distance is what the anchor keeps.
    EXPECT_EQ(stretch->SetAnchor(2, window->GetQvWnd(), 2), 0);
    EXPECT_EQ(keep->SetAnchor(2, window->GetQvWnd(), 2), 0);
    EXPECT_EQ(keep->SetAnchor(3, window->GetQvWnd(), 3), 0);
    IWindow* target = nullptr;
    int edge = -1;
    keep->GetAnchor(3, &target, &edge);
    EXPECT_EQ(target, window->GetQvWnd());
    EXPECT_EQ(edge, 3);
    RECT bigger = {0, 0, 300, 150};
    window->SetRect(&bigger);
    RECT s = RectOf(stretch);
    RECT k = RectOf(keep);
    EXPECT_EQ(s.left, 10);
    // The window's right edge is now 300, less the distance of 10. The left edge has no anchor and
    // stays, so the control grows.
    EXPECT_EQ(s.right, 290);
    // With KeepSize the free edge follows: 290 less the width of 40 is 250, and the bottom at 140
    // less the height of 30 gives the top, 110.
    EXPECT_EQ(k.left, 250) << "style 1 keeps the width";
    EXPECT_EQ(k.right, 290);
    EXPECT_EQ(k.top, 110);
    EXPECT_EQ(k.bottom, 140);
    // The system window is where the rectangle says.
    RECT placed = {};
    GetWindowRect(Hwnd(keep), &placed);
    // GetWindowRect answers in screen coordinates, while the control's rectangle is in those of
    // its window.
    MapWindowPoints(HWND_DESKTOP, Hwnd(window), reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_TRUE(EqualRect(&placed, &k));
    keep->ClearAnchor(2);
    keep->ClearAnchor(3);
    window->SetRect(&bigger);
    RECT resized = {0, 0, 200, 100};
    // Back at 200 wide, a right edge still anchored would go to 190 and take the left to 150.
    window->SetRect(&resized);
    EXPECT_EQ(RectOf(keep).left, 250) << "no longer anchored";
}

TEST_F(ControlTest, AnchorChainsMoveControlsAnchoredToControls)
{
    IGuiControl* a = Make({10, 10, 50, 30}, 1);
    IGuiControl* b = Make({60, 10, 90, 30}, 2, ControlStyle::KeepSize);
    IGuiControl* c = Make({100, 10, 120, 30}, 3, ControlStyle::KeepSize);
    b->SetAnchor(0, a->GetQvWnd(), 2);  // b's left stays 10 right of a's right
    // The anchor names b, which is itself anchored, so a move of a has to travel on through b.
    c->SetAnchor(0, b->GetQvWnd(), 2);
    RECT moved = {30, 10, 70, 30};
    // The right edge of a goes from 50 to 70. b keeps its distance of 10 and its width of 30,
    // giving 80 to 110, and c follows b in the same way, giving 120 to 140.
    a->SetRect(&moved);
    EXPECT_EQ(RectOf(b).left, 80);
    EXPECT_EQ(RectOf(b).right, 110);
    EXPECT_EQ(RectOf(c).left, 120);
    EXPECT_EQ(RectOf(c).right, 140);
}

TEST_F(ControlTest, AnchorsInsideAChildWindowAreTakenInThatWindowsCoordinates)
{
    RECT pageRect = {50, 40, 190, 90};
    ISkinWindow* page = manager->CreateWindow(0, &pageRect, nullptr, nullptr, window->GetQvWnd());
    page->Show();
    IGuiControl* a = Make({10, 10, 50, 30}, 1, 0, page);
    IGuiControl* b = Make({60, 10, 90, 30}, 2, ControlStyle::KeepSize, page);
    b->SetAnchor(0, a->GetQvWnd(), 2);
    // The page moves inside its window (a page host places it), then a control of the page moves.
    RECT elsewhere = {5, 5, 145, 55};
    // This shifts the page by 45 left and 35 up. A distance measured in the outer window's
    // coordinates would carry that shift into b's place.
    page->SetRect(&elsewhere);
    RECT moved = {10, 10, 60, 30};
    a->SetRect(&moved);
    // The right edge of a is now 60, plus the distance of 10.
    EXPECT_EQ(RectOf(b).left, 70) << "10 right of a, wherever the page is";
    EXPECT_EQ(RectOf(b).right, 100);
}

// ---- hover and focus ----

TEST_F(ControlTest, FocusFadesInWithinFiveTicksAndOutToExactlyZero)
{
    IGuiControl* a = Make({10, 10, 60, 30}, 1);
    IGuiControl* b = Make({70, 10, 120, 30}, 2);
    SetForegroundWindow(Hwnd(window));
    SetFocus(Hwnd(a));
    EXPECT_EQ(behaviour->Only("SetFocus").size(), 0u) << "b's behaviour is the last one made";
    for (int tick = 0; tick < 5; ++tick) {
        // Sent by hand: no message loop runs in this test, so no real tick comes in between and
        // the count is exact.
        SendMessageA(Hwnd(a), WM_TIMER, kTimerFocusFade, 0);
    }
    EXPECT_FLOAT_EQ(a->GetFocusAmount(), 1.0f);
    EXPECT_FLOAT_EQ(a->GetHighlight(), 1.0f);
    SetFocus(Hwnd(b));
    // Going out is slower than coming in: after seven ticks something is left, and the eighth has
    // to end at exactly 0.
    for (int tick = 0; tick < 7; ++tick) {
        SendMessageA(Hwnd(a), WM_TIMER, kTimerFocusFade, 0);
        EXPECT_GT(a->GetFocusAmount(), 0.0f) << "tick " << tick + 1;
    }
    SendMessageA(Hwnd(a), WM_TIMER, kTimerFocusFade, 0);
    EXPECT_EQ(a->GetFocusAmount(), 0.0f);
    EXPECT_FALSE(TimerRuns(Hwnd(a), kTimerFocusFade)) << "the fade stops at 0";
}

TEST_F(ControlTest, HoverStartsOverTheControlAndItsTimerKeepsWatchingAtFull)
{
    RECT placed = {100, 100, 300, 200};
    window->SetRect(&placed);
    IGuiControl* control = Make({10, 10, 60, 30}, 1);
    // The window stands at (100, 100) and the control at (10, 10) in it, so the cursor is over the
    // control's point (10, 10). The real cursor has to be there too, since the hover tick looks at
    // it and not at the last message.
    SetCursorPos(100 + 20, 100 + 20);
    SendMessageA(Hwnd(control), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_TRUE(control->IsHovered());
    EXPECT_EQ(behaviour->Only("MouseEnter").size(), 1u);
    SendMessageA(Hwnd(control), WM_MOUSEMOVE, 0, MAKELPARAM(11, 10));
    EXPECT_EQ(behaviour->Only("MouseEnter").size(), 1u) << "once per entry";
    for (int tick = 0; tick < 12; ++tick) {
        SendMessageA(Hwnd(control), WM_TIMER, kTimerHoverFade, 0);
    }
    EXPECT_FLOAT_EQ(control->GetHoverAmount(), 1.0f);
    // The probe stops the timer, which does no harm because the tick below is sent by hand.
    EXPECT_TRUE(TimerRuns(Hwnd(control), kTimerHoverFade)) << "a resting cursor is still watched";
    SetCursorPos(5, 5);
    // No leave message is sent: it is the tick that finds the cursor gone.
    SendMessageA(Hwnd(control), WM_TIMER, kTimerHoverFade, 0);
    EXPECT_FALSE(control->IsHovered());
    EXPECT_EQ(behaviour->Only("MouseLeave").size(), 1u);
    EXPECT_LT(control->GetHoverAmount(), 1.0f);
}

// ---- ending ----

TEST_F(ControlTest, AControlDestroyedInsideItsOwnHandlerIsFreedAfterIt)
{
    IGuiControl* control = Make({10, 10, 60, 30}, 1);
    HWND hwnd = Hwnd(control);
    int live = GuiControl::Live();
    int liveInside = -1;
    behaviour->react = [&](const std::string& call) {
        // The recorded call goes on with its coordinates, as in "LButtonUp 1 1", so only the nine
        // letters of the name are compared.
        if (call.compare(0, 9, "LButtonUp") == 0) {
            // The destruction is accepted at once, although the object has to last until the
            // handler has returned.
            EXPECT_EQ(window->DestroyControl(control), 0);
            liveInside = GuiControl::Live();
        }
    };
    // SendMessageA returns after the handler is done, so the checks below see the state after the
    // delayed freeing.
    SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(liveInside, live) << "still there while its handler runs";
    EXPECT_EQ(GuiControl::Live(), live - 1);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(window->FindControlById(1), nullptr);
}

TEST_F(ControlTest, AnUnregisteredKindOrAFailingCreatorAddsNothing)
{
    manager->RegisterControlKind(601, [](IGuiManager*, ISkinWindow*) -> IGuiControl* { return nullptr; });
    // A creator that fails after making its control undoes it.
    manager->RegisterControlKind(603, [](IGuiManager* m, ISkinWindow* parent) -> IGuiControl* {
        // The creator has a control and its child window by now. Returning null without discarding
        // them would leave both behind in the parent.
        DiscardControl(MakeBareControl(m, parent, 603, WS_CHILD));
        return nullptr;
    });
    int live = GuiControl::Live();
    int children = CountChildren(Hwnd(window));
    EXPECT_EQ(window->CreateControl(603, "x", 0, nullptr, 9), nullptr);
    EXPECT_EQ(CountChildren(Hwnd(window)), children) << "its window went too";
    EXPECT_EQ(window->CreateControl(601, "x", 0, nullptr, 9), nullptr);
    // 602 was never registered, unlike 601 and 603, whose creators run and fail.
    EXPECT_EQ(window->CreateControl(602, "x", 0, nullptr, 9), nullptr);
    EXPECT_EQ(GuiControl::Live(), live);
    EXPECT_EQ(window->FindControlById(9), nullptr);
}

}  // namespace

namespace {

// A system edit control taken over as a control, as the edit box kind does.
IGuiControl* CreateNativeEdit(IGuiManager* manager, ISkinWindow* parent)
{
    // Made without a size; the rectangle given to CreateControl places it later.
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent->GetQvWnd()->GetHwnd(),
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    // From here on the edit's messages pass through this window object, which hands on what it
    // doesn't handle to the edit's own procedure.
    window->Subclass(edit);
    auto* behaviour = new RecordingBehaviour();
    LastTestBehaviour() = behaviour;
    IGuiControl* control = manager->CreateControl(window, parent, behaviour, 501);
    // The control is the handler, so this can't be done before it exists.
    window->SetHandler(control);
    // The creator gives up its own references here; the control has to hold others for the window
    // and the behaviour to live on.
    window->Release();
    behaviour->Release();
    return control;
}

TEST_F(ControlTest, ASystemControlInsideKeepsItsOwnProcedureForEverythingElse)
{
    manager->RegisterControlKind(501, CreateNativeEdit);
    RECT rect = {10, 10, 110, 30};
    IGuiControl* edit = window->CreateControl(501, "", 0, &rect, 3);
    RecordingBehaviour* native = LastTestBehaviour();
    HWND hwnd = Hwnd(edit);
    SetWindowTextA(hwnd, "abc");
    // Puts the caret behind "abc" with nothing selected, so that the replacement adds the "d"
    // instead of overwriting something.
    SendMessageA(hwnd, EM_SETSEL, 3, 3);
    SendMessageA(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("d"));
    char text[16] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(edit->SetFont(1), 0);
    // Asked of the edit itself, since it draws its own text and needs to be told about a new font.
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0)), provider->GetFont(1));
    EXPECT_EQ(edit->OnPaint(), 0);
    EXPECT_TRUE(native->Only("Paint").empty()) << "a system control paints itself";
    EXPECT_EQ(window->FindControlByHwnd(hwnd), edit);
    EXPECT_EQ(window->DestroyControl(edit), 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(ControlTest, TooltipsAreToolsOfTheWindowsTooltip)
{
    IGuiControl* control = Make({10, 10, 60, 30});
    HWND tooltip = static_cast<SkinWindow*>(window)->TooltipWindow();
    ASSERT_NE(tooltip, nullptr);
    // This message and TTM_GETTOOLCOUNT carry no pointer, so they can be sent plainly and need no
    // SendToTooltip.
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 20000);
    EXPECT_NE(GetClassLongA(tooltip, GCL_STYLE) & CS_DROPSHADOW, 0u);
    control->SetTooltip("Tip");
    control->SetTooltip("Other tip");
    // The second text replaces the first in the same tool; a null text removes the tool.
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1);
    control->SetTooltip(nullptr);
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

// Anybody can post to a window's tooltip control: a tool record, relayed message or rectangle that did not come
// from the program's own calls carries an address that means nothing here, and is dropped.
TEST_F(ControlTest, ForgedTooltipMessagesChangeNothing)
{
    IGuiControl* control = Make({10, 10, 60, 30});
    HWND tooltip = static_cast<SkinWindow*>(window)->TooltipWindow();
    ASSERT_NE(tooltip, nullptr);
    control->SetTooltip("Tip");
    // If one of the messages got through, the tooltip control would read its record from this
    // address, so merely surviving is part of the test.
    const LPARAM nowhere = 0x0BAD0000;
    const UINT forged[] = {TTM_DELTOOLA, TTM_RELAYEVENT, TTM_GETTOOLINFOA, TTM_SETTOOLINFOA,
                           TTM_ADDTOOLA, TTM_NEWTOOLRECTA, TTM_HITTESTA, TTM_GETTEXTA, TTM_DELTOOLW};
    for (UINT message : forged) {
        // Posting only puts the messages in this thread's queue; the loop below delivers them.
        EXPECT_TRUE(PostMessageA(tooltip, message, 0, nowhere)) << message - WM_USER;
    }
    // And sent from another thread, as another process's would arrive.
    std::thread([&] {
        for (UINT message : forged) {
            DWORD_PTR answer = 0;
            // This thread's owner waits in join without running messages, so a plain SendMessage
            // could leave both threads waiting for each other. The timeout ends each wait.
            SendMessageTimeoutA(tooltip, message, 0, nowhere, SMTO_ABORTIFHUNG, 2000, &answer);
        }
    }).join();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 1) << "the program's own tool is still there";
    // Goes through the same control that dropped the forged records, so the guard must still let
    // the program's own calls in.
    control->SetTooltip(nullptr);
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 0) << "the program's own calls still work";
}

// The browser of an HTML view, seen only through the accelerator hand-off.
class FakeBrowser : public RefCounted<IWebBrowserHost> {
public:
    std::vector<UINT> translated;
    int Create(int, HWND, const char*, IBrowserEvents*) override { return -1; }
    int SetEventHandler(IBrowserEvents*) override { return -1; }
    int Navigate(const char*) override { return -1; }
    IWebBrowser2* GetWebBrowser2() override { return nullptr; }
    IHtmlDocument* GetDocument() override { return nullptr; }
    int WaitComplete(unsigned) override { return -1; }
    int SetRect(const RECT*) override { return -1; }
    int GetHtml(char*, int) override { return -1; }
    int GoBack() override { return -1; }
    int GoForward() override { return -1; }
    int GetLocationURL(char*, int) override { return -1; }
    int TranslateAccelerator(MSG* message) override
    {
        // The key is noted whatever the answer, so the test can tell which presses were offered to
        // the browser.
        translated.push_back(static_cast<UINT>(message->wParam));
        return 1;
    }
    int ExecScript(const char*) override { return -1; }
};

// The creator and the behaviour get no pointer to the test, so the browser reaches them through
// this global, which has to be set before a key is filtered.
FakeBrowser* g_browser = nullptr;

class HtmlViewBehaviour : public RecordingBehaviour {
public:
    int Command(int cmd, intptr_t, intptr_t) override
    {
        return cmd == HtmlViewCommand::GetBrowser ? static_cast<int>(reinterpret_cast<intptr_t>(g_browser)) : -1;
    }
};

IGuiControl* CreateFakeHtmlView(IGuiManager* manager, ISkinWindow* parent)
{
    auto* behaviour = new HtmlViewBehaviour();
    IGuiControl* control = MakeControl(manager, parent, ControlKind::HtmlView, WS_CHILD | WS_VISIBLE, behaviour);
    // The control keeps a reference of its own, so the creator's can go.
    behaviour->Release();
    return control;
}

TEST_F(ControlTest, KeyPressesInAnHtmlViewOfTheForegroundWindowReachItsBrowser)
{
    FakeBrowser browser;
    g_browser = &browser;
    manager->UnregisterControlKind(ControlKind::HtmlView);
    manager->RegisterControlKind(ControlKind::HtmlView, CreateFakeHtmlView);
    RECT rect = {10, 10, 110, 60};
    IGuiControl* view = window->CreateControl(ControlKind::HtmlView, "", 0, &rect, 4);
    IGuiControl* other = Make({120, 10, 160, 30}, 5);
    // The browser's own window lies inside the view.
    HWND inner = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, Hwnd(view), nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(Hwnd(window));
    // The focus is on a child of the view, not on the view itself, so the manager has to find the
    // view from a window inside it.
    SetFocus(inner);
    MSG msg = {inner, WM_KEYDOWN, VK_TAB, 0};
    // The browser was offered the key and answered 1, and the filter passes 0 back.
    EXPECT_EQ(manager->FilterKeyMessage(&msg), 0);
    msg.message = WM_KEYUP;
    manager->FilterKeyMessage(&msg);
    SetFocus(Hwnd(other));
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_DELETE;
    // The message still names the browser's inner window, but the focus is on the other control,
    // so nothing is offered to the browser.
    manager->FilterKeyMessage(&msg);
    EXPECT_EQ(browser.translated, std::vector<UINT>{VK_TAB}) << "key downs in the view only";
    DestroyWindow(inner);
    // The browser is a local of this test, so the pointer mustn't outlast it.
    g_browser = nullptr;
}

}  // namespace

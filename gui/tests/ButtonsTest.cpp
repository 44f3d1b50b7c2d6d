/*
 * Drives push buttons, check boxes and radio buttons with the cursor, the keyboard, window
 * messages and direct calls, and checks what they report, remember and draw. A test makes its
 * controls through the fixture's Make, acts on them, and then reads listener_.commands, the
 * control's properties or a Snapshot of its pixels. The listener is shared by the steps of a test,
 * so a step that counts commands has to start from an emptied list. Where a fade is measured the
 * test calls Timer itself, because the fades move by ticks and a running message loop would add
 * ticks of its own.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "gui/Buttons.h"
#include "gui/tests/KindTestSupport.h"

using namespace kindtest;

namespace {

class ButtonsTest : public KindTest {
protected:
    int Get(IGuiControl* control, int property)
    {
        // GetProperty's own result is dropped. A refused property that leaves the value alone
        // comes back as -99, which no test here expects, so a refusal can't pass for a real -1 or
        // 0.
        int value = -99;
        control->GetProperty(property, &value);
        return value;
    }
    // True when the control's window waits to be repainted.
    bool Dirty(IGuiControl* control) { return GetUpdateRect(HwndOf(control), nullptr, FALSE) != FALSE; }
};

TEST_F(ButtonsTest, AClickThroughTheMouseNotifiesOnceAndAReleaseElsewhereDoesNot)
{
    IGuiControl* button = Make(ControlKind::PushButton, 20, 20, 100, 30, 7, 0, "OK");
    ASSERT_NE(nullptr, button);
    // Coordinates are the control's own: (50, 15) is the middle of the 100 by 30 button.
    ClickControl(button, 50, 15);
    ASSERT_EQ(1u, listener_.commands.size());
    EXPECT_EQ(7, listener_.commands[0].first);
    EXPECT_EQ(0, listener_.commands[0].second);
    // The capture has to be given back with the release, or the mouse would go on belonging to the
    // button.
    EXPECT_EQ(nullptr, GetCapture());

    // Pressed on the button, released beside it.
    listener_.commands.clear();
    POINT on = ScreenPointOf(button, 50, 15);
    // The button is 30 high, so row 80 lies 50 pixels below its lower edge.
    POINT beside = ScreenPointOf(button, 50, 80);
    MoveCursorTo(on.x, on.y);
    PressLeft();
    // The capture is what lets the button hear of a release outside its window and end the press
    // there.
    EXPECT_EQ(HwndOf(button), GetCapture());
    MoveCursorTo(beside.x, beside.y);
    ReleaseLeft();
    EXPECT_TRUE(listener_.commands.empty());
    EXPECT_EQ(nullptr, GetCapture());

    // Released over another window lying on top of the button: a sibling above it, of a class of its own
    // (WindowFromPoint looks through a static control).
    WNDCLASSA coverClass = {};
    coverClass.lpfnWndProc = DefWindowProcA;
    coverClass.hInstance = GetModuleHandleA(nullptr);
    coverClass.lpszClassName = "ButtonsTestCover";
    // The result isn't checked: when the test is repeated in one process the class exists already
    // and this call fails, yet the window below can still be made.
    RegisterClassA(&coverClass);
    // The cover spans columns 80 to 120 of the parent. The button starts at 20, so its own columns
    // 60 to 100 are hidden: column 80 is covered, column 20 is open.
    HWND cover = CreateWindowExA(0, "ButtonsTestCover", "", WS_CHILD | WS_VISIBLE, 80, 20, 40, 30,
                                 window_->GetQvWnd()->GetHwnd(), nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, cover);
    // A new child window starts at the bottom of the z-order, so the cover has to be raised above
    // the button.
    SetWindowPos(cover, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Pump();
    POINT covered = ScreenPointOf(button, 80, 15);
    POINT open = ScreenPointOf(button, 20, 15);
    MoveCursorTo(open.x, open.y);
    PressLeft();
    MoveCursorTo(covered.x, covered.y);
    // The point is inside the button's rectangle, so a test of coordinates alone would click. What
    // counts is the window under the cursor.
    ReleaseLeft();
    EXPECT_TRUE(listener_.commands.empty());
    DestroyWindow(cover);

    // Direct calls take the same path.
    button->GetBehaviour()->LButtonDown(20, 15);
    button->GetBehaviour()->LButtonUp(20, 15);
    // The list was still empty after the covered release, so the one command comes from the direct
    // calls. The cursor rests at (80, 15) of the button, which is uncovered again.
    EXPECT_EQ(1u, listener_.commands.size());
}

TEST_F(ButtonsTest, LatchedButtonsIgnoreTheMouseButClickOnEnterAndSpace)
{
    const int kinds[] = {ControlKind::PushButton, ControlKind::CheckBox, ControlKind::RadioButton};
    int id = 30;
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        listener_.commands.clear();
        // Each round uses a new id, from 31 on, so that a command can be told to come from this
        // round's button.
        IGuiControl* button = Make(kind, 20, 20, 120, 24, ++id, 0, "Latched");
        ASSERT_NE(nullptr, button);
        EXPECT_EQ(0, button->SetProperty(ControlProperty::Latched, 1));
        EXPECT_EQ(1, Get(button, ControlProperty::Latched));
        ClickControl(button, 5, 5);
        EXPECT_TRUE(listener_.commands.empty());

        // Enter through the keyboard, Space straight to the window.
        SetFocus(HwndOf(button));
        TapKey(VK_RETURN);
        // No key-up follows: the click comes with the key-down.
        SendMessageA(HwndOf(button), WM_KEYDOWN, VK_SPACE, 0);
        ASSERT_EQ(2u, listener_.commands.size());
        EXPECT_EQ(id, listener_.commands[1].first);
        if (kind == ControlKind::CheckBox) {
            EXPECT_EQ(0, Get(button, ControlProperty::Checked));  // toggled twice
        }
        if (kind == ControlKind::RadioButton) {
            // A second click leaves a radio button checked, where the check box above has gone
            // back to 0.
            EXPECT_EQ(1, Get(button, ControlProperty::RadioChecked));
        }
        // The next round's button takes the same place, so this one has to go first.
        window_->DestroyControl(button);
    }
}

TEST_F(ButtonsTest, ALatchedPushButtonDrawsItsTextHighlightedAndAFrameOverTheWindowBackground)
{
    IGuiControl* plain = Make(ControlKind::PushButton, 20, 20, 120, 24, 1, ControlStyle::ParentBackground, "Go");
    // Same kind, size, style and text as the first, so that a difference in the pictures comes
    // from the latched flag.
    IGuiControl* latched = Make(ControlKind::PushButton, 20, 60, 120, 24, 2, ControlStyle::ParentBackground, "Go");
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, latched);
    latched->SetProperty(ControlProperty::Latched, 1);
    Snapshot plainLook(plain);
    Snapshot latchedLook(latched);
    // Colour 1 is the ordinary text colour, 4 the highlight and 0 the window background.
    EXPECT_TRUE(plainLook.Contains(SkinColor(1)));
    EXPECT_FALSE(plainLook.Contains(SkinColor(4)));
    EXPECT_EQ(SkinColor(0), plainLook.At(0, 0));  // the window background shows
    EXPECT_EQ(SkinColor(4), latchedLook.At(0, 0));
    // (119, 23) is the last pixel of a 120 by 24 button, the corner opposite to the one before.
    EXPECT_EQ(SkinColor(4), latchedLook.At(119, 23));
    EXPECT_FALSE(latchedLook.ColumnsWith(SkinColor(4), 5, 19).empty());  // the text
    EXPECT_FALSE(latchedLook.Contains(SkinColor(1)));
}

// A message box or another application may take the mouse in the middle of a press (WM_CAPTURECHANGED), or the
// system may cancel it (WM_CANCELMODE): the press is over, no later release clicks, and the pressed look fades.
// A key held down repeats its key-down: only the first of a press clicks.
TEST_F(ButtonsTest, APressWhoseCaptureIsLostOrAHeldKeyClicksNoMoreThanOnce)
{
    const int kinds[] = {ControlKind::PushButton, ControlKind::CheckBox, ControlKind::RadioButton};
    enum Loss { OtherWindowTakesTheMouse, CancelMode };
    int id = 60;
    for (int kind : kinds) {
        for (Loss loss : {OtherWindowTakesTheMouse, CancelMode}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " loss " << loss);
            listener_.commands.clear();
            IGuiControl* button = Make(kind, 20, 20, 120, 24, ++id, 0, "Press");
            ASSERT_NE(nullptr, button);
            const HWND hwnd = HwndOf(button);
            SendMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
            ASSERT_EQ(hwnd, GetCapture());
            // Gives the press fade a tick before the capture goes, so the loss comes in the middle
            // of a running press.
            button->GetBehaviour()->Timer(1);
            if (loss == OtherWindowTakesTheMouse) {
                // Taking the capture for the parent makes the system send WM_CAPTURECHANGED to the
                // button.
                SetCapture(window_->GetQvWnd()->GetHwnd());
            } else {
                SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
            }
            // A full fade takes five steps of 0.2, so six ticks are enough from whatever height
            // the fade had reached.
            for (int tick = 0; tick < 6; ++tick) {
                button->GetBehaviour()->Timer(1);
            }
            // Starts at a value that the check can't accept, so a call that fills in nothing fails
            // the test.
            float blend = -1.0f;
            button->GetBehaviour()->GetBorderBlend(&blend);
            EXPECT_EQ(0.0f, blend) << "the pressed look is gone";
            // KillTimer fails when there is no such timer, which makes it a probe. The control's
            // timer 1 has the system id kClientTimerBase + 1.
            EXPECT_FALSE(KillTimer(hwnd, kClientTimerBase + 1)) << "and so is its timer";
            SendMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
            EXPECT_TRUE(listener_.commands.empty()) << "the release after the loss clicked";
            if (kind == ControlKind::CheckBox) {
                EXPECT_EQ(0, Get(button, ControlProperty::Checked));
            }
            // After the first kind of loss the parent still holds the capture, which would disturb
            // the next round.
            ReleaseCapture();
            window_->DestroyControl(button);
        }
        for (WPARAM key : {VK_RETURN, VK_SPACE}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " key " << key);
            listener_.commands.clear();
            IGuiControl* button = Make(kind, 20, 20, 120, 24, ++id, 0, "Press");
            ASSERT_NE(nullptr, button);
            const HWND hwnd = HwndOf(button);
            SetFocus(hwnd);
            // Bit 30 of lParam is clear: the key was up before, so this is a fresh press.
            SendMessageA(hwnd, WM_KEYDOWN, key, 1);
            for (int repeat = 0; repeat < 5; ++repeat) {
                SendMessageA(hwnd, WM_KEYDOWN, key, 0x40000001);  // the keyboard's repeats
            }
            // Bits 30 and 31 are set, as in a real key-up.
            SendMessageA(hwnd, WM_KEYUP, key, 0xC0000001);
            EXPECT_EQ(1u, listener_.commands.size()) << "one press and five repeats";
            if (kind == ControlKind::CheckBox) {
                // Six clicks would have toggled the box back to 0, so 1 also shows that the
                // repeats did nothing.
                EXPECT_EQ(1, Get(button, ControlProperty::Checked));
            }
            SendMessageA(hwnd, WM_KEYDOWN, key, 1);
            SendMessageA(hwnd, WM_KEYUP, key, 0xC0000001);
            // The key-up ended the first press. Without it the second key-down would count as
            // held.
            EXPECT_EQ(2u, listener_.commands.size()) << "the next press clicks again";
            window_->DestroyControl(button);
        }
    }
}

// The columns of the text colour in the rows of a label drawn by the manager as it stands, in a picture of the
// control's size whose text rectangle is `text`.
std::vector<int> ColumnsOfLabelAsItStands(IGuiManager* manager, IGuiControl* control, const char* label,
                                          RECT text, unsigned format)
{
    RECT client = {};
    control->GetClientRect(&client);
    // The canvas is as large as the control, so its column numbers can be compared with those of a
    // Snapshot.
    Canvas canvas(client.right, client.bottom, RGB(0, 0, 0));
    // DT_NOPREFIX makes this the reference picture: without it DrawText would swallow a single
    // ampersand and underline the character after it.
    manager->DrawText(canvas.dc(), label, lstrlenA(label), &text, SkinColor(1), control->GetFontId(),
                      format | DT_NOPREFIX);
    return canvas.ColumnsWith(SkinColor(1), 0, client.bottom);
}

// Labels are the program's own texts: an ampersand is drawn, not taken as the mark of a mnemonic.
TEST_F(ButtonsTest, LabelsAreDrawnAsTheyStandAmpersandsAndAll)
{
    // Read as mnemonics, "&&&&" would shrink to two ampersands and "&Open" to "Open" with a line
    // under the O, so the columns would differ.
    const char* labels[] = {"Mail & Web", "&&&&", "&Open"};
    // The push button centres its text on one line over its whole width. The check box keeps 20
    // columns for its box and wraps the text in the rest.
    const struct {
        int kind;
        RECT text;
        unsigned format;
    } kinds[] = {{ControlKind::PushButton, {0, 0, 160, 24}, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
                 {ControlKind::CheckBox, {20, 0, 160, 24}, DT_WORDBREAK}};
    int id = 1;
    for (const auto& kind : kinds) {
        for (const char* label : labels) {
            SCOPED_TRACE(testing::Message() << "kind " << kind.kind << " \"" << label << "\"");
            IGuiControl* control = Make(kind.kind, 20, 20, 160, 24, id++, 0, label);
            ASSERT_NE(nullptr, control);
            Snapshot look(control);
            EXPECT_EQ(ColumnsOfLabelAsItStands(manager_, control, label, kind.text, kind.format),
                      look.ColumnsWith(SkinColor(1), 0, 24));
            window_->DestroyControl(control);
        }
    }
}

// Each step sets a radio button's checked flag (or clicks it) and lists what all four then read. Radios 0 and 1
// are group 1 of the test window, radio 2 group 2 of it, radio 3 group 1 of another window.
struct RadioStep {
    const char* what;
    int radio;
    int value;  // -1: a click
    // One flag per radio, in the order of the radios array.
    int checked[4];
    int checkedInGroup1;  // index of the radio GetCheckedRadio(1) names in the test window, or -1
};

TEST_F(ButtonsTest, RadioGroupsKeepOneCheckedPerGroupAndWindow)
{
    // The second window gets a listener of its own, so that its reports can't be counted among the
    // test window's.
    RecordingListener otherListener;
    RECT rect = {520, 100, 720, 200};
    ISkinWindow* other = manager_->CreateWindow(0, &rect, nullptr, &otherListener, nullptr);
    ASSERT_NE(nullptr, other);
    other->Show();
    IGuiControl* radios[4] = {
        Make(ControlKind::RadioButton, 10, 10, 100, 20, 100, 0, "a"),
        Make(ControlKind::RadioButton, 10, 40, 100, 20, 101, 0, "b"),
        Make(ControlKind::RadioButton, 10, 70, 100, 20, 102, 0, "c"),
    };
    RECT r3 = {10, 10, 110, 30};
    radios[3] = other->CreateControl(ControlKind::RadioButton, "d", 0, &r3, 103);
    radios[0]->SetGroup(1);
    radios[1]->SetGroup(1);
    radios[2]->SetGroup(2);
    radios[3]->SetGroup(1);
    ShowWindow(HwndOf(radios[3]), SW_SHOW);
    Pump();

    // The rows build on each other, each starting from the state the one before left, so they
    // can't be reordered. In the fourth, checking radio 1 clears radio 0 of its group and leaves
    // radios 2 and 3 as they were.
    const RadioStep steps[] = {
        {"the other window's radio", 3, 1, {0, 0, 0, 1}, -1},
        {"first of group 1", 0, 1, {1, 0, 0, 1}, 0},
        {"group 2 beside it", 2, 1, {1, 0, 1, 1}, 0},
        {"second of group 1", 1, 1, {0, 1, 1, 1}, 1},
        {"a click on the checked one keeps it", 1, -1, {0, 1, 1, 1}, 1},
        {"a click on the first moves the check", 0, -1, {1, 0, 1, 1}, 0},
        {"unchecking touches no other", 0, 0, {0, 0, 1, 1}, -1},
    };
    for (const RadioStep& step : steps) {
        SCOPED_TRACE(step.what);
        listener_.commands.clear();
        if (step.value < 0) {
            // A click reports one command even on a radio that is checked already, while setting
            // the property below reports none.
            ClickControl(radios[step.radio], 5, 10);
            ASSERT_EQ(1u, listener_.commands.size());
            EXPECT_EQ(radios[step.radio]->GetId(), listener_.commands[0].first);
            EXPECT_EQ(0, listener_.commands[0].second);
        } else {
            EXPECT_EQ(0, radios[step.radio]->SetProperty(ControlProperty::RadioChecked, step.value));
            EXPECT_TRUE(listener_.commands.empty());
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(step.checked[i], Get(radios[i], ControlProperty::RadioChecked)) << "radio " << i;
        }
        // The radios' ids are 100 plus their index, so index 1 is expected as 101. -1 stands for a
        // group with nothing checked.
        EXPECT_EQ(step.checkedInGroup1 < 0 ? -1 : 100 + step.checkedInGroup1, window_->GetCheckedRadio(1));
    }
    EXPECT_EQ(103, other->GetCheckedRadio(1));
    // Each kind answers only its own checked flag.
    EXPECT_EQ(-1, radios[0]->SetProperty(ControlProperty::Checked, 1));
    // The window was made with otherListener, a local of this test, so it has to go before that
    // does.
    manager_->DestroyWindow(other);
}

TEST_F(ButtonsTest, ACheckBoxTogglesOnEveryClickAndRedrawsOnlyOnAChange)
{
    IGuiControl* box = Make(ControlKind::CheckBox, 20, 20, 150, 20, 5, 0, "Remember");
    ASSERT_NE(nullptr, box);
    ClickControl(box, 5, 7);
    EXPECT_EQ(1, Get(box, ControlProperty::Checked));
    // Column 60 is on the text, beyond the 20 columns of the box: the label clicks as well.
    ClickControl(box, 60, 7);
    EXPECT_EQ(0, Get(box, ControlProperty::Checked));
    EXPECT_EQ(2u, listener_.commands.size());
    EXPECT_EQ(-1, box->SetProperty(ControlProperty::RadioChecked, 1));

    Pump();
    // Empties the update region, so that what Dirty finds next can only come from the property
    // calls.
    ValidateRect(HwndOf(box), nullptr);
    // Two clicks have left the box at 0, so this is accepted but changes nothing, and no repaint
    // is due.
    EXPECT_EQ(0, box->SetProperty(ControlProperty::Checked, 0));
    EXPECT_FALSE(Dirty(box));
    EXPECT_EQ(0, box->SetProperty(ControlProperty::Checked, 1));
    EXPECT_TRUE(Dirty(box));
    EXPECT_EQ(2u, listener_.commands.size());  // setting the property reports nothing
}

TEST_F(ButtonsTest, ACheckBoxNarrowerThanItsTextColumnDrawsItsBoxOnly)
{
    // At 18 wide the control ends before column 20, where the text would start.
    IGuiControl* narrow = Make(ControlKind::CheckBox, 20, 20, 18, 20, 1, 0, "Hidden text");
    IGuiControl* wide = Make(ControlKind::CheckBox, 20, 50, 150, 20, 2, 0, "Shown text");
    Snapshot narrowLook(narrow);
    Snapshot wideLook(wide);
    // The unchecked box is the blend of colours 5 and 4 at amount 0. The checked one shows colour
    // 4 at the same point.
    EXPECT_EQ(manager_->BlendColors(5, 4, 0.0f), narrowLook.At(6, 7));  // the unchecked box
    EXPECT_FALSE(narrowLook.Contains(SkinColor(1)));
    EXPECT_TRUE(wideLook.Contains(SkinColor(1)));
    wide->SetProperty(ControlProperty::Checked, 1);
    Snapshot checked(wide);
    EXPECT_EQ(SkinColor(4), checked.At(6, 7));
}

TEST_F(ButtonsTest, ThePressFadeGrowsWhileHeldOverTheButtonAndItsTimerStopsAfterTheRelease)
{
    IGuiControl* button = Make(ControlKind::PushButton, 20, 20, 100, 30, 8, ControlStyle::Border, "Hold");
    ASSERT_NE(nullptr, button);
    const POINT over = ScreenPointOf(button, 50, 15);
    MoveCursorTo(over.x, over.y);
    // The fade grows only while the button is hovered, so without this the steps below would mean
    // nothing.
    ASSERT_TRUE(button->IsHovered());
    IControlBehaviour* behaviour = button->GetBehaviour();
    float fade = -1;
    // From here on no message is run: the timer steps are the test's own calls.
    behaviour->LButtonDown(50, 15);
    // Each tick adds 0.2, and the sixth shows that the value stops at 1.
    const float rising[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float expected : rising) {
        behaviour->Timer(1);
        ASSERT_EQ(0, behaviour->GetBorderBlend(&fade));
        EXPECT_FLOAT_EQ(expected, fade);
    }
    // The cursor leaves: the control's hover tick notices.
    SetCursorPos(700, 700);
    SendMessageA(HwndOf(button), WM_TIMER, kTimerHoverFade, 0);
    ASSERT_FALSE(button->IsHovered());
    // The press is still on but the cursor is away, so the fade turns round: 1.0 becomes 0.8, and
    // the four ticks below take it to 0.
    behaviour->Timer(1);
    behaviour->GetBorderBlend(&fade);
    EXPECT_FLOAT_EQ(0.8f, fade);
    for (int i = 0; i < 4; ++i) {
        behaviour->Timer(1);
    }
    behaviour->GetBorderBlend(&fade);
    // Compared exactly: a rest left over from repeated subtraction of 0.2 would fail here.
    EXPECT_EQ(0.0f, fade);
    behaviour->Timer(1);  // still held: the timer keeps running
    // The probe stops the timer it finds, so the next line has to start it again. Otherwise the
    // check after the release would pass whether or not the button had stopped it.
    EXPECT_TRUE(KillTimer(HwndOf(button), kClientTimerBase + 1));
    button->SetTimer(1, 30);

    behaviour->LButtonUp(-50, -50);
    behaviour->Timer(1);
    EXPECT_FALSE(KillTimer(HwndOf(button), kClientTimerBase + 1));  // stopped by the button itself
    EXPECT_TRUE(listener_.commands.empty());
}

TEST_F(ButtonsTest, ImagePropertiesNameSkinImages)
{
    skin_->AddImage(50, 8, 8, 24, RGB(200, 0, 0));
    skin_->AddImage(51, 8, 8, 24, RGB(0, 200, 0));
    IGuiControl* button = Make(ControlKind::PushButton, 20, 20, 40, 40, 9, ControlStyle::ImageMode, "");
    // -1 is the property's own answer for no image, since Get gives -99 when nothing is filled in.
    EXPECT_EQ(-1, Get(button, ControlProperty::ButtonImage1));
    EXPECT_EQ(0, button->SetProperty(ControlProperty::ButtonImage1, 50));
    EXPECT_EQ(0, button->SetProperty(ControlProperty::ButtonImage2, 51));
    EXPECT_EQ(50, Get(button, ControlProperty::ButtonImage1));
    EXPECT_EQ(51, Get(button, ControlProperty::ButtonImage2));
    EXPECT_EQ(-1, button->SetProperty(ControlProperty::Checked, 1));
    EXPECT_EQ(-1, button->SetProperty(ControlProperty::Image, 50));
    {
        Snapshot look(button);
        // Each image is one flat colour, so a single pixel in the middle tells which was drawn.
        EXPECT_EQ(RGB(200, 0, 0), look.At(20, 20));  // the normal image, the hot one at hover 0
    }
    // Held down over the button with the press fade full: the pressed image covers the hot one.
    skin_->AddImage(52, 8, 8, 24, RGB(0, 0, 200));
    button->SetProperty(ControlProperty::ButtonImage3, 52);
    const POINT over = ScreenPointOf(button, 20, 20);
    MoveCursorTo(over.x, over.y);
    ASSERT_TRUE(button->IsHovered());
    button->GetBehaviour()->LButtonDown(20, 20);
    // Five steps of 0.2 bring the press fade to full.
    for (int i = 0; i < 5; ++i) {
        button->GetBehaviour()->Timer(1);
    }
    {
        Snapshot look(button);
        EXPECT_EQ(RGB(0, 0, 200), look.At(20, 20));
    }
    // Released outside, so the press ends without a click.
    button->GetBehaviour()->LButtonUp(-10, -10);

    // A new check box starts with the skin's box images 0, 1 and 2, a radio button with 3, 4 and 5.
    for (int image = 0; image < 6; ++image) {
        skin_->AddImage(image, 12, 12, 24, RGB(image * 40, 0, 0));
    }
    IGuiControl* box = Make(ControlKind::CheckBox, 20, 80, 100, 20, 10);
    IGuiControl* radio = Make(ControlKind::RadioButton, 20, 110, 100, 20, 11);
    EXPECT_EQ(0, Get(box, ControlProperty::ButtonImage1));
    // The second and third properties are crossed against the skin's numbering: ButtonImage2
    // starts with image 2 and ButtonImage3 with image 1, and likewise 5 and 4 for the radio
    // button.
    EXPECT_EQ(2, Get(box, ControlProperty::ButtonImage2));
    EXPECT_EQ(1, Get(box, ControlProperty::ButtonImage3));
    EXPECT_EQ(3, Get(radio, ControlProperty::ButtonImage1));
    EXPECT_EQ(5, Get(radio, ControlProperty::ButtonImage2));
    EXPECT_EQ(4, Get(radio, ControlProperty::ButtonImage3));
}

}  // namespace

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/ObjectList.h"
#include "gui/GuiControl.h"
#include "gui/NativeKinds.h"
#include "gui/tests/KindTestSupport.h"
#include "gui/tests/UnreadableFrees.h"

using namespace kindtest;

namespace {

class TextItem : public PlainListItem<ITextItem> {
public:
    explicit TextItem(const std::string& text) : text_(text) {}
    const char* GetText() override { return text_.c_str(); }

private:
    std::string text_;
};

class EditBoxTest : public KindTest {
protected:
    void SetUp() override
    {
        KindTest::SetUp();
        list_ = NewObjectList();
        ASSERT_NE(nullptr, list_);
        MakeEditBox();
    }
    // The box with the list as its suggestions, and the focus, as when the user types into it.
    void MakeEditBox()
    {
        edit_ = Make(ControlKind::EditBox, 20, 20, 200, 22, 11, ControlStyle::TabStop);
        ASSERT_NE(nullptr, edit_);
        EXPECT_EQ(0, edit_->SetProperty(ControlProperty::Suggestions, reinterpret_cast<intptr_t>(list_)));
        behaviour_ = static_cast<EditBox*>(edit_->GetBehaviour());
        ClickControl(edit_, 10, 10);
        ASSERT_EQ(HwndOf(edit_), GetFocus());
    }
    void TearDown() override
    {
        KindTest::TearDown();
        if (list_) {
            list_->RemoveAll();
            list_->Release();
        }
    }
    void Fill(const std::vector<std::string>& texts)
    {
        for (const std::string& text : texts) {
            TextItem* item = new TextItem(text);
            list_->Insert(item, false);
            item->Release();
        }
    }
    // Types the text as the user does: the box is emptied, then each character is a key press and release.
    void Type(const char* text)
    {
        edit_->SetText("");
        for (const char* c = text; *c; ++c) {
            TapKey(static_cast<WORD>(VkKeyScanA(*c) & 0xFF));
        }
    }
    std::string Text()
    {
        char text[256] = "";
        edit_->GetText(text, sizeof text);
        return text;
    }
    HWND PopupHwnd() { return behaviour_->Popup() ? behaviour_->Popup()->GetQvWnd()->GetHwnd() : nullptr; }

    IObjectList* list_ = nullptr;
    IGuiControl* edit_ = nullptr;
    EditBox* behaviour_ = nullptr;
};

struct SuggestionCase {
    const char* typed;
    std::vector<std::string> offered;  // empty: no popup stays open
};

TEST_F(EditBoxTest, SuggestionsAreTheMatchesNearestTheEndOfTheList)
{
    Fill({"a", "ab", "abc"});
    const SuggestionCase cases[] = {
        {"a", {"abc", "ab", "a"}},
        {"ab", {"abc", "ab"}},
        {"abc", {}},  // one match, equal to the text: nothing left to complete
        {"x", {}},
    };
    for (const SuggestionCase& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_EQ(c.typed, Text());
        if (c.offered.empty()) {
            EXPECT_EQ(nullptr, behaviour_->Popup());
        } else {
            ASSERT_NE(nullptr, behaviour_->Popup());
            EXPECT_EQ(c.offered, behaviour_->Offered());
            EXPECT_TRUE(IsWindowVisible(PopupHwnd()));
            EXPECT_EQ(HwndOf(edit_), GetFocus());  // typing goes on in the box
        }
        TapKey(VK_ESCAPE);
    }
}

TEST_F(EditBoxTest, OnlyTheTenNearestTheEndAreOfferedAndTheSameTextIsNotRebuilt)
{
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i) {
        many.push_back("item" + std::to_string(i));
    }
    Fill(many);
    Type("i");
    ASSERT_NE(nullptr, behaviour_->Popup());
    ASSERT_EQ(10u, behaviour_->Offered().size());
    EXPECT_EQ("item24", behaviour_->Offered().front());
    EXPECT_EQ("item15", behaviour_->Offered().back());
    // As wide as the box's client area.
    RECT popup = {};
    GetWindowRect(PopupHwnd(), &popup);
    RECT client = {};
    GetClientRect(HwndOf(edit_), &client);
    EXPECT_EQ(client.right, popup.right - popup.left);

    const HWND shown = PopupHwnd();
    edit_->SetText("I");
    SendMessageA(HwndOf(edit_), WM_KEYUP, 'I', 0);
    EXPECT_EQ(shown, PopupHwnd());
    // Up and Down move the highlight without a rebuild.
    TapKey(VK_DOWN);
    TapKey(VK_DOWN);
    TapKey(VK_UP);
    EXPECT_EQ(shown, PopupHwnd());
    EXPECT_EQ("I", Text());
    // Enter on the highlighted item puts it into the box, caret at the end, and confirms nothing.
    TapKey(VK_RETURN);
    EXPECT_EQ("item24", Text());
    DWORD end = 0;
    SendMessageA(HwndOf(edit_), EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(6u, end);
    EXPECT_EQ(nullptr, behaviour_->Popup());
    EXPECT_TRUE(listener_.commands.empty());
}

TEST_F(EditBoxTest, AClickOnASuggestionPutsItIntoTheBox)
{
    Fill({"north", "nothing", "notes"});
    // At the bottom of the window, so that the popup drops below it as the search box's does.
    RECT bottom = {20, 276, 220, 298};
    edit_->SetRect(&bottom);
    ClickControl(edit_, 10, 10);
    Type("no");  // the second letter replaced the first popup by one without an effect
    ASSERT_NE(nullptr, behaviour_->Popup());
    ASSERT_EQ(std::vector<std::string>({"notes", "nothing", "north"}), behaviour_->Offered());
    for (int i = 0; i < 10; ++i) {
        Pump();  // the first popup fades out above the second
    }
    RECT where = {};
    GetWindowRect(PopupHwnd(), &where);
    const POINT row = {where.left + 20, where.top + 16 + 8};  // the second row
    ASSERT_EQ(PopupHwnd(), GetAncestor(WindowFromPoint(row), GA_ROOT));
    ClickAt(row.x, row.y);
    for (int i = 0; i < 10; ++i) {
        Pump();
    }
    EXPECT_EQ("nothing", Text());
    EXPECT_EQ(nullptr, behaviour_->Popup());
    EXPECT_TRUE(listener_.commands.empty());
}

TEST_F(EditBoxTest, EnterConfirmsTheTextAndEscapeClosesThePopup)
{
    Fill({"alpha", "beta"});
    TapKey(VK_RETURN);  // no popup: confirmed
    ASSERT_EQ(1u, listener_.commands.size());
    EXPECT_EQ(11, listener_.commands[0].first);
    EXPECT_EQ(0, listener_.commands[0].second);

    Type("b");
    ASSERT_NE(nullptr, behaviour_->Popup());
    TapKey(VK_ESCAPE);
    EXPECT_EQ(nullptr, behaviour_->Popup());
    EXPECT_EQ("b", Text());

    Type("a");
    ASSERT_NE(nullptr, behaviour_->Popup());
    listener_.commands.clear();
    TapKey(VK_RETURN);  // nothing highlighted: the typed text is confirmed
    ASSERT_EQ(1u, listener_.commands.size());
    EXPECT_EQ(0, listener_.commands[0].second);
    EXPECT_EQ("a", Text());

    // Command 15 and a double click show the suggestions for the text as it stands.
    TapKey(VK_ESCAPE);
    edit_->SetText("");
    EXPECT_EQ(0, edit_->Command(EditBoxCommand::ShowSuggestions, 0, 0));
    ASSERT_NE(nullptr, behaviour_->Popup());
    EXPECT_EQ(std::vector<std::string>({"beta", "alpha"}), behaviour_->Offered());
    EXPECT_EQ(0, edit_->Command(3, 0, 0));  // every command answers 0
    TapKey(VK_ESCAPE);
    ASSERT_EQ(nullptr, behaviour_->Popup());
    SendMessageA(HwndOf(edit_), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_NE(nullptr, behaviour_->Popup());
}

TEST_F(EditBoxTest, TheFocusMovingToAnotherControlClosesThePopup)
{
    Fill({"one", "two"});
    IGuiControl* other = Make(ControlKind::EditBox, 20, 200, 200, 22, 12);
    ASSERT_NE(nullptr, other);
    ClickControl(edit_, 10, 10);
    Type("t");
    ASSERT_NE(nullptr, behaviour_->Popup());
    ClickControl(other, 10, 10);
    EXPECT_EQ(nullptr, behaviour_->Popup());
}

TEST_F(EditBoxTest, APopupDoesNotOutliveItsEditBox)
{
    Fill({"one", "two"});
    Type("o");
    ASSERT_NE(nullptr, behaviour_->Popup());
    const HWND popup = PopupHwnd();
    RECT where = {};
    GetWindowRect(popup, &where);
    window_->DestroyControl(edit_);
    edit_ = nullptr;
    for (int i = 0; i < 10; ++i) {
        Pump();
    }
    EXPECT_FALSE(IsWindow(popup) && IsWindowVisible(popup));
    // A click where the suggestion stood reaches no edit box that is gone.
    ClickAt(where.left + 10, where.top + 8);
    EXPECT_TRUE(listener_.commands.empty());
}

TEST_F(EditBoxTest, APopupStillFadingAfterItsEditBoxWentHearsNothingMore)
{
    // The box's memory cannot be read once it is destroyed: a popup that used it afterwards would fault, and the
    // fault is counted even where the window system swallows it.
    window_->DestroyControl(edit_);
    {
        UnreadableFrees controls(sizeof(GuiControl));
        MakeEditBox();
    }
    ASSERT_FALSE(HasFatalFailure());
    const void* box = dynamic_cast<void*>(edit_);
    ASSERT_TRUE(UnreadableFrees::Holds(box)) << "the box is not on pages of its own";
    const long faultsBefore = UnreadableFrees::ReadsAfterFree();
    Fill({"one", "two"});
    Type("o");
    ASSERT_NE(nullptr, behaviour_->Popup());
    const HWND popup = PopupHwnd();
    const HWND menu = GetWindow(popup, GW_CHILD);
    ASSERT_NE(nullptr, menu);
    RECT where = {};
    GetWindowRect(popup, &where);
    window_->DestroyControl(edit_);
    edit_ = nullptr;
    ASSERT_TRUE(UnreadableFrees::IsUnreadable(box)) << "the box is not gone";
    ASSERT_TRUE(IsWindowVisible(popup)) << "the popup should still be fading out";
    // The focus, a click and Enter on the fading popup: each would reach the box that is gone.
    SetFocus(menu);
    ClickAt(where.left + 10, where.top + 8);
    SendMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    for (int i = 0; i < 10; ++i) {
        Pump();
    }
    EXPECT_TRUE(listener_.commands.empty());
    EXPECT_EQ(faultsBefore, UnreadableFrees::ReadsAfterFree()) << "the popup read the box that is gone";
    EXPECT_FALSE(IsWindow(popup) && IsWindowVisible(popup));
}

TEST_F(EditBoxTest, KeyReleasesThatMatchNothingLeaveNoMenuBehind)
{
    Fill({"zebra"});
    edit_->SetText("q");
    // A menu made and freed before and after: freed user handles are handed out again, so a leak of the
    // menus in between would show as a new handle far from the first.
    HMENU before = CreatePopupMenu();
    DestroyMenu(before);
    for (int i = 0; i < 100; ++i) {
        SendMessageA(HwndOf(edit_), WM_KEYUP, 'Q', 0);
    }
    EXPECT_EQ(nullptr, behaviour_->Popup());
    HMENU after = CreatePopupMenu();
    DestroyMenu(after);
    EXPECT_LT(std::abs(static_cast<int>(LOWORD(reinterpret_cast<UINT_PTR>(after))) -
                       static_cast<int>(LOWORD(reinterpret_cast<UINT_PTR>(before)))),
              10);

    // The same with an empty list.
    list_->RemoveAll();
    for (int i = 0; i < 100; ++i) {
        SendMessageA(HwndOf(edit_), WM_KEYUP, 'Q', 0);
    }
    HMENU last = CreatePopupMenu();
    DestroyMenu(last);
    EXPECT_LT(std::abs(static_cast<int>(LOWORD(reinterpret_cast<UINT_PTR>(last))) -
                       static_cast<int>(LOWORD(reinterpret_cast<UINT_PTR>(before)))),
              10);
}

TEST_F(EditBoxTest, TheSuggestionListIsKeptWithAReference)
{
    const int before = list_->GetRefCount();
    IObjectList* other = NewObjectList();
    EXPECT_EQ(0, edit_->SetProperty(ControlProperty::Suggestions, reinterpret_cast<intptr_t>(other)));
    EXPECT_EQ(before - 1, list_->GetRefCount());
    EXPECT_EQ(2, other->GetRefCount());
    int held = 0;
    EXPECT_EQ(0, edit_->GetProperty(ControlProperty::Suggestions, &held));
    EXPECT_EQ(reinterpret_cast<intptr_t>(other), held);
    EXPECT_EQ(0, edit_->SetProperty(ControlProperty::Suggestions, 0));
    EXPECT_EQ(1, other->GetRefCount());
    other->Release();
    EXPECT_EQ(-1, edit_->SetProperty(ControlProperty::HotKey, 0));
    // Without a list there is no popup.
    Type("x");
    EXPECT_EQ(nullptr, behaviour_->Popup());
}

class HotKeyBoxTest : public KindTest {};

TEST_F(HotKeyBoxTest, TheBoxRecordsKeysInTheHotKeyWordForm)
{
    IGuiControl* box = Make(ControlKind::HotKeyBox, 20, 20, 150, 22, 13, ControlStyle::NoPaint);
    ASSERT_NE(nullptr, box);
    char className[64] = "";
    GetClassNameA(HwndOf(box), className, sizeof className);
    EXPECT_STREQ(HOTKEY_CLASSA, className);
    EXPECT_EQ(0, box->Command(HotKeyBoxCommand::SetRules, HKCOMB_NONE, HOTKEYF_ALT));
    ClickControl(box, 10, 10);
    ASSERT_EQ(HwndOf(box), GetFocus());

    // F5 alone becomes Alt+F5 under those rules.
    listener_.commands.clear();
    TapKey(VK_F5);
    int value = 0;
    EXPECT_EQ(0, box->GetProperty(ControlProperty::HotKey, &value));
    EXPECT_EQ(0x474, value);
    ASSERT_FALSE(listener_.commands.empty());
    EXPECT_EQ(13, listener_.commands[0].first);
    EXPECT_EQ(0, listener_.commands[0].second);

    // Alt+F5 pressed as such, through the system keys.
    box->SetProperty(ControlProperty::HotKey, 0);
    listener_.commands.clear();
    Key(VK_MENU, false);
    Key(VK_F5, false);
    Key(VK_F5, true);
    Key(VK_MENU, true);
    box->GetProperty(ControlProperty::HotKey, &value);
    EXPECT_EQ(0x474, value);
    EXPECT_FALSE(listener_.commands.empty());

    // Ctrl+Shift+F7 pressed: the settings' encoding, 0x200 Ctrl | 0x100 Shift | the key.
    box->SetProperty(ControlProperty::HotKey, 0);
    Key(VK_CONTROL, false);
    Key(VK_SHIFT, false);
    Key(VK_F7, false);
    Key(VK_F7, true);
    Key(VK_SHIFT, true);
    Key(VK_CONTROL, true);
    box->GetProperty(ControlProperty::HotKey, &value);
    EXPECT_EQ(0x376, value);
    // Set and read back.
    EXPECT_EQ(0, box->SetProperty(ControlProperty::HotKey, 0x0841));  // an extended key, A
    box->GetProperty(ControlProperty::HotKey, &value);
    EXPECT_EQ(0x0841, value);
    EXPECT_EQ(-1, box->SetProperty(ControlProperty::Suggestions, 0));
    EXPECT_EQ(0, box->Command(1, 0, 0));
}

}  // namespace

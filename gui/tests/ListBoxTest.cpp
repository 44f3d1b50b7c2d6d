/*
 * Drives a list box through its integer Command calls, real mouse and key input, and painted
 * snapshots, then reads back what it selected, scrolled, reported or drew. MakeList sizes the
 * control to whole rows, so the tests can state positions in multiples of rowHeight_ instead of
 * pixels. Commands speak of items by id, while expected positions are indexes; the two part
 * company once an item is removed, and GetItemIndex converts between them. What the list tells its
 * owner arrives in the fixture's listener_, which keeps adding up until a test clears it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/ListBox.h"
#include "gui/tests/KindTestSupport.h"

using namespace kindtest;

namespace {

class ListBoxTest : public KindTest {
protected:
    // A list of exactly `rows` whole rows, filled with `count` items "Item n".
    IGuiControl* MakeList(int rows, int count, int style = 0)
    {
        // The height of 100 is provisional: the row height is read from the finished control, and
        // only then can the final rectangle be worked out.
        IGuiControl* list = Make(ControlKind::ListBox, 10, 10, 250, 100, 9, style);
        if (!list) {
            return nullptr;
        }
        rowHeight_ = static_cast<ListBox*>(list->GetBehaviour())->RowHeight();
        // A border takes 2 pixels of the height, so they are added to keep the rows whole. With 10
        // rows of 16 pixels the bottom is 170, or 172 with a border.
        RECT rect = {10, 10, 260, 10 + rows * rowHeight_ + (style & ControlStyle::Border ? 2 : 0)};
        list->SetRect(&rect);
        for (int i = 0; i < count; ++i) {
            const std::string text = "Item " + std::to_string(i);
            // Data starts at 1000 so that it cannot be mistaken for an id or an index, which both
            // start at 0.
            list->Command(ListBoxCommand::AddItem, reinterpret_cast<intptr_t>(text.c_str()), 1000 + i);
        }
        Pump();
        return list;
    }
    int Cmd(IGuiControl* list, int cmd, intptr_t a = 0, intptr_t b = 0) { return list->Command(cmd, a, b); }
    int FirstVisibleIndex(IGuiControl* list)
    {
        // GetFirstVisible answers with an id. After a removal leaves ids 0, 2, 3, id 2 stands at
        // index 1, so the lookup is needed before comparing positions.
        return Cmd(list, ListBoxCommand::GetItemIndex, Cmd(list, ListBoxCommand::GetFirstVisible));
    }
    int rowHeight_ = 0;
};

TEST_F(ListBoxTest, ItemsGetIdsAndDataThatClearStartsAgain)
{
    IGuiControl* list = MakeList(10, 3);
    ASSERT_NE(nullptr, list);
    EXPECT_GT(rowHeight_, 8);
    EXPECT_EQ(10, Cmd(list, ListBoxCommand::GetVisibleRowCount));
    EXPECT_EQ(3, Cmd(list, ListBoxCommand::GetCount));
    EXPECT_EQ(1, Cmd(list, ListBoxCommand::GetItemId, 1));
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::GetItemId, 3));
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::GetItemId, -1));
    EXPECT_EQ(1002, Cmd(list, ListBoxCommand::GetItemData, 2));
    // An unknown id gives 0 here, not -1, so a caller cannot tell it from an item whose stored
    // data is 0.
    EXPECT_EQ(0, Cmd(list, ListBoxCommand::GetItemData, 7));
    EXPECT_EQ(3, Cmd(list, ListBoxCommand::GetItemIndex, 7));  // unknown: the count
    // Success returns the item's data, here 1001, rather than 0.
    EXPECT_EQ(1001, Cmd(list, ListBoxCommand::SetItemText, 1, reinterpret_cast<intptr_t>("Renamed")));
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::SetItemText, 9, reinterpret_cast<intptr_t>("x")));
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::RemoveItem, 9));
    EXPECT_EQ(-1, Cmd(list, 14));
    EXPECT_EQ(-1, list->SetProperty(ControlProperty::Page, 0));
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::GetLastVisible));  // the last whole row is empty

    EXPECT_EQ(0, Cmd(list, ListBoxCommand::Clear));
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::GetFirstVisible));
    // Clear restarts the ids at 0. RemoveItem does not: there the numbering goes on.
    EXPECT_EQ(0, Cmd(list, ListBoxCommand::AddItem, reinterpret_cast<intptr_t>("New"), 5));
    EXPECT_EQ(1, Cmd(list, ListBoxCommand::AddItem, reinterpret_cast<intptr_t>("Newer"), 6));
    EXPECT_EQ(0, Cmd(list, ListBoxCommand::GetFirstVisible));
}

TEST_F(ListBoxTest, RemovingTheTopRowMovesTheViewOnOrEmptiesIt)
{
    IGuiControl* list = MakeList(2, 4);
    ASSERT_NE(nullptr, list);
    // One notch towards the user is -120 and moves the view down by one row.
    SendMessageA(HwndOf(list), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    ASSERT_EQ(1, Cmd(list, ListBoxCommand::GetFirstVisible));
    EXPECT_EQ(0, Cmd(list, ListBoxCommand::RemoveItem, 1));
    // The item after the removed one takes over the top row: ids 0, 2, 3 remain and the view
    // starts at id 2.
    EXPECT_EQ(2, Cmd(list, ListBoxCommand::GetFirstVisible));
    SendMessageA(HwndOf(list), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
    // Items 0, 2, 3 in two rows: the view stops with item 3 in the last whole row.
    EXPECT_EQ(2, Cmd(list, ListBoxCommand::GetFirstVisible));
    EXPECT_EQ(3, Cmd(list, ListBoxCommand::GetLastVisible));
    Cmd(list, ListBoxCommand::RemoveItem, 3);
    Cmd(list, ListBoxCommand::RemoveItem, 2);  // the last item, in the top row
    // Nothing follows the removed top item, so the view has no first item although item 0 still
    // exists above it.
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::GetFirstVisible));
    EXPECT_EQ(1, Cmd(list, ListBoxCommand::GetCount));
    const int added = Cmd(list, ListBoxCommand::AddItem, reinterpret_cast<intptr_t>("Back"), 0);
    // Ids 1, 2 and 3 are free by now but are not handed out again. The new item also becomes the
    // top row, because the view had none.
    EXPECT_EQ(4, added);
    EXPECT_EQ(added, Cmd(list, ListBoxCommand::GetFirstVisible));
}

TEST_F(ListBoxTest, TheWheelNeverScrollsPastTheLastItemInTheLastRow)
{
    struct Case {
        int items, notches, firstVisible;
    };
    // Fifteen items in ten rows allow a top index of at most 15 - 10 = 5, so 20 notches stop there
    // while 3 notches reach 3. Five items fit entirely and do not scroll, and scrolling up from
    // the top stays at 0.
    const Case cases[] = {{5, -3, 0}, {15, -3, 3}, {15, -20, 5}, {15, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        IGuiControl* list = MakeList(10, c.items);
        ASSERT_NE(nullptr, list);
        SendMessageA(HwndOf(list), WM_MOUSEWHEEL, MAKEWPARAM(0, c.notches * 120), 0);
        EXPECT_EQ(c.firstVisible, FirstVisibleIndex(list));
        // The next round makes a list with the same control id in the same place, so this one goes
        // first.
        window_->DestroyControl(list);
    }
}

TEST_F(ListBoxTest, TheMouseSelectsRowsAndAClickBelowTheLastClearsTheSelection)
{
    IGuiControl* list = MakeList(10, 5);
    ASSERT_NE(nullptr, list);
    // Half a row past two full rows is the middle of the third row, index 2.
    ClickControl(list, 40, 2 * rowHeight_ + rowHeight_ / 2);
    EXPECT_EQ(2, Cmd(list, ListBoxCommand::GetSelection));
    ASSERT_EQ(1u, listener_.commands.size());
    EXPECT_EQ(9, listener_.commands[0].first);
    // The command's code carries the id of the newly selected item.
    EXPECT_EQ(2, listener_.commands[0].second);
    ClickControl(list, 100, 2 * rowHeight_ + 2);  // the selected row again
    // Selecting what is already selected sends no second command.
    EXPECT_EQ(1u, listener_.commands.size());

    ClickControl(list, 40, 7 * rowHeight_);  // below the last item
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::GetSelection));
    ASSERT_EQ(2u, listener_.commands.size());
    // Sent as 0xFFFF in the high word, heard sign-extended: the cleared selection's own value.
    EXPECT_EQ(-1, listener_.commands[1].second);

    // The mouse tracks the row under it.
    const POINT over = ScreenPointOf(list, 40, 3 * rowHeight_ + 3);
    MoveCursorTo(over.x, over.y);
    EXPECT_EQ(3, static_cast<ListBox*>(list->GetBehaviour())->HotId());
}

// One key press from a known selection, with the expected result and whether the listener hears of
// it.
struct KeyCase {
    const char* what;
    int from;     // index of the selected item before the key
    WORD key;
    int to;       // index selected afterwards
    bool notified;
};

TEST_F(ListBoxTest, KeysMoveTheSelectionWithinTheList)
{
    // A page is one row less than the view shows: 0 goes to 9 and 12 goes to 3. From 15 a page
    // would reach 24, so it is cut to the last index, 19. A key that leaves the selection where it
    // was sends no command.
    const KeyCase cases[] = {
        {"down", 0, VK_DOWN, 1, true},
        {"up at the first", 0, VK_UP, 0, false},
        {"page down in ten rows", 0, VK_NEXT, 9, true},
        {"page up", 12, VK_PRIOR, 3, true},
        {"down at the last", 19, VK_DOWN, 19, false},
        {"page down near the end", 15, VK_NEXT, 19, true},
        {"another key", 4, VK_RIGHT, 4, false},
    };
    IGuiControl* list = MakeList(10, 20);
    ASSERT_NE(nullptr, list);
    // Key input goes to the window with the focus, so without this the list would not receive the
    // taps.
    SetFocus(HwndOf(list));
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Cmd(list, ListBoxCommand::Select, Cmd(list, ListBoxCommand::GetItemId, c.from));
        // Cleared after the Select, so that only commands caused by the key are counted.
        listener_.commands.clear();
        TapKey(c.key);
        EXPECT_EQ(c.to, Cmd(list, ListBoxCommand::GetItemIndex, Cmd(list, ListBoxCommand::GetSelection)));
        EXPECT_EQ(c.notified ? 1u : 0u, listener_.commands.size());
        // The selection stays in view.
        const int first = FirstVisibleIndex(list);
        EXPECT_LE(first, c.to);
        EXPECT_GT(first + 10, c.to);
    }
    // Without a selection the keys do nothing.
    Cmd(list, ListBoxCommand::Select, -1);
    TapKey(VK_DOWN);
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::GetSelection));

    // A view lower than one row pages by nothing rather than backwards.
    RECT low = {10, 10, 260, 10 + rowHeight_ / 2};
    list->SetRect(&low);
    // With no whole row visible, a page of rows minus one would be -1, and page down would move
    // from 5 to 4.
    ASSERT_EQ(0, Cmd(list, ListBoxCommand::GetVisibleRowCount));
    Cmd(list, ListBoxCommand::Select, 5);
    TapKey(VK_NEXT);
    EXPECT_EQ(5, Cmd(list, ListBoxCommand::GetSelection));
    TapKey(VK_PRIOR);
    EXPECT_EQ(5, Cmd(list, ListBoxCommand::GetSelection));
}

TEST_F(ListBoxTest, SelectingScrollsTheItemIntoView)
{
    IGuiControl* list = MakeList(10, 30);
    ASSERT_NE(nullptr, list);
    // The view moves just far enough: index 14 in the last of ten rows puts 14 - 9 = 5 at the top.
    Cmd(list, ListBoxCommand::Select, 14);
    EXPECT_EQ(5, FirstVisibleIndex(list));  // the item lands in the last whole row
    Cmd(list, ListBoxCommand::Select, 2);
    EXPECT_EQ(2, FirstVisibleIndex(list));  // above the view: the top row
    Cmd(list, ListBoxCommand::Select, 29);
    EXPECT_EQ(20, FirstVisibleIndex(list));
    EXPECT_EQ(29, Cmd(list, ListBoxCommand::GetLastVisible));
}

TEST_F(ListBoxTest, ColumnsDrawTheTabSeparatedPiecesInTheirCells)
{
    IGuiControl* list = MakeList(10, 0);
    ASSERT_NE(nullptr, list);
    ListBoxColumnInfo widths[] = {{100, "Name"}, {50, "Size"}, {80, "Date"}};
    for (ListBoxColumnInfo& column : widths) {
        // The column is passed as a pointer cast to an integer; a null one is refused below.
        EXPECT_EQ(0, Cmd(list, ListBoxCommand::AddColumn, reinterpret_cast<intptr_t>(&column)));
    }
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::AddColumn, 0));
    // Forty wide letters overflow even the widest column, so the cut at the cell's edge is put to
    // the test in all three.
    const std::string wide(40, 'W');
    // The row holds four non-empty pieces for three columns. The empty one uses up no column, and
    // the last piece has no cell left and is not drawn.
    const std::string row = wide + "\t" + wide + "\t\t" + wide + "\t" + wide;  // an empty piece does not count
    Cmd(list, ListBoxCommand::AddItem, reinterpret_cast<intptr_t>(row.c_str()), 0);

    auto pieces = [&](const Snapshot& look) {
        std::vector<std::pair<int, int>> runs;  // first and last column of each run of text pixels
        for (int x : look.ColumnsWith(SkinColor(1), 0, rowHeight_)) {
            // Gaps of up to 3 pixels between text columns belong to the same run: after 10, column
            // 13 still joins, but 17 then starts a new run. Spaces between letters or dots stay
            // inside a run, while the 12 pixels between two cells split it.
            if (runs.empty() || x > runs.back().second + 3) {
                runs.push_back({x, x});
            } else {
                runs.back().second = x;
            }
        }
        return runs;
    };
    {
        Snapshot look(list);
        const auto runs = pieces(look);
        ASSERT_EQ(3u, runs.size());
        // Text keeps 6 pixels away from both sides of its column. The second column spans 100 to
        // 150, so its text lies from 106 to 144.
        const int cells[3][2] = {{6, 94}, {106, 144}, {156, 224}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(runs[i].first, cells[i][0]) << i;
            EXPECT_LT(runs[i].second, cells[i][1]) << i;
            EXPECT_GT(runs[i].second, runs[i].first + 4) << i;  // cut with dots inside the cell
        }
    }
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::RemoveColumn, 3));
    // The columns left are 50 and 80 wide and move to the left edge, giving text cells of 6 to 44
    // and 56 to 124.
    EXPECT_EQ(0, Cmd(list, ListBoxCommand::RemoveColumn, 0));
    {
        Snapshot look(list);
        const auto runs = pieces(look);
        ASSERT_EQ(2u, runs.size());
        EXPECT_GE(runs[0].first, 6);
        EXPECT_LT(runs[0].second, 44);
        EXPECT_GE(runs[1].first, 56);
        EXPECT_LT(runs[1].second, 124);
    }
    ListBoxColumnInfo narrower = {30, "Size"};
    EXPECT_EQ(0, Cmd(list, ListBoxCommand::SetColumn, 0, reinterpret_cast<intptr_t>(&narrower)));
    EXPECT_EQ(-1, Cmd(list, ListBoxCommand::SetColumn, 5, reinterpret_cast<intptr_t>(&narrower)));
    Snapshot look(list);
    const auto runs = pieces(look);
    ASSERT_EQ(2u, runs.size());
    // At a width of 30 the first text ends before 24, and the second column starts at 30, so its
    // text begins at 36 or later.
    EXPECT_LT(runs[0].second, 24);
    EXPECT_GE(runs[1].first, 36);
}

TEST_F(ListBoxTest, RowsShowTheirTextAsItStandsAndTheSelectionInItsColours)
{
    IGuiControl* list = MakeList(10, 0);
    ASSERT_NE(nullptr, list);
    Cmd(list, ListBoxCommand::AddItem, reinterpret_cast<intptr_t>("A&B"), 0);
    Cmd(list, ListBoxCommand::AddItem, reinterpret_cast<intptr_t>("AB"), 0);
    Cmd(list, ListBoxCommand::AddItem, reinterpret_cast<intptr_t>("Chosen"), 0);
    Cmd(list, ListBoxCommand::Select, 2);
    Snapshot look(list);
    const std::vector<int> ampersand = look.ColumnsWith(SkinColor(1), 0, rowHeight_);
    const std::vector<int> plain = look.ColumnsWith(SkinColor(1), rowHeight_, 2 * rowHeight_);
    ASSERT_FALSE(ampersand.empty());
    ASSERT_FALSE(plain.empty());
    // "A&B" keeps its '&' (no mnemonic): wider than "AB".
    EXPECT_GT(ampersand.back() - ampersand.front(), plain.back() - plain.front() + 3);
    // Two pixels from the left is before the text inset, so this reads the row's fill and not a
    // letter.
    EXPECT_EQ(SkinColor(8), look.At(2, 2 * rowHeight_ + 1));
    EXPECT_FALSE(look.ColumnsWith(SkinColor(4), 2 * rowHeight_, 3 * rowHeight_).empty());
    EXPECT_EQ(SkinColor(0), look.At(2, 3 * rowHeight_ + 1));
}

TEST_F(ListBoxTest, TheCompanionScrollBarFollowsTheListAndScrollsIt)
{
    IGuiControl* list = MakeList(10, 25, ControlStyle::VScrollBar);
    ASSERT_NE(nullptr, list);
    // The scroll bar is a control of its own in the window, beside the list, so it is searched for
    // among the window's children.
    IGuiControl* bar = nullptr;
    for (HWND child = GetWindow(window_->GetQvWnd()->GetHwnd(), GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        IGuiControl* control = window_->FindControlByHwnd(child);
        if (control && control->GetKind() == ControlKind::ScrollBar) {
            bar = control;
        }
    }
    ASSERT_NE(nullptr, bar);
    auto get = [&](int property) {
        // The odd start value shows up if GetProperty leaves the value unset; 0 would pass for a
        // real answer.
        int value = -99;
        bar->GetProperty(property, &value);
        return value;
    };
    EXPECT_EQ(25, get(ControlProperty::ScrollRange));
    SendMessageA(HwndOf(list), WM_MOUSEWHEEL, MAKEWPARAM(0, -2 * 120), 0);
    EXPECT_EQ(2, get(ControlProperty::ScrollPosition));
    EXPECT_EQ(10, get(ControlProperty::ScrollPage));
    // The bar moved by the user scrolls the list.
    bar->SetProperty(ControlProperty::ScrollPosition, 9);
    // Position 9 is within reach, since 25 items in ten rows scroll to 15 at most.
    EXPECT_EQ(9, FirstVisibleIndex(list));
    Cmd(list, ListBoxCommand::RemoveItem, 24);
    EXPECT_EQ(24, get(ControlProperty::ScrollRange));
    // Cleared, the list leaves its bar nothing to scroll.
    Cmd(list, ListBoxCommand::Clear, 0);
    EXPECT_EQ(0, get(ControlProperty::ScrollRange));
    // A negative position is accepted as well as 0, because a cleared list has no first visible
    // item.
    EXPECT_LE(get(ControlProperty::ScrollPosition), 0) << "the thumb stayed where the old rows put it";
}

}  // namespace

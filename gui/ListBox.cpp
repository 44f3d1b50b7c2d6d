// The list box behaviour and its creator.
#include <windows.h>

#include "ListBox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../common/Raii.h"

namespace {

// Row texts are data (file names, titles): an '&' in them is a character, not a mnemonic.
const unsigned kRowFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | kDrawTextEllipsis;

}  // namespace

// The height is that of the control's own font plus a margin above and below: a font 13 pixels
// high gives 13 + 2 * 4 = 21. Hit testing, scrolling and painting all divide or multiply by this
// value, so a change here moves them together.
int ListBox::RowHeight() const
{
    HWND hwnd = Hwnd();
    WindowDc dc(hwnd);
    TEXTMETRICA metrics = {};
    // Without a device context the metrics stay zero and the row height falls back to the two
    // margins, 8 pixels, so it does not become zero.
    if (dc) {
        SelectedObject font(dc.Get(), control_->GetFontHandle());
        GetTextMetricsA(dc.Get(), &metrics);
    }
    return metrics.tmHeight + 2 * kRowMargin;
}

// Counts whole rows only: 100 pixels of content with rows of 21 give 4. A row cut off at the
// bottom is still painted and can be clicked, but scrolling and paging do not count it.
int ListBox::VisibleRows() const
{
    const RECT content = ContentRect();
    const int rowHeight = RowHeight();
    return rowHeight > 0 ? (content.bottom - content.top) / rowHeight : 0;
}

int ListBox::IndexOf(int id) const
{
    // -1 stands for "no selection" and "no hot row" and is passed in freely; handed-out ids start
    // at 0, so no item can match it.
    if (id < 0) {
        return -1;
    }
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Gives the id, not the index, of the item at a height; x plays no part. With the content starting
// at 1, rows of 21 and top_ at 3, y = 50 gives row 49 / 21 = 2 and so the item at index 5.
int ListBox::ItemAt(int, int y) const
{
    if (top_ < 0) {
        return -1;
    }
    const RECT content = ContentRect();
    const int rowHeight = RowHeight();
    const int row = rowHeight > 0 ? (y - content.top) / rowHeight : 0;
    // A point above the content counts as the top row. Taking negative rows out here also keeps
    // them from the unsigned sum below, where they would wrap.
    if (row <= 0) {
        return items_[top_].id;
    }
    const size_t index = static_cast<size_t>(top_) + row;
    // The empty space below the last item belongs to no item.
    return index < items_.size() ? items_[index].id : -1;
}

// The rectangle is not clipped to the content: with rows of 21, index 2 under top_ = 4 lies 42
// pixels above it. On false, out is left untouched.
bool ListBox::RowRect(int id, RECT* out) const
{
    const int index = IndexOf(id);
    if (index < 0 || top_ < 0) {
        return false;
    }
    const RECT content = ContentRect();
    const int rowHeight = RowHeight();
    out->left = content.left;
    out->right = content.right;
    out->top = content.top + (index - top_) * rowHeight;
    out->bottom = out->top + rowHeight;
    return true;
}

// The sum of the widths before the column: widths 100 and 60 put column 2 at 160.
int ListBox::ColumnOffset(size_t index) const
{
    int offset = 0;
    for (size_t i = 0; i < index && i < columns_.size(); ++i) {
        offset += columns_[i].width;
    }
    return offset;
}

void ListBox::InvalidateRow(int id)
{
    RECT row;
    // An id of -1 or of a removed item has no rectangle, so callers may pass an old id without
    // checking it.
    if (RowRect(id, &row)) {
        control_->Invalidate(&row);
    }
}

void ListBox::UpdateScrollRange()
{
    control_->SetScrollInfo(static_cast<int>(items_.size()), -1, top_);
}

int ListBox::AddItem(const char* text, intptr_t data)
{
    try {
        // A null text is stored as an empty string with hasText false. The id is used up only
        // after the insertion succeeded, so a failed call leaves no gap.
        items_.push_back(Item{nextId_, text != nullptr, text ? text : "", data});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int id = nextId_++;
    if (top_ < 0) {
        // With no top row, the new item becomes it; otherwise the view stays where it is.
        top_ = static_cast<int>(items_.size()) - 1;
    }
    control_->Invalidate(nullptr);
    UpdateScrollRange();
    return id;
}

int ListBox::RemoveItem(int id)
{
    const int index = IndexOf(id);
    if (index < 0) {
        return -1;
    }
    // The top row moves on to the next item (its index stays), or the view empties with the last item.
    if (index == top_ && index == static_cast<int>(items_.size()) - 1) {
        top_ = -1;
    } else if (index < top_) {
        // An item above the view went away, so the same item stays on top: removing index 2 with
        // top_ at 5 makes it 4.
        --top_;
    }
    if (hotId_ == id) {
        hotId_ = -1;
    }
    if (selectedId_ == id) {
        // Cleared directly and not through Select, so the parent is not notified of this loss of
        // selection.
        selectedId_ = -1;
    }
    items_.erase(items_.begin() + index);
    control_->Invalidate(nullptr);
    UpdateScrollRange();
    return 0;
}

void ListBox::Clear()
{
    items_.clear();
    selectedId_ = -1;
    hotId_ = -1;
    nextId_ = 0;
    // Else the companion bar keeps the old range and thumb. Its move tells the list, which then has no top row.
    control_->SetScrollInfo(0, -1, 0);
    top_ = -1;
    control_->Invalidate(nullptr);
}

int ListBox::SetItemText(int id, const char* text)
{
    const int index = IndexOf(id);
    if (index < 0) {
        return -1;
    }
    Item& item = items_[index];
    try {
        // The assignment may throw, so it comes before hasText changes; on failure the item keeps
        // its old state.
        item.text = text ? text : "";
    } catch (const std::bad_alloc&) {
        return -1;
    }
    item.hasText = text != nullptr;
    control_->Invalidate(nullptr);
    // Success answers with the item's own value, so a stored -1 looks the same as a failure.
    return static_cast<int>(item.data);
}

void ListBox::SetTop(int index)
{
    // This also ends the exchange with the scroll bar: top_ is set before the bar is told, so a
    // report of the same position comes back through OnScroll as a move by 0 rows and stops here.
    if (index == top_) {
        return;
    }
    top_ = index;
    control_->Invalidate(nullptr);
    POINT cursor = {0, 0};
    if (control_->GetCursorPos(&cursor) == 0) {
        // The rows moved under a resting cursor, so the hot row is found anew without waiting for
        // a mouse move.
        hotId_ = ItemAt(cursor.x, cursor.y);
    }
    control_->SetScrollInfo(-1, VisibleRows(), top_);
}

void ListBox::ScrollBy(int rows)
{
    if (top_ < 0) {
        return;
    }
    const int count = static_cast<int>(items_.size());
    const int visible = VisibleRows();
    int top = top_;
    for (int step = 0; step < std::abs(rows); ++step) {
        // With 10 items and 4 whole rows, top stops at 6, showing items 6 to 9. The first test
        // matters when no whole row fits: it then stops at the last item.
        if (rows > 0) {
            // Never past the point where the last item sits in the last whole row.
            if (top + 1 >= count || top + 1 + visible - 1 >= count) {
                break;
            }
            ++top;
        } else {
            if (top == 0) {
                break;
            }
            --top;
        }
    }
    SetTop(top);
}

void ListBox::Select(int id)
{
    if (id == selectedId_) {
        return;
    }
    selectedId_ = id;
    const int index = IndexOf(id);
    if (index >= 0 && top_ >= 0) {
        const int k = index - top_;
        const int visible = VisibleRows();
        if (k < 0) {
            SetTop(index);
        } else if (k >= visible) {
            // Scrolls just far enough to make the item the last whole row: top_ 2, 4 rows and
            // index 7 give k = 5, a move by 2 and a new top of 4.
            ScrollBy(k - visible + 1);
        }
    }
    control_->Invalidate(nullptr);
    // A cleared selection travels as 0xFFFF in the high word and reaches the listener sign-extended, as -1.
    NotifyParent(control_, selectedId_);
}

void ListBox::MouseMove(int x, int y)
{
    const int hot = ItemAt(x, y);
    if (hot == hotId_) {
        return;
    }
    const int old = hotId_;
    hotId_ = hot;
    InvalidateRow(old);
    InvalidateRow(hot);
}

void ListBox::Wheel(int clicks)
{
    // Positive clicks move towards the start of the list.
    ScrollBy(-clicks);
}

void ListBox::OnScroll(int position)
{
    if (top_ >= 0) {
        // The absolute position becomes a relative move, so the limits in ScrollBy hold for the
        // bar too.
        ScrollBy(position - top_);
    }
}

void ListBox::LButtonDown(int x, int y)
{
    // A click below the last item yields -1 and so clears the selection.
    Select(ItemAt(x, y));
}

void ListBox::HighlightChanged()
{
    control_->Invalidate(nullptr);
}

int ListBox::KeyDown(WPARAM key)
{
    const int visible = VisibleRows();
    int delta;
    switch (key) {
    case VK_UP:
        delta = -1;
        break;
    case VK_DOWN:
        delta = 1;
        break;
    // A view without a whole row pages by nothing (not backwards).
    case VK_PRIOR:
        delta = -std::max(visible - 1, 0);
        break;
    case VK_NEXT:
        delta = std::max(visible - 1, 0);
        break;
    default:
        return 0;
    }
    const int index = IndexOf(selectedId_);
    if (index < 0) {
        return 0;
    }
    // The index is held within the list: with 10 items, index 8 and a page of 3 lead to 9. Items
    // exist here, since the selected one was found.
    const int target = std::min(std::max(index + delta, 0), static_cast<int>(items_.size()) - 1);
    Select(items_[target].id);
    return 0;
}

int ListBox::Command(int cmd, intptr_t a, intptr_t b)
{
    const int count = static_cast<int>(items_.size());
    switch (cmd) {
    case ListBoxCommand::AddItem:
        return AddItem(reinterpret_cast<const char*>(a), b);
    case ListBoxCommand::RemoveItem:
        return RemoveItem(static_cast<int>(a));
    case ListBoxCommand::GetItemId:
        return a >= 0 && a < count ? items_[a].id : -1;
    case ListBoxCommand::GetItemIndex: {
        const int index = IndexOf(static_cast<int>(a));
        // An unknown id answers with the item count, not -1.
        return index < 0 ? count : index;
    }
    case ListBoxCommand::GetItemData: {
        const int index = IndexOf(static_cast<int>(a));
        return index < 0 ? 0 : static_cast<int>(items_[index].data);
    }
    case ListBoxCommand::Clear:
        Clear();
        return 0;
    case ListBoxCommand::GetCount:
        return count;
    case ListBoxCommand::SetItemText:
        return SetItemText(static_cast<int>(a), reinterpret_cast<const char*>(b));
    case ListBoxCommand::GetVisibleRowCount:
        return VisibleRows();
    case ListBoxCommand::GetLastVisible: {
        const int last = top_ + VisibleRows() - 1;
        // Answers -1 when the items do not fill the whole rows: 3 items from top_ 0 in 5 rows give
        // last = 4, past the end.
        return top_ >= 0 && last >= top_ && last < count ? items_[last].id : -1;
    }
    case ListBoxCommand::GetFirstVisible:
        return top_ >= 0 ? items_[top_].id : -1;
    case ListBoxCommand::GetSelection:
        return selectedId_;
    case ListBoxCommand::Select:
        Select(static_cast<int>(a));
        return 0;
    case ListBoxCommand::AddColumn: {
        const ListBoxColumnInfo* info = reinterpret_cast<const ListBoxColumnInfo*>(a);
        if (!info) {
            return -1;
        }
        try {
            columns_.push_back(Column{info->width, info->text ? info->text : ""});
        } catch (const std::bad_alloc&) {
            return -1;
        }
        return 0;
    }
    case ListBoxCommand::RemoveColumn:
        if (a < 0 || a >= static_cast<intptr_t>(columns_.size())) {
            return -1;
        }
        columns_.erase(columns_.begin() + a);
        return 0;
    case ListBoxCommand::SetColumn: {
        const ListBoxColumnInfo* info = reinterpret_cast<const ListBoxColumnInfo*>(b);
        if (a < 0 || a >= static_cast<intptr_t>(columns_.size()) || !info) {
            return -1;
        }
        try {
            // The text goes first because it may throw; the width then changes only on success,
            // and a failed call leaves the column as it was.
            columns_[a].text = info->text ? info->text : "";
        } catch (const std::bad_alloc&) {
            return -1;
        }
        columns_[a].width = info->width;
        return 0;
    }
    default:
        return -1;
    }
}

void ListBox::PaintRow(HDC dc, const Item& item, const RECT& row)
{
    const bool selected = item.id == selectedId_;
    if (selected) {
        manager_->FillAlpha(dc, &row, manager_->GetColor(8), 1.0f);
    }
    // Tested after the fill, so a selected row without text still shows its highlight.
    if (!item.hasText) {
        return;
    }
    const COLORREF color = manager_->GetColor(selected ? 4 : 1);
    const int font = control_->GetFontId();
    if (columns_.empty()) {
        RECT rect = {row.left + kTextMargin, row.top, row.right - kTextMargin, row.bottom};
        manager_->DrawText(dc, item.text.c_str(), static_cast<int>(item.text.size()), &rect, color, font,
                           kRowFormat);
        return;
    }
    // Pieces are the runs between tabs; an empty run does not count as a piece.
    size_t column = 0;
    size_t start = 0;
    const std::string& text = item.text;
    // Pieces beyond the last column are not drawn. "a\t\tb" puts "a" in column 0 and "b" in column
    // 1.
    while (start <= text.size() && column < columns_.size()) {
        size_t end = text.find('\t', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            const int x = ColumnOffset(column);
            RECT rect = {x + kTextMargin, row.top, x + columns_[column].width - kTextMargin, row.bottom};
            manager_->DrawText(dc, text.c_str() + start, static_cast<int>(end - start), &rect, color, font,
                               kRowFormat);
            ++column;
        }
        start = end + 1;
    }
}

void ListBox::Paint(HDC dc)
{
    const RECT content = ContentRect();
    manager_->FillAlpha(dc, &content, manager_->GetColor(0), 1.0f);
    // Must come before the loop, where -1 would turn into a huge unsigned index.
    if (top_ < 0) {
        return;
    }
    const int rowHeight = RowHeight();
    for (size_t index = top_; index < items_.size(); ++index) {
        RECT row = {content.left, content.top + static_cast<int>(index - top_) * rowHeight, content.right, 0};
        row.bottom = row.top + rowHeight;
        // Stops at the first row that starts below the content, so a partly visible last row is
        // still drawn.
        if (row.top >= content.bottom || rowHeight <= 0) {
            break;
        }
        PaintRow(dc, items_[index], row);
    }
}

IGuiControl* CreateListBox(IGuiManager* manager, ISkinWindow* parent)
{
    // A failed allocation arrives as null, which CreateDrawnKind answers with null; it also gives
    // up the creator's reference to the behaviour.
    return CreateDrawnKind(new (std::nothrow) ListBox(manager), manager, parent, ControlKind::ListBox,
                           WS_CHILD | WS_CLIPSIBLINGS);
}

#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "KindSupport.h"

// The list box (kind 7): a single-selection list of one-line rows, optionally split into columns at tab
// characters, drawn by the library itself and driven through ListBoxCommand. Items are addressed by ids that the
// list hands out (never reused until Clear); each carries a 32-bit value that the list never reads.
class ListBox : public KindBehaviour {
public:
    explicit ListBox(IGuiManager* manager) : KindBehaviour(manager) {}

    void MouseMove(int x, int y) override;
    void Wheel(int clicks) override;
    void Paint(HDC dc) override;
    void LButtonDown(int x, int y) override;
    void HighlightChanged() override;
    int KeyDown(WPARAM key) override;
    int Command(int cmd, intptr_t a, intptr_t b) override;
    void OnScroll(int position) override;

    static constexpr int kTextMargin = 6;
    static constexpr int kRowMargin = 4;

    int RowHeight() const;
    int VisibleRows() const;
    int HotId() const { return hotId_; }

private:
    struct Item {
        int id;
        bool hasText;
        std::string text;
        intptr_t data;
    };
    struct Column {
        int width;
        std::string text;  // kept, not drawn
    };

    int IndexOf(int id) const;  // -1 when no item has the id
    int ItemAt(int x, int y) const;
    bool RowRect(int id, RECT* out) const;
    int ColumnOffset(size_t index) const;

    int AddItem(const char* text, intptr_t data);
    int RemoveItem(int id);
    void Clear();
    int SetItemText(int id, const char* text);
    void Select(int id);
    void SetTop(int index);
    void ScrollBy(int rows);
    void UpdateScrollRange();
    void InvalidateRow(int id);
    void PaintRow(HDC dc, const Item& item, const RECT& row);

    std::vector<Item> items_;
    std::vector<Column> columns_;
    int selectedId_ = -1;
    int hotId_ = -1;
    int top_ = -1;  // index of the item in the top row; -1 while there is none
    int nextId_ = 0;
};

IGuiControl* CreateListBox(IGuiManager* manager, ISkinWindow* parent);

#pragma once
#include <windows.h>

#include <vector>

#include "HeldObject.h"
#include "IGuiManager.h"

// The behaviour of control kind 9: draws an HMENU's items with the skin's colours and font and handles the mouse
// and the keys. It owns the HMENU (destroyed with it).
class MenuBox : public ControlBehaviourBase {
public:
    explicit MenuBox(IGuiManager* manager) : manager_(manager) {}
    void Attach(IGuiControl* control) { control_ = control; }

    // Takes the menu over; a null style gives the default look.
    void Setup(HMENU menu, IGuiControl* ownerControl, const MenuStyle* style);
    // The size the popup needs for every item.
    SIZE MeasureMenu();
    // Hands the focus back to the owner control, stops painting and hides the popup with its effect.
    void Close();

    int HotItem() const { return hot_; }
    // The item's id: its command id, or -1 for a separator.
    int ItemId(int index);
    RECT ItemRect(int index);
    const MenuStyle& Style() const { return style_; }

    void MouseLeave() override;
    void MouseMove(int x, int y) override;
    void Paint(HDC dc) override;
    void LButtonUp(int x, int y) override;
    void HighlightChanged() override;
    void SetFocus(HWND lost) override;
    void KillFocus(HWND gets) override;
    int KeyDown(WPARAM key) override;

private:
    ~MenuBox() override;

    int ItemCount();
    SIZE ItemSize(HDC dc, int index);
    // Every item's rectangle; sizes need the control's font in a DC.
    std::vector<RECT> ItemRects();
    int ItemAt(int x, int y);
    void SetHot(int index);
    void Choose();
    // The owner control while it exists; null without one or once it is gone.
    IGuiControl* LiveOwner() const;

    IGuiManager* manager_;
    IGuiControl* control_ = nullptr;
    IGuiControl* ownerControl_ = nullptr;
    HWND ownerHwnd_ = nullptr;
    HMENU menu_ = nullptr;
    MenuStyle style_ = {};
    int hot_ = -1;
    int marginY_ = 3;
    int marginX_ = 8;
    bool closed_ = false;
};

// The ControlCreator of kind 9.
IGuiControl* CreateMenuBox(IGuiManager* manager, ISkinWindow* parent);

// How many popup menus are alive (shown, or hidden but not yet freed).
int LivePopupMenus();

// IGuiManager::ShowPopupMenu.
ISkinWindow* ShowPopupMenu(IGuiManager* manager, HMENU menu, ISkinWindow* owner, IGuiControl* ownerControl, int x,
                           int y, MenuStyle* style);

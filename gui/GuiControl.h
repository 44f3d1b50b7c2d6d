#pragma once
#include <windows.h>

#include <string>

#include "../common/IObjectList.h"
#include "HeldObject.h"
#include "IGuiManager.h"

// A control of any kind inside a skinned window (see IGuiControl). Held by its window's control list and by its
// own Window as the handler.
class GuiControl : public HeldObject<DefaultWindowEvents<IGuiControl>, IListItem> {
public:
    // Keeps a reference of its own to the window.
    GuiControl(IGuiManager* manager, IWindow* window, ISkinWindow* parent, int kind);

    // IWindowEvents
    int OnKeyDown(WPARAM key) override;
    int OnKeyUp(WPARAM key) override;
    int OnPaint() override;
    int OnSetCursor() override;
    int OnTimer(WPARAM id) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    int OnLButtonDblClk(int x, int y) override;
    int OnRButtonDown(int x, int y) override;
    int OnRButtonUp(int x, int y) override;
    int OnMouseMove(int x, int y) override;
    int OnMouseWheel(int clicks) override;
    int OnSize(WPARAM type, int width, int height) override;
    int OnCommand(int code, int id, HWND control) override;
    int OnSetFocus(HWND lost) override;
    int OnKillFocus(HWND gets) override;
    int OnEraseBkgnd(HDC dc) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnSysKeyDown(WPARAM key, LPARAM flags) override;
    int OnChar(WPARAM character) override;

    // IGuiControl
    IWindow* GetQvWnd() override { return window_; }
    ISkinWindow* GetWindow() override { return parent_; }
    int SetBehaviour(IControlBehaviour* behaviour) override;
    IControlBehaviour* GetBehaviour() override { return behaviour_; }
    int Paint(HDC dc) override;
    int SetText(const char* text) override;
    int GetText(char* buffer, int size) override;
    int SetStyle(int style) override;
    int GetStyle() override { return style_; }
    int SetId(int id) override;
    int GetId() override { return id_; }
    int SetGroup(int group) override;
    int GetGroup() override { return group_; }
    int SetTooltip(const char* text) override;
    int SetFont(int fontId) override;
    HFONT GetFontHandle() override { return font_; }
    int GetFontId() override { return fontId_; }
    int GetKind() override { return kind_; }
    int SetAnchor(int edge, IWindow* target, int targetEdge) override;
    int ClearAnchor(int edge) override;
    int GetAnchor(int edge, IWindow** target, int* targetEdge) override;
    int SetRect(const RECT* rect) override;
    int GetRect(RECT* out) override;
    int SetTimer(int id, int milliseconds) override;
    int KillTimer(int id) override;
    int Invalidate(const RECT* rect) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;
    float GetFocusAmount() override { return focusAmount_; }
    float GetHoverAmount() override { return hoverAmount_; }
    float GetHighlight() override;
    bool IsHovered() override { return hovered_; }
    int RedrawNow() override;
    int Command(int cmd, intptr_t a, intptr_t b) override;
    int SetCursor(HCURSOR cursor) override;
    HCURSOR GetCursor() override { return cursor_; }
    int GetClientRect(RECT* out) override;
    int GetContentRect(RECT* out) override;
    int GetCursorPos(POINT* out) override;
    int OnScroll(int position) override;
    int SetScrollInfo(int range, int page, int position) override;
    int SetBuddy(IGuiControl* buddy) override;
    IGuiControl* GetBuddy() override { return buddy_; }
    int SetTag(const char* tag) override;
    int GetTag(char* buffer, int size) override;

    // IListItem: appended; found by a pointer to its id.
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey key) override { return key && *reinterpret_cast<const int*>(key) == id_; }

    // Reports an event to the parent (see NotifyParent).
    int Notify(int code);

    // For the parent window.
    bool IsAnchoredTo(IWindow* target) const;
    void Reanchor(IWindow* target);
    // The companion scroll bar goes, and the window with its system window; the object is freed (and its
    // behaviour released) when the last hold goes.
    void TearDown();

private:
    ~GuiControl() override;

    struct Anchor {
        IWindow* target;  // one reference, or null
        int targetEdge;
        int distance;
    };

    HWND Hwnd() const { return window_ ? window_->GetHwnd() : nullptr; }
    bool IsNative() const { return window_ && window_->IsSubclassed(); }
    // The target's rectangle in the parent's client coordinates (the parent itself at 0,0).
    bool TargetRect(IWindow* target, RECT* out);
    int DistanceOf(int edge);
    void StoreDistances();
    void MoveTo(const RECT& rect);
    void HoverTick();
    void FocusTick();
    void MakeScrollBar();

    IGuiManager* manager_;
    IWindow* window_;
    ISkinWindow* parent_;
    IControlBehaviour* behaviour_ = nullptr;
    RECT rect_ = {};
    int style_ = 0;
    std::string text_;
    int id_ = 0;
    int group_ = 0;
    int kind_;
    Anchor anchors_[4] = {};
    bool hovered_ = false;
    float focusAmount_ = 0.0f;
    float hoverAmount_ = 0.0f;
    HCURSOR cursor_;
    HFONT font_ = nullptr;
    int fontId_ = -1;
    IGuiControl* buddy_ = nullptr;
    IGuiControl* scrollBar_ = nullptr;
    std::string tag_;
    bool tornDown_ = false;
};

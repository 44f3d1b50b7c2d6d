#pragma once
#include <windows.h>

#include "../common/IObjectList.h"
#include "HeldObject.h"
#include "IGuiManager.h"

class GuiManager;
class GuiControl;
class ShadowWindow;

// A skinned window (see ISkinWindow). Held by the manager's window list and by its Window as the handler.
class SkinWindow : public HeldObject<DefaultWindowEvents<ISkinWindow>, IListItem> {
public:
    // Builds the skinned window over a created Window, adopting its reference, and sets itself as its handler.
    // Null (the window released) when memory is exhausted.
    static SkinWindow* Create(GuiManager* manager, IWindow* window, IWindowListener* listener, IWindow* parent);

    // IWindowEvents
    int OnDestroy() override;
    int OnClose() override;
    int OnKeyDown(WPARAM key) override;
    int OnPaint() override;
    int OnSetCursor() override;
    int OnTimer(WPARAM id) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    int OnMove(int x, int y) override;
    int OnSize(WPARAM type, int width, int height) override;
    int OnSizing(WPARAM edge, RECT* rect) override;
    int OnMoving(RECT* rect) override;
    int OnCommand(int code, int id, HWND control) override;
    int OnEraseBkgnd(HDC dc) override;
    int OnNcHitTest(int x, int y) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnWindowPosChanged(WINDOWPOS* pos) override;
    // Takes a shadow window made before this window's own (GuiManager::CreateWindow); released without shadow.
    void AdoptShadowWindow(IWindow* window);
    int OnEnterSizeMove() override;
    int OnExitSizeMove() override;

    // ISkinWindow
    IWindow* GetQvWnd() override { return window_; }
    int Show() override;
    int Hide() override;
    bool IsVisible() override { return visible_; }
    int SetOpacity(float opacity) override;
    float GetOpacity() override { return opacity_; }
    int SetStyle(int flags) override;
    int GetStyle() override { return style_; }
    int SetColorKey(bool on, COLORREF key) override;
    IGuiControl* CreateControl(int kind, const char* text, int style, const RECT* rect, int id) override;
    int DestroyControl(IGuiControl* control) override;
    IGuiControl* FindControlById(int id) override;
    IGuiControl* FindControlByHwnd(HWND hwnd) override;
    int SetRect(const RECT* rect) override;
    int GetRect(RECT* out) override;
    int SetCursor(HCURSOR cursor) override;
    HCURSOR GetCursor() override { return cursor_; }
    int SetBackgroundImage(int cell, int imageId) override;
    int SetSizingEdge(int cell, bool sizes) override;
    int SetSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight) override;
    int SetShowEffect(int effect) override;
    int GetShowEffect() override { return showEffect_; }
    int PaintBackground(HDC dc, int dx, int dy) override;
    int SetTimer(int id, int milliseconds) override;
    int KillTimer(int id) override;
    bool HitTest(int screenX, int screenY) override;
    ISkinWindow* GetOwner() override { return owner_; }
    int SetOwner(ISkinWindow* owner) override;
    IWindow* GetParentQvWnd() override { return parent_; }
    int GetCheckedRadio(int group) override;
    IGuiControl* FindControlByTag(const char* tag, int group) override;

    // IListItem: appended, never searched by key.
    int Compare(IListItem*) override { return 1; }
    bool Equals(ListKey) override { return false; }

    // For the manager: the system window is destroyed (the listener hears OnDestroy), then everything the window
    // holds goes; the object itself is freed when the last hold goes.
    void TearDown();

    // For the controls.
    IGuiManager* Manager();
    // Moves every control edge anchored to the target by the target's change (chains follow).
    void ReanchorTo(IWindow* target);
    void FocusNextTabStop(IGuiControl* from);
    void UncheckOtherRadios(IGuiControl* checked);
    void SetTooltip(HWND tool, const char* text);
    HWND TooltipWindow() const { return tooltip_; }
    // The rectangle of a cell, in client coordinates.
    RECT CellRect(int cell) const { return cells_[cell]; }
    IWindowListener* Listener() const { return listener_; }
    ShadowWindow* Shadow() const { return shadow_; }

    // False for a top-level window made with WS_EX_NOACTIVATE (a popup menu serving an owner control): it is shown
    // without activation, a click on it does not activate it, and its controls leave the keyboard focus where it
    // is. Activating it and then its owner again would raise the owner, and under the X11 driver with unmanaged
    // windows the owner then ends above its own popup.
    bool TakesActivation() const;

    // The hit-test code of the sizing part at the screen point, or -1.
    int SizingPart(int screenX, int screenY);

private:
    SkinWindow(GuiManager* manager, IWindow* window, IWindowListener* listener, IWindow* parent);
    ~SkinWindow() override;

    bool IsChild() const { return parent_ != nullptr; }
    HWND Hwnd() const;
    void ApplyLayered(float alpha);
    void ComputeCells();
    void StartEffect();
    void EndOtherEffect();
    void FadeStep();
    void SlideStep();
    void Finish();
    int ShowCommand() const;
    void ShowNowAndRepaint();
    void ShadowBuildAndShow();
    void ShadowHide();
    void ShadowPlace();
    void ShadowDrop();
    void MoveWindowTo(const RECT& rect);
    GuiControl* ControlAt(IListNode* node) const;

    GuiManager* manager_;
    IWindow* window_;
    ISkinWindow* owner_ = nullptr;
    IWindowListener* listener_;
    float opacity_ = 1.0f;
    float fadeAmount_ = 0.0f;
    float slideAmount_ = 0.0f;
    RECT slideTarget_ = {};
    int style_ = 0;
    bool visible_ = false;
    bool hiding_ = false;
    bool showing_ = false;
    bool fading_ = false;
    bool sliding_ = false;
    int showEffect_ = 0;
    IObjectList* controls_ = nullptr;
    int layeredFlags_ = LWA_ALPHA;
    COLORREF colorKey_ = 0;
    HCURSOR cursor_ = nullptr;
    ISkinImage* images_[9] = {};
    RECT cells_[9] = {};
    bool sizing_[9] = {};
    HWND tooltip_ = nullptr;
    int minWidth_ = 0;
    int maxWidth_ = -1;
    int minHeight_ = 0;
    int maxHeight_ = -1;
    IWindow* parent_;
    ShadowWindow* shadow_ = nullptr;
    bool tornDown_ = false;  // destroyed: no more effects, and the listener hears nothing but OnDestroy
    int reanchorDepth_ = 0;
};

#pragma once
#include <windows.h>

#include "KindSupport.h"

// The kinds that set or show a position: the scroll bar (kind 11) that drives its buddy, the slider (kind 10)
// and the page host (kind 12) that shows one child skinned window at a time.

class ScrollBar : public KindBehaviour {
public:
    explicit ScrollBar(IGuiManager* manager) : KindBehaviour(manager) {}

    void LButtonDown(int x, int y) override;
    void LButtonUp(int x, int y) override;
    void MouseMove(int x, int y) override;
    void Timer(int id) override;
    void Paint(HDC dc) override;
    void HighlightChanged() override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

    virtual void Init(IGuiManager* manager, IGuiControl* control);

    static constexpr int kRepeatTimer = 0;
    static constexpr int kFirstRepeatMs = 500;
    static constexpr int kRepeatMs = 100;

private:
    bool LostCapture();  // true, with the press ended, when the mouse capture went elsewhere
    void Press(int x, int y);
    void SetPosition(int position);

    int range_ = 0;
    int page_ = 0;
    int position_ = 0;
    int grabOffset_ = 0;
    POINT repeatPoint_ = {-1, -1};
    bool dragging_ = false;
};

class Slider : public KindBehaviour {
public:
    explicit Slider(IGuiManager* manager) : KindBehaviour(manager) {}
    ~Slider() override;

    void LButtonDown(int x, int y) override;
    void LButtonUp(int x, int y) override;
    void MouseMove(int x, int y) override;
    void Paint(HDC dc) override;
    void HighlightChanged() override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

    virtual void Init(IGuiManager* manager, IGuiControl* control);

    // Thumb rectangle in client coordinates.
    RECT ThumbRect() const;

private:
    void SetFraction(float fraction);
    void SetFromPoint(int x);

    ISkinImage* thumbImage_ = nullptr;
    ISkinImage* thumbHighlightImage_ = nullptr;
    bool dragging_ = false;
    int thumbWidth_ = 0;
    int thumbHeight_ = 0;
    int minimum_ = 0;
    int maximum_ = 100;
    float fraction_ = 0.0f;
};

class PageHost : public KindBehaviour {
public:
    explicit PageHost(IGuiManager* manager) : KindBehaviour(manager) {}

    void Size(int width, int height) override;
    void SetFocus(HWND lost) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

private:
    void PlacePage();

    ISkinWindow* page_ = nullptr;  // not owned
};

IGuiControl* CreateScrollBar(IGuiManager* manager, ISkinWindow* parent);
IGuiControl* CreateSlider(IGuiManager* manager, ISkinWindow* parent);
IGuiControl* CreatePageHost(IGuiManager* manager, ISkinWindow* parent);

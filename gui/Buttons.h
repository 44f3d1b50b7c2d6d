#pragma once
#include <windows.h>

#include "KindSupport.h"

// The push button (kind 1), the check box (kind 5) and the radio button (kind 6): one small class family. A press
// captures the mouse and grows a press fade; the release over the button clicks; Enter and Space click too.
class PushButton : public KindBehaviour {
public:
    explicit PushButton(IGuiManager* manager) : KindBehaviour(manager) {}
    ~PushButton() override;

    void Timer(int id) override;
    void Paint(HDC dc) override;
    void LButtonDown(int x, int y) override;
    void LButtonUp(int x, int y) override;
    void HighlightChanged() override;
    int KeyDown(WPARAM key) override;
    int KeyUp(WPARAM key) override;
    void KillFocus(HWND gets) override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;
    int GetBorderBlend(float* out) override;

    virtual void Click();

    float PressFade() const { return pressSteps_ * kPressStep; }

protected:
    // The press fade moves in whole steps of 0.2 so that it lands exactly on 0 and 1.
    static constexpr float kPressStep = 0.2f;
    static constexpr int kPressSteps = 5;
    static constexpr int kPressTimer = 1;

    void SetImage(ISkinImage*& slot, int imageId);
    void DrawImage(HDC dc, const RECT& rect, ISkinImage* image, float alpha);

    bool captured_ = false;
    WPARAM heldKey_ = 0;  // Enter or Space while held down
    bool latched_ = false;
    ISkinImage* normalImage_ = nullptr;
    ISkinImage* hotImage_ = nullptr;
    ISkinImage* pressedImage_ = nullptr;
    int pressSteps_ = 0;
};

class CheckBox : public PushButton {
public:
    // The skin images a new box starts with.
    CheckBox(IGuiManager* manager, int uncheckedImage, int checkedImage, int hoverImage);
    explicit CheckBox(IGuiManager* manager) : CheckBox(manager, 0, 1, 2) {}

    void Paint(HDC dc) override;
    void Size(int width, int height) override;
    void HighlightChanged() override;
    int SetProperty(int id, intptr_t value) override;
    int GetProperty(int id, int* out) override;

    void Click() override;
    virtual void PaintBox(HDC dc, COLORREF color);
    virtual void PaintBoxImages(HDC dc);

    bool IsChecked() const { return checked_; }

protected:
    virtual int CheckedProperty() const { return ControlProperty::Checked; }
    virtual void SetChecked(bool checked);
    void InvalidateBox();

    bool checked_ = false;
    RECT box_ = {0, 1, 12, 13};
    RECT text_ = {20, 0, 20, 0};
    RECT strip_ = {0, 15, 12, 16};
};

class RadioButton : public CheckBox {
public:
    explicit RadioButton(IGuiManager* manager) : CheckBox(manager, 3, 4, 5) {}

    void Click() override;
    void PaintBox(HDC dc, COLORREF color) override;

protected:
    int CheckedProperty() const override { return ControlProperty::RadioChecked; }
    void SetChecked(bool checked) override;
};

IGuiControl* CreatePushButton(IGuiManager* manager, ISkinWindow* parent);
IGuiControl* CreateCheckBox(IGuiManager* manager, ISkinWindow* parent);
IGuiControl* CreateRadioButton(IGuiManager* manager, ISkinWindow* parent);

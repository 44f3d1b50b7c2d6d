// The push button, check box and radio button behaviours and their creators.
#include <windows.h>

#include "Buttons.h"

#include <algorithm>
#include <cstring>

#include "../common/Raii.h"

namespace {

// Labels are drawn as they stand: "Mail & Web" keeps its ampersand.
const unsigned kButtonTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | kDrawTextEllipsis;
const unsigned kBoxTextFormat = DT_WORDBREAK | DT_NOPREFIX | kDrawTextEllipsis;
const int kTextBytes = 512;

// A null brush paints nothing and leaves the background as it is.
void FillWithBrush(HDC dc, const RECT& rect, HBRUSH brush)
{
    if (brush) {
        FillRect(dc, &rect, brush);
    }
}

}  // namespace

// Each filled slot holds one reference from GetImage. The check box and radio button keep their
// images in the same three slots, so this releases theirs too.
PushButton::~PushButton()
{
    for (ISkinImage** slot : {&normalImage_, &hotImage_, &pressedImage_}) {
        if (*slot) {
            (*slot)->Release();
            *slot = nullptr;
        }
    }
}

// The new image is fetched before the old one is released, so setting the id already in the slot
// does not drop its reference first. When GetImage returns null the slot becomes empty, and
// DrawImage then skips it.
void PushButton::SetImage(ISkinImage*& slot, int imageId)
{
    ISkinImage* image = manager_->GetImage(imageId);
    if (slot) {
        slot->Release();
    }
    slot = image;
}

void PushButton::DrawImage(HDC dc, const RECT& rect, ISkinImage* image, float alpha)
{
    if (!image || alpha <= 0.0f) {
        return;
    }
    manager_->DrawBitmap(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                         image->GetBitmap(), 0, 0, -1, -1, std::min(alpha, 1.0f), false);
}

// Moves the press fade one step per tick: up while the button is captured and hovered, down
// otherwise. At 30 ms a tick, a press held over the button goes from 0 to 5 steps in about 150 ms,
// and PressFade then gives 1.
void PushButton::Timer(int id)
{
    if (id != kPressTimer || !control_) {
        return;
    }
    const int before = pressSteps_;
    if (captured_ && GetCapture() != Hwnd()) {
        captured_ = false;  // the mouse capture went elsewhere mid-press: no click comes of it
    }
    if (captured_ && control_->IsHovered()) {
        pressSteps_ = std::min(pressSteps_ + 1, kPressSteps);
    } else {
        pressSteps_ = std::max(pressSteps_ - 1, 0);
        // While the button is still captured the timer keeps running even at 0, because the
        // pointer may come back over the button and the fade must grow again. It stops once the
        // press is over and the fade has run out.
        if (pressSteps_ == 0 && !captured_) {
            control_->KillTimer(kPressTimer);
        }
    }
    // At either end of the range the clamped count stays the same, so holding the button down does
    // not cause a repaint on every tick.
    if (pressSteps_ != before) {
        HighlightChanged();
    }
}

// A latched button ignores the mouse. Otherwise the capture brings the release here even when the
// pointer has left the window, and the timer started here runs until Timer stops it.
void PushButton::LButtonDown(int, int)
{
    if (latched_ || !control_) {
        return;
    }
    captured_ = true;
    SetCapture(Hwnd());
    control_->SetTimer(kPressTimer, 30);
}

void PushButton::LButtonUp(int x, int y)
{
    if (!captured_) {
        return;
    }
    // The flag is cleared before the capture is released and before Click, so the parent's handler
    // meets a button whose press has ended. The capture has to be queried before ReleaseCapture,
    // which would make the test false.
    captured_ = false;
    // Without the capture the press ended elsewhere (a message box or another application took the mouse).
    const bool held = GetCapture() == Hwnd();
    if (held) {
        ReleaseCapture();
    }
    // Released over another window lying on top of the button, or outside it: no click.
    if (held && control_->GetQvWnd()->IsTopAtClient(x, y)) {
        Click();
    }
}

void PushButton::HighlightChanged()
{
    if (control_) {
        control_->Invalidate(nullptr);
    }
}

int PushButton::KeyDown(WPARAM key)
{
    // A key held down repeats its key-down: only the first of a press clicks.
    if ((key == VK_RETURN || key == VK_SPACE) && heldKey_ != key) {
        heldKey_ = key;
        Click();
    }
    return 1;
}

int PushButton::KeyUp(WPARAM key)
{
    if (key == heldKey_) {
        heldKey_ = 0;
    }
    return -1;
}

void PushButton::KillFocus(HWND)
{
    heldKey_ = 0;  // its key-up goes elsewhere
}

// Mouse and keyboard both end here. Derived kinds override it to change their state before the
// parent hears code 0.
void PushButton::Click()
{
    NotifyParent(control_, 0);
}

int PushButton::SetProperty(int id, intptr_t value)
{
    switch (id) {
    case ControlProperty::ButtonImage1:
        SetImage(normalImage_, static_cast<int>(value));
        return 0;
    case ControlProperty::ButtonImage2:
        SetImage(hotImage_, static_cast<int>(value));
        return 0;
    case ControlProperty::ButtonImage3:
        SetImage(pressedImage_, static_cast<int>(value));
        return 0;
    case ControlProperty::Latched: {
        const bool latched = value != 0;
        // Only a real change repaints, so setting the same state again costs nothing.
        if (latched != latched_) {
            latched_ = latched;
            control_->Invalidate(nullptr);
        }
        return 0;
    }
    default:
        return -1;
    }
}

int PushButton::GetProperty(int id, int* out)
{
    if (!out) {
        return -1;
    }
    ISkinImage* image = nullptr;
    switch (id) {
    case ControlProperty::ButtonImage1:
        image = normalImage_;
        break;
    case ControlProperty::ButtonImage2:
        image = hotImage_;
        break;
    case ControlProperty::ButtonImage3:
        image = pressedImage_;
        break;
    case ControlProperty::Latched:
        *out = latched_ ? 1 : 0;
        return 0;
    default:
        return -1;
    }
    // An empty slot writes -1 and also returns -1, so a caller can tell it by either.
    if (!image) {
        *out = -1;
        return -1;
    }
    *out = image->GetId();
    return 0;
}

int PushButton::GetBorderBlend(float* out)
{
    if (!out) {
        return -1;
    }
    *out = PressFade();
    return 0;
}

void PushButton::Paint(HDC dc)
{
    const RECT content = ContentRect();
    const int style = control_->GetStyle();
    const float hover = control_->GetHoverAmount();
    if (style & ControlStyle::ImageMode) {
        // Images are laid over each other to fade between states. A press shows the hot image in
        // full with the pressed one growing over it: after 3 steps it is drawn at 0.6. Otherwise
        // the hot image grows over the normal one with the hover amount.
        if (captured_ && control_->IsHovered()) {
            DrawImage(dc, content, hotImage_, 1.0f);
            DrawImage(dc, content, pressedImage_, PressFade());
        } else {
            DrawImage(dc, content, normalImage_, 1.0f);
            DrawImage(dc, content, hotImage_, hover);
        }
    } else if (style & ControlStyle::ParentBackground) {
        // Nothing is filled in this style, since that would cover the parent's background; a
        // latched button gets just a frame in colour 4.
        if (latched_) {
            UniqueBrush frame(CreateSolidBrush(manager_->GetColor(4)));
            FrameRect(dc, &content, frame.Get());
        }
    } else {
        FillWithBrush(dc, content, manager_->GetBrush(0));
    }
    char text[kTextBytes] = "";
    control_->GetText(text, sizeof text);
    RECT rect = content;
    // The text colour runs from colour 1 to colour 4 with the hover amount; a latched button
    // passes 1.0 whatever the hover is.
    manager_->DrawText(dc, text, static_cast<int>(strlen(text)), &rect,
                       manager_->BlendColors(1, 4, latched_ ? 1.0f : hover), control_->GetFontId(),
                       kButtonTextFormat);
}

// The base class slots are reused with other meanings: normal is unchecked, pressed is checked and
// hot is hover. ButtonImage3 therefore replaces the checked image. The slots are still empty here,
// so nothing needs releasing first.
CheckBox::CheckBox(IGuiManager* manager, int uncheckedImage, int checkedImage, int hoverImage)
    : PushButton(manager)
{
    normalImage_ = manager_->GetImage(uncheckedImage);
    pressedImage_ = manager_->GetImage(checkedImage);
    hotImage_ = manager_->GetImage(hoverImage);
}

// The box and the strip below it have fixed places; only the text area follows the size. A width
// of 100 leaves 80 pixels for text from x 20, while a width of 16 gives a right edge left of 20,
// and Paint then draws no text.
void CheckBox::Size(int width, int height)
{
    box_ = {0, 1, 12, 13};
    text_ = {20, 0, width, height};
    strip_ = {0, 15, 12, 16};
}

// Repaints the box and the strip but not the label, which is drawn in colour 1 in every state.
void CheckBox::InvalidateBox()
{
    if (control_) {
        control_->Invalidate(&box_);
        control_->Invalidate(&strip_);
    }
}

void CheckBox::HighlightChanged()
{
    InvalidateBox();
}

// Changes the state and repaints without telling the parent. Setting the property therefore raises
// no event; Click sends that itself.
void CheckBox::SetChecked(bool checked)
{
    if (checked != checked_) {
        checked_ = checked;
        InvalidateBox();
    }
}

void CheckBox::Click()
{
    SetChecked(!checked_);
    NotifyParent(control_, 0);
}

// CheckedProperty is virtual, so this one method serves both kinds: a check box answers Checked
// and refuses RadioChecked, a radio button the reverse. The refusal comes before the push button
// handles the remaining ids.
int CheckBox::SetProperty(int id, intptr_t value)
{
    if (id == CheckedProperty()) {
        SetChecked(value != 0);
        return 0;
    }
    if (id == ControlProperty::Checked || id == ControlProperty::RadioChecked) {
        return -1;  // the other kind's checked flag
    }
    return PushButton::SetProperty(id, value);
}

int CheckBox::GetProperty(int id, int* out)
{
    if (id == CheckedProperty()) {
        if (!out) {
            return -1;
        }
        *out = checked_ ? 1 : 0;
        return 0;
    }
    if (id == ControlProperty::Checked || id == ControlProperty::RadioChecked) {
        return -1;
    }
    return PushButton::GetProperty(id, out);
}

void CheckBox::PaintBox(HDC dc, COLORREF color)
{
    UniqueBrush brush(CreateSolidBrush(color));
    FillRect(dc, &box_, brush.Get());
}

void CheckBox::PaintBoxImages(HDC dc)
{
    // The hover image is laid over the unchecked image alone; a checked box looks the same with or
    // without the pointer.
    if (checked_) {
        DrawImage(dc, box_, pressedImage_, 1.0f);
    } else {
        DrawImage(dc, box_, normalImage_, 1.0f);
        DrawImage(dc, box_, hotImage_, control_->GetHoverAmount());
    }
}

void CheckBox::Paint(HDC dc)
{
    const RECT content = ContentRect();
    FillWithBrush(dc, content, manager_->GetBrush(0));
    if (control_->GetStyle() & ControlStyle::ImageMode) {
        PaintBoxImages(dc);
    } else {
        // A checked box is colour 4 at once, the same colour an unchecked one reaches at full
        // hover.
        PaintBox(dc, checked_ ? manager_->GetColor(4) : manager_->BlendColors(5, 4, control_->GetHoverAmount()));
    }
    if (text_.right <= text_.left || text_.bottom <= text_.top) {
        return;
    }
    char text[kTextBytes] = "";
    control_->GetText(text, sizeof text);
    RECT rect = text_;
    manager_->DrawText(dc, text, static_cast<int>(strlen(text)), &rect, manager_->GetColor(1),
                       control_->GetFontId(), kBoxTextFormat);
}

void RadioButton::SetChecked(bool checked)
{
    // The others are cleared before this one is set. They are sent RadioChecked 0, which reaches
    // this method with false and skips this step, so the calls do not go round in circles.
    if (checked && !checked_) {
        UncheckOtherRadios(control_);
    }
    CheckBox::SetChecked(checked);
}

// A click never unchecks a radio button, but the parent is told even when it was already checked.
void RadioButton::Click()
{
    if (!checked_) {
        SetChecked(true);
    }
    NotifyParent(control_, 0);
}

void RadioButton::PaintBox(HDC dc, COLORREF color)
{
    // The pen has the fill's colour so that the circle gets no outline of another colour. The
    // selections are declared after the pen and brush and so end first; GDI objects must not be
    // deleted while selected into a device context.
    UniquePen pen(CreatePen(PS_SOLID, 1, color));
    UniqueBrush brush(CreateSolidBrush(color));
    SelectedObject selectedPen(dc, pen.Get());
    SelectedObject selectedBrush(dc, brush.Get());
    Ellipse(dc, box_.left, box_.top, box_.right, box_.bottom);
}

// A failed allocation yields null instead of an exception, and that null goes on to
// CreateDrawnKind.
IGuiControl* CreatePushButton(IGuiManager* manager, ISkinWindow* parent)
{
    return CreateDrawnKind(new (std::nothrow) PushButton(manager), manager, parent, ControlKind::PushButton,
                           WS_CHILD);
}

IGuiControl* CreateCheckBox(IGuiManager* manager, ISkinWindow* parent)
{
    return CreateDrawnKind(new (std::nothrow) CheckBox(manager), manager, parent, ControlKind::CheckBox, WS_CHILD);
}

IGuiControl* CreateRadioButton(IGuiManager* manager, ISkinWindow* parent)
{
    return CreateDrawnKind(new (std::nothrow) RadioButton(manager), manager, parent, ControlKind::RadioButton,
                           WS_CHILD);
}

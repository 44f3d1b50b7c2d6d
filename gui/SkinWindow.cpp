/*
 * Runs a skinned window: it answers the system window's events, paints a nine-cell background,
 * plays the show and hide effects and keeps the list of controls. Show and Hide set showing_ or
 * hiding_ and start an effect; the timer steps move it along, and Finish settles the final state
 * and tells the listeners. Calls into a listener can destroy the window, so the methods that make
 * them hold a reference and test tornDown_ again. TearDown ends the window's working life, while
 * the object itself lasts until its last reference goes.
 */
#include <windows.h>

#include "SkinWindow.h"

#include <commctrl.h>

#include <cstring>
#include <new>
#include <vector>

#include "../common/ObjectFactory.h"
#include "ControlHelpers.h"
#include "GuiControl.h"
#include "GuiManager.h"
#include "ShadowWindow.h"
#include "TooltipGuard.h"

namespace {

// With these values a fade takes about five ticks, roughly 150 ms.
constexpr UINT kFadeMs = 30;
constexpr float kFadeStep = 0.2f;
// A full slide takes about 25 ticks.
constexpr float kSlideStep = 0.04f;
constexpr int kProbe = 10;  // how far outside the outline the sizing test looks
// The delay travels in the low 16 bits of the message parameter as a signed number, so it has to
// stay at or below 32767.
constexpr int kTooltipAutoPopMs = 20000;

// The key is the address of the number, not the number, hence the parameter by reference: the
// caller's variable must live through the lookup.
ListKey KeyOf(const int& value) { return reinterpret_cast<ListKey>(&value); }

// Gives null for a null pointer and for a window of another class, so callers need just one test.
SkinWindow* AsSkin(ISkinWindow* window) { return dynamic_cast<SkinWindow*>(window); }

}  // namespace

// Takes over the caller's reference to the window in every case: it is released here when no
// object can be made, otherwise the object gives it back at its end.
SkinWindow* SkinWindow::Create(GuiManager* manager, IWindow* window, IWindowListener* listener, IWindow* parent)
{
    SkinWindow* skin = new (std::nothrow) SkinWindow(manager, window, listener, parent);
    if (!skin) {
        window->Release();
        return nullptr;
    }
    if (!skin->controls_) {
        // The constructor has already connected itself to the window, so the object needs the full
        // TearDown and not just a release.
        skin->TearDown();
        skin->Release();
        return nullptr;
    }
    return skin;
}

SkinWindow::SkinWindow(GuiManager* manager, IWindow* window, IWindowListener* listener, IWindow* parent)
    : manager_(manager), window_(window), listener_(listener), parent_(parent)
{
    controls_ = NewObject<IObjectList>(ObjectTypeObjectList);
    window_->SetHandler(this);
    tooltip_ = GuardTooltip(CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Hwnd(), nullptr,
                                            GetModuleHandleA(nullptr), nullptr));
    if (tooltip_) {
        // The style belongs to the window class, so it applies to this process's other tooltips of
        // that class as well.
        SetClassLongPtrA(tooltip_, GCL_STYLE, GetClassLongPtrA(tooltip_, GCL_STYLE) | CS_DROPSHADOW);
        SendToTooltip(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(kTooltipAutoPopMs, 0));
    }
    // No images are set yet, so the outer columns and rows are empty and the middle cell covers
    // the whole client area.
    ComputeCells();
}

SkinWindow::~SkinWindow()
{
    if (controls_) {
        controls_->Release();
    }
    if (window_) {
        window_->Release();
    }
}

IGuiManager* SkinWindow::Manager() { return manager_; }

HWND SkinWindow::Hwnd() const { return window_ ? window_->GetHwnd() : nullptr; }

GuiControl* SkinWindow::ControlAt(IListNode* node) const { return static_cast<GuiControl*>(node->GetItem()); }

void SkinWindow::TearDown()
{
    if (tornDown_) {
        return;
    }
    // The listener may drop the last outside reference while the window goes down; the hold keeps
    // the object until the end of this method.
    ScopedHold<SkinWindow> hold(this);
    // Set before anything is destroyed, so events that arrive on the way are not passed on as
    // normal ones and a nested call returns at once.
    tornDown_ = true;
    HWND hwnd = Hwnd();
    if (hwnd) {
        ::KillTimer(hwnd, kTimerFade);
        ::KillTimer(hwnd, kTimerSlide);
    }
    // The system window goes first: its WM_DESTROY tells the listener, and its controls' windows go with it.
    window_->Destroy();
    // Cleared only after Destroy, because OnDestroy needs it to report the end.
    listener_ = nullptr;
    for (ISkinImage*& image : images_) {
        if (image) {
            image->Release();
            image = nullptr;
        }
    }
    if (controls_) {
        // The first node is fetched anew on each round, since removing a control changes the list
        // under any node still held.
        while (IListNode* node = controls_->First()) {
            GuiControl* control = ControlAt(node);
            // Removal gives up the list's reference; this one keeps the control alive for its own
            // TearDown.
            ScopedHold<GuiControl> held(control);
            controls_->Remove(control);
            control->TearDown();
        }
    }
    // The tooltip is owned by the system window and normally goes with it, so its handle is tested
    // first.
    if (tooltip_ && IsWindow(tooltip_)) {
        ::DestroyWindow(tooltip_);
    }
    tooltip_ = nullptr;
    // The shadow keeps a bare pointer to window_, so it has to go before that window is released.
    delete shadow_;
    shadow_ = nullptr;
    window_->SetHandler(nullptr);
}

// ---- events ----

int SkinWindow::OnDestroy()
{
    // Heard also while the window is being torn down: that is how the listener learns of it.
    if (listener_) {
        listener_->OnDestroy();
    }
    return -1;
}

int SkinWindow::OnClose()
{
    // Closing is decided for top-level windows only. For those the answer is 0 with or without
    // CloseDestroys, so a window lacking that style stays open.
    if (IsChild()) {
        return -1;
    }
    if (style_ & SkinWindowStyle::CloseDestroys) {
        manager_->DestroyWindow(this);
    }
    return 0;
}

int SkinWindow::OnKeyDown(WPARAM key)
{
    if (key == VK_TAB) {
        FocusNextTabStop(nullptr);
    }
    return -1;
}

int SkinWindow::OnPaint()
{
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(Hwnd(), &paint);
    if (dc) {
        PaintBackground(dc, 0, 0);
    }
    EndPaint(Hwnd(), &paint);
    // System controls paint themselves over the background, so they are repainted after it.
    std::vector<GuiControl*> natives;
    for (IListNode* node = controls_->First(); node; node = node->Next()) {
        GuiControl* control = ControlAt(node);
        if (control->GetQvWnd() && control->GetQvWnd()->IsSubclassed()) {
            natives.push_back(control);
        }
    }
    for (GuiControl* control : natives) {
        control->RedrawNow();
    }
    return 0;
}

int SkinWindow::OnSetCursor()
{
    if (!cursor_) {
        return -1;
    }
    POINT point = {};
    ::GetCursorPos(&point);
    // Near an edge that sizes the window the system has to show its own sizing cursor, so the
    // custom one steps back.
    if (SizingPart(point.x, point.y) != -1) {
        return -1;
    }
    ::SetCursor(cursor_);
    return 0;
}

int SkinWindow::OnTimer(WPARAM id)
{
    if (id == kTimerFade) {
        FadeStep();
    } else if (id == kTimerSlide) {
        SlideStep();
    } else if (id >= static_cast<WPARAM>(kClientTimerBase) && listener_ && !tornDown_) {
        listener_->OnTimer(static_cast<int>(id - kClientTimerBase));
    }
    return -1;
}

int SkinWindow::OnLButtonDown(int x, int y)
{
    if (listener_ && !tornDown_) {
        listener_->OnLButtonDown(x, y);
    }
    return -1;
}

int SkinWindow::OnLButtonUp(int x, int y)
{
    if (listener_ && !tornDown_) {
        listener_->OnLButtonUp(x, y);
    }
    return -1;
}

int SkinWindow::OnMove(int, int)
{
    // The shadow is a window of its own and does not move along by itself.
    ShadowPlace();
    return -1;
}

void SkinWindow::AdoptShadowWindow(IWindow* window)
{
    // The reference is used up in every case, by the shadow or by the release.
    if (shadow_) {
        shadow_->Adopt(window);
    } else if (window) {
        window->Release();
    }
}

// Whatever reorders the windows (activation, a raise, a change of the topmost state), the shadow goes back
// directly below its window.
int SkinWindow::OnWindowPosChanged(WINDOWPOS* pos)
{
    // SWP_NOZORDER means that the order did not change. A hidden shadow needs no correction,
    // because Show places it.
    if (pos && !(pos->flags & SWP_NOZORDER) && shadow_ && shadow_->Window() &&
        IsWindowVisible(shadow_->Window()->GetHwnd())) {
        shadow_->Place();
    }
    return -1;
}

int SkinWindow::OnSize(WPARAM, int width, int height)
{
    if (tornDown_) {
        return -1;
    }
    ScopedHold<SkinWindow> hold(this);
    // The cells are computed first, so controls moved by the anchoring find the new background
    // when they paint.
    ComputeCells();
    ReanchorTo(window_);
    // The bitmap fits the old size. It is built again when the sizing ends or the next show
    // finishes.
    ShadowDrop();
    if (listener_ && !tornDown_) {
        listener_->OnSize(width, height);
    }
    return -1;
}

int SkinWindow::OnSizing(WPARAM, RECT* rect)
{
    if (!rect) {
        return -1;
    }
    // A maximum of -1 means no limit. With limits 100 and 300, a size of 350 becomes 300, 80
    // becomes 100 and 200 stays.
    auto clamp = [](int size, int minimum, int maximum) {
        if (maximum != -1 && maximum < size) {
            return maximum;
        }
        return size > minimum ? size : minimum;
    };
    rect->right = rect->left + clamp(rect->right - rect->left, minWidth_, maxWidth_);
    rect->bottom = rect->top + clamp(rect->bottom - rect->top, minHeight_, maxHeight_);
    return -1;
}

// A moved rectangle is held to the same size limits.
int SkinWindow::OnMoving(RECT* rect) { return OnSizing(0, rect); }

int SkinWindow::OnCommand(int code, int id, HWND control)
{
    // Without a control handle the command comes from a menu or an accelerator; commands sent by
    // child windows are not passed to the listener here.
    if (!control && listener_ && !tornDown_) {
        listener_->OnCommand(id, code);
    }
    return -1;
}

// Reports the background as erased. OnPaint covers the client area itself, and a separate erase
// before it would flicker.
int SkinWindow::OnEraseBkgnd(HDC) { return 1; }

int SkinWindow::OnNcHitTest(int x, int y)
{
    // The position arrives as two unsigned 16-bit halves; a monitor left of or above the primary one gives
    // negative coordinates.
    return SizingPart(static_cast<short>(x), static_cast<short>(y));
}

int SkinWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSEACTIVATE) {
        // A click on its controls reaches them; the activation stays where it is (see TakesActivation).
        return TakesActivation() ? -1 : MA_NOACTIVATE;
    }
    // The colour requests for message boxes, edits, list boxes, buttons, dialogs, scroll bars and
    // statics have consecutive numbers, so one range test catches them.
    if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC) {
        return -1;
    }
    HDC dc = reinterpret_cast<HDC>(wParam);
    // The skin's own colours are set up first; the listener gets their addresses and may change
    // any of the three.
    COLORREF back = manager_->GetColor(0);
    COLORREF text = manager_->GetColor(1);
    HBRUSH brush = manager_->GetBrush(0);
    if (listener_ && !tornDown_) {
        IGuiControl* control = FindControlByHwnd(reinterpret_cast<HWND>(lParam));
        // A window that belongs to none of the controls is reported with the id -1.
        listener_->OnCtlColor(dc, control ? control->GetId() : -1, &back, &text, &brush);
    }
    SetBkColor(dc, back);
    SetTextColor(dc, text);
    // Without a brush the system's own colours are the better answer than none.
    return brush ? static_cast<int>(reinterpret_cast<intptr_t>(brush)) : -1;
}

int SkinWindow::OnEnterSizeMove()
{
    ::SetFocus(Hwnd());
    // The focus is taken from a control before the listener is told, and taken again afterwards in
    // case the listener moved it.
    if (listener_ && !tornDown_) {
        listener_->OnEnterSizeMove();
    }
    ::SetFocus(Hwnd());
    return -1;
}

int SkinWindow::OnExitSizeMove()
{
    // After sizing, OnSize has dropped the bitmap and a new one is built. After a plain move the
    // old bitmap is still there, Build refuses, and the shadow is merely shown again.
    ShadowBuildAndShow();
    if (listener_ && !tornDown_) {
        listener_->OnExitSizeMove();
    }
    return -1;
}

// ---- show and hide ----

void SkinWindow::ApplyLayered(float alpha)
{
    // Opacity and colour key are sent together, since they are set by one call; changing one alone
    // still needs the other's current value. Child windows are left alone.
    if (!IsChild() && window_) {
        window_->SetAlpha(alpha, colorKey_, layeredFlags_);
    }
}

int SkinWindow::Show()
{
    // A child window switches at once. A top-level one starts an effect and is finished later,
    // except with the default effect, which finishes inside this call. The result -1 means that a
    // show is already under way.
    if (tornDown_) {
        return -1;
    }
    if (IsChild()) {
        visible_ = true;
        window_->Show(SW_SHOW);
        return 0;
    }
    if (showing_) {
        return -1;
    }
    ScopedHold<SkinWindow> hold(this);
    if (shadow_ && manager_->GetShadowPattern()) {
        shadow_->Prepare();
    }
    // A hide still running is turned round here: the effect steps read showing_ to choose their
    // direction.
    hiding_ = false;
    showing_ = true;
    StartEffect();
    return 0;
}

int SkinWindow::Hide()
{
    if (tornDown_) {
        return -1;
    }
    if (IsChild()) {
        visible_ = false;
        window_->Show(SW_HIDE);
        return 0;
    }
    if (hiding_) {
        return -1;
    }
    ScopedHold<SkinWindow> hold(this);
    showing_ = false;
    hiding_ = true;
    // The shadow goes at once; left in place, it would stand at full strength around a window that
    // is fading or sliding away.
    ShadowHide();
    StartEffect();
    return 0;
}

bool SkinWindow::TakesActivation() const
{
    // A window styled not to activate has to be shown without activation too, hence SW_SHOWNA in
    // ShowCommand.
    return IsChild() || !(GetWindowLongA(Hwnd(), GWL_EXSTYLE) & WS_EX_NOACTIVATE);
}

int SkinWindow::ShowCommand() const { return TakesActivation() ? SW_SHOW : SW_SHOWNA; }

void SkinWindow::ShowNowAndRepaint()
{
    window_->Show(ShowCommand());
    // Paints the window and its children before returning, so an effect starts with a finished
    // picture instead of an unpainted one.
    RedrawWindow(Hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
}

void SkinWindow::MoveWindowTo(const RECT& rect) { window_->SetRect(&rect); }

// An effect of another kind than the one now asked for is ended first: its timer would otherwise go on working
// on the window after the new show or hide has finished.
void SkinWindow::EndOtherEffect()
{
    // Compares the running effect with the one now set, because SetShowEffect may have changed it
    // in the middle.
    if (fading_ && showEffect_ != ShowEffect::Fade) {
        ::KillTimer(Hwnd(), kTimerFade);
        fading_ = false;
    }
    if (sliding_ && showEffect_ != ShowEffect::Slide) {
        ::KillTimer(Hwnd(), kTimerSlide);
        sliding_ = false;
        // A slide broken off leaves the window between two places; it goes to its proper one so
        // that the next effect does not take the halfway position as its target.
        MoveWindowTo(slideTarget_);
    }
}

void SkinWindow::StartEffect()
{
    EndOtherEffect();
    switch (showEffect_) {
    case ShowEffect::Fade:
        // When the window is told to hide at 0.6, the next tick goes on to 0.4; a restart from
        // full strength would make it jump.
        if (fading_) {
            return;  // the running fade turns round by itself
        }
        if (showing_) {
            // Shown fully transparent first, so the window does not flash up before the first
            // step.
            ApplyLayered(0.0f);
            ShowNowAndRepaint();
            fadeAmount_ = 0.0f;
        } else {
            fadeAmount_ = 1.0f;
        }
        ::SetTimer(Hwnd(), kTimerFade, kFadeMs, nullptr);
        fading_ = true;
        return;
    case ShowEffect::Slide:
        // While a slide runs the window is away from its place, so the target must not be read
        // again; the running timer just changes direction.
        if (sliding_) {
            return;
        }
        window_->GetRect(&slideTarget_);
        if (showing_) {
            ApplyLayered(0.0f);
            RECT above = slideTarget_;
            // Starts one full window height higher: a window from 100 to 150 begins at 50.
            OffsetRect(&above, 0, -(slideTarget_.bottom - slideTarget_.top));
            MoveWindowTo(above);
            ApplyLayered(opacity_);
            ShowNowAndRepaint();
            slideAmount_ = 0.0f;
        } else {
            slideAmount_ = 1.0f;
        }
        ::SetTimer(Hwnd(), kTimerSlide, 0, nullptr);
        sliding_ = true;
        return;
    default:
        if (showing_) {
            // Shown transparent and painted before Finish sets the real opacity, so an unpainted
            // window is not seen.
            ApplyLayered(0.0f);
            ShowNowAndRepaint();
        } else {
            window_->Show(SW_HIDE);
        }
        Finish();
        return;
    }
}

void SkinWindow::FadeStep()
{
    if (!fading_ || tornDown_) {
        return;
    }
    ScopedHold<SkinWindow> hold(this);
    fadeAmount_ += showing_ ? kFadeStep : -kFadeStep;
    if (fadeAmount_ > 0.0f && fadeAmount_ < 1.0f) {
        // The fade is scaled by the window's own opacity: an opacity of 0.5 at a fade of 0.4 gives
        // 0.2.
        ApplyLayered(opacity_ * fadeAmount_);
        return;
    }
    // Repeated steps add up rounding errors, so the end value is set exactly.
    fadeAmount_ = fadeAmount_ >= 1.0f ? 1.0f : 0.0f;
    ::KillTimer(Hwnd(), kTimerFade);
    // Cleared before Finish, whose listeners may start another show or hide: with fading_ still
    // set, StartEffect would return and wait for a timer that has been stopped.
    fading_ = false;
    Finish();
}

void SkinWindow::SlideStep()
{
    if (!sliding_ || tornDown_) {
        return;
    }
    ScopedHold<SkinWindow> hold(this);
    slideAmount_ += showing_ ? kSlideStep : -kSlideStep;
    int height = slideTarget_.bottom - slideTarget_.top;
    if (slideAmount_ > 0.0f && slideAmount_ < 1.0f) {
        RECT at = slideTarget_;
        // The window sits higher by the part still missing: a height of 200 at 0.5 gives a shift
        // of -100.
        OffsetRect(&at, 0, -static_cast<int>(height * (1.0f - slideAmount_)));
        MoveWindowTo(at);
        return;
    }
    slideAmount_ = slideAmount_ >= 1.0f ? 1.0f : 0.0f;
    ::KillTimer(Hwnd(), kTimerSlide);
    // Cleared before Finish for the same reason as in FadeStep.
    sliding_ = false;
    if (showing_) {
        // Puts the window exactly on its target, whatever the last step was.
        MoveWindowTo(slideTarget_);
    }
    Finish();
}

void SkinWindow::Finish()
{
    ScopedHold<SkinWindow> hold(this);
    // An owner that is not set, or is of another class, gives null and is not told.
    SkinWindow* owner = AsSkin(owner_);
    if (showing_) {
        ApplyLayered(opacity_);
        window_->Show(ShowCommand());
        // The shadow is made from the window's own pixels, so this comes after the window is shown
        // at its real opacity.
        ShadowBuildAndShow();
        visible_ = true;
        // The state is settled before the listeners hear of it, so that a listener may call Hide
        // from within its callback.
        showing_ = false;
        if (listener_ && !tornDown_) {
            listener_->OnShown();
        }
        // tornDown_ is tested again because the callback before may have destroyed the window. For
        // a hide the owner is told first and the window's own listener last.
        if (owner && !tornDown_ && owner->Listener()) {
            owner->Listener()->OnOwnedShown(this);
        }
    } else if (hiding_) {
        window_->Show(SW_HIDE);
        visible_ = false;
        hiding_ = false;
        if (owner && !tornDown_ && owner->Listener()) {
            owner->Listener()->OnOwnedHidden(this);
        }
        if (listener_ && !tornDown_) {
            listener_->OnHidden();
        }
    }
}

// ---- drop shadow ----

void SkinWindow::ShadowBuildAndShow()
{
    if (!shadow_ || tornDown_) {
        return;
    }
    const ShadowPattern* pattern = manager_->GetShadowPattern();
    RECT source = {};
    ::GetClientRect(Hwnd(), &source);
    if (pattern) {
        // Build puts half a pattern back on top, so the shadow's upper edge meets the window's:
        // with a pattern height of 9 the source starts at 4 and the shadow at 0.
        source.top += pattern->height / 2;
    }
    // Without a colour key in use, magenta serves to mark the frame around the snapshot.
    COLORREF key = (layeredFlags_ & LWA_COLORKEY) ? colorKey_ : RGB(255, 0, 255);
    // The result is not needed: -1 is usual when the bitmap from an earlier build is still good,
    // and Show does its own check for a missing one.
    shadow_->Build(pattern, key, source);
    shadow_->Show();
}

void SkinWindow::ShadowHide()
{
    if (shadow_) {
        shadow_->Hide();
    }
}

void SkinWindow::ShadowPlace()
{
    if (shadow_) {
        shadow_->Place();
    }
}

void SkinWindow::ShadowDrop()
{
    if (shadow_) {
        shadow_->Drop();
    }
}

// ---- look ----

int SkinWindow::SetOpacity(float opacity)
{
    // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
    if (IsChild() || !(opacity >= 0.0f && opacity <= 1.0f)) {
        return -1;
    }
    opacity_ = opacity;
    ApplyLayered(opacity_);
    return 0;
}

int SkinWindow::SetStyle(int flags)
{
    style_ = flags;
    if ((flags & SkinWindowStyle::DropShadow) && !shadow_) {
        // Makes just the object; its system window follows in Show. If the allocation fails,
        // shadow_ stays null and the shadow calls do nothing.
        shadow_ = new (std::nothrow) ShadowWindow(manager_, window_);
    } else if (!(flags & SkinWindowStyle::DropShadow) && shadow_) {
        delete shadow_;
        shadow_ = nullptr;
    }
    return 0;
}

int SkinWindow::SetColorKey(bool on, COLORREF key)
{
    if (IsChild()) {
        return -1;
    }
    if (on) {
        layeredFlags_ |= LWA_COLORKEY;
        colorKey_ = key;
    } else {
        // The key colour is kept when the key is switched off, but it has no effect without the
        // flag.
        layeredFlags_ &= ~LWA_COLORKEY;
    }
    ApplyLayered(opacity_);
    return 0;
}

int SkinWindow::SetBackgroundImage(int cell, int imageId)
{
    if (cell < 0 || cell > 8) {
        return -1;
    }
    // The new image is fetched before the old one is released, so setting the same image again
    // does not let go of it in between. A null image leaves the cell to the background brush.
    ISkinImage* image = manager_->GetImage(imageId);
    if (images_[cell]) {
        images_[cell]->Release();
    }
    images_[cell] = image;
    ComputeCells();
    return 0;
}

int SkinWindow::SetSizingEdge(int cell, bool sizes)
{
    if (cell < 0 || cell > 8) {
        return -1;
    }
    // Numbered like the background cells, row * 3 + column: 0 is the top left corner, 5 the right
    // edge, 8 the bottom right corner.
    sizing_[cell] = sizes;
    return 0;
}

int SkinWindow::SetSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight)
{
    // Stored for the next sizing or moving; the present size is not changed.
    minWidth_ = minWidth;
    maxWidth_ = maxWidth;
    minHeight_ = minHeight;
    maxHeight_ = maxHeight;
    return 0;
}

int SkinWindow::SetShowEffect(int effect)
{
    if (IsChild()) {
        return -1;
    }
    // Used from the next Show or Hide on. An effect still running is ended there by
    // EndOtherEffect.
    showEffect_ = effect;
    return 0;
}

void SkinWindow::ComputeCells()
{
    RECT client = {};
    if (Hwnd()) {
        ::GetClientRect(Hwnd(), &client);
    }
    SIZE sizes[9] = {};
    for (int cell = 0; cell < 9; ++cell) {
        // A cell without an image, or whose size cannot be read, claims no space.
        if (!images_[cell] || images_[cell]->GetSize(&sizes[cell]) != 0) {
            sizes[cell] = SIZE{0, 0};
        }
    }
    auto widest = [&](int a, int b, int c) {
        LONG w = sizes[a].cx > sizes[b].cx ? sizes[a].cx : sizes[b].cx;
        return w > sizes[c].cx ? w : sizes[c].cx;
    };
    auto tallest = [&](int a, int b, int c) {
        LONG h = sizes[a].cy > sizes[b].cy ? sizes[a].cy : sizes[b].cy;
        return h > sizes[c].cy ? h : sizes[c].cy;
    };
    // The outer columns take the width of their widest image and the middle gets the rest. A
    // client width of 300 with images up to 10 wide on the left and 12 on the right gives borders
    // at 0, 10, 288 and 300. In a very small window the middle turns negative, and PaintBackground
    // skips such cells.
    const LONG columns[4] = {0, widest(0, 3, 6), client.right - widest(2, 5, 8), client.right};
    const LONG rows[4] = {0, tallest(0, 1, 2), client.bottom - tallest(6, 7, 8), client.bottom};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            cells_[row * 3 + column] = RECT{columns[column], rows[row], columns[column + 1], rows[row + 1]};
        }
    }
}

int SkinWindow::PaintBackground(HDC dc, int dx, int dy)
{
    // A listener that answers 0 has painted the background itself; the -1 returned here says that
    // the cells were not drawn.
    if (listener_ && !tornDown_ && listener_->PaintBackground(dc, dx, dy) == 0) {
        return -1;
    }
    HBRUSH brush = manager_->GetBrush(0);
    // A control painting the background under itself sees one or two cells: the others would draw nothing.
    RECT visible = {};
    int region = GetClipBox(dc, &visible);
    if (region == NULLREGION) {
        return 0;
    }
    // When the clip box cannot be read, the cells are all painted instead of none.
    bool clipped = region != ERROR;
    for (int cell = 0; cell < 9; ++cell) {
        RECT rect = cells_[cell];
        if (rect.right <= rect.left || rect.bottom <= rect.top) {
            continue;
        }
        // The offset lets a control paint this background into its own DC, where its corner and
        // not the window's is the origin.
        OffsetRect(&rect, dx, dy);
        RECT overlap = {};
        if (clipped && !IntersectRect(&overlap, &rect, &visible)) {
            continue;
        }
        HBITMAP bitmap = images_[cell] ? images_[cell]->GetBitmap() : nullptr;
        if (bitmap) {
            manager_->DrawBitmap(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, bitmap, 0,
                                 0, -1, -1, 1.0f, false);
        } else if (brush) {
            FillRect(dc, &rect, brush);
        }
    }
    return 0;
}

// ---- geometry and hit tests ----

int SkinWindow::SetRect(const RECT* rect)
{
    if (!rect || tornDown_) {
        return -1;
    }
    ScopedHold<SkinWindow> hold(this);
    window_->SetRect(rect);
    // Called here too, because a move without a change of size brings no size event and the
    // anchored controls would stay behind.
    ReanchorTo(window_);
    return 0;
}

int SkinWindow::GetRect(RECT* out) { return window_ ? window_->GetRect(out) : -1; }

int SkinWindow::SetCursor(HCURSOR cursor)
{
    cursor_ = cursor;
    return 0;
}

bool SkinWindow::HitTest(int screenX, int screenY)
{
    HWND hwnd = Hwnd();
    if (!hwnd) {
        return false;
    }
    POINT point = {screenX, screenY};
    RECT client = {};
    if (!ScreenToClient(hwnd, &point) || !::GetClientRect(hwnd, &client) || !PtInRect(&client, point)) {
        return false;
    }
    // Without a colour key the whole client rectangle belongs to the window; with one, the pixel
    // decides, so shaped windows get their visible outline.
    if (IsChild() || !(layeredFlags_ & LWA_COLORKEY)) {
        return true;
    }
    // The window's own DC holds what it painted; the screen shows no colour key under every system.
    HDC dc = GetDC(hwnd);
    COLORREF pixel = GetPixel(dc, point.x, point.y);
    ReleaseDC(hwnd, dc);
    return pixel != colorKey_;
}

int SkinWindow::SizingPart(int screenX, int screenY)
{
    if (IsChild()) {
        return -1;
    }
    // A probe that misses the window means that its edge is within kProbe pixels. With the left
    // edge at 100, a cursor at 105 probes 95 and counts as left. In a window too narrow for both,
    // left wins over right and top over bottom.
    bool left = !HitTest(screenX - kProbe, screenY);
    bool right = !left && !HitTest(screenX + kProbe, screenY);
    bool top = !HitTest(screenX, screenY - kProbe);
    bool bottom = !top && !HitTest(screenX, screenY + kProbe);
    if (top) {
        if (left && sizing_[0]) {
            return HTTOPLEFT;
        }
        if (right && sizing_[2]) {
            return HTTOPRIGHT;
        }
        // A corner that is not set to size falls back to its horizontal edge: at the top left with
        // sizing_[0] off, sizing_[1] decides.
        return sizing_[1] ? HTTOP : -1;
    }
    if (bottom) {
        if (left && sizing_[6]) {
            return HTBOTTOMLEFT;
        }
        if (right && sizing_[8]) {
            return HTBOTTOMRIGHT;
        }
        return sizing_[7] ? HTBOTTOM : -1;
    }
    if (left && sizing_[3]) {
        return HTLEFT;
    }
    if (right && sizing_[5]) {
        return HTRIGHT;
    }
    return -1;
}

// ---- timers and owner ----

int SkinWindow::SetTimer(int id, int milliseconds)
{
    // Negative ids are refused because, after the shift, they could meet the window's own effect
    // timers.
    if (id < 0 || !Hwnd()) {
        return -1;
    }
    ::SetTimer(Hwnd(), static_cast<UINT_PTR>(id) + kClientTimerBase, static_cast<UINT>(milliseconds), nullptr);
    return 0;
}

int SkinWindow::KillTimer(int id)
{
    if (id < 0) {
        return -1;
    }
    ::KillTimer(Hwnd(), static_cast<UINT_PTR>(id) + kClientTimerBase);
    return 0;
}

int SkinWindow::SetOwner(ISkinWindow* owner)
{
    // Kept without a reference; Finish uses it to tell the owner about shows and hides.
    owner_ = owner;
    return 0;
}

// ---- controls ----

IGuiControl* SkinWindow::CreateControl(int kind, const char* text, int style, const RECT* rect, int id)
{
    if (tornDown_) {
        return nullptr;
    }
    ControlCreator creator = manager_->FindCreator(kind);
    if (!creator) {
        return nullptr;
    }
    // The cast covers two failures at once: a creator that returned null and one that returned
    // some other class.
    GuiControl* control = dynamic_cast<GuiControl*>(creator(manager_, this));
    if (!control) {
        return nullptr;
    }
    // Inserted before the creating reference is released, so the control stays alive. The pointer
    // returned carries no reference for the caller.
    controls_->Insert(control, false);
    control->Release();  // the list's hold and the window's remain
    control->SetId(id);
    if (text) {
        control->SetText(text);
    }
    if (rect) {
        control->SetRect(rect);
    }
    control->SetStyle(style);
    return control;
}

int SkinWindow::DestroyControl(IGuiControl* control)
{
    // Looked up by address only: a control that is gone already must not be touched.
    GuiControl* mine = nullptr;
    for (IListNode* node = controls_->First(); node && control; node = node->Next()) {
        if (static_cast<IGuiControl*>(ControlAt(node)) == control) {
            mine = ControlAt(node);
            break;
        }
    }
    if (!mine) {
        return -1;
    }
    // Removal may drop the last reference, and TearDown still needs the object.
    ScopedHold<GuiControl> hold(mine);
    controls_->Remove(mine);
    mine->TearDown();
    return 0;
}

IGuiControl* SkinWindow::FindControlById(int id)
{
    IListItem* item = controls_->Find(KeyOf(id));
    return item ? static_cast<GuiControl*>(item) : nullptr;
}

IGuiControl* SkinWindow::FindControlByHwnd(HWND hwnd)
{
    // Without this test a null handle would match a control whose window has no system handle.
    if (!hwnd) {
        return nullptr;
    }
    for (IListNode* node = controls_->First(); node; node = node->Next()) {
        GuiControl* control = ControlAt(node);
        if (control->GetQvWnd() && control->GetQvWnd()->GetHwnd() == hwnd) {
            return control;
        }
    }
    return nullptr;
}

int SkinWindow::GetCheckedRadio(int group)
{
    for (IListNode* node = controls_->First(); node; node = node->Next()) {
        GuiControl* control = ControlAt(node);
        // Stays 0 unless the control writes it, so only a successful answer of 1 counts as
        // checked. The first match in list order is returned.
        int checked = 0;
        if (control->GetKind() == ControlKind::RadioButton && control->GetGroup() == group &&
            control->GetProperty(ControlProperty::RadioChecked, &checked) == 0 && checked == 1) {
            return control->GetId();
        }
    }
    return -1;
}

IGuiControl* SkinWindow::FindControlByTag(const char* tag, int group)
{
    if (!tag) {
        return nullptr;
    }
    for (IListNode* node = controls_->First(); node; node = node->Next()) {
        GuiControl* control = ControlAt(node);
        // A group of -1 searches all groups.
        if (group != -1 && control->GetGroup() != group) {
            continue;
        }
        char own[64];
        control->GetTag(own, sizeof own);
        if (strcmp(own, tag) == 0) {
            return control;
        }
    }
    return nullptr;
}

void SkinWindow::ReanchorTo(IWindow* target)
{
    // Anchors that point at each other would move each other for ever.
    if (!target || reanchorDepth_ > 16 || !controls_) {
        return;
    }
    // Counts nested calls, which arise when an anchored control is moved and others are anchored
    // to it in turn. It must be counted down again on the way out, or later anchoring would stop
    // for good.
    ++reanchorDepth_;
    std::vector<GuiControl*> anchored;
    for (IListNode* node = controls_->First(); node; node = node->Next()) {
        if (ControlAt(node)->IsAnchoredTo(target)) {
            anchored.push_back(ControlAt(node));
            // Moving one control can lead to another being destroyed; the reference keeps the
            // gathered pointers valid until their turn.
            ControlAt(node)->AddRef();
        }
    }
    for (GuiControl* control : anchored) {
        control->Reanchor(target);
        control->Release();
    }
    --reanchorDepth_;
}

void SkinWindow::FocusNextTabStop(IGuiControl* from)
{
    std::vector<GuiControl*> order;
    int start = 0;
    for (IListNode* node = controls_->First(); node; node = node->Next()) {
        if (ControlAt(node) == from) {
            start = static_cast<int>(order.size());
        }
        order.push_back(ControlAt(node));
    }
    int count = static_cast<int>(order.size());
    if (count == 0) {
        return;
    }
    // Going back one place is the same as going forward count - 1 places: from index 2 of 5, (2 +
    // 4) % 5 is 1. This keeps the index from becoming negative.
    int step = GetKeyState(VK_SHIFT) < 0 ? count - 1 : 1;
    // Ends after one full round, so without another tab stop the focus stays where it is.
    for (int i = (start + step) % count; i != start; i = (i + step) % count) {
        if ((order[i]->GetStyle() & ControlStyle::TabStop) && order[i]->GetQvWnd()) {
            ::SetFocus(order[i]->GetQvWnd()->GetHwnd());
            return;
        }
    }
}

void SkinWindow::UncheckOtherRadios(IGuiControl* checked)
{
    if (!checked) {
        return;
    }
    int group = checked->GetGroup();
    // Gathered before the properties are set, so the list is not being walked while controls
    // react. The checked button is left out; setting its own state is up to the caller.
    std::vector<GuiControl*> others;
    for (IListNode* node = controls_->First(); node; node = node->Next()) {
        GuiControl* control = ControlAt(node);
        if (control != checked && control->GetKind() == ControlKind::RadioButton && control->GetGroup() == group) {
            others.push_back(control);
        }
    }
    for (GuiControl* control : others) {
        control->SetProperty(ControlProperty::RadioChecked, 0);
    }
}

void SkinWindow::SetTooltip(HWND tool, const char* text)
{
    if (!tooltip_ || !tool) {
        return;
    }
    // The size of the record that every version of the common controls knows.
    TOOLINFOA info = {};
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS | TTF_TRANSPARENT;
    info.hwnd = Hwnd();
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    // Removing the tool first makes a second call replace the text instead of adding a duplicate.
    // With a null text the removal is all that happens.
    SendToTooltip(tooltip_, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    if (text) {
        info.lpszText = const_cast<char*>(text);
        SendToTooltip(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
}

// ---- helpers of the control kinds ----

void FocusNextTabStop(ISkinWindow* window, IGuiControl* from)
{
    // Does nothing for a null window or one of another class.
    if (SkinWindow* skin = AsSkin(window)) {
        skin->FocusNextTabStop(from);
    }
}

void UncheckOtherRadios(IGuiControl* checked)
{
    if (SkinWindow* skin = checked ? AsSkin(checked->GetWindow()) : nullptr) {
        skin->UncheckOtherRadios(checked);
    }
}

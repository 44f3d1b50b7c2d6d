#pragma once
#include <windows.h>

#include "../common/RefCounted.h"
#include "IGuiManager.h"

// The soft shadow of a skinned window with SkinWindowStyle::DropShadow: a layered, click-through, non-activating
// popup owned by the owner's system window, holding a 32-bit per-pixel-alpha bitmap stamped from the manager's
// shadow pattern along the owner's visible outline. Owned by its skinned window.
class ShadowWindow final : public NotCounted<DefaultWindowEvents<>> {
public:
    ShadowWindow(IGuiManager* manager, IWindow* owner);
    ~ShadowWindow();
    ShadowWindow(const ShadowWindow&) = delete;
    ShadowWindow& operator=(const ShadowWindow&) = delete;

    // A display that keeps its own order of windows lays each new window over the ones made before and moves a
    // window up only when it comes to the very top: the shadow's window is best made before its owner's
    // (MakeWindow, then Adopt once the owner is there), else it is made, hidden, before the owner first shows.
    static IWindow* MakeWindow(HWND ownerOwner, int x, int y);
    void Adopt(IWindow* window);  // takes the reference; released when a window exists already
    int Prepare();
    // Makes the bitmap from a snapshot of the owner's pixels in `source` (owner client coordinates), and the
    // window when there is none yet. -1 when a bitmap exists, the pattern or the owner is missing, or the window
    // cannot be made.
    int Build(const ShadowPattern* pattern, COLORREF key, const RECT& source);
    int Show();    // -1 without a window or a bitmap
    void Place();  // follows the owner's position and stays directly below it
    int Hide();    // -1 without a window
    void Drop();   // the bitmap goes and the window hides; the next build makes the bitmap anew
    void Destroy();  // the window goes

    IWindow* Window() const { return window_; }
    HBITMAP Bitmap() const { return bitmap_; }
    RECT Rect() const { return rect_; }

    // The shadow window never closes by itself.
    int OnClose() override { return 0; }

private:
    void ClearUnder(const RECT& owner);  // in the shadow's coordinates, top row 0
    static bool OwnerHasColourKey(HWND owner);

    IWindow* window_ = nullptr;
    IWindow* owner_;
    RECT rect_ = {};
    HBITMAP bitmap_ = nullptr;
    const ShadowPattern* pattern_ = nullptr;
    IGuiManager* manager_;
    bool placing_ = false;
};

// The stamping step, over pixel buffers in bottom-up memory order (row 0 is the bottom row on screen), both
// width x height: `snapshot` holds the owner's pixels framed as described by ShadowWindow::Build, `shadow` starts
// all zero. keyPixel is the key colour as a DIB pixel (0x00RRGGBB); `owner` is the owner's window rectangle in
// the shadow's screen coordinates (top row 0).
void StampShadow(const DWORD* snapshot, DWORD* shadow, int width, int height, const ShadowPattern& pattern,
                 DWORD keyPixel, const RECT& owner);

// A COLORREF as the pixel value it has in a 32-bit DIB, without alpha.
inline DWORD DibPixelOf(COLORREF color)
{
    return static_cast<DWORD>(GetRValue(color)) << 16 | static_cast<DWORD>(GetGValue(color)) << 8 |
           GetBValue(color);
}

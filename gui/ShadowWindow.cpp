/*
 * Makes the picture of a window's drop shadow and keeps the popup that carries it directly below
 * its owner. The popup comes from Adopt or Prepare; Build then copies the owner's pixels and has
 * StampShadow turn their outline into the bitmap, and Show hands that bitmap to the popup. rect_,
 * set by Build, is the shadow's place relative to its owner, and Show and Place both depend on it.
 * Drop discards the bitmap, which is required before another Build, while Destroy gives up the
 * popup itself.
 */
#include <windows.h>

#include "ShadowWindow.h"

#include "../common/ObjectFactory.h"

namespace {

// The pixel memory belongs to the bitmap and is valid until the bitmap is deleted. The positive
// height makes memory row 0 the bottom row on screen, the order that StampShadow and ClearUnder
// count in. On failure both the result and *bits are null.
HBITMAP NewDib32(int width, int height, DWORD** bits)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    *bits = static_cast<DWORD*>(memory);
    return bitmap;
}

}  // namespace

void StampShadow(const DWORD* snapshot, DWORD* shadow, int width, int height, const ShadowPattern& pattern,
                 DWORD keyPixel, const RECT& owner)
{
    const int pw = pattern.width;
    const int ph = pattern.height;
    // Compares the colour alone: the top byte of a pixel drawn by GDI carries no dependable value.
    auto isKey = [&](int x, int row) { return (snapshot[row * width + x] & 0xFFFFFF) == keyPixel; };
    // The loops leave out half a pattern on every side, the frame Build puts round the owner's
    // pixels. With a width of 100 and a pattern 9 wide, x runs from 4 to 95.
    for (int row = ph / 2; row <= height - ph / 2 - 1; ++row) {
        for (int x = pw / 2; x <= width - pw / 2 - 1; ++x) {
            if (isKey(x, row)) {
                continue;
            }
            // A visible pixel counts as outline when the key colour is next to it on the left, the
            // right or at row - 1, which is below it on screen. An edge that faces only upward
            // casts no shadow.
            bool outline = (x + 1 < width && isKey(x + 1, row)) || (x > 0 && isKey(x - 1, row)) ||
                           (row > 0 && isKey(x, row - 1));
            if (!outline) {
                continue;
            }
            for (int py = 0; py < ph; ++py) {
                // The pattern is centred on the outline pixel; its first row lands lowest on
                // screen, as rows are counted from the bottom.
                int sy = row - ph / 2 + py;
                if (sy < 0 || sy >= height) {
                    continue;
                }
                for (int px = 0; px < pw; ++px) {
                    int sx = x - pw / 2 + px;
                    if (sx < 0 || sx >= width) {
                        continue;
                    }
                    DWORD value = pattern.pixels[py * pw + px];
                    DWORD& target = shadow[sy * width + sx];
                    // Overlapping stamps keep the larger value instead of adding up, so the shadow
                    // does not darken where outline pixels lie close together, and their order
                    // does not matter. Alpha is the top byte and decides the comparison:
                    // 0x40000000 stays when 0x20000000 comes after it.
                    if (value > target) {
                        target = value;
                    }
                }
            }
        }
    }
    // Never under the owner's own opaque pixels. `owner` counts rows from the top; memory rows from the bottom.
    for (int top = owner.top < 0 ? 0 : owner.top; top < owner.bottom && top < height; ++top) {
        // Turns a row counted from the top into a memory row: with a height of 100, top row 0 is
        // memory row 99.
        int row = height - 1 - top;
        for (int x = owner.left < 0 ? 0 : owner.left; x < owner.right && x < width; ++x) {
            // Pixels in the key colour are see-through in the owner, so the shadow stays visible
            // there. This runs after the stamping because stamps reach into the owner's area.
            if (!isKey(x, row)) {
                shadow[row * width + x] = 0;
            }
        }
    }
}

// Both pointers are kept without a reference, so the manager and the owner must outlive the
// shadow.
ShadowWindow::ShadowWindow(IGuiManager* manager, IWindow* owner) : owner_(owner), manager_(manager) {}

ShadowWindow::~ShadowWindow()
{
    Drop();
    Destroy();
}

IWindow* ShadowWindow::MakeWindow(HWND ownerOwner, int x, int y)
{
    IWindow* window = NewObject<IWindow>(ObjectTypeWindow);
    // Owned by the owner's own owner, not by the owner: a window always stands above the windows it is owned by,
    // so a shadow owned by its owner would cover it.
    if (window && window->Create("", WS_POPUP, WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT, x, y, 1, 1,
                                 ownerOwner, nullptr, GetModuleHandleA(nullptr), nullptr) != 0) {
        // Create answers 0 on success; a window that failed is given back here, and the caller
        // gets null.
        window->Release();
        window = nullptr;
    }
    if (window) {
        // A window is given its place on the display when it first shows, not at its creation: shown once,
        // fully transparent, and hidden again.
        DWORD* bits = nullptr;
        // A layered window stays invisible until it is given content. One zero pixel is enough and
        // shows nothing.
        HBITMAP clear = NewDib32(1, 1, &bits);
        if (clear) {
            *bits = 0;
            HDC screen = GetDC(nullptr);
            HDC memory = CreateCompatibleDC(screen);
            HGDIOBJ old = SelectObject(memory, clear);
            POINT at = {x, y};
            POINT origin = {0, 0};
            SIZE size = {1, 1};
            BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            UpdateLayeredWindow(window->GetHwnd(), screen, &at, &size, memory, &origin, 0, &blend, ULW_ALPHA);
            // The bitmap has to leave the DC before DeleteObject can free it.
            SelectObject(memory, old);
            DeleteDC(memory);
            ReleaseDC(nullptr, screen);
            DeleteObject(clear);
        }
        ShowWindow(window->GetHwnd(), SW_SHOWNOACTIVATE);
        ShowWindow(window->GetHwnd(), SW_HIDE);
    }
    return window;
}

void ShadowWindow::Adopt(IWindow* window)
{
    // The first window stays. A later one is released here, so the caller's reference is used up
    // either way.
    if (window_ || !window) {
        if (window) {
            window->Release();
        }
        return;
    }
    window_ = window;
    window_->SetHandler(this);
}

int ShadowWindow::Prepare()
{
    if (window_) {
        return 0;
    }
    if (!owner_ || !owner_->GetHwnd()) {
        return -1;
    }
    HWND ownerHwnd = owner_->GetHwnd();
    RECT ownerRect = {};
    GetWindowRect(ownerHwnd, &ownerRect);
    // The owner's own owner may be null, which makes an unowned popup. Adopt ignores a null
    // window, so a failed creation shows as window_ still being null.
    Adopt(MakeWindow(GetWindow(ownerHwnd, GW_OWNER), ownerRect.left, ownerRect.top));
    return window_ ? 0 : -1;
}

int ShadowWindow::Build(const ShadowPattern* pattern, COLORREF key, const RECT& source)
{
    // An existing bitmap is refused, not replaced: callers may ask for a build before every show
    // and pay for it only after a Drop.
    if (bitmap_ || !pattern || !pattern->pixels || !owner_ || !owner_->GetHwnd()) {
        return -1;
    }
    pattern_ = pattern;
    const int pw = pattern->width;
    const int ph = pattern->height;
    HWND ownerHwnd = owner_->GetHwnd();
    RECT ownerRect = {};
    GetWindowRect(ownerHwnd, &ownerRect);
    // Half a pattern is added on every side. A source of (0, 4, 200, 100) with a 9 by 9 pattern
    // gives (-4, 0, 204, 104), a bitmap of 208 by 104.
    rect_ = RECT{source.left - pw / 2, source.top - ph / 2, source.right + pw / 2, source.bottom + ph / 2};
    const int width = rect_.right - rect_.left;
    const int height = rect_.bottom - rect_.top;
    if (width <= 0 || height <= 0 || Prepare() != 0) {
        return -1;
    }
    SetWindowPos(window_->GetHwnd(), nullptr, ownerRect.left + rect_.left, ownerRect.top + rect_.top, width, height,
                 SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    // The snapshot: a black band over the top half-pattern rows, the key colour elsewhere, and the owner's pixels
    // of the source rectangle at (pw / 2, ph / 2).
    DWORD* snapshotBits = nullptr;
    HBITMAP snapshot = NewDib32(width, height, &snapshotBits);
    DWORD* shadowBits = nullptr;
    bitmap_ = NewDib32(width, height, &shadowBits);
    // When one of the bitmaps is missing, the other is freed and the window goes too, so a later
    // Build starts from nothing.
    if (!snapshot || !bitmap_) {
        if (snapshot) {
            DeleteObject(snapshot);
        }
        Drop();
        Destroy();
        return -1;
    }
    HDC ownerDc = GetDC(ownerHwnd);
    HDC memory = CreateCompatibleDC(ownerDc);
    HGDIOBJ old = SelectObject(memory, snapshot);
    RECT band = {0, 0, width, ph / 2};
    RECT rest = {0, ph / 2, width, height};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    HBRUSH keyBrush = CreateSolidBrush(key);
    FillRect(memory, &band, black);
    FillRect(memory, &rest, keyBrush);
    DeleteObject(black);
    DeleteObject(keyBrush);
    // The frame left around the copy holds the key colour at the sides and the bottom, so the
    // owner's outermost pixels find a key neighbour and count as outline.
    BitBlt(memory, pw / 2, ph / 2, source.right - source.left, source.bottom - source.top, ownerDc, source.left,
           source.top, SRCCOPY);
    // GDI may hold drawing calls back. StampShadow reads the snapshot through memory, so they have
    // to be finished first.
    GdiFlush();
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(ownerHwnd, ownerDc);

    // StampShadow keeps the larger of two values, so it needs to start from zero.
    memset(shadowBits, 0, static_cast<size_t>(width) * height * sizeof(DWORD));
    // The owner's rectangle measured from the shadow's corner: with rect_.left at -4 its left edge
    // is 4.
    RECT ownerInShadow = {ownerRect.left - (ownerRect.left + rect_.left), ownerRect.top - (ownerRect.top + rect_.top),
                          ownerRect.right - (ownerRect.left + rect_.left),
                          ownerRect.bottom - (ownerRect.top + rect_.top)};
    // A COLORREF has red in its lowest byte and a DIB pixel has blue there, so RGB(1, 2, 3),
    // 0x030201, is compared as 0x010203.
    StampShadow(snapshotBits, shadowBits, width, height, *pattern, DibPixelOf(key), ownerInShadow);
    DeleteObject(snapshot);
    return 0;
}

void ShadowWindow::ClearUnder(const RECT& owner)
{
    DIBSECTION dib = {};
    // GetObject fills the whole DIBSECTION only for a bitmap with its own pixel memory; otherwise
    // there is nothing here to write to.
    if (!bitmap_ || GetObjectA(bitmap_, sizeof dib, &dib) != sizeof dib || !dib.dsBm.bmBits) {
        return;
    }
    const int width = dib.dsBm.bmWidth;
    const int height = dib.dsBm.bmHeight;
    auto* bits = static_cast<DWORD*>(dib.dsBm.bmBits);
    for (int top = owner.top < 0 ? 0 : owner.top; top < owner.bottom && top < height; ++top) {
        DWORD* row = bits + static_cast<size_t>(height - 1 - top) * width;
        for (int x = owner.left < 0 ? 0 : owner.left; x < owner.right && x < width; ++x) {
            // Unlike StampShadow this also clears under key-coloured pixels, which is why Show
            // calls it only for an owner without a colour key.
            row[x] = 0;
        }
    }
}

int ShadowWindow::Show()
{
    if (!window_ || !bitmap_) {
        return -1;
    }
    HWND ownerHwnd = owner_->GetHwnd();
    // The owner's pixels stand over the shadow wherever the owner is: a display that does not compose layered
    // windows draws every pixel of the shadow that is not fully transparent as it is, whatever the order.
    if (!OwnerHasColourKey(ownerHwnd)) {
        // Measured again at each show and expressed in the shadow's coordinates, as in Build.
        RECT ownerRect = {};
        GetWindowRect(ownerHwnd, &ownerRect);
        ClearUnder(RECT{-rect_.left, -rect_.top, ownerRect.right - ownerRect.left - rect_.left,
                        ownerRect.bottom - ownerRect.top - rect_.top});
    }
    // The picture goes in before the window shows, so it never appears without it.
    Place();
    POINT destination = {rect_.left, rect_.top};
    ClientToScreen(ownerHwnd, &destination);
    manager_->UpdateLayered(window_->GetHwnd(), bitmap_, 1.0f, &destination, nullptr, nullptr);
    window_->Show(SW_SHOWNOACTIVATE);
    // Showing a window can raise it, so it is put back below its owner.
    Place();
    return 0;
}

bool ShadowWindow::OwnerHasColourKey(HWND owner)
{
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    // The attribute query fails for a window that has had no layered attributes set, which counts
    // as having no colour key.
    return (GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_LAYERED) &&
           GetLayeredWindowAttributes(owner, &key, &alpha, &flags) && (flags & LWA_COLORKEY);
}

void ShadowWindow::Place()
{
    if (!window_ || !owner_->GetHwnd() || placing_) {
        return;
    }
    // SetWindowPos sends its messages before it returns, and their handlers can lead back here;
    // the flag makes the nested call return at once.
    placing_ = true;
    HWND ownerHwnd = owner_->GetHwnd();
    HWND shadow = window_->GetHwnd();
    // Directly below its owner also across a change of the owner's topmost state.
    const bool ownerTopmost = (GetWindowLongA(ownerHwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    const bool shadowTopmost = (GetWindowLongA(shadow, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // Topmost and ordinary windows are ordered in separate bands, so the shadow joins its owner's
    // band before it is placed behind it.
    if (ownerTopmost != shadowTopmost) {
        SetWindowPos(shadow, ownerTopmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    RECT ownerRect = {};
    GetWindowRect(ownerHwnd, &ownerRect);
    // Passing the owner as the window to insert after puts the shadow directly behind it. The size
    // stays as Build set it.
    SetWindowPos(shadow, ownerHwnd, ownerRect.left + rect_.left, ownerRect.top + rect_.top, 0, 0,
                 SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOOWNERZORDER);
    placing_ = false;
}

int ShadowWindow::Hide()
{
    if (!window_) {
        return -1;
    }
    // The bitmap is kept, so the next Show needs no build.
    window_->Show(SW_HIDE);
    return 0;
}

void ShadowWindow::Drop()
{
    if (window_) {
        // Hidden before the bitmap goes, so an outdated picture does not stay on screen. Show then
        // refuses until Build has run again.
        window_->Show(SW_HIDE);
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
}

void ShadowWindow::Destroy()
{
    if (window_) {
        // The handler is removed before the release: the window may outlive this reference and
        // must not call a deleted object.
        window_->SetHandler(nullptr);
        window_->Release();
        window_ = nullptr;
    }
}

// What the drawing tests share: 32-bit DIB sections and a memory DC over one that is read back pixel by pixel
// without the screen, and a pump of the waiting messages.
#pragma once
#include <windows.h>

#include <vector>

// A 32-bit DIB section, top-down unless `bottomUp`, every pixel `fill` (0xAARRGGBB). `bits` may be null.
inline HBITMAP MakeDib(int width, int height, DWORD fill, DWORD** bits = nullptr, bool bottomUp = false)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = bottomUp ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* memory = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (!bitmap) {
        return nullptr;
    }
    auto* pixels = static_cast<DWORD*>(memory);
    for (int i = 0; i < width * height; ++i) {
        pixels[i] = fill;
    }
    if (bits) {
        *bits = pixels;
    }
    return bitmap;
}

// A COLORREF as a DIB pixel without alpha, and as an opaque one.
inline DWORD Dib(COLORREF c) { return (DWORD)GetRValue(c) << 16 | (DWORD)GetGValue(c) << 8 | GetBValue(c); }
inline DWORD OpaqueDib(COLORREF c) { return 0xFF000000u | Dib(c); }

// A memory DC with a top-down 32-bit DIB selected, filled with one colour (its alpha as given).
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255), BYTE alpha = 0) : width_(width), height_(height)
    {
        bitmap_ = MakeDib(width, height, static_cast<DWORD>(alpha) << 24 | Dib(fill), &bits_);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas()
    {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }
    // The pixel as a COLORREF (alpha dropped).
    COLORREF At(int x, int y) const
    {
        const DWORD p = Raw(x, y);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    DWORD Raw(int x, int y) const
    {
        GdiFlush();
        return bits_[y * width_ + x];
    }
    // Pixels of the rectangle that differ from `c`.
    int CountNot(RECT r, COLORREF c) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                n += At(x, y) != c;
            }
        }
        return n;
    }
    // The columns of the row range [top, bottom) that hold at least one pixel of the colour (rows outside the
    // canvas hold none).
    std::vector<int> ColumnsWith(COLORREF color, int top, int bottom) const
    {
        std::vector<int> columns;
        top = top < 0 ? 0 : top;
        bottom = bottom > height_ ? height_ : bottom;
        for (int x = 0; x < width_; ++x) {
            for (int y = top; y < bottom; ++y) {
                if (At(x, y) == color) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    HBITMAP bitmap_ = nullptr;
    DWORD* bits_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// Runs the messages that are already queued (no waiting for more).
inline void PumpQueued()
{
    MSG msg;
    for (int i = 0; i < 2000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

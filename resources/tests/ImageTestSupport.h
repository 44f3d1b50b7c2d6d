/*
 * Gives the image tests encoded bytes, bitmaps and a video surface that live wholly in memory, and
 * reads results back as plain numbers. StringSource plays a picture's bytes to a decoder.
 * MakeSection32 makes bitmaps with known pixels, and PixelsOf turns a bitmap back into the same
 * 0xAARRGGBB top-row-first order, so both sides compare by value. PictureSurface hands out such a
 * section through CopyToBitmap, while its drawing calls report failure. The bitmaps made here
 * belong to the caller, who must delete them.
 */
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/IByteStream.h"
#include "common/RefCounted.h"
#include "video/IVideoSurface.h"

// Pictures, streams and a surface for the image tests.

// Reads a string's bytes.
class StringSource final : public RefCounted<IByteStream> {
public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    unsigned Read(void* dst, unsigned size, unsigned count) override
    {
        unsigned done = 0;
        // Only whole items are delivered: with 10 bytes left, size 4 and count 3, two items are
        // copied, 2 is returned and the last 2 bytes stay unread. Without the size test a zero
        // size would report count items read.
        while (done < count && at_ + size <= bytes_.size() && size > 0) {
            memcpy(static_cast<char*>(dst) + size_t(done) * size, bytes_.data() + at_, size);
            at_ += size;
            ++done;
        }
        return done;
    }
    unsigned Write(const void*, unsigned, unsigned) override { return 0; }
    int Seek(long offset, int origin) override
    {
        // Origin 0 counts from the start, 1 from the current position, and other values from the
        // end, so Seek(0, 2) followed by Tell gives the length.
        long base = origin == 0 ? 0 : (origin == 1 ? static_cast<long>(at_) : static_cast<long>(bytes_.size()));
        at_ = static_cast<size_t>(base + offset);
        return 0;
    }
    long Tell() override { return static_cast<long>(at_); }

private:
    std::string bytes_;
    size_t at_ = 0;
};

// A 32-bit top-down DIB section of w x h filled by `pixel(x, y)` (0xAARRGGBB).
template <class F>
HBITMAP MakeSection32(int w, int h, F pixel, uint32_t** bitsOut = nullptr)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // The negative height makes the section top-down, and 32-bit rows need no padding, so y * w +
    // x addresses pixel (x, y) directly.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    uint32_t* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            p[y * w + x] = pixel(x, y);
        }
    }
    // The pointer is good only while the bitmap exists, because deleting the section frees its
    // pixels.
    if (bitsOut) {
        *bitsOut = p;
    }
    return bitmap;
}

// The bitmap's pixels as 0xAARRGGBB, top row first.
inline std::vector<uint32_t> PixelsOf(HBITMAP bitmap, int* w = nullptr, int* h = nullptr)
{
    BITMAP bm = {};
    GetObject(bitmap, sizeof bm, &bm);
    int height = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
    std::vector<uint32_t> pixels(size_t(bm.bmWidth) * height);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    HDC screen = GetDC(nullptr);
    // GetDIBits converts from the bitmap's own depth, through its palette if it has one, so 8-bit
    // and 24-bit bitmaps can be checked with the same kind of constants as 32-bit ones.
    GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (w) {
        *w = bm.bmWidth;
    }
    if (h) {
        *h = height;
    }
    return pixels;
}

// GetObject fills a whole DIBSECTION only for a section. For a plain bitmap it returns the smaller
// size of a BITMAP.
inline bool IsDibSection(HBITMAP bitmap)
{
    DIBSECTION section;
    return GetObject(bitmap, sizeof section, &section) == sizeof section;
}

inline int BitsPerPixel(HBITMAP bitmap)
{
    BITMAP bm = {};
    GetObject(bitmap, sizeof bm, &bm);
    return bm.bmBitsPixel;
}

// A surface that only has a size and copies a fixed bitmap, recording the size asked for.
class PictureSurface final : public RefCounted<IVideoSurface> {
public:
    PictureSurface(int w, int h, uint32_t colour) : w_(w), h_(h), colour_(colour) {}
    SIZE asked = {0, 0};

    IDirectDrawSurface7* GetDirectDrawSurface() override { return nullptr; }
    HDC GetDC() override { return nullptr; }
    int ReleaseDC(HDC) override { return -1; }
    HRESULT BltFast(IVideoSurface*, int, int, const RECT*) override { return E_FAIL; }
    HRESULT BltFastAll(IVideoSurface*, int, int) override { return E_FAIL; }
    HRESULT Blt(IVideoSurface*, const RECT*, const RECT*) override { return E_FAIL; }
    HRESULT PresentBanded(IVideoSurface*, IVideoDevice*) override { return E_FAIL; }
    HRESULT PresentAfterBeam(IVideoSurface*, IVideoDevice*) override { return E_FAIL; }
    HRESULT BltUnchecked(IVideoSurface*, const RECT*, const RECT*) override { return E_FAIL; }
    int StretchFromBitmap(HBITMAP, const RECT*, const RECT*) override { return -1; }
    int PaintTo(HDC) override { return -1; }
    HRESULT Flip() override { return E_FAIL; }
    int GetWidth() override { return w_; }
    int GetHeight() override { return h_; }
    int GetBitsPerPixel() override { return 32; }
    bool IsPlain() override { return true; }
    bool IsLost() override { return false; }
    int Restore() override { return 0; }
    int FillRect(const RECT*, HBRUSH) override { return -1; }
    HRESULT ColorFill(const RECT*, COLORREF) override { return E_FAIL; }
    int FrameRect(const RECT*, HBRUSH) override { return -1; }
    int TextOut(const char*, int, int) override { return -1; }
    HRESULT Clear(COLORREF) override { return E_FAIL; }
    HBITMAP CopyToBitmap(bool dibSection, int width, int height) override
    {
        // The size is kept as it was passed, before a zero or negative side is replaced by the
        // surface's own. The dibSection flag is ignored: the copy is a section either way.
        asked = {width, height};
        uint32_t c = colour_;
        return MakeSection32(width > 0 ? width : w_, height > 0 ? height : h_, [c](int, int) { return c; });
    }
    int Lock() override { return -1; }
    int Unlock() override { return -1; }
    bool IsBltDone() override { return true; }
    void WaitBltDone() override {}
    int AttachToAtlas(HBITMAP) override { return -1; }
    int GetAtlasCell() override { return -1; }
    HRESULT SetColorKey(DWORD) override { return E_FAIL; }
    int GetColorKey(DWORD*) override { return -1; }

private:
    int w_, h_;
    uint32_t colour_;
};

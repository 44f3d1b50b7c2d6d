/*
 * Wraps one DirectDraw surface so that blits, GDI drawing, presents and atlas cells go through a
 * single reference-counted object. The constructor caches the size, which the present and GDI
 * paths then use without asking DirectDraw again. Drawing that needs a DC shares DrawWithDc, while
 * blits hand the source's raw surface straight to DirectDraw. Both presents wait for the source's
 * pending blits first and then pace themselves by the device's scan line. The device must outlive
 * its surfaces, since their destructor calls back into it.
 */
#include <windows.h>

#include "video/VideoSurface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/Raii.h"
#include "video/ITextureAtlas.h"
#include "video/VideoDevice.h"

namespace {

// Plain DirectDraw calls take non-const rectangles that they never write.
RECT* Mutable(const RECT* r) { return const_cast<RECT*>(r); }

// A DIB section at the screen's depth; the colour table, for palette depths, is the system palette.
HBITMAP MakeScreenDib(HDC screen, int width, int height)
{
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info = {};
    int bits = GetDeviceCaps(screen, BITSPIXEL);
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    // Depths of 8 bits or less need a colour table: 8 bits give 1 << 8 = 256 entries, which just
    // fills colours, and 4 bits give 16. Entries the screen does not report stay black, because
    // info starts zeroed.
    if (bits <= 8) {
        UINT count = 1u << bits;
        info.header.biClrUsed = info.header.biClrImportant = count;
        PALETTEENTRY palette[256] = {};
        UINT got = GetSystemPaletteEntries(screen, 0, count, palette);
        for (UINT i = 0; i < got && i < count; ++i) {
            info.colours[i].rgbRed = palette[i].peRed;
            info.colours[i].rgbGreen = palette[i].peGreen;
            info.colours[i].rgbBlue = palette[i].peBlue;
        }
    }
    void* pixels = nullptr;
    return CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
}

}  // namespace

VideoSurface* VideoSurface::Wrap(VideoDevice* owner, IDirectDrawSurface7* surface, bool counted)
{
    if (!surface) {
        return nullptr;
    }
    VideoSurface* s = new (std::nothrow) VideoSurface(owner, surface, counted);
    if (!s) {
        surface->Release();
    }
    return s;
}

VideoSurface::VideoSurface(VideoDevice* owner, IDirectDrawSurface7* surface, bool counted)
    : owner_(owner), surface_(surface), counted_(counted)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // A description that cannot be read leaves the size at 0 x 0 and plain_ false, yet the surface
    // is still wrapped.
    if (SUCCEEDED(surface_->GetSurfaceDesc(&desc))) {
        width_ = static_cast<int>(desc.dwWidth);
        height_ = static_cast<int>(desc.dwHeight);
        plain_ = (desc.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN) != 0;
    }
    if (counted_) {
        owner_->SurfaceMade();
    }
}

VideoSurface::~VideoSurface()
{
    surface_->Release();
    if (cell_ >= 0) {
        if (ITextureAtlas* atlas = owner_->GetAtlas()) {
            atlas->Free(this, cell_);
        }
    }
    if (counted_) {
        owner_->SurfaceGone();
    }
}

HDC VideoSurface::GetDC()
{
    HDC dc = nullptr;
    return SUCCEEDED(surface_->GetDC(&dc)) ? dc : nullptr;
}

int VideoSurface::ReleaseDC(HDC dc)
{
    return SUCCEEDED(surface_->ReleaseDC(dc)) ? 0 : -1;
}

// Runs draw(dc) on the surface's DC; the result is ReleaseDC's, or -1 when there was no DC or draw failed.
template <class Draw>
int VideoSurface::DrawWithDc(Draw draw)
{
    HDC dc = GetDC();
    if (!dc) {
        return -1;
    }
    bool drawn = draw(dc);
    // Released even after a failed draw, because DirectDraw keeps the surface locked until its DC
    // is given back.
    int released = ReleaseDC(dc);
    return drawn ? released : -1;
}

HRESULT VideoSurface::BltFast(IVideoSurface* source, int x, int y, const RECT* sourceRect)
{
    if (!source) {
        return DDERR_INVALIDPARAMS;
    }
    if (source->IsLost()) {
        return DDERR_SURFACELOST;
    }
    RECT whole = {0, 0, source->GetWidth(), source->GetHeight()};
    // The source rectangle is cut to the source surface: {200, 0, 300, 64} on a 256 x 128 source
    // becomes {200, 0, 256, 64}. One with no overlap ends in DDERR_INVALIDRECT.
    RECT clipped = whole;
    if (sourceRect && !IntersectRect(&clipped, sourceRect, &whole)) {
        return DDERR_INVALIDRECT;
    }
    DWORD key;
    // Transparency follows the source alone: a colour key that can be read selects the keyed copy,
    // a failed GetColorKey the plain one.
    DWORD flags = DDBLTFAST_WAIT | (source->GetColorKey(&key) == 0 ? DDBLTFAST_SRCCOLORKEY : DDBLTFAST_NOCOLORKEY);
    return surface_->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), source->GetDirectDrawSurface(), &clipped,
                             flags);
}

HRESULT VideoSurface::BltFastAll(IVideoSurface* source, int x, int y)
{
    return BltFast(source, x, y, nullptr);
}

HRESULT VideoSurface::Blt(IVideoSurface* source, const RECT* destRect, const RECT* sourceRect)
{
    if (!source) {
        return DDERR_INVALIDPARAMS;
    }
    if (source->IsLost()) {
        return DDERR_SURFACELOST;
    }
    return BltUnchecked(source, destRect, sourceRect);
}

// Skips the lost check that Blt makes, and with it the restore inside IsLost. Null rectangles mean
// the whole surface, and DirectDraw stretches when the sizes differ.
HRESULT VideoSurface::BltUnchecked(IVideoSurface* source, const RECT* destRect, const RECT* sourceRect)
{
    if (!source) {
        return DDERR_INVALIDPARAMS;
    }
    return surface_->Blt(Mutable(destRect), source->GetDirectDrawSurface(), Mutable(sourceRect), DDBLT_WAIT,
                         nullptr);
}

HRESULT VideoSurface::PresentAfterBeam(IVideoSurface* source, IVideoDevice* device)
{
    if (!source || !device) {
        return DDERR_INVALIDPARAMS;
    }
    source->WaitBltDone();
    while (device->GetScanLine() < height_ - 100) {
    }
    return surface_->Blt(nullptr, source->GetDirectDrawSurface(), nullptr, DDBLT_WAIT, nullptr);
}

HRESULT VideoSurface::PresentBanded(IVideoSurface* source, IVideoDevice* device)
{
    if (!source || !device) {
        return DDERR_INVALIDPARAMS;
    }
    source->WaitBltDone();
    // Bands lie inside both surfaces: a back buffer smaller than the primary would fail every band.
    const int width = std::min(width_, source->GetWidth());
    const int height = std::min(height_, source->GetHeight());
    HRESULT result = DD_OK;
    int done = 0;
    // Each pass copies the lines the beam has already left. With height 600, readings of 200, 205
    // and 230 give the bands 0-200 and 200-230, as 205 is fewer than 10 lines further on; a
    // reading of 3 then counts as a new frame and sends 230-600 at once. The result is that of the
    // last band.
    while (done < height) {
        int line = device->GetScanLine();
        if (line < done || line >= height) {
            line = height;  // wrapped to the next frame, or in the blank: the rest at once
        }
        // The first band of a frame is not started late in the frame: it would overtake the beam.
        if (line == height || (line - done >= 10 && (done > 0 || line <= 1000))) {
            RECT band = {0, done, width, line};
            result = surface_->Blt(&band, source->GetDirectDrawSurface(), &band, DDBLT_WAIT, nullptr);
            done = line;
        }
    }
    return result;
}

int VideoSurface::StretchFromBitmap(HBITMAP bitmap, const RECT* destRect, const RECT* sourceRect)
{
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        return -1;
    }
    RECT source = sourceRect ? *sourceRect : RECT{0, 0, info.bmWidth, std::abs(info.bmHeight)};
    RECT dest = destRect ? *destRect : RECT{0, 0, width_, height_};
    return DrawWithDc([&](HDC dc) {
        MemoryDc memory(dc);
        if (!memory) {
            return false;
        }
        // Selection fails when the bitmap is already selected into another DC. The old object goes
        // back before memory is destroyed, which leaves the caller's bitmap free again.
        HGDIOBJ old = SelectObject(memory.Get(), bitmap);
        if (!old) {
            return false;
        }
        BOOL ok = StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, memory.Get(),
                             source.left, source.top, source.right - source.left, source.bottom - source.top,
                             SRCCOPY);
        SelectObject(memory.Get(), old);
        return ok != FALSE;
    });
}

int VideoSurface::PaintTo(HDC target)
{
    return DrawWithDc([&](HDC dc) { return BitBlt(target, 0, 0, width_, height_, dc, 0, 0, SRCCOPY) != FALSE; });
}

HRESULT VideoSurface::Flip()
{
    return surface_->Flip(nullptr, DDFLIP_WAIT);
}

int VideoSurface::GetBitsPerPixel()
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    if (FAILED(surface_->GetSurfaceDesc(&desc))) {
        return 0;
    }
    return static_cast<int>(desc.ddpfPixelFormat.dwRGBBitCount);
}

// Reports a loss only when it could not be undone here: a surface in DDERR_SURFACELOST is restored
// on the spot, and success gives false. Blt and BltFast thus restore a lost source as a side
// effect. Restore brings back the memory but not the pixels. Any other error counts as lost, with
// no attempt to restore.
bool VideoSurface::IsLost()
{
    HRESULT state = surface_->IsLost();
    if (state == DD_OK) {
        return false;
    }
    if (state != DDERR_SURFACELOST) {
        return true;
    }
    return FAILED(surface_->Restore());
}

int VideoSurface::Restore()
{
    return SUCCEEDED(surface_->Restore()) ? 0 : -1;
}

int VideoSurface::FillRect(const RECT* rect, HBRUSH brush)
{
    if (!rect || !brush) {
        return -1;
    }
    // The :: is needed because the member of the same name hides the GDI function.
    return DrawWithDc([&](HDC dc) { return ::FillRect(dc, rect, brush) != 0; });
}

HRESULT VideoSurface::ColorFill(const RECT* rect, COLORREF colour)
{
    DDBLTFX fx = {};
    fx.dwSize = sizeof fx;
    // COLORREF keeps red in the low byte, the fill value in the third: RGB(255, 0, 0) is
    // 0x000000FF and becomes 0x00FF0000.
    fx.dwFillColor = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    return surface_->Blt(Mutable(rect), nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

int VideoSurface::FrameRect(const RECT* rect, HBRUSH brush)
{
    if (!rect || !brush) {
        return -1;
    }
    return DrawWithDc([&](HDC dc) { return ::FrameRect(dc, rect, brush) != 0; });
}

int VideoSurface::TextOut(const char* text, int x, int y)
{
    if (!text) {
        return -1;
    }
    return DrawWithDc([&](HDC dc) { return TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text))) != 0; });
}

HRESULT VideoSurface::Clear(COLORREF colour)
{
    return ColorFill(nullptr, colour);
}

HBITMAP VideoSurface::CopyToBitmap(bool dibSection, int width, int height)
{
    Ref<IVideoSurface> scaled;
    IVideoSurface* source = this;
    int w = width_, h = height_;
    // Scaling needs both sizes to be positive; otherwise the copy has the surface's own size.
    // DirectDraw stretches into a temporary surface, which scaled releases on every way out.
    if (width > 0 && height > 0) {
        scaled.Reset(owner_->CreateSurface(width, height, false, false, false));
        if (!scaled || FAILED(scaled->BltUnchecked(this, nullptr, nullptr))) {
            return nullptr;
        }
        source = scaled.Get();
        w = width;
        h = height;
    }

    WindowDc screen(nullptr);
    if (!screen) {
        return nullptr;
    }
    MemoryDc memory(screen.Get());
    UniqueBitmap bitmap(dibSection ? MakeScreenDib(screen.Get(), w, h) : CreateCompatibleBitmap(screen.Get(), w, h));
    if (!bitmap) {
        // The compatible bitmap was refused: a DIB section of the size asked for.
        return dibSection ? nullptr : CopyToBitmap(true, width, height);
    }
    if (!memory) {
        return nullptr;
    }
    HDC sourceDc = source->GetDC();
    if (!sourceDc) {
        return nullptr;
    }
    BOOL copied;
    {
        // The inner block deselects the bitmap before the caller gets it, since a bitmap still
        // selected into a DC cannot be deleted.
        SelectedObject selected(memory.Get(), bitmap.Get());
        copied = BitBlt(memory.Get(), 0, 0, w, h, sourceDc, 0, 0, SRCCOPY);
    }
    source->ReleaseDC(sourceDc);
    return copied ? bitmap.Release() : nullptr;
}

int VideoSurface::Lock()
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    return SUCCEEDED(surface_->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)) ? 0 : -1;
}

int VideoSurface::Unlock()
{
    return SUCCEEDED(surface_->Unlock(nullptr)) ? 0 : -1;
}

bool VideoSurface::IsBltDone()
{
    // A lost surface has no blit worth waiting for. The raw IsLost is asked, so polling does not
    // restore the surface.
    if (surface_->IsLost() != DD_OK) {
        return true;
    }
    // Only "still drawing" means pending: any other refusal would make WaitBltDone wait for ever.
    return surface_->GetBltStatus(DDGBS_ISBLTDONE) != DDERR_WASSTILLDRAWING;
}

void VideoSurface::WaitBltDone()
{
    while (!IsBltDone()) {
        Sleep(0);
    }
}

int VideoSurface::AttachToAtlas(HBITMAP bitmap)
{
    ITextureAtlas* atlas = owner_->GetAtlas();
    // The swap takes the old cell and marks the surface as having none in one step: with 5 held,
    // cell_ goes to -1, 5 is freed and the new cell is stored afterwards. Without an atlas the
    // surface is left at -1.
    LONG held = InterlockedExchange(&cell_, -1);
    if (held >= 0 && atlas) {
        atlas->Free(this, held);
    }
    if (!atlas) {
        return -1;
    }
    int cell = atlas->Alloc(this, bitmap);
    InterlockedExchange(&cell_, cell);
    return cell;
}

HRESULT VideoSurface::SetColorKey(DWORD key)
{
    // Both ends of the range are equal, so a single colour is transparent. The key is a raw pixel
    // value in the surface's format, not a COLORREF.
    DDCOLORKEY colorKey = {key, key};
    return surface_->SetColorKey(DDCKEY_SRCBLT, &colorKey);
}

int VideoSurface::GetColorKey(DWORD* key)
{
    if (!key) {
        return -1;
    }
    DDCOLORKEY colorKey = {};
    if (FAILED(surface_->GetColorKey(DDCKEY_SRCBLT, &colorKey))) {
        return -1;
    }
    *key = colorKey.dwColorSpaceHighValue;
    return 0;
}

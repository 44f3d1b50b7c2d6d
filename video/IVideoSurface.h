#pragma once
#include <windows.h>

#include "video/IVideoDevice.h"

// wingdi.h maps TextOut to TextOutA; the surface operation keeps its own name (call TextOutA for GDI).
#ifdef TextOut
#undef TextOut
#endif

// One DirectDraw surface: thumbnails, back buffers, the primary surface, the atlas page and Z buffers.
// Results named HRESULT are DirectDraw's own (negative on failure); int results are 0 or -1. Rectangles are in
// the surface's pixels, right and bottom exclusive.
struct IVideoSurface : IObject {
    virtual IDirectDrawSurface7* GetDirectDrawSurface() = 0;
    // Every DC obtained is given back with ReleaseDC.
    virtual HDC GetDC() = 0;
    virtual int ReleaseDC(HDC dc) = 0;
    // Source rectangle clipped to the source; the source's colour key applies when it has one.
    virtual HRESULT BltFast(IVideoSurface* source, int x, int y, const RECT* sourceRect) = 0;
    virtual HRESULT BltFastAll(IVideoSurface* source, int x, int y) = 0;
    // Stretching copy; a lost source is not drawn (DDERR_SURFACELOST).
    virtual HRESULT Blt(IVideoSurface* source, const RECT* destRect, const RECT* sourceRect) = 0;
    // Called on the primary with a finished back buffer: copies in bands that stay behind the beam.
    virtual HRESULT PresentBanded(IVideoSurface* source, IVideoDevice* device) = 0;
    // Called on the primary: waits until the beam is in the last 100 lines, then copies in one blit.
    virtual HRESULT PresentAfterBeam(IVideoSurface* source, IVideoDevice* device) = 0;
    virtual HRESULT BltUnchecked(IVideoSurface* source, const RECT* destRect, const RECT* sourceRect) = 0;
    virtual int StretchFromBitmap(HBITMAP bitmap, const RECT* destRect, const RECT* sourceRect) = 0;
    virtual int PaintTo(HDC target) = 0;
    virtual HRESULT Flip() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetBitsPerPixel() = 0;
    virtual bool IsPlain() = 0;
    // Tries one restore of a lost surface: true only when the surface stays lost.
    virtual bool IsLost() = 0;
    virtual int Restore() = 0;
    virtual int FillRect(const RECT* rect, HBRUSH brush) = 0;
    // COLORREF written as 0x00RRGGBB (the layout of 24- and 32-bit surfaces); null: the whole surface.
    virtual HRESULT ColorFill(const RECT* rect, COLORREF colour) = 0;
    virtual int FrameRect(const RECT* rect, HBRUSH brush) = 0;
    virtual int TextOut(const char* text, int x, int y) = 0;
    virtual HRESULT Clear(COLORREF colour) = 0;
    // A bitmap the caller owns: of the surface's own size, or stretched to width x height when both are above 0.
    virtual HBITMAP CopyToBitmap(bool dibSection, int width, int height) = 0;
    // Waits for pending work and holds the surface; the memory is not handed out.
    virtual int Lock() = 0;
    virtual int Unlock() = 0;
    virtual bool IsBltDone() = 0;
    virtual void WaitBltDone() = 0;
    // The cell of the device's texture atlas that holds a copy of this surface (or of the bitmap), or -1.
    virtual int AttachToAtlas(HBITMAP bitmap) = 0;
    virtual int GetAtlasCell() = 0;
    virtual HRESULT SetColorKey(DWORD key) = 0;
    virtual int GetColorKey(DWORD* key) = 0;
};

// Equally sized back buffers: one current (being drawn), one shown (to be presented). Surfaces returned are
// not add-referenced.
struct ISurfaceRing : IObject {
    virtual void Reset() = 0;
    virtual void Advance() = 0;
    virtual IVideoSurface* GetCurrent() = 0;
    // Null while that surface has not been drawn since the last reset.
    virtual IVideoSurface* GetShown() = 0;
    virtual IVideoSurface* Get(int index) = 0;
};

// A ring presented into one window's area of the screen through a clipper bound to that window.
struct IWindowPresenter : IObject {
    virtual IVideoSurface* GetCurrent() = 0;
    virtual IVideoSurface* GetPrimary() = 0;
    // Mode 1 after the beam, any other mode banded. Without a primary surface nothing happens (S_FALSE).
    virtual HRESULT Present(int mode) = 0;
    virtual HRESULT ClearCurrent() = 0;
    virtual void ResetRing() = 0;
};

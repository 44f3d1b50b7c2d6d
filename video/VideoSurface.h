/*
 * Declares the surface wrapper, whose objects are made by Wrap and deleted through their reference
 * count, which is why the constructor and destructor are private. Size and kind are read once at
 * construction, so their getters cost no DirectDraw call and work on a lost surface as well.
 */
#pragma once
#include <windows.h>

#include "common/RefCounted.h"
#include "video/IVideoSurface.h"

class VideoDevice;

// IVideoSurface over one IDirectDrawSurface7 of the device.
class VideoSurface : public RefCounted<IVideoSurface> {
public:
    // Adopts the caller's reference on surface (released again when memory runs out: null). A counted surface
    // raises the device's live-surface counter for its lifetime.
    static VideoSurface* Wrap(VideoDevice* owner, IDirectDrawSurface7* surface, bool counted);

    // Borrowed: no reference is added, so the pointer is good only while something keeps the
    // surface alive.
    IDirectDrawSurface7* GetDirectDrawSurface() override { return surface_; }
    HDC GetDC() override;
    int ReleaseDC(HDC dc) override;
    HRESULT BltFast(IVideoSurface* source, int x, int y, const RECT* sourceRect) override;
    HRESULT BltFastAll(IVideoSurface* source, int x, int y) override;
    HRESULT Blt(IVideoSurface* source, const RECT* destRect, const RECT* sourceRect) override;
    HRESULT PresentBanded(IVideoSurface* source, IVideoDevice* device) override;
    HRESULT PresentAfterBeam(IVideoSurface* source, IVideoDevice* device) override;
    HRESULT BltUnchecked(IVideoSurface* source, const RECT* destRect, const RECT* sourceRect) override;
    int StretchFromBitmap(HBITMAP bitmap, const RECT* destRect, const RECT* sourceRect) override;
    int PaintTo(HDC target) override;
    HRESULT Flip() override;
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    int GetBitsPerPixel() override;
    bool IsPlain() override { return plain_; }
    bool IsLost() override;
    int Restore() override;
    int FillRect(const RECT* rect, HBRUSH brush) override;
    HRESULT ColorFill(const RECT* rect, COLORREF colour) override;
    int FrameRect(const RECT* rect, HBRUSH brush) override;
    int TextOut(const char* text, int x, int y) override;
    HRESULT Clear(COLORREF colour) override;
    HBITMAP CopyToBitmap(bool dibSection, int width, int height) override;
    int Lock() override;
    int Unlock() override;
    bool IsBltDone() override;
    void WaitBltDone() override;
    int AttachToAtlas(HBITMAP bitmap) override;
    int GetAtlasCell() override { return cell_; }
    HRESULT SetColorKey(DWORD key) override;
    int GetColorKey(DWORD* key) override;

private:
    VideoSurface(VideoDevice* owner, IDirectDrawSurface7* surface, bool counted);
    ~VideoSurface() override;
    // Defined in the source file, so it can be used only there.
    template <class Draw>
    int DrawWithDc(Draw draw);

    // Borrowed, with no reference held.
    VideoDevice* owner_;
    // The reference adopted by Wrap and released in the destructor; not null, as Wrap turns null
    // away.
    IDirectDrawSurface7* surface_;
    // Width and height both stay 0 when the surface could not be described.
    int width_ = 0;
    int height_ = 0;
    bool plain_ = false;
    bool counted_;
    // Atlas cell held, or -1 for none. AttachToAtlas replaces it by interlocked exchange, and the
    // destructor frees what is left.
    volatile LONG cell_ = -1;
};

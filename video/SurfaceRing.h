#pragma once
#include <windows.h>

#include "common/RefCounted.h"
#include "video/IVideoSurface.h"

class VideoDevice;

class SurfaceRing : public RefCounted<ISurfaceRing> {
public:
    // Takes over the array (made with new[]) and one reference on each of its count surfaces (count >= 1).
    SurfaceRing(IVideoSurface** surfaces, int count);

    void Reset() override;
    void Advance() override;
    IVideoSurface* GetCurrent() override { return surfaces_[current_]; }
    IVideoSurface* GetShown() override;
    IVideoSurface* Get(int index) override;
    int GetCount() const { return count_; }

private:
    ~SurfaceRing() override;

    IVideoSurface** surfaces_;
    const int count_;
    int current_ = 0;
    int advances_ = 0;
};

// The present shared by the window presenter and the 3D context: the shown surface into the window's part of
// the primary surface, then the ring moves on. Nothing at all without a primary surface (S_FALSE).
HRESULT PresentRing(IVideoDevice* device, ISurfaceRing* ring, IDirectDrawClipper* clipper, int mode);

// A DirectDraw clipper bound to the window, or null.
IDirectDrawClipper* MakeWindowClipper(HWND window);

class WindowPresenter : public RefCounted<IWindowPresenter> {
public:
    // Takes over the ring's and the clipper's references.
    WindowPresenter(VideoDevice* device, ISurfaceRing* ring, HWND window, IDirectDrawClipper* clipper);

    IVideoSurface* GetCurrent() override { return ring_->GetCurrent(); }
    IVideoSurface* GetPrimary() override;
    HRESULT Present(int mode) override;
    HRESULT ClearCurrent() override;
    void ResetRing() override { ring_->Reset(); }

private:
    ~WindowPresenter() override;

    VideoDevice* device_;
    ISurfaceRing* ring_;
    HWND window_;
    IDirectDrawClipper* clipper_;
};

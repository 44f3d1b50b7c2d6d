/*
 * Rotates drawing through a fixed set of surfaces and brings a filled one to the screen. Drawing
 * goes to the current surface, while PresentRing asks the ring for the shown one, copies it to the
 * primary surface through the window's clipper, and then advances the ring. WindowPresenter binds
 * that sequence to one window and owns its ring and clipper.
 */
#include <windows.h>

#include "video/SurfaceRing.h"

#include "video/VideoDevice.h"

SurfaceRing::SurfaceRing(IVideoSurface** surfaces, int count) : surfaces_(surfaces), count_(count) {}

SurfaceRing::~SurfaceRing()
{
    for (int i = 0; i < count_; ++i) {
        surfaces_[i]->Release();
    }
    delete[] surfaces_;
}

void SurfaceRing::Reset()
{
    current_ = 0;
    advances_ = 0;
}

void SurfaceRing::Advance()
{
    // Only compared with indices below the count: held there, it cannot overflow in a long session.
    if (advances_ < count_) {
        ++advances_;
    }
    current_ = (current_ + 1) % count_;
}

IVideoSurface* SurfaceRing::GetShown()
{
    int n = count_;
    // The surface shown trails the current one: with 3 surfaces and current 1, (1 + 1 + 1) % 3
    // gives 0. With 2 the general formula would give the current surface itself, hence the
    // separate case.
    int i = n == 2 ? (current_ + 1) % n : (current_ + n / 2 + 1) % n;
    // In the first round an index above the advance count has not been drawn to yet, so there is
    // nothing to show.
    return i > advances_ ? nullptr : surfaces_[i];
}

IVideoSurface* SurfaceRing::Get(int index)
{
    return index >= 0 && index < count_ ? surfaces_[index] : nullptr;
}

HRESULT PresentRing(IVideoDevice* device, ISurfaceRing* ring, IDirectDrawClipper* clipper, int mode)
{
    IVideoSurface* shown = ring->GetShown();
    IVideoSurface* primary = device->GetPrimary();
    // Leaves before Advance: without a primary surface the ring stays where it is.
    if (!primary) {
        return S_FALSE;
    }
    HRESULT result = DD_OK;
    if (shown) {
        primary->GetDirectDrawSurface()->SetClipper(clipper);
        result = mode == 1 ? primary->PresentAfterBeam(shown, device) : primary->PresentBanded(shown, device);
    }
    // Moves on even when nothing was shown or the copy failed, or the first round would never end.
    ring->Advance();
    return result;
}

IDirectDrawClipper* MakeWindowClipper(HWND window)
{
    IDirectDrawClipper* clipper = nullptr;
    if (FAILED(DirectDrawCreateClipper(0, &clipper, nullptr))) {
        return nullptr;
    }
    if (FAILED(clipper->SetHWnd(0, window))) {
        clipper->Release();
        return nullptr;
    }
    return clipper;
}

WindowPresenter::WindowPresenter(VideoDevice* device, ISurfaceRing* ring, HWND window, IDirectDrawClipper* clipper)
    : device_(device), ring_(ring), window_(window), clipper_(clipper)
{
}

WindowPresenter::~WindowPresenter()
{
    ring_->Release();
    clipper_->Release();
}

IVideoSurface* WindowPresenter::GetPrimary()
{
    return device_->GetPrimary();
}

HRESULT WindowPresenter::Present(int mode)
{
    return PresentRing(device_, ring_, clipper_, mode);
}

HRESULT WindowPresenter::ClearCurrent()
{
    return ring_->GetCurrent()->Clear(RGB(0, 0, 0));
}

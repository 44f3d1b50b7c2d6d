/*
 * Wraps a real DirectDraw surface behind the same interface, so that a test can script its
 * failures and read back what was done to it. The test sets the public flags; IsLost, Restore,
 * Blt, BltFast and GetDC consult them before they pass a call on, and the other drawing and query
 * methods go straight to the real surface. Restore is the one method that changes a flag, ending
 * the lost state when that is allowed. The wrapper counts its own references and gives up the real
 * surface with the last one.
 */
#pragma once
#include <windows.h>
#include <ddraw.h>

#include <vector>

// Stand-in for a DirectDraw surface in the states this display cannot produce: it forwards every call to a
// real surface, but can report itself lost (with a restore that fails or works) and records the rectangles
// that blits write. Lost surfaces, display-mode changes and scan lines cannot be had from Xvfb.
// It must never be handed to DirectDraw as another surface's source: DirectDraw accepts only its own objects.
class StandInSurface : public IDirectDrawSurface7 {
public:
    // Takes over the caller's reference to real: there is no AddRef here, yet the last Release
    // gives it up.
    explicit StandInSurface(IDirectDrawSurface7* real) : real_(real) {}

    // While set, IsLost, Blt, BltFast and GetDC fail; Lock, Flip and the rest still reach the real
    // surface. The flags are plain fields without a lock, so set them while no other thread uses
    // the surface.
    bool lost = false;
    // Matters only while lost is set: it decides whether the next Restore ends that state.
    bool restoreWorks = false;
    bool refuseDc = false;
    // Counts failed attempts too, so a test can tell a single try from repeated ones.
    int restores = 0;
    std::vector<RECT> blits;  // destination of every Blt, the whole surface as {0, 0, 0, 0}

    IDirectDrawSurface7* Real() { return real_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // Kept in a local because no member may be read once the object has deleted itself.
        LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            real_->Release();
            delete this;
        }
        return left;
    }

    // The states scripted here.
    HRESULT STDMETHODCALLTYPE IsLost() override { return lost ? DDERR_SURFACELOST : real_->IsLost(); }
    HRESULT STDMETHODCALLTYPE Restore() override
    {
        ++restores;
        // Cleared before the return below, so the same call goes on to the real Restore and
        // reports its result. With restoreWorks false the state stays and the call returns
        // DDERR_WRONGMODE, DirectDraw's answer for a surface made in another display mode, which
        // has to be made anew.
        if (lost && restoreWorks) {
            lost = false;
        }
        return lost ? DDERR_WRONGMODE : real_->Restore();
    }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT dest, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect, DWORD flags,
                                  LPDDBLTFX fx) override
    {
        // Recorded before the lost check, so a refused blit counts as well. The rectangle is
        // copied, since the caller may reuse its own for the next band.
        blits.push_back(dest ? *dest : RECT{0, 0, 0, 0});
        return lost ? DDERR_SURFACELOST : real_->Blt(dest, source, sourceRect, flags, fx);
    }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, LPDIRECTDRAWSURFACE7 source, LPRECT rect, DWORD flags) override
    {
        // Leaves no entry in blits: only Blt is recorded.
        return lost ? DDERR_SURFACELOST : real_->BltFast(x, y, source, rect, flags);
    }
    HRESULT STDMETHODCALLTYPE GetDC(HDC* dc) override
    {
        // When both flags are set, lost decides the error.
        return lost ? DDERR_SURFACELOST : refuseDc ? DDERR_CANTCREATEDC : real_->GetDC(dc);
    }

    // Everything else is the real surface's.
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7 s) override { return real_->AddAttachedSurface(s); }
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT r) override { return real_->AddOverlayDirtyRect(r); }
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH b, DWORD c, DWORD f) override { return real_->BltBatch(b, c, f); }
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD f, LPDIRECTDRAWSURFACE7 s) override
    {
        return real_->DeleteAttachedSurface(f, s);
    }
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID c, LPDDENUMSURFACESCALLBACK7 cb) override
    {
        return real_->EnumAttachedSurfaces(c, cb);
    }
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD f, LPVOID c, LPDDENUMSURFACESCALLBACK7 cb) override
    {
        return real_->EnumOverlayZOrders(f, c, cb);
    }
    HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7 s, DWORD f) override { return real_->Flip(s, f); }
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 c, LPDIRECTDRAWSURFACE7* s) override
    {
        return real_->GetAttachedSurface(c, s);
    }
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD f) override { return real_->GetBltStatus(f); }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2 c) override { return real_->GetCaps(c); }
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER* c) override { return real_->GetClipper(c); }
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD f, LPDDCOLORKEY k) override { return real_->GetColorKey(f, k); }
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD f) override { return real_->GetFlipStatus(f); }
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG x, LPLONG y) override { return real_->GetOverlayPosition(x, y); }
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE* p) override { return real_->GetPalette(p); }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT f) override { return real_->GetPixelFormat(f); }
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 d) override { return real_->GetSurfaceDesc(d); }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW dd, LPDDSURFACEDESC2 d) override { return real_->Initialize(dd, d); }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT r, LPDDSURFACEDESC2 d, DWORD f, HANDLE e) override
    {
        return real_->Lock(r, d, f, e);
    }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override { return real_->ReleaseDC(dc); }
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER c) override { return real_->SetClipper(c); }
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD f, LPDDCOLORKEY k) override { return real_->SetColorKey(f, k); }
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG x, LONG y) override { return real_->SetOverlayPosition(x, y); }
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE p) override { return real_->SetPalette(p); }
    HRESULT STDMETHODCALLTYPE Unlock(LPRECT r) override { return real_->Unlock(r); }
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT a, LPDIRECTDRAWSURFACE7 s, LPRECT b, DWORD f,
                                            LPDDOVERLAYFX fx) override
    {
        return real_->UpdateOverlay(a, s, b, f, fx);
    }
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD f) override { return real_->UpdateOverlayDisplay(f); }
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD f, LPDIRECTDRAWSURFACE7 s) override
    {
        return real_->UpdateOverlayZOrder(f, s);
    }
    HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID* dd) override { return real_->GetDDInterface(dd); }
    HRESULT STDMETHODCALLTYPE PageLock(DWORD f) override { return real_->PageLock(f); }
    HRESULT STDMETHODCALLTYPE PageUnlock(DWORD f) override { return real_->PageUnlock(f); }
    HRESULT STDMETHODCALLTYPE SetSurfaceDesc(LPDDSURFACEDESC2 d, DWORD f) override { return real_->SetSurfaceDesc(d, f); }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID t, LPVOID d, DWORD s, DWORD f) override
    {
        return real_->SetPrivateData(t, d, s, f);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID t, LPVOID d, LPDWORD s) override
    {
        return real_->GetPrivateData(t, d, s);
    }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID t) override { return real_->FreePrivateData(t); }
    HRESULT STDMETHODCALLTYPE GetUniquenessValue(LPDWORD v) override { return real_->GetUniquenessValue(v); }
    HRESULT STDMETHODCALLTYPE ChangeUniquenessValue() override { return real_->ChangeUniquenessValue(); }
    HRESULT STDMETHODCALLTYPE SetPriority(DWORD p) override { return real_->SetPriority(p); }
    HRESULT STDMETHODCALLTYPE GetPriority(LPDWORD p) override { return real_->GetPriority(p); }
    HRESULT STDMETHODCALLTYPE SetLOD(DWORD l) override { return real_->SetLOD(l); }
    HRESULT STDMETHODCALLTYPE GetLOD(LPDWORD l) override { return real_->GetLOD(l); }

private:
    // Private, so that outside code cannot delete the object or put it on the stack; it ends
    // through Release.
    virtual ~StandInSurface() = default;
    IDirectDrawSurface7* real_;
    // Starts at 1 for the creator, who owes a Release. Changed by interlocked calls, so references
    // may be taken and dropped on different threads.
    volatile LONG refs_ = 1;
};

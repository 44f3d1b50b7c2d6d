#pragma once
#include <windows.h>

#include <atomic>

#include "common/Raii.h"
#include "common/RefCounted.h"
#include "video/IVideoDevice.h"

class TextureAtlas;

// Where the presents read the beam: DD_OK with the line, DDERR_VERTICALBLANKINPROGRESS during the vertical
// blank, or any other failure. DirectDraw's GetScanLine unless another source is set (tests script the beam).
struct IScanLineSource {
    virtual HRESULT ReadScanLine(DWORD* line) = 0;
};

// What IVideoDevice::GetScanLine answers while no line can be read: past every line of any display.
const int kNoScanLine = 0x7FFFFFFF;

// DirectDraw opened as the device needs it (default driver, normal and multithreaded, with Direct3D): 0 with
// both objects, or -1 with neither.
int OpenDirectDraw(IDirectDraw7** directDraw, IDirect3D7** direct3D);

class VideoDevice : public RefCounted<IVideoDevice> {
public:
    // Adopts one reference on each object; Init then makes the primary, the atlas and the window class.
    VideoDevice(IDirectDraw7* directDraw, IDirect3D7* direct3D);
    void Init();

    IDirectDraw7* GetDirectDraw() override { return directDraw_; }
    IDirect3D7* GetDirect3D() override { return direct3D_; }
    IVideoSurface* CreateSurface(int width, int height, bool texture, bool render3D, bool systemMemory) override;
    int CreateRenderSurface(HWND window, IVideoSurface** surface, int width, int height, bool render3D) override;
    int CreateRing(HWND window, ISurfaceRing** ring, int count, int width, int height, bool render3D) override;
    int CreatePresenter(HWND window, int width, int height, IWindowPresenter** presenter, int count) override;
    int CreateContext3D(HWND window, int width, int height, IRenderContext3D** context, int count) override;
    IVideoSurface* CreateSurfaceFromBitmap(HBITMAP bitmap, bool systemMemory) override;
    HRESULT WaitForVerticalBlank() override;
    int GetScanLine() override;
    int GetSurfaceCount() override { return surfaces_; }
    int RestoreAll() override;
    IVideoSurface* GetPrimary() override { return primary_; }
    ITextureAtlas* GetAtlas() override;
    int CreateWindow3D(HWND* window, HINSTANCE instance, HWND parent, const char* title, int width, int height,
                       IRenderContext3D** context, int count) override;
    IMesh* CreateMesh() override;

    // Every DirectDraw surface of the device is made here (tests refuse or stand in for some).
    virtual HRESULT NewDirectDrawSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface);
    // Null restores DirectDraw's own scan line.
    void SetScanLineSource(IScanLineSource* source);
    void SurfaceMade() { InterlockedIncrement(&surfaces_); }
    void SurfaceGone() { InterlockedDecrement(&surfaces_); }
    // The two surfaces that display changes replace, each handed out as a borrowed pointer.
    enum class Replaced { Primary, AtlasPage };
    // A surface replaced after a display change: another thread may still be drawing with the borrowed pointer
    // it read just before, so the device keeps the reference until the next change replaces that surface again
    // (or the device ends). Only the latest one of each kind is kept, so changes do not pile surfaces up.
    void Retire(IVideoSurface* surface, Replaced kind);

protected:
    ~VideoDevice() override;

private:
    struct DirectDrawScanLines : IScanLineSource {
        IDirectDraw7* directDraw = nullptr;
        HRESULT ReadScanLine(DWORD* line) override { return directDraw->GetScanLine(line); }
    };
    IVideoSurface* MakePrimary();
    IDirectDrawSurface7* MakeDirectDrawSurface(int width, int height, bool texture, bool render3D,
                                               bool systemMemory);
    IVideoSurface* MakeZBuffer(IDirect3DDevice7* device, REFCLSID type, IDirectDrawSurface7* target);

    IDirectDraw7* directDraw_;
    IDirect3D7* direct3D_;
    std::atomic<IVideoSurface*> primary_{nullptr};
    TextureAtlas* atlas_ = nullptr;
    volatile LONG surfaces_ = 0;
    DirectDrawScanLines directDrawScanLines_;
    std::atomic<IScanLineSource*> scanLines_;
    bool registeredClass_ = false;
    IVideoSurface* retired_[2] = {};  // by Replaced; changed only under the atlas lock
    CriticalSection noAtlasLock_;  // stands in for the atlas lock when the atlas could not be made
};

#pragma once
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include "common/IObject.h"

struct IVideoSurface;
struct ISurfaceRing;
struct IWindowPresenter;
struct IRenderContext3D;
struct IMesh;
struct ITextureAtlas;

// The drawing device of the program: DirectDraw 7 and Direct3D 7 for a windowed desktop program. One per
// process, made by the host at start-up and released after every module.
//
// Objects returned as new carry one reference for the caller. Pointers that are not add-referenced (the
// DirectDraw objects, the primary surface, the atlas) stay valid while the device lives. Every object made by
// the device keeps a plain pointer back to it, so the device must outlive them all.
struct IVideoDevice : IObject {
    virtual IDirectDraw7* GetDirectDraw() = 0;
    virtual IDirect3D7* GetDirect3D() = 0;
    // Video memory first, system memory when video memory is refused. A texture is never a 3D target.
    virtual IVideoSurface* CreateSurface(int width, int height, bool texture, bool render3D, bool systemMemory) = 0;
    virtual int CreateRenderSurface(HWND window, IVideoSurface** surface, int width, int height, bool render3D) = 0;
    virtual int CreateRing(HWND window, ISurfaceRing** ring, int count, int width, int height, bool render3D) = 0;
    virtual int CreatePresenter(HWND window, int width, int height, IWindowPresenter** presenter, int count) = 0;
    virtual int CreateContext3D(HWND window, int width, int height, IRenderContext3D** context, int count) = 0;
    // The caller keeps the bitmap.
    virtual IVideoSurface* CreateSurfaceFromBitmap(HBITMAP bitmap, bool systemMemory) = 0;
    virtual HRESULT WaitForVerticalBlank() = 0;
    // Above every line of the display while no line can be read (vertical blank, failure), so that the
    // presents' waiting loops end at once.
    virtual int GetScanLine() = 0;
    virtual int GetSurfaceCount() = 0;
    // After a display-mode change: every surface restored, the primary and the atlas remade when lost.
    // 0 when both are usable again, -1 otherwise.
    virtual int RestoreAll() = 0;
    virtual IVideoSurface* GetPrimary() = 0;
    virtual ITextureAtlas* GetAtlas() = 0;
    // A window of class "QVV_Dev3DWin" with its own context; the caller releases the context, then destroys
    // the window.
    virtual int CreateWindow3D(HWND* window, HINSTANCE instance, HWND parent, const char* title, int width,
                               int height, IRenderContext3D** context, int count) = 0;
    virtual IMesh* CreateMesh() = 0;
};

// Export #1 of qvvideo.dll (by ordinal only).
extern "C" int WINAPI CreateVideoDevice(IVideoDevice** device);

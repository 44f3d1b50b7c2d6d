/*
 * Creates and looks after the DirectDraw objects of the program: the primary surface, the texture
 * atlas, plain surfaces, rings, window presenters and 3D contexts. OpenDirectDraw supplies the two
 * interfaces, the constructor takes them over, and Init must follow to make the primary surface,
 * the atlas and the window class. The larger factories build on the smaller ones: a 3D window
 * needs a context, a context needs a ring, and a ring needs surfaces. After a display change
 * RestoreAll remakes what was lost, and replaced surfaces are parked by Retire instead of being
 * released at once.
 */
#include <windows.h>

#include "video/VideoDevice.h"

#include <new>

#include "common/Raii.h"
#include "video/Mesh.h"
#include "video/RenderContext3D.h"
#include "video/SurfaceRing.h"
#include "video/TextureAtlas.h"
#include "video/VideoSurface.h"

namespace {

const char kWindowClass[] = "QVV_Dev3DWin";

// Repaints a 3D window from its context's back buffer. The context pointer sits in the window's
// user data.
LRESULT CALLBACK Dev3DWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        auto* context = reinterpret_cast<IRenderContext3D*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Null for messages that arrive before CreateWindow3D has stored the context, including
        // those sent during window creation.
        if (context) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (IVideoSurface* back = context->GetBackBuffer()) {
                back->PaintTo(dc);
            }
            EndPaint(window, &paint);
        }
    }
    // WM_PAINT comes here too: without a context it is the default handler that validates the
    // window, or the message would keep coming back.
    return DefWindowProcA(window, message, wParam, lParam);
}

// Carries the wanted depth into the enumeration callback and the first matching format out of it.
struct DepthSearch {
    DWORD bits;
    bool found;
    DDPIXELFORMAT format;
};

HRESULT CALLBACK MatchDepth(DDPIXELFORMAT* format, void* context)
{
    auto* search = static_cast<DepthSearch*>(context);
    if ((format->dwFlags & DDPF_ZBUFFER) && format->dwZBufferBitDepth == search->bits) {
        // Copied whole, since the enumeration's own structure is not to be relied on after the
        // callback returns.
        search->format = *format;
        search->found = true;
        // Stops the enumeration, so a later format of the same depth cannot overwrite the first
        // match.
        return D3DENUMRET_CANCEL;
    }
    return D3DENUMRET_OK;
}

}  // namespace

// Gives the caller one reference on each interface, or leaves both outputs null and returns -1.
int OpenDirectDraw(IDirectDraw7** directDraw, IDirect3D7** direct3D)
{
    *directDraw = nullptr;
    *direct3D = nullptr;
    IDirectDraw7* dd = nullptr;
    if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr))) {
        return -1;
    }
    // Thumbnails made on the capture thread are drawn on the Veve's thread: DirectDraw serialises the calls.
    IDirect3D7* d3d = nullptr;
    if (FAILED(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_MULTITHREADED)) ||
        FAILED(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&d3d)))) {
        // Direct3D is obtained last, so on either failure only the DirectDraw reference has to be
        // given back.
        dd->Release();
        return -1;
    }
    *directDraw = dd;
    *direct3D = d3d;
    return 0;
}

VideoDevice::VideoDevice(IDirectDraw7* directDraw, IDirect3D7* direct3D)
    : directDraw_(directDraw), direct3D_(direct3D), scanLines_(&directDrawScanLines_)
{
    // The built-in scan line source reads from the same DirectDraw object and stays the source
    // until SetScanLineSource names another.
    directDrawScanLines_.directDraw = directDraw;
}

// Failures here are not reported: primary_ and atlas_ may stay null, and the code that uses them
// has to test for that.
void VideoDevice::Init()
{
    primary_ = MakePrimary();
    // 4 rows of 8 cells at 256 x 128 make a page of 2048 x 512 pixels.
    atlas_ = new (std::nothrow) TextureAtlas(this, 4, 8, 256, 128);
    if (atlas_ && !atlas_->Init()) {
        // Release, not delete: the atlas has a private destructor.
        atlas_->Release();
        atlas_ = nullptr;
    }
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Dev3DWndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kWindowClass;
    // Refused when another device registered it: that one serves, and unregisters it.
    registeredClass_ = RegisterClassA(&windowClass) != 0;
}

VideoDevice::~VideoDevice()
{
    if (primary_) {
        primary_.load()->Release();
    }
    direct3D_->Release();
    directDraw_->Release();
    if (atlas_) {
        atlas_->Release();
    }
    // Surfaces keep DirectDraw alive by their own references, so these may go last.
    for (IVideoSurface*& r : retired_) {
        if (r) {
            r->Release();
            r = nullptr;
        }
    }
    // Only the device whose registration succeeded removes the class.
    if (registeredClass_) {
        UnregisterClassA(kWindowClass, GetModuleHandleA(nullptr));
    }
}

// The primary surface, the off-screen surfaces and the Z buffers are all created through this one
// call.
HRESULT VideoDevice::NewDirectDrawSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface)
{
    return directDraw_->CreateSurface(desc, surface, nullptr);
}

IVideoSurface* VideoDevice::MakePrimary()
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    // Only the capabilities are given: the primary surface takes its size and format from the
    // display mode, and DirectDraw rejects a size for it.
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(NewDirectDrawSurface(&desc, &surface))) {
        return nullptr;
    }
    return VideoSurface::Wrap(this, surface, false);
}

IDirectDrawSurface7* VideoDevice::MakeDirectDrawSurface(int width, int height, bool texture, bool render3D,
                                                        bool systemMemory)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.dwWidth = static_cast<DWORD>(width);
    desc.dwHeight = static_cast<DWORD>(height);
    // Texture wins over render3D: with both set, the surface gets no 3D device capability.
    desc.ddsCaps.dwCaps = texture ? DDSCAPS_TEXTURE
                                  : render3D ? DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN : DDSCAPS_OFFSCREENPLAIN;
    desc.ddsCaps.dwCaps |= systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* surface = nullptr;
    return SUCCEEDED(NewDirectDrawSurface(&desc, &surface)) ? surface : nullptr;
}

// Prefers video memory and falls back to system memory. A caller that asks for system memory gets
// that one attempt only.
IVideoSurface* VideoDevice::CreateSurface(int width, int height, bool texture, bool render3D, bool systemMemory)
{
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    IDirectDrawSurface7* surface = MakeDirectDrawSurface(width, height, texture, render3D, systemMemory);
    if (!surface && !systemMemory) {
        surface = MakeDirectDrawSurface(width, height, texture, render3D, true);
    }
    return VideoSurface::Wrap(this, surface, true);
}

int VideoDevice::CreateRenderSurface(HWND, IVideoSurface** surface, int width, int height, bool render3D)
{
    if (!surface) {
        return -1;
    }
    *surface = CreateSurface(width, height, false, render3D, false);
    return *surface ? 0 : -1;
}

// Makes all the surfaces or none: on failure the output stays null and whatever was created is
// released again.
int VideoDevice::CreateRing(HWND, ISurfaceRing** ring, int count, int width, int height, bool render3D)
{
    if (!ring) {
        return -1;
    }
    *ring = nullptr;
    if (count <= 0) {
        return -1;
    }
    IVideoSurface** surfaces = new (std::nothrow) IVideoSurface*[count]();
    if (!surfaces) {
        return -1;
    }
    int made = 0;
    // The loop stops at the first failure, so made counts the valid entries: if the second of 3
    // surfaces fails, made is 1 and only entry 0 is released below.
    while (made < count && (surfaces[made] = CreateSurface(width, height, false, render3D, false))) {
        ++made;
    }
    // From here the ring owns the array and its surfaces. If it cannot be allocated, both still
    // belong to this function.
    SurfaceRing* madeRing = made == count ? new (std::nothrow) SurfaceRing(surfaces, count) : nullptr;
    if (!madeRing) {
        for (int i = 0; i < made; ++i) {
            surfaces[i]->Release();
        }
        delete[] surfaces;
        return -1;
    }
    *ring = madeRing;
    return 0;
}

int VideoDevice::CreatePresenter(HWND window, int width, int height, IWindowPresenter** presenter, int count)
{
    if (!presenter) {
        return -1;
    }
    *presenter = nullptr;
    if (count <= 0) {
        return -1;
    }
    ISurfaceRing* ring = nullptr;
    if (CreateRing(window, &ring, count, width, height, false) != 0) {
        return -1;
    }
    IDirectDrawClipper* clipper = MakeWindowClipper(window);
    // The presenter takes over the ring and the clipper, so they are released by hand only when no
    // presenter came about.
    WindowPresenter* made = clipper ? new (std::nothrow) WindowPresenter(this, ring, window, clipper) : nullptr;
    if (!made) {
        if (clipper) {
            clipper->Release();
        }
        ring->Release();
        return -1;
    }
    *presenter = made;
    return 0;
}

// Returns null when the device needs no Z buffer as well as when none can be made; CreateContext3D
// carries on without one in both cases.
IVideoSurface* VideoDevice::MakeZBuffer(IDirect3DDevice7* device, REFCLSID type, IDirectDrawSurface7* target)
{
    D3DDEVICEDESC7 caps = {};
    // This capability means the hardware removes hidden surfaces without a Z buffer.
    if (FAILED(device->GetCaps(&caps)) || (caps.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR)) {
        return nullptr;
    }
    DDSURFACEDESC2 targetDesc = {};
    targetDesc.dwSize = sizeof targetDesc;
    if (FAILED(target->GetSurfaceDesc(&targetDesc))) {
        return nullptr;
    }
    // The search starts with a depth equal to the target's colour depth: a 32-bit target looks for
    // a 32-bit Z format first and settles for 16 bits if there is none.
    DepthSearch search = {targetDesc.ddpfPixelFormat.dwRGBBitCount, false, {}};
    direct3D_->EnumZBufferFormats(type, MatchDepth, &search);
    if (!search.found) {
        search.bits = 16;
        direct3D_->EnumZBufferFormats(type, MatchDepth, &search);
    }
    if (!search.found) {
        return nullptr;
    }
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // A Z buffer has to match the size of the render target it is attached to, so the size is read
    // from the target and not passed in.
    desc.dwWidth = targetDesc.dwWidth;
    desc.dwHeight = targetDesc.dwHeight;
    desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    desc.ddpfPixelFormat = search.format;
    IDirectDrawSurface7* surface = nullptr;
    if (FAILED(NewDirectDrawSurface(&desc, &surface))) {
        OutputDebugStringA("trying to create zbuffer on system memory\n");
        desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY;
        if (FAILED(NewDirectDrawSurface(&desc, &surface))) {
            return nullptr;
        }
    }
    return VideoSurface::Wrap(this, surface, false);
}

// Builds ring, device, Z buffer and clipper in that order, because the device needs a render
// target and the Z buffer needs the device's capabilities. The output stays null unless everything
// but the Z buffer succeeded.
int VideoDevice::CreateContext3D(HWND window, int width, int height, IRenderContext3D** context, int count)
{
    if (!context) {
        return -1;
    }
    *context = nullptr;
    if (count <= 0) {
        return -1;
    }
    ISurfaceRing* ringMade = nullptr;
    if (CreateRing(window, &ringMade, count, width, height, true) != 0) {
        return -1;
    }
    // Releases the ring on each early return until Detach hands it over.
    Ref<ISurfaceRing> ring(ringMade);
    IDirectDrawSurface7* target = ring->GetCurrent()->GetDirectDrawSurface();

    // Hardware transform and lighting first, the software rasterisers last.
    static const GUID* const kDeviceOrder[] = {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice,
                                               &IID_IDirect3DMMXDevice, &IID_IDirect3DRGBDevice};
    IDirect3DDevice7* device = nullptr;
    const GUID* type = nullptr;
    for (const GUID* candidate : kDeviceOrder) {
        if (SUCCEEDED(direct3D_->CreateDevice(*candidate, target, &device)) && device) {
            type = candidate;
            break;
        }
        // Cleared so that the test after the loop sees null if the last candidate fails too.
        device = nullptr;
    }
    if (!device) {
        return -1;
    }

    Ref<IVideoSurface> zBuffer(MakeZBuffer(device, *type, target));
    if (!zBuffer) {
        OutputDebugStringA("unable to create Z buffer\n");
    } else {
        // Each surface of the ring gets the same Z buffer, since any of them may become the render
        // target. Get returns null past the last index, which ends the loop.
        for (int i = 0; IVideoSurface* s = ring->Get(i); ++i) {
            s->GetDirectDrawSurface()->AddAttachedSurface(zBuffer->GetDirectDrawSurface());
        }
    }
    D3DVIEWPORT7 viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
    device->SetViewport(&viewport);
    // Set again although the device was created on this target: Direct3D takes up a Z buffer
    // attached after device creation only when the target is set.
    device->SetRenderTarget(target, 0);

    IDirectDrawClipper* clipper = MakeWindowClipper(window);
    RenderContext3D* made = clipper ? new (std::nothrow) RenderContext3D(this, device, *type, ring.Get(),
                                                                         zBuffer.Get(), clipper, window)
                                    : nullptr;
    if (!made) {
        if (clipper) {
            clipper->Release();
        }
        // Device and clipper are plain pointers and need releasing here; the ring and the Z buffer
        // go with their Ref objects.
        device->Release();
        return -1;
    }
    // The context now owns these references. Without Detach they would be released a second time
    // when this function returns.
    ring.Detach();
    zBuffer.Detach();
    made->SetDefaults();
    *context = made;
    return 0;
}

// Returns a new surface with the bitmap's pixels, or null if any step fails; a partly copied
// surface is not handed out.
IVideoSurface* VideoDevice::CreateSurfaceFromBitmap(HBITMAP bitmap, bool systemMemory)
{
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        return nullptr;
    }
    // A negative height marks a top-down bitmap, so -480 has to become 480 before CreateSurface,
    // which refuses sizes of zero or less.
    const int width = info.bmWidth, height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    Ref<IVideoSurface> surface(CreateSurface(width, height, false, false, systemMemory));
    if (!surface) {
        return nullptr;
    }
    HDC dc = surface->GetDC();
    if (!dc) {
        return nullptr;  // a surface of undefined pixels is no copy of the bitmap
    }
    bool copied = false;
    {
        MemoryDc memory(dc);
        HGDIOBJ old = memory ? SelectObject(memory.Get(), bitmap) : nullptr;
        if (old) {
            copied = BitBlt(dc, 0, 0, width, height, memory.Get(), 0, 0, SRCCOPY) != FALSE;
            // Puts the former object back so that the caller's bitmap is not left selected in a DC
            // that is about to go.
            SelectObject(memory.Get(), old);
        }
    }
    // ReleaseDC stands first so that it runs even when the copy failed; otherwise the surface
    // would stay locked by its DC.
    if (surface->ReleaseDC(dc) != 0 || !copied) {
        return nullptr;
    }
    return surface.Detach();
}

HRESULT VideoDevice::WaitForVerticalBlank()
{
    // Blocks the calling thread until the next vertical blank begins.
    return directDraw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
}

// Null brings back the built-in source. No reference is taken, so a source must stay alive while
// it is set.
void VideoDevice::SetScanLineSource(IScanLineSource* source)
{
    scanLines_ = source ? source : &directDrawScanLines_;
}

int VideoDevice::GetScanLine()
{
    DWORD line = 0;
    // Compared as unsigned, so a huge value is caught here and cannot turn into a negative line
    // number in the cast below.
    if (scanLines_.load()->ReadScanLine(&line) != DD_OK || line >= static_cast<DWORD>(kNoScanLine)) {
        return kNoScanLine;
    }
    return static_cast<int>(line);
}

// Takes over the reference on a replaced surface and keeps it until the next replacement of the
// same kind, so a pointer fetched just before the swap still works. When B replaces A, A is kept;
// when C replaces B, A is released and B is kept.
void VideoDevice::Retire(IVideoSurface* surface, Replaced kind)
{
    IVideoSurface*& kept = retired_[kind == Replaced::Primary ? 0 : 1];
    if (kept) {
        kept->Release();
    }
    kept = surface;
}

int VideoDevice::RestoreAll()
{
    // The atlas lock serialises this with the atlas's own remaking on the capture thread.
    Lock lock(atlas_ ? atlas_->CellLock() : noAtlasLock_);
    directDraw_->RestoreAllSurfaces();
    IVideoSurface* old = primary_;
    // Tested after RestoreAllSurfaces, so a primary surface that could be restored in place is
    // kept and only one still lost is replaced.
    if (!old || old->IsLost()) {
        primary_ = MakePrimary();
        if (old) {
            Retire(old, Replaced::Primary);
        }
    }
    if (atlas_) {
        // Takes the atlas lock again while this function holds it, which works only because the
        // lock is re-entrant.
        atlas_->Restore();
    }
    // Success needs a primary surface, an atlas and a page. A device whose atlas could not be made
    // in Init reports -1 each time.
    return primary_ && atlas_ && atlas_->GetSurface() ? 0 : -1;
}

ITextureAtlas* VideoDevice::GetAtlas()
{
    return atlas_;
}

// Both outputs are cleared before they are checked, so a caller that passes only one of them still
// finds null in it.
int VideoDevice::CreateWindow3D(HWND* window, HINSTANCE instance, HWND parent, const char* title, int width,
                                int height, IRenderContext3D** context, int count)
{
    if (window) {
        *window = nullptr;
    }
    if (context) {
        *context = nullptr;
    }
    if (!window || !context) {
        return -1;
    }
    DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP;
    // The window starts at size zero, and the given width and height apply only to the context's
    // surfaces; sizing the window is left to the caller.
    HWND made = CreateWindowExA(0, kWindowClass, title ? title : "", style, 0, 0, 0, 0, parent, nullptr, instance,
                                nullptr);
    if (!made) {
        return -1;
    }
    IRenderContext3D* madeContext = nullptr;
    if (CreateContext3D(made, width, height, &madeContext, count) != 0) {
        DestroyWindow(made);
        return -1;
    }
    // Stored only once the context is complete, so the window procedure cannot paint from a
    // half-built one.
    SetWindowLongPtrA(made, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(madeContext));
    *window = made;
    *context = madeContext;
    return 0;
}

// The mesh takes nothing from the device; null means out of memory.
IMesh* VideoDevice::CreateMesh()
{
    return new (std::nothrow) Mesh();
}

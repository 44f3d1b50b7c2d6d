/*
 * Declares the 3D context that renders into a ring of surfaces and shows them in a window, plus
 * the colours and vertex builder for its screen-space quads. The context works on one Direct3D 7
 * device and owns what it was given: ring, optional Z buffer, clipper. Construction has two steps:
 * the constructor takes the parts over, then SetDefaults must run before the context is handed
 * out, as VideoDevice::CreateContext3D does.
 */
#pragma once
#include <windows.h>

#include "common/RefCounted.h"
#include "video/IRenderContext3D.h"

class VideoDevice;

// Alpha 0 would make the fixed colours invisible under the context's blend states.
const D3DCOLOR kQuadWhite = 0xFFFFFFFF;
// The bytes are alpha, red, green, blue: opaque, with red cut to 0x64 (100 of 255) and green and
// blue at full.
const D3DCOLOR kQuadTint = 0xFF64FFFF;

// The four vertices of a screen-space quad (top-left, top-right, bottom-left, bottom-right: a triangle strip).
void BuildQuad(QuadVertex quad[4], const RECT& dest, IVideoSurface* texture, const RECT* source, D3DCOLOR colour);

class RenderContext3D : public RefCounted<IRenderContext3D> {
public:
    // Takes over the references on the Direct3D device, the ring, the Z buffer (may be null) and the clipper.
    RenderContext3D(VideoDevice* video, IDirect3DDevice7* device, REFCLSID type, ISurfaceRing* ring,
                    IVideoSurface* zBuffer, IDirectDrawClipper* clipper, HWND window);
    // Kept apart from the constructor: CreateContext3D calls it once, after it has given up its
    // own hold on the ring and the Z buffer.
    void SetDefaults();

    // Handed out without an added reference: the pointer is good only while the context lives.
    IDirect3DDevice7* GetD3DDevice() override { return device_; }
    IVideoDevice* GetVideoDevice() override;
    IVideoSurface* GetBackBuffer() override;
    IVideoSurface* GetPrimary() override;
    // Null when the context runs without a Z buffer, so test it before use.
    IVideoSurface* GetZBuffer() override { return zBuffer_; }
    GUID* GetDeviceGuid(GUID* guid) override;
    HRESULT SetProjection(float fov, float aspect, float nearZ, float farZ) override;
    HRESULT SetView(const D3DVECTOR* eye, const D3DVECTOR* target, const D3DVECTOR* up) override;
    HRESULT SetWorld(const D3DMATRIX* world) override;
    HRESULT SetLight(int index, const D3DLIGHT7* light) override;
    HRESULT EnableLight(int index, bool on) override;
    HRESULT SetLighting(bool on) override;
    HRESULT Present(int mode) override;
    HRESULT Clear(bool target, bool zBuffer, D3DCOLOR colour) override;
    HRESULT SetZBias(int bias) override;
    int BeginScene() override;
    int EndScene() override;
    void ResetRing() override;
    HRESULT DrawQuad(const RECT* dest, IVideoSurface* texture, const RECT* source, D3DCOLOR colour) override;
    HRESULT DrawQuadWhite(IVideoSurface* texture, const RECT* dest) override;
    HRESULT DrawQuadTinted(IVideoSurface* texture, const RECT* dest, const RECT* source) override;
    HRESULT DrawQuadAt(IVideoSurface* texture, int x, int y, const RECT* source) override;
    HRESULT FillQuad(const RECT* dest, D3DCOLOR colour) override;
    void Reserved(int, int) override {}
    int DrawMesh(IMesh* mesh) override;
    HRESULT DrawPrimitive(const MeshVertex* vertices, int count, D3DPRIMITIVETYPE type,
                          IVideoSurface* texture) override;
    HRESULT TextOut(const char* text, int x, int y) override;

private:
    // Private, so a context can live only on the heap and ends through its reference count.
    ~RenderContext3D() override;

    // Not among the references taken over by the constructor.
    VideoDevice* video_;
    IDirect3DDevice7* device_;
    // A copy of the device type, so the GUID passed in need not outlive the call.
    GUID type_;
    ISurfaceRing* ring_;
    IVideoSurface* zBuffer_;
    IDirectDrawClipper* clipper_;
    HWND window_;
};

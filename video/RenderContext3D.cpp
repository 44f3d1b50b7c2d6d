/*
 * Draws quads, meshes and raw vertices with a Direct3D 7 device into the current back buffer of a
 * ring, and presents that ring. The default states, camera and lights are set once and then shared
 * by all draws, so a draw that changes a state puts it back before it returns. Quads arrive in
 * screen coordinates and skip the transforms, while meshes and raw vertices pass through world,
 * view and projection. Presenting must also move the render target, since the ring's current
 * buffer changes.
 */
#include <windows.h>

#include "video/RenderContext3D.h"

#include "video/Matrix3D.h"
#include "video/Mesh.h"
#include "video/SurfaceRing.h"
#include "video/VideoDevice.h"

namespace {

D3DVECTOR Vec(float x, float y, float z)
{
    D3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// A grey light without ambient or specular part. The direction is the way the light travels, so a
// positive z shines away from a viewer who looks along +z.
D3DLIGHT7 DirectionalLight(float level, float directionZ)
{
    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse.r = light.dcvDiffuse.g = light.dcvDiffuse.b = level;
    light.dvDirection = Vec(0, 0, directionZ);
    return light;
}

}  // namespace

void BuildQuad(QuadVertex quad[4], const RECT& dest, IVideoSurface* texture, const RECT* source, D3DCOLOR colour)
{
    // The whole texture, unless a source rectangle and a texture of usable size are both given.
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (texture && source && texture->GetWidth() > 0 && texture->GetHeight() > 0) {
        float w = static_cast<float>(texture->GetWidth()), h = static_cast<float>(texture->GetHeight());
        // Pixels become fractions of the texture: left 64 and right 128 in a texture 256 wide give
        // u from 0.25 to 0.5.
        u0 = source->left / w;
        v0 = source->top / h;
        u1 = source->right / w;
        v1 = source->bottom / h;
    }
    const float left = static_cast<float>(dest.left), top = static_cast<float>(dest.top);
    const float right = static_cast<float>(dest.right), bottom = static_cast<float>(dest.bottom);
    // The order top-left, top-right, bottom-left, bottom-right makes a strip of two triangles.
    // Depth 0 is the nearest, so the quad passes the less-or-equal depth test over whatever is
    // drawn, and rhw 1 means no perspective.
    quad[0] = QuadVertex{left, top, 0, 1, colour, 0, u0, v0};
    quad[1] = QuadVertex{right, top, 0, 1, colour, 0, u1, v0};
    quad[2] = QuadVertex{left, bottom, 0, 1, colour, 0, u0, v1};
    quad[3] = QuadVertex{right, bottom, 0, 1, colour, 0, u1, v1};
}

// Takes over the caller's references to the device, ring, Z buffer and clipper without adding its
// own; the destructor releases them. The video device is a plain pointer and is not released.
RenderContext3D::RenderContext3D(VideoDevice* video, IDirect3DDevice7* device, REFCLSID type, ISurfaceRing* ring,
                                 IVideoSurface* zBuffer, IDirectDrawClipper* clipper, HWND window)
    : video_(video), device_(device), type_(type), ring_(ring), zBuffer_(zBuffer), clipper_(clipper), window_(window)
{
}

RenderContext3D::~RenderContext3D()
{
    // The Z buffer is optional; the other three must be present.
    if (zBuffer_) {
        zBuffer_->Release();
    }
    ring_->Release();
    clipper_->Release();
    device_->Release();
}

// The later methods build on these states: DrawQuad, for one, turns depth writing back on without
// asking what it was before. With lighting on, all colours come from the material, so the colours
// stored in mesh vertices have no effect. Culling is off, so both sides of a triangle show.
void RenderContext3D::SetDefaults()
{
    static const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } kRenderStates[] = {
        {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
        {D3DRENDERSTATE_ZENABLE, TRUE},
        {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
        {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
        {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRENDERSTATE_LIGHTING, TRUE},
        {D3DRENDERSTATE_AMBIENT, 0x008C8C8C},
        {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRENDERSTATE_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL},
        {D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    };
    for (const auto& s : kRenderStates) {
        device_->SetRenderState(s.state, s.value);
    }
    static const struct {
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    } kStageStates[] = {
        {D3DTSS_MAGFILTER, D3DTFG_LINEAR}, {D3DTSS_MINFILTER, D3DTFN_LINEAR}, {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}, {D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    };
    for (const auto& s : kStageStates) {
        device_->SetTextureStageState(0, s.state, s.value);
    }
    // A field of view of 0.8 radians, about 46 degrees, and depths from 1 to 5000.
    SetProjection(0.8f, 1.0f, 1.0f, 5000.0f);
    D3DVECTOR eye = Vec(0, 0, 0), target = Vec(0, 0, 1), up = Vec(0, 1, 0);
    SetView(&eye, &target, &up);
    // The full light runs along the default view and lights the faces turned to the viewer; the
    // weaker one comes from the opposite side.
    D3DLIGHT7 front = DirectionalLight(1.0f, 1.0f), back = DirectionalLight(0.4f, -1.0f);
    SetLight(0, &front);
    EnableLight(0, true);
    SetLight(1, &back);
    EnableLight(1, true);
}

IVideoDevice* RenderContext3D::GetVideoDevice()
{
    return video_;
}

IVideoSurface* RenderContext3D::GetBackBuffer()
{
    return ring_->GetCurrent();
}

IVideoSurface* RenderContext3D::GetPrimary()
{
    return video_->GetPrimary();
}

GUID* RenderContext3D::GetDeviceGuid(GUID* guid)
{
    if (guid) {
        *guid = type_;
    }
    return guid;
}

HRESULT RenderContext3D::SetProjection(float fov, float aspect, float nearZ, float farZ)
{
    D3DMATRIX m;
    // A matrix that can't be built never reaches the device, which keeps its earlier projection.
    HRESULT hr = MakeProjectionMatrix(&m, fov, aspect, nearZ, farZ);
    return FAILED(hr) ? hr : device_->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
}

HRESULT RenderContext3D::SetView(const D3DVECTOR* eye, const D3DVECTOR* target, const D3DVECTOR* up)
{
    if (!eye || !target || !up) {
        return E_INVALIDARG;
    }
    D3DMATRIX m;
    HRESULT hr = MakeViewMatrix(&m, eye, target, up);
    return FAILED(hr) ? hr : device_->SetTransform(D3DTRANSFORMSTATE_VIEW, &m);
}

HRESULT RenderContext3D::SetWorld(const D3DMATRIX* world)
{
    if (!world) {
        return E_INVALIDARG;
    }
    // The Direct3D 7 interface takes a non-const pointer but only reads the matrix; the same holds
    // for the light below.
    return device_->SetTransform(D3DTRANSFORMSTATE_WORLD, const_cast<D3DMATRIX*>(world));
}

HRESULT RenderContext3D::SetLight(int index, const D3DLIGHT7* light)
{
    if (!light) {
        return E_INVALIDARG;
    }
    return device_->SetLight(static_cast<DWORD>(index), const_cast<D3DLIGHT7*>(light));
}

HRESULT RenderContext3D::EnableLight(int index, bool on)
{
    return device_->LightEnable(static_cast<DWORD>(index), on);
}

HRESULT RenderContext3D::SetLighting(bool on)
{
    return device_->SetRenderState(D3DRENDERSTATE_LIGHTING, on);
}

HRESULT RenderContext3D::Present(int mode)
{
    HRESULT presented = PresentRing(video_, ring_, clipper_, mode);
    // Done even when the present failed, so that drawing goes on in the ring's current buffer. A
    // failed present is the result that counts; any success code of it, S_FALSE included, gives
    // way to this call's result.
    HRESULT retargeted = device_->SetRenderTarget(ring_->GetCurrent()->GetDirectDrawSurface(), 0);
    return FAILED(presented) ? presented : retargeted;
}

HRESULT RenderContext3D::Clear(bool target, bool zBuffer, D3DCOLOR colour)
{
    DWORD flags = (target ? D3DCLEAR_TARGET : 0) | (zBuffer ? D3DCLEAR_ZBUFFER : 0);
    // No rectangles means the whole target, and depth 1.0 is the farthest, so anything drawn next
    // passes the depth test.
    return device_->Clear(0, nullptr, flags, colour, 1.0f, 0);
}

HRESULT RenderContext3D::SetZBias(int bias)
{
    return device_->SetRenderState(D3DRENDERSTATE_ZBIAS, static_cast<DWORD>(bias));
}

int RenderContext3D::BeginScene()
{
    return SUCCEEDED(device_->BeginScene()) ? 0 : -1;
}

int RenderContext3D::EndScene()
{
    return SUCCEEDED(device_->EndScene()) ? 0 : -1;
}

void RenderContext3D::ResetRing()
{
    ring_->Reset();
}

HRESULT RenderContext3D::DrawQuad(const RECT* dest, IVideoSurface* texture, const RECT* source, D3DCOLOR colour)
{
    if (!dest) {
        return E_INVALIDARG;
    }
    QuadVertex quad[4];
    BuildQuad(quad, *dest, texture, source, colour);
    if (texture) {
        device_->SetTexture(0, texture->GetDirectDrawSurface());
    }
    // Overlays must not hide what is drawn after them.
    device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
    HRESULT hr = device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, kQuadVertexFvf, quad, 4, 0);
    device_->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    if (texture) {
        // Unbound again, so that a later FillQuad, which binds nothing, draws its plain colour. A
        // texture the caller had bound is lost here and must be bound again before DrawMesh.
        device_->SetTexture(0, nullptr);
    }
    return hr;
}

HRESULT RenderContext3D::DrawQuadWhite(IVideoSurface* texture, const RECT* dest)
{
    return DrawQuad(dest, texture, nullptr, kQuadWhite);
}

HRESULT RenderContext3D::DrawQuadTinted(IVideoSurface* texture, const RECT* dest, const RECT* source)
{
    return DrawQuad(dest, texture, source, kQuadTint);
}

// Copies at the source's own size: source (10, 20, 50, 40) at 100, 200 fills (100, 200, 140, 220).
// Without a source the texture's full size counts.
HRESULT RenderContext3D::DrawQuadAt(IVideoSurface* texture, int x, int y, const RECT* source)
{
    RECT whole = {0, 0, texture ? texture->GetWidth() : 0, texture ? texture->GetHeight() : 0};
    const RECT& from = source ? *source : whole;
    RECT dest = {x, y, x + (from.right - from.left), y + (from.bottom - from.top)};
    return DrawQuadTinted(texture, &dest, source);
}

HRESULT RenderContext3D::FillQuad(const RECT* dest, D3DCOLOR colour)
{
    return DrawQuad(dest, nullptr, nullptr, colour);
}

int RenderContext3D::DrawMesh(IMesh* mesh)
{
    // Every mesh of this library is a Mesh: the device makes them all.
    Mesh* m = static_cast<Mesh*>(mesh);
    // The indices are checked apart from the buffer because FreeAll drops them and leaves the
    // buffer in place.
    if (!m || !m->GetVertexBuffer() || !m->GetIndices()) {
        return -1;
    }
    // The mesh's material is in force for this draw only; the saved one returns for later
    // DrawPrimitive calls, which set none.
    D3DMATERIAL7 saved = {};
    device_->GetMaterial(&saved);
    device_->SetMaterial(m->GetMaterial());
    // The vertex count is the one stored at upload, matching the buffer. No texture is set here,
    // so the mesh gets whatever is bound to stage 0.
    HRESULT hr = device_->DrawIndexedPrimitiveVB(D3DPT_TRIANGLESTRIP, m->GetVertexBuffer(), 0,
                                                 static_cast<DWORD>(m->GetUploadedVertexCount()), m->GetIndices(),
                                                 static_cast<DWORD>(m->GetIndexCount()), 0);
    device_->SetMaterial(&saved);
    return SUCCEEDED(hr) ? 0 : -1;
}

// The vertices are in model space, so the current world matrix, material and lights apply. The
// count is of vertices, not of triangles.
HRESULT RenderContext3D::DrawPrimitive(const MeshVertex* vertices, int count, D3DPRIMITIVETYPE type,
                                       IVideoSurface* texture)
{
    if (!vertices || count <= 0) {
        return E_INVALIDARG;
    }
    if (texture) {
        device_->SetTexture(0, texture->GetDirectDrawSurface());
    }
    HRESULT hr = device_->DrawPrimitive(type, kMeshVertexFvf, const_cast<MeshVertex*>(vertices),
                                        static_cast<DWORD>(count), 0);
    if (texture) {
        device_->SetTexture(0, nullptr);
    }
    return hr;
}

// Belongs between EndScene and Present: after Present the current buffer is the one for the next
// frame.
HRESULT RenderContext3D::TextOut(const char* text, int x, int y)
{
    // The surface's 0 or -1, which read as S_OK or a failure.
    return GetBackBuffer()->TextOut(text, x, y);
}

#pragma once
#include <windows.h>

#include "video/IVideoSurface.h"

// Vertex of a mesh and of IRenderContext3D::DrawPrimitive: flexible vertex format 0x1D2, 40 bytes.
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};
static_assert(sizeof(MeshVertex) == 40, "mesh vertex layout");
const DWORD kMeshVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Screen-space vertex of the quads: flexible vertex format 0x1C4, 32 bytes.
struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float u, v;
};
static_assert(sizeof(QuadVertex) == 32, "quad vertex layout");
const DWORD kQuadVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

struct IMesh;

// Direct3D 7 drawing into a ring of back buffers made for one window, presented into that window's area of
// the screen. Used only by the thread that made it. Results without a stated meaning are Direct3D's HRESULT.
// A frame: Clear, BeginScene, draws, EndScene, Present.
struct IRenderContext3D : IObject {
    virtual IDirect3DDevice7* GetD3DDevice() = 0;
    virtual IVideoDevice* GetVideoDevice() = 0;
    virtual IVideoSurface* GetBackBuffer() = 0;
    virtual IVideoSurface* GetPrimary() = 0;
    virtual IVideoSurface* GetZBuffer() = 0;
    virtual GUID* GetDeviceGuid(GUID* guid) = 0;
    virtual HRESULT SetProjection(float fov, float aspect, float nearZ, float farZ) = 0;
    virtual HRESULT SetView(const D3DVECTOR* eye, const D3DVECTOR* target, const D3DVECTOR* up) = 0;
    virtual HRESULT SetWorld(const D3DMATRIX* world) = 0;
    virtual HRESULT SetLight(int index, const D3DLIGHT7* light) = 0;
    virtual HRESULT EnableLight(int index, bool on) = 0;
    virtual HRESULT SetLighting(bool on) = 0;
    // As IWindowPresenter::Present, then the new current back buffer becomes the render target.
    virtual HRESULT Present(int mode) = 0;
    virtual HRESULT Clear(bool target, bool zBuffer, D3DCOLOR colour) = 0;
    virtual HRESULT SetZBias(int bias) = 0;
    virtual int BeginScene() = 0;
    virtual int EndScene() = 0;
    virtual void ResetRing() = 0;
    // Screen-space quad; texture and source may be null (then the whole texture, or the colour alone).
    virtual HRESULT DrawQuad(const RECT* dest, IVideoSurface* texture, const RECT* source, D3DCOLOR colour) = 0;
    virtual HRESULT DrawQuadWhite(IVideoSurface* texture, const RECT* dest) = 0;
    virtual HRESULT DrawQuadTinted(IVideoSurface* texture, const RECT* dest, const RECT* source) = 0;
    // The source rectangle drawn with its top-left at x, y.
    virtual HRESULT DrawQuadAt(IVideoSurface* texture, int x, int y, const RECT* source) = 0;
    virtual HRESULT FillQuad(const RECT* dest, D3DCOLOR colour) = 0;
    virtual void Reserved(int first, int second) = 0;
    // The caller sets the mesh's world first (SetWorld with IMesh::GetWorld). -1 for a mesh not uploaded.
    virtual int DrawMesh(IMesh* mesh) = 0;
    virtual HRESULT DrawPrimitive(const MeshVertex* vertices, int count, D3DPRIMITIVETYPE type,
                                  IVideoSurface* texture) = 0;
    // GDI text on the current back buffer, outside the scene.
    virtual HRESULT TextOut(const char* text, int x, int y) = 0;
};

// Vertices and 16-bit indices of a triangle strip, uploaded once into a Direct3D vertex buffer, with its own
// world matrix and material. Filled with Allocate and the writable arrays, uploaded, then its vertex array freed.
struct IMesh : IObject {
    // Frees both arrays and any uploaded buffer, then allocates (contents undefined).
    virtual int Allocate(int vertexCount, int indexCount) = 0;
    virtual void FreeAll() = 0;
    // After an upload the buffer holds the vertices; the indices are still needed for drawing.
    virtual void FreeVertices() = 0;
    virtual MeshVertex* GetVertices() = 0;
    virtual int GetVertexCount() = 0;
    virtual WORD* GetIndices() = 0;
    virtual int GetIndexCount() = 0;
    virtual int Upload(IRenderContext3D* context) = 0;
    virtual void ResetWorld() = 0;
    // Each step applies after the ones before (world = world x step).
    virtual void Scale(float x, float y, float z) = 0;
    virtual void Translate(float x, float y, float z) = 0;
    virtual void RotateY(float radians) = 0;
    virtual D3DMATERIAL7* GetMaterial() = 0;
    virtual D3DMATRIX* GetWorld() = 0;
};

/*
 * Doubles that replace the devices around a view with recorders, so a test can read back what was
 * built and drawn without any graphics hardware. A host hands out the video device, capture
 * manager and input state that the test put in it. The device makes meshes that log their world
 * steps and remembers the latest one. When the context is told to set a world, it copies that
 * mesh's steps instead of reading the matrix, and stores them with each later draw. The doubles
 * share plain pointers, so the test must keep the device, atlas and snapshot alive.
 */
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "managers/ICaptureManager.h"
#include "managers/IInputManager.h"
#include "veve/tests/ScrollerDoubles.h"
#include "video/IRenderContext3D.h"
#include "video/ITextureAtlas.h"
#include "video/IVideoDevice.h"

// Stand-ins around the Veve View and the 3D overview: a host with a video device and a capture manager of the
// test's choosing, and a 3D context that records what it is asked to draw. Header only: the benchmark uses them.
namespace viewtest {

// Notes the calls in order ("collect", "park", ...); hands out the desktop picture it is given.
struct Capture : ICaptureManager {
    std::vector<std::string> calls;
    IVideoSurface* snapshot = nullptr;
    // Holds the flags of the latest redraw only, whereas calls keeps one entry for each call
    // noted.
    UINT redrawFlags = 0;
    IVideoSurface* CaptureWindow(HWND, IVideoSurface*, int) override { return nullptr; }
    int CollectDesktopWindows() override { return Note("collect"); }
    int RedrawCollected(UINT flags) override
    {
        redrawFlags = flags;
        return Note("redraw");
    }
    int ParkCollected() override { return Note("park"); }
    int RestoreCollected() override { return Note("restore"); }
    int SnapshotDesktop() override { return Note("snapshot"); }
    IVideoSurface* GetDesktopSnapshot() override { return snapshot; }
    // Returns 0 so that a method can note its name and report success in one statement. The text
    // is copied into a string, so the argument need not outlive the call.
    int Note(const char* what)
    {
        calls.push_back(what);
        return 0;
    }
};

// The test sets these two fields directly and the view reads them at its next query. The defaults
// mean no scrolling.
struct Input : IInputManager {
    float velocity = 0;
    bool edge = false;
    float GetScrollVelocity() override { return velocity; }
    bool IsEdgeScrolling() override { return edge; }
};

class Host : public scrollertest::Host {
public:
    IVideoDevice* GetVideo() override { return video; }
    ICaptureManager* GetCaptureManager() override { return capture; }
    IInputManager* GetInputManager() override { return &viewInput; }
    // Not owned, and null until the test sets it; the getters pass it on unchanged.
    IVideoDevice* video = nullptr;
    ICaptureManager* capture = nullptr;
    Input viewInput;
};

// A mesh that keeps its arrays, what it uploaded and the steps of its world since the last reset.
class Mesh : public RefCounted<IMesh> {
public:
    // A rotation keeps its angle in radians in x and leaves y and z at 0. Scales and translations
    // use all three values.
    struct Step {
        char kind;  // 'r' rotate about y, 's' scale, 't' translate
        float x, y, z;
    };
    // Replaces both arrays with zeroed elements, even when the sizes stay the same. Pointers
    // obtained earlier from GetVertices or GetIndices must not be used afterwards.
    int Allocate(int vertexCount, int indexCount) override
    {
        vertices.assign(static_cast<size_t>(vertexCount), MeshVertex{});
        indices.assign(static_cast<size_t>(indexCount), 0);
        return 0;
    }
    void FreeAll() override
    {
        vertices.clear();
        indices.clear();
    }
    // Drops the vertices but keeps the indices, and sets a flag that nothing here clears again.
    // FreeAll empties both arrays without touching the flag, so a test can tell the two calls
    // apart.
    void FreeVertices() override
    {
        vertices.clear();
        verticesFreed = true;
    }
    // Answers null when there are no vertices, because data() of an empty vector need not be null.
    MeshVertex* GetVertices() override { return vertices.empty() ? nullptr : vertices.data(); }
    int GetVertexCount() override { return static_cast<int>(vertices.size()); }
    WORD* GetIndices() override { return indices.empty() ? nullptr : indices.data(); }
    int GetIndexCount() override { return static_cast<int>(indices.size()); }
    int Upload(IRenderContext3D*) override
    {
        // A copy, so a test can still examine the uploaded vertices after FreeVertices has emptied
        // the working array.
        uploaded = vertices;
        return 0;
    }
    // Starts a new list of steps, which then grows in call order: a reset, Scale(2, 1, 1) and
    // Translate(0, 0, 5) leave 's' followed by 't'. The order matters, because the same transforms
    // in another order give another world.
    void ResetWorld() override { steps.clear(); }
    void Scale(float x, float y, float z) override { steps.push_back(Step{'s', x, y, z}); }
    void Translate(float x, float y, float z) override { steps.push_back(Step{'t', x, y, z}); }
    void RotateY(float radians) override { steps.push_back(Step{'r', radians, 0, 0}); }
    D3DMATERIAL7* GetMaterial() override { return &material; }
    D3DMATRIX* GetWorld() override { return &world; }

    std::vector<MeshVertex> vertices, uploaded;
    std::vector<WORD> indices;
    std::vector<Step> steps;
    bool verticesFreed = false;
    D3DMATERIAL7 material = {};
    // Stays as the test or view leaves it: the transform calls above only record steps and never
    // compute this matrix.
    D3DMATRIX world = {};
};

// A device that makes recording meshes and hands out the atlas it is given; nothing else.
class Video : public NotCounted<IVideoDevice> {
public:
    IDirectDraw7* GetDirectDraw() override { return nullptr; }
    IDirect3D7* GetDirect3D() override { return nullptr; }
    IVideoSurface* CreateSurface(int, int, bool, bool, bool) override { return nullptr; }
    int CreateRenderSurface(HWND, IVideoSurface**, int, int, bool) override { return -1; }
    int CreateRing(HWND, ISurfaceRing**, int, int, int, bool) override { return -1; }
    int CreatePresenter(HWND, int, int, IWindowPresenter**, int) override { return -1; }
    int CreateContext3D(HWND, int, int, IRenderContext3D**, int) override { return -1; }
    IVideoSurface* CreateSurfaceFromBitmap(HBITMAP, bool) override { return nullptr; }
    HRESULT WaitForVerticalBlank() override { return E_FAIL; }
    int GetScanLine() override { return 0; }
    int GetSurfaceCount() override { return 0; }
    int RestoreAll() override { return -1; }
    IVideoSurface* GetPrimary() override { return nullptr; }
    ITextureAtlas* GetAtlas() override { return atlas; }
    int CreateWindow3D(HWND*, HINSTANCE, HWND, const char*, int, int, IRenderContext3D**, int) override { return -1; }
    IMesh* CreateMesh() override
    {
        // Lets a test play the failure of mesh creation. lastMesh is left as it was, so after an
        // earlier success it still points to the earlier mesh.
        if (refuseMesh) {
            return nullptr;
        }
        lastMesh = new Mesh;
        return lastMesh;
    }
    ITextureAtlas* atlas = nullptr;
    // Takes no reference of its own, so it can be used only while whoever received the mesh still
    // holds it.
    Mesh* lastMesh = nullptr;
    bool refuseMesh = false;
};

// A context that notes the view, each world (as the steps of the mesh it was read from) and every draw.
class Context : public NotCounted<IRenderContext3D> {
public:
    struct Draw {
        // A copy of the vertices passed in, so the caller may reuse its array for the next draw.
        // Empty for a mesh draw.
        std::vector<MeshVertex> vertices;
        D3DPRIMITIVETYPE type;
        IVideoSurface* texture;
        std::vector<Mesh::Step> world;  // the world it was drawn with
        bool mesh;                      // the cylinder's mesh, not a primitive
    };

    explicit Context(Video* video) : video_(video) {}
    IDirect3DDevice7* GetD3DDevice() override { return nullptr; }
    IVideoDevice* GetVideoDevice() override { return video_; }
    IVideoSurface* GetBackBuffer() override { return nullptr; }
    IVideoSurface* GetPrimary() override { return nullptr; }
    IVideoSurface* GetZBuffer() override { return nullptr; }
    GUID* GetDeviceGuid(GUID* guid) override { return guid; }
    HRESULT SetProjection(float f, float a, float n, float z) override
    {
        fov = f, aspect = a, nearZ = n, farZ = z;
        return S_OK;
    }
    HRESULT SetView(const D3DVECTOR* e, const D3DVECTOR* t, const D3DVECTOR* u) override
    {
        // Copies the three vectors through their pointers, so none of them may be null.
        eye = *e, target = *t, up = *u;
        return S_OK;
    }
    HRESULT SetWorld(const D3DMATRIX*) override
    {
        // Takes the steps as they are now. Steps added to the mesh later show up only after the
        // next SetWorld, as on a real device, where changing a matrix does nothing until it is set
        // again. With no mesh made yet the world is empty.
        world = video_->lastMesh ? video_->lastMesh->steps : std::vector<Mesh::Step>();
        return S_OK;
    }
    HRESULT SetLight(int, const D3DLIGHT7*) override { return S_OK; }
    HRESULT EnableLight(int, bool) override { return S_OK; }
    HRESULT SetLighting(bool) override { return S_OK; }
    HRESULT Present(int) override { return S_OK; }
    HRESULT Clear(bool, bool, D3DCOLOR) override { return S_OK; }
    HRESULT SetZBias(int) override { return S_OK; }
    int BeginScene() override { return 0; }
    int EndScene() override { return 0; }
    void ResetRing() override {}
    HRESULT DrawQuad(const RECT*, IVideoSurface*, const RECT*, D3DCOLOR) override { return S_OK; }
    HRESULT DrawQuadWhite(IVideoSurface*, const RECT*) override { return S_OK; }
    HRESULT DrawQuadTinted(IVideoSurface*, const RECT*, const RECT*) override { return S_OK; }
    HRESULT DrawQuadAt(IVideoSurface*, int, int, const RECT*) override { return S_OK; }
    HRESULT FillQuad(const RECT*, D3DCOLOR) override { return S_OK; }
    void Reserved(int, int) override {}
    int DrawMesh(IMesh*) override
    {
        // Only the world and the mesh mark carry information here. The primitive type merely fills
        // its field, and the vertices are found in the mesh itself.
        draws.push_back(Draw{{}, D3DPT_TRIANGLESTRIP, nullptr, world, true});
        return 0;
    }
    HRESULT DrawPrimitive(const MeshVertex* v, int count, D3DPRIMITIVETYPE type, IVideoSurface* texture) override
    {
        // Copies count vertices and the current world, so each entry in draws stays as it was at
        // its call, even if the world changes before the next one.
        draws.push_back(Draw{std::vector<MeshVertex>(v, v + count), type, texture, world, false});
        return S_OK;
    }
    HRESULT TextOut(const char*, int, int) override { return S_OK; }

    float fov = 0, aspect = 0, nearZ = 0, farZ = 0;
    D3DVECTOR eye = {}, target = {}, up = {};
    std::vector<Mesh::Step> world;
    std::vector<Draw> draws;

private:
    // Not owned. SetWorld reads through it without a check, so it must be non-null and outlive the
    // context's use.
    Video* video_;
};

}  // namespace viewtest

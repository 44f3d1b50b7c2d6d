/*
 * Checks the 3D side of the video code at three levels: matrix and vector helpers by arithmetic
 * alone, mesh and quad builders by the data they produce, and a real rendering context by the
 * pixels it leaves. The drawing tests clear, draw between BeginScene and EndScene, and only then
 * read the back buffer. Expected matrices are written for row vectors, with the translation in the
 * fourth row.
 */
#include <windows.h>

#include <cmath>

#include "video/Matrix3D.h"
#include "video/Mesh.h"
#include "video/RenderContext3D.h"
#include "video/tests/VideoTestSupport.h"

namespace {

D3DVECTOR V(float x, float y, float z)
{
    D3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// Row vector (x, y, z, 1) times m, divided by w.
D3DVECTOR Transform(const D3DMATRIX& m, D3DVECTOR p)
{
    float x = p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41;
    float y = p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42;
    float z = p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43;
    // Scales, rotations and translations have (0, 0, 0, 1) as their fourth column, so w is 1 and
    // the division changes nothing; it matters for a projection.
    float w = p.x * m._14 + p.y * m._24 + p.z * m._34 + m._44;
    return V(x / w, y / w, z / w);
}

void ExpectMatrix(const float (&expected)[16], const D3DMATRIX& m, const char* name)
{
    // Walks the matrix as sixteen floats in row order from _11. The failure message names row and
    // column: i = 6 gives 6 / 4 + 1 = 2 and 6 % 4 + 1 = 3, so element 23.
    const float* got = &m._11;
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(expected[i], got[i], 1e-5f) << name << " element " << i / 4 + 1 << i % 4 + 1;
    }
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Stand-in for a vertex buffer whose lock DirectDraw refuses (a lost or busy buffer; Wine's never fails).
class RefusingVertexBuffer : public IDirect3DVertexBuffer7 {
public:
    // Starts with the test's own reference. Release only counts and deletes nothing, so the object
    // can live on the stack and refs can still be read after the last release.
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE Lock(DWORD, void**, DWORD*) override { return DDERR_SURFACEBUSY; }
    HRESULT STDMETHODCALLTYPE Unlock() override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE ProcessVertices(DWORD, DWORD, DWORD, IDirect3DVertexBuffer7*, DWORD,
                                              IDirect3DDevice7*, DWORD) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetVertexBufferDesc(D3DVERTEXBUFFERDESC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Optimize(IDirect3DDevice7*, DWORD) override { return D3D_OK; }
    HRESULT STDMETHODCALLTYPE ProcessVerticesStrided(DWORD, DWORD, DWORD, D3DDRAWPRIMITIVESTRIDEDDATA*, DWORD,
                                                     IDirect3DDevice7*, DWORD) override
    {
        return E_NOTIMPL;
    }
};

}  // namespace

TEST(Matrices, ProjectionIsRefusedForTinyDepthRangesAndFieldsOfView)
{
    // Refused are a depth range of 0.005, a field of view of 0 and equal planes; a near plane of
    // 0.01 is fine as long as the range is large.
    struct {
        float fov, aspect, nearZ, farZ;
        HRESULT result;
    } cases[] = {{0.8f, 1, 1, 1.005f, E_INVALIDARG}, {0, 1, 1, 100, E_INVALIDARG}, {0.8f, 1, 5, 5, E_INVALIDARG},
                 {0.8f, 0.75f, 1, 5000, S_OK},        {0.8f, 1, 0.01f, 5000, S_OK}};
    for (const auto& c : cases) {
        D3DMATRIX m;
        // Fills the matrix with a marker, so that a refused call can be seen to have left it
        // alone.
        for (float* p = &m._11; p <= &m._44; ++p) *p = 7;
        EXPECT_EQ(c.result, MakeProjectionMatrix(&m, c.fov, c.aspect, c.nearZ, c.farZ)) << c.fov << " " << c.farZ;
        if (c.result == S_OK) {
            // For 0.8, 0.75, 1 and 5000, cot is about 2.365, so _11 is about 1.774, and q is 5000
            // / 4999. With -q * nearZ in the fourth row, a point on the near plane gets depth 0
            // and one on the far plane depth 1.
            float cot = std::cos(c.fov / 2) / std::sin(c.fov / 2), q = c.farZ / (c.farZ - c.nearZ);
            const float expected[16] = {c.aspect * cot, 0, 0, 0, 0, cot, 0, 0, 0, 0, q, 1, 0, 0, -q * c.nearZ, 0};
            ExpectMatrix(expected, m, "projection");
        } else {
            EXPECT_EQ(7.0f, m._11);  // untouched
        }
    }
}

TEST(Matrices, ViewMatrixTable)
{
    // The first three columns of an expected matrix are right, up and view. Looking along y with
    // up along y, z takes over as up, and right is (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), hence the
    // -1 in _11. A tilted up of (0, 1, 1) loses its part along the view and becomes (0, 1, 0). The
    // refused case leaves its expected matrix empty, as it is not compared.
    struct {
        const char* name;
        D3DVECTOR eye, target, up;
        HRESULT result;
        float expected[16];
    } cases[] = {
        {"default is the identity", V(0, 0, 0), V(0, 0, 1), V(0, 1, 0), S_OK, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"eye on the target", V(1, 1, 1), V(1, 1, 1), V(0, 1, 0), E_INVALIDARG, {}},
        {"up along the view falls back to y", V(0, 0, 0), V(0, 0, 5), V(0, 0, 2), S_OK,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"straight along y falls back to z", V(0, 0, 0), V(0, 3, 0), V(0, 1, 0), S_OK,
         {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"moved eye", V(1, 2, 3), V(1, 2, 10), V(0, 1, 0), S_OK, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
        {"tilted up is straightened", V(0, 0, 0), V(0, 0, 1), V(0, 1, 1), S_OK,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        D3DMATRIX m = {};
        EXPECT_EQ(c.result, MakeViewMatrix(&m, &c.eye, &c.target, &c.up)) << c.name;
        if (c.result == S_OK) {
            ExpectMatrix(c.expected, m, c.name);
        }
    }
}

TEST(Matrices, MultiplyCrossRotationAndMaterial)
{
    D3DMATRIX a, b;
    MakeRotationY(&a, 0.5f);
    MakeRotationY(&b, 0.25f);
    // The destination is also the first factor, so this fails if the product overwrites elements
    // it has still to read. The angles add up: 0.5 + 0.25 = 0.75.
    MatrixMultiply(&a, &a, &b);  // in place
    D3DMATRIX sum;
    MakeRotationY(&sum, 0.75f);
    ExpectMatrix(reinterpret_cast<const float(&)[16]>(sum), a, "rotations add");

    D3DMATRIX quarter;
    MakeRotationY(&quarter, 3.14159265f / 2);
    // Fixes the direction of rotation: a positive quarter turn takes +x to -z.
    D3DVECTOR p = Transform(quarter, V(1, 0, 0));
    EXPECT_NEAR(0, p.x, 1e-6f);
    EXPECT_NEAR(-1, p.z, 1e-6f);

    // Exact comparison works because small whole numbers have no rounding: the last x is 2 * 6 - 3
    // * 5 = -3.
    struct {
        D3DVECTOR a, b, cross;
    } crosses[] = {{V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)}, {V(0, 1, 0), V(1, 0, 0), V(0, 0, -1)},
                   {V(1, 2, 3), V(4, 5, 6), V(-3, 6, -3)}};
    for (const auto& c : crosses) {
        D3DVECTOR r = VectorCross(c.a, c.b);
        EXPECT_EQ(c.cross.x, r.x);
        EXPECT_EQ(c.cross.y, r.y);
        EXPECT_EQ(c.cross.z, r.z);
    }

    D3DMATERIAL7 m;
    // A leftover value that InitMaterial has to clear, as the last check shows.
    m.power = 5;
    InitMaterial(&m, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(0.3f, m.diffuse.b);
    EXPECT_EQ(0.4f, m.ambient.a);
    EXPECT_EQ(0.0f, m.emissive.r);
    EXPECT_EQ(0.0f, m.power);
}

TEST(Meshes, WorldStepsApplyInOrderAndAllocationReplacesTheArrays)
{
    Ref<IMesh> mesh(new Mesh());
    ExpectMatrix(kIdentity, *mesh->GetWorld(), "starts as identity");
    EXPECT_EQ(1.0f, mesh->GetMaterial()->diffuse.r);
    EXPECT_EQ(1.0f, mesh->GetMaterial()->ambient.a);
    EXPECT_EQ(0.0f, mesh->GetMaterial()->specular.r);
    // The order shows in the result: scaling first gives 1 * 2 + 1 = 3, while translating first
    // would give (1 + 1) * 2 = 4.
    mesh->Scale(2, 2, 2);
    mesh->Translate(1, 0, 0);
    D3DVECTOR p = Transform(*mesh->GetWorld(), V(1, 0, 0));
    EXPECT_FLOAT_EQ(3, p.x);
    EXPECT_FLOAT_EQ(0, p.y);
    mesh->ResetWorld();
    ExpectMatrix(kIdentity, *mesh->GetWorld(), "reset");

    EXPECT_EQ(0, mesh->Allocate(4, 6));
    EXPECT_EQ(4, mesh->GetVertexCount());
    EXPECT_EQ(6, mesh->GetIndexCount());
    EXPECT_NE(nullptr, mesh->GetVertices());
    // Frees the vertex array alone: the indices and both counts must survive, so a count does not
    // prove that the array exists.
    mesh->FreeVertices();
    EXPECT_EQ(nullptr, mesh->GetVertices());
    EXPECT_NE(nullptr, mesh->GetIndices());
    EXPECT_EQ(4, mesh->GetVertexCount());
    EXPECT_EQ(-1, mesh->Upload(nullptr));
    mesh->FreeAll();
    EXPECT_EQ(nullptr, mesh->GetIndices());
    // A negative count is refused, and the arrays stay null.
    EXPECT_EQ(-1, mesh->Allocate(-1, 3));
    EXPECT_EQ(nullptr, mesh->GetIndices());
}

TEST_F(VideoTest, QuadTextureCoordinatesComeFromTheSourceRectangle)
{
    {
        Ref<IVideoSurface> texture(device->CreateSurface(256, 128, true, false, false));
        ASSERT_TRUE(texture);
        // Coordinates are the source edges divided by the texture size: 64 / 256 and 32 / 128 both
        // give 0.25. A null source means the whole texture, and without a texture the range is 0
        // to 1 whatever the source. The rectangles are on the heap so that a row can also hold
        // null.
        struct {
            const RECT* source;
            IVideoSurface* texture;
            float u0, v0, u1, v1;
        } cases[] = {{new RECT{0, 0, 128, 64}, texture.Get(), 0, 0, 0.5f, 0.5f},
                     {new RECT{64, 32, 256, 128}, texture.Get(), 0.25f, 0.25f, 1, 1},
                     {nullptr, texture.Get(), 0, 0, 1, 1},
                     {new RECT{0, 0, 128, 64}, nullptr, 0, 0, 1, 1}};
        for (const auto& c : cases) {
            QuadVertex q[4];
            BuildQuad(q, RECT{10, 20, 30, 60}, c.texture, c.source, 0xFF123456);
            // Corner order is top left, top right, bottom left, bottom right, with the rectangle's
            // edges taken as they are, without a half-pixel shift.
            const float positions[4][2] = {{10, 20}, {30, 20}, {10, 60}, {30, 60}};
            const float uv[4][2] = {{c.u0, c.v0}, {c.u1, c.v0}, {c.u0, c.v1}, {c.u1, c.v1}};
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(positions[i][0], q[i].x);
                EXPECT_EQ(positions[i][1], q[i].y);
                EXPECT_EQ(0.0f, q[i].z);
                EXPECT_EQ(1.0f, q[i].rhw);
                EXPECT_EQ(0xFF123456u, q[i].diffuse);
                EXPECT_EQ(0u, q[i].specular);
                EXPECT_FLOAT_EQ(uv[i][0], q[i].u);
                EXPECT_FLOAT_EQ(uv[i][1], q[i].v);
            }
            delete c.source;
        }
    }
}

// Drawing into a real Direct3D context (32-bit Mesa under Wine); results are read from the back buffer.
class Render3DTest : public VideoTest {
protected:
    static constexpr int kSize = 128;
    // The base class comes first because it provides device. A failed assertion here keeps the
    // test body from running.
    void SetUp() override
    {
        VideoTest::SetUp();
        window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, kSize, kSize, nullptr, nullptr, nullptr, nullptr);
        IRenderContext3D* made = nullptr;
        ASSERT_EQ(0, device->CreateContext3D(window, kSize, kSize, &made, 1));
        context.Reset(made);
    }
    // Undoes SetUp in reverse: the context goes before its window, and both before the device.
    void TearDown() override
    {
        context.Reset();
        DestroyWindow(window);
        VideoTest::TearDown();
    }
    DWORD At(int x, int y) { return PixelAt(context->GetBackBuffer(), x, y); }
    HWND window = nullptr;
    Ref<IRenderContext3D> context;
};

TEST_F(Render3DTest, ContextIsMadeOnTheFirstDeviceTypeThatWorksWithAZBuffer)
{
    GUID type;
    // The caller's own pointer is returned, so the call can be used inside an expression.
    EXPECT_EQ(&type, context->GetDeviceGuid(&type));
    const GUID* known[] = {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DMMXDevice,
                           &IID_IDirect3DRGBDevice};
    bool found = false;
    for (const GUID* g : known) {
        found = found || IsEqualGUID(*g, type);
    }
    EXPECT_TRUE(found);
    EXPECT_NE(nullptr, context->GetD3DDevice());
    EXPECT_EQ(device, context->GetVideoDevice());
    EXPECT_EQ(device->GetPrimary(), context->GetPrimary());
    ASSERT_NE(nullptr, context->GetZBuffer());
    EXPECT_TRUE(CapsOf(context->GetZBuffer()) & DDSCAPS_ZBUFFER);
    EXPECT_TRUE(CapsOf(context->GetBackBuffer()) & DDSCAPS_3DDEVICE);
    EXPECT_EQ(kSize, context->GetBackBuffer()->GetWidth());
    // The context has to pass on the refusals of the matrix builders, here for a zero field of
    // view and for an eye on its target.
    EXPECT_EQ(E_INVALIDARG, context->SetProjection(0, 1, 1, 100));
    D3DVECTOR eye = V(0, 0, 0);
    EXPECT_EQ(E_INVALIDARG, context->SetView(&eye, &eye, &eye));
}

TEST_F(Render3DTest, QuadsDrawOpaqueTexturedTintedAndFilled)
{
    Ref<IVideoSurface> texture(device->CreateSurface(64, 64, true, false, false));
    ASSERT_TRUE(texture);
    texture->ColorFill(nullptr, RGB(255, 0, 0));
    RECT topLeft = {0, 0, 32, 32};
    // The rectangles are kept apart, so each probe below sits at the centre of one quad, or on
    // bare background. The texture is red all over, so a different shade must come from the quad's
    // own colour.
    RECT a = {8, 8, 40, 40}, b = {48, 8, 80, 40}, c = {8, 48, 40, 80}, invisible = {88, 88, 120, 120};
    ASSERT_EQ(DD_OK, context->Clear(true, true, 0xFF0000FF));
    EXPECT_EQ(0x000000FFu, At(1, 1));
    ASSERT_EQ(0, context->BeginScene());
    EXPECT_EQ(DD_OK, context->DrawQuadWhite(texture.Get(), &a));
    EXPECT_EQ(DD_OK, context->DrawQuadTinted(texture.Get(), &b, &topLeft));
    EXPECT_EQ(DD_OK, context->DrawQuadAt(texture.Get(), 48, 48, &topLeft));
    EXPECT_EQ(DD_OK, context->FillQuad(&c, 0xFF00FF00));
    EXPECT_EQ(DD_OK, context->DrawQuad(&invisible, nullptr, nullptr, 0x0000FF00));  // alpha 0 blends to nothing
    ASSERT_EQ(0, context->EndScene());

    struct {
        const char* name;
        int x, y;
        DWORD expected;
    } cases[] = {{"white quad shows the texture", 24, 24, 0x00FF0000}, {"tinted quad", 64, 24, 0x00640000},
                 {"quad at a point", 64, 64, 0x00640000},             {"filled quad", 24, 64, 0x0000FF00},
                 {"alpha 0", 104, 104, 0x000000FF},                   {"outside", 100, 4, 0x000000FF}};
    for (const auto& k : cases) {
        DWORD p = At(k.x, k.y);
        // Compares blue, green and red separately, within 2 steps to allow for rounding in the
        // renderer; the top byte is ignored.
        for (int shift = 0; shift < 24; shift += 8) {
            EXPECT_NEAR(int((k.expected >> shift) & 0xFF), int((p >> shift) & 0xFF), 2) << k.name << std::hex << " " << p;
        }
    }
    EXPECT_EQ(0x000000FFu, At(80, 64));  // DrawQuadAt covers exactly the source's 32 x 32
}

TEST_F(Render3DTest, CylinderMeshIsDrawnAndStaleMeshesAreNot)
{
    Ref<IMesh> mesh(device->CreateMesh());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(-1, context->DrawMesh(nullptr));
    const int kSegments = 64;
    // One triangle strip runs round the side: 64 top and 64 bottom vertices, indexed 0, 64, 1, 65
    // up to 63, 127. The two extra indices repeat 0 and 64 to close the ring, which makes 130.
    ASSERT_EQ(0, mesh->Allocate(2 * kSegments, 2 * kSegments + 2));
    EXPECT_EQ(-1, context->DrawMesh(mesh.Get()));  // not uploaded yet
    MeshVertex* v = mesh->GetVertices();
    WORD* index = mesh->GetIndices();
    float angle = 0;
    for (int i = 0; i < kSegments; ++i, angle += 2 * 3.14159265f / kSegments) {
        float c = std::cos(angle), s = std::sin(angle);
        // The radius is 1, so the x and z of the position also serve as a unit normal pointing
        // outwards.
        v[i] = MeshVertex{c, 0.5f, s, c, 0, s, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0};
        v[kSegments + i] = MeshVertex{c, -0.5f, s, c, 0, s, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0};
        index[2 * i] = static_cast<WORD>(i);
        index[2 * i + 1] = static_cast<WORD>(kSegments + i);
    }
    index[2 * kSegments] = 0;
    index[2 * kSegments + 1] = kSegments;
    InitMaterial(mesh->GetMaterial(), 1, 0, 0, 1);
    ASSERT_EQ(0, mesh->Upload(context.Get()));
    // Drawing must still work without the array, since Upload has already passed the vertices on.
    mesh->FreeVertices();

    D3DVECTOR eye = V(0, 0, -3), target = V(0, 0, 0), up = V(0, 1, 0);
    ASSERT_EQ(DD_OK, context->SetView(&eye, &target, &up));
    // With the eye 3 away, the near side is at distance 2, and its half height covers 0.5 * 2.365
    // / 2 = 0.59 of the half screen, or about 38 of 64 pixels. The sides reach about 54 pixels
    // from the centre. Row 2 and column 2, probed below, therefore lie outside the cylinder.
    ASSERT_EQ(DD_OK, context->SetProjection(0.8f, 1, 0.1f, 100));
    ASSERT_EQ(DD_OK, context->Clear(true, true, 0xFF000000));
    ASSERT_EQ(0, context->BeginScene());
    mesh->ResetWorld();
    mesh->RotateY(0.3f);
    ASSERT_EQ(DD_OK, context->SetWorld(mesh->GetWorld()));
    EXPECT_EQ(0, context->DrawMesh(mesh.Get()));
    ASSERT_EQ(0, context->EndScene());
    DWORD centre = At(kSize / 2, kSize / 2);
    EXPECT_GT((centre >> 16) & 0xFF, 0x40u) << std::hex << centre;  // lit red side of the cylinder
    EXPECT_EQ(0u, (centre >> 8) & 0xFF);
    EXPECT_EQ(0u, At(kSize / 2, 2));  // above the cylinder: the clear colour
    EXPECT_EQ(0u, At(2, kSize / 2));

    ASSERT_EQ(0, mesh->Allocate(8, 300));  // new arrays, indices not yet written, nothing uploaded
    EXPECT_EQ(-1, context->DrawMesh(mesh.Get()));

    RefusingVertexBuffer refusing;
    // The count goes to 2: one reference for TakeBuffer to own and one for the test. When the lock
    // is refused, the mesh must drop its reference, which leaves 1, and must not keep the buffer
    // for drawing.
    refusing.AddRef();
    EXPECT_EQ(-1, static_cast<Mesh*>(mesh.Get())->TakeBuffer(&refusing, context->GetD3DDevice()));
    EXPECT_EQ(1, refusing.refs);  // the mesh gave the buffer back
    EXPECT_EQ(-1, context->DrawMesh(mesh.Get()));
}

TEST_F(Render3DTest, PresentCopiesTheBackBufferAndKeepsItTheRenderTarget)
{
    ScriptedBeam beam({});
    // The device keeps this pointer to a local object, so it is set back to null at the end of the
    // test, before beam goes out of scope.
    device->SetScanLineSource(&beam);
    context->Clear(true, false, 0xFF00FF00);
    IVideoSurface* back = context->GetBackBuffer();
    EXPECT_TRUE(SUCCEEDED(context->Present(2)));
    EXPECT_TRUE(SUCCEEDED(context->Present(1)));
    EXPECT_EQ(back, context->GetBackBuffer());  // a ring of one
    IDirectDrawSurface7* target = nullptr;
    // GetRenderTarget adds a reference, so target has to be released after the comparison.
    ASSERT_EQ(DD_OK, context->GetD3DDevice()->GetRenderTarget(&target));
    EXPECT_EQ(back->GetDirectDrawSurface(), target);
    target->Release();
    // A scene must still open after the presents, which shows that the device remains usable.
    EXPECT_EQ(0, context->BeginScene());
    EXPECT_EQ(0, context->EndScene());
    EXPECT_TRUE(SUCCEEDED(context->TextOut("x", 2, 2)));
    context->ResetRing();
    device->SetScanLineSource(nullptr);
}

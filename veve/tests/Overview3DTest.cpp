// The 3D overview's geometry against a context that records what it is asked to draw.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>

#include "common/RefCounted.h"
#include "veve/Overview3D.h"
#include "veve/VeveModel.h"
#include "veve/tests/ViewDoubles.h"
#include "video/IVideoDevice.h"
#include "video/IVideoSurface.h"

namespace {

const float kPi = 3.14159265358979f;

struct OverviewRig {
    OverviewRig() : context(&video), renderer(&settings, &screen)
    {
        SetDefaultSettings(&settings);
        model.Reset(VeveModel::Make(&screen));
        model->SetLength(2.5);
        model->SetPosition(-0.5);
    }
    IVeveWindow* Add(int n, double x1, double x2, double y1 = 0.1, double y2 = 0.9)
    {
        IVeveWindow* entry = model->AddWindow(scrollertest::Window(n));
        const double rect[4] = {x1, y1, x2, y2};
        entry->SetRect(rect);
        return entry;
    }
    // The primitives of the last frame, in drawing order.
    std::vector<viewtest::Context::Draw> Primitives()
    {
        std::vector<viewtest::Context::Draw> out;
        for (const auto& d : context.draws) {
            if (!d.mesh) {
                out.push_back(d);
            }
        }
        return out;
    }
    Settings settings;
    scrollertest::Screen screen;  // 1024 x 768
    viewtest::Video video;
    viewtest::Context context;
    VeveRenderer3D renderer;
    Ref<IVeveModel> model;
};

float Radius(const MeshVertex& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

float AngleOf(const MeshVertex& v)
{
    return std::atan2(v.z, v.x);
}

TEST(Overview3DTest, FramesFigures)
{
    struct {
        const char* name;
        double length, position;
        float circumference, radius, distance, theta;
    } cases[] = {
        {"L 2.5 at 1024 x 768", 2.5, 0.0, 2560, 0.5305f, 6.3305f, 0.5f / 2.5f * 2 * kPi},
        {"the centre at loop x 0 faces the viewer", 2.5, -0.5, 2560, 0.5305f, 6.3305f, 0},
        {"a full turn further", 2.5, 2.0, 2560, 0.5305f, 6.3305f, 2 * kPi},
        {"a long Veve", 10, 1.5, 10240, 2.1221f, 7.9221f, 2.0f / 10 * 2 * kPi},
    };
    for (const auto& c : cases) {
        VeveRenderer3D::Frame f = VeveRenderer3D::FrameFor(c.length, c.position, 1024, 768);
        EXPECT_FLOAT_EQ(c.circumference, f.circumference) << c.name;
        EXPECT_NEAR(c.radius, f.radius, 1e-4) << c.name;
        EXPECT_NEAR(c.distance, f.distance, 1e-4) << c.name;
        EXPECT_NEAR(c.theta, f.theta, 1e-5) << c.name;
    }
}

TEST(Overview3DTest, ContextGetsTheProjectionAndAnUploadedCylinder)
{
    OverviewRig rig;
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    EXPECT_FLOAT_EQ(0.8f, rig.context.fov);
    EXPECT_FLOAT_EQ(0.75f, rig.context.aspect);
    EXPECT_FLOAT_EQ(0.01f, rig.context.nearZ);
    EXPECT_FLOAT_EQ(5000.0f, rig.context.farZ);
    viewtest::Mesh* mesh = rig.video.lastMesh;
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(mesh, rig.renderer.GetCylinder());
    EXPECT_TRUE(mesh->verticesFreed);
    ASSERT_EQ(128u, mesh->uploaded.size());
    ASSERT_EQ(130, mesh->GetIndexCount());
    for (int i = 0; i < 64; ++i) {
        const MeshVertex& top = mesh->uploaded[i];
        const MeshVertex& bottom = mesh->uploaded[64 + i];
        const float a = i * (2 * kPi / 64);
        EXPECT_NEAR(std::cos(a), top.x, 1e-5) << i;
        EXPECT_NEAR(std::sin(a), top.z, 1e-5) << i;
        EXPECT_EQ(0.5f, top.y);
        EXPECT_EQ(-0.5f, bottom.y);
        EXPECT_EQ(top.x, bottom.x);
        EXPECT_EQ(top.x, top.nx);
        EXPECT_EQ(0.0f, top.ny);
        EXPECT_EQ(0xFFFFFFFFu, top.diffuse);
        EXPECT_EQ(0xFFFFFFFFu, bottom.specular);
        EXPECT_EQ(0.0f, top.u);
        EXPECT_EQ(i, mesh->indices[2 * i]);
        EXPECT_EQ(64 + i, mesh->indices[2 * i + 1]);
    }
    EXPECT_EQ(0, mesh->indices[128]);
    EXPECT_EQ(64, mesh->indices[129]);
    const D3DMATERIAL7& m = mesh->material;
    EXPECT_FLOAT_EQ(0.9f, m.diffuse.r);
    EXPECT_NEAR(0.5f, m.diffuse.a, 1e-6);  // 0.86 x 0.5813953
    EXPECT_FLOAT_EQ(0.1f, m.emissive.g);
    EXPECT_FLOAT_EQ(1.0f, m.emissive.a);
    const D3DMATERIAL7& w = rig.renderer.GetWindowMaterial();
    EXPECT_FLOAT_EQ(0.86f, w.diffuse.a);
    EXPECT_FLOAT_EQ(1.0f, w.diffuse.b);
    EXPECT_FLOAT_EQ(0.0f, w.ambient.r);
    EXPECT_FLOAT_EQ(0.0f, w.specular.r);
    EXPECT_FLOAT_EQ(0.2f, w.emissive.r);
    EXPECT_FLOAT_EQ(0.0f, w.power);

    // A device that cannot make meshes leaves no cylinder, and the overview then draws nothing.
    OverviewRig refused;
    refused.video.refuseMesh = true;
    EXPECT_EQ(-1, refused.renderer.SetContext(&refused.context));
    EXPECT_EQ(-1, refused.renderer.DrawOverview(refused.model.Get()));
    EXPECT_TRUE(refused.context.draws.empty());
}

TEST(Overview3DTest, AlphaIsKeptBetweenZeroAndOne)
{
    OverviewRig rig;
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    struct {
        float alpha;
        int result;
        float window, cylinder;
    } cases[] = {
        {0.5f, 0, 0.5f, 0.5f * 0.5813953f}, {1.0f, 0, 1.0f, 1.0f}, {0.0f, 0, 0.0f, 0.0f},
        {-0.01f, -1, 0.0f, 0.0f},           {1.01f, -1, 0.0f, 0.0f}, {std::nanf(""), -1, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, rig.renderer.SetAlpha(c.alpha)) << c.alpha;
        // A refusal keeps what the case before set (alpha 0).
        EXPECT_FLOAT_EQ(c.window, rig.renderer.GetAlpha()) << c.alpha;
        EXPECT_FLOAT_EQ(c.window, rig.renderer.GetWindowMaterial().diffuse.a) << c.alpha;
        EXPECT_FLOAT_EQ(c.cylinder, rig.video.lastMesh->material.diffuse.a) << c.alpha;
    }
    // A new context starts again at 0.86.
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    EXPECT_FLOAT_EQ(0.86f, rig.renderer.GetAlpha());
    EXPECT_NEAR(0.5f, rig.video.lastMesh->material.diffuse.a, 1e-6);
}

TEST(Overview3DTest, ViewAndWorldsTurnTheCylinderToTheScreensCentre)
{
    OverviewRig rig;
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    rig.model->SetPosition(0.3);
    rig.Add(1, 0.5, 1.0);
    ASSERT_EQ(0, rig.renderer.DrawOverview(rig.model.Get()));
    const VeveRenderer3D::Frame f = VeveRenderer3D::FrameFor(2.5, 0.3, 1024, 768);
    EXPECT_EQ(0.0f, rig.context.eye.x);
    EXPECT_FLOAT_EQ(1.8f, rig.context.eye.y);
    EXPECT_FLOAT_EQ(f.distance, rig.context.target.z);
    EXPECT_EQ(1.0f, rig.context.up.y);
    ASSERT_EQ(2u, rig.context.draws.size());
    const auto& window = rig.context.draws[0];
    const auto& cylinder = rig.context.draws[1];
    EXPECT_FALSE(window.mesh);
    EXPECT_TRUE(cylinder.mesh);  // the half-transparent cylinder goes last
    const int k = static_cast<int>(f.theta * 32 / kPi);
    const float rotations[2] = {f.theta, f.theta - k * kPi / 32};
    const std::vector<viewtest::Mesh::Step>* worlds[2] = {&window.world, &cylinder.world};
    for (int i = 0; i < 2; ++i) {
        const auto& w = *worlds[i];
        ASSERT_EQ(3u, w.size());
        EXPECT_EQ('r', w[0].kind);
        EXPECT_NEAR(rotations[i], w[0].x, 1e-5);
        EXPECT_EQ('s', w[1].kind);
        EXPECT_FLOAT_EQ(f.radius, w[1].x);
        EXPECT_FLOAT_EQ(1.0f, w[1].y);
        EXPECT_FLOAT_EQ(f.radius, w[1].z);
        EXPECT_EQ('t', w[2].kind);
        EXPECT_FLOAT_EQ(f.distance, w[2].z);
    }
    EXPECT_LT(rotations[1], kPi / 32);
}

// Far windows (more than a quarter of the Veve from the screen's centre) are drawn first, then the near ones;
// each pass from the bottom of the z-order to the top. Only present, opaque windows are drawn.
TEST(Overview3DTest, FarWindowsGoFirstAndEachPassRunsBottomToTop)
{
    OverviewRig rig;
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    // Screen centre at loop x 0; a quarter of the Veve is 0.625.
    IVeveWindow* nearTop = rig.Add(1, -0.2, 0.2);
    IVeveWindow* farTop = rig.Add(2, 1.0, 1.2);
    IVeveWindow* quarter = rig.Add(3, 0.5, 0.75);  // centre exactly 0.625 away: near
    IVeveWindow* missing = rig.Add(4, 0.0, 0.1);
    missing->SetFlags(VeveWindowMissing);
    IVeveWindow* farBottom = rig.Add(5, -1.2, -0.9);
    ASSERT_EQ(0, rig.renderer.DrawOverview(rig.model.Get()));
    const auto draws = rig.Primitives();
    ASSERT_EQ(4u, draws.size());
    const IVeveWindow* expected[4] = {farBottom, farTop, quarter, nearTop};
    for (int i = 0; i < 4; ++i) {
        double r[4];
        const_cast<IVeveWindow*>(expected[i])->GetRect(r);
        const float a0 = static_cast<float>(r[0] / 2.5 * 2 * kPi - kPi / 2);
        EXPECT_NEAR(std::cos(a0), draws[i].vertices[0].x / Radius(draws[i].vertices[0]), 1e-4) << i;
        EXPECT_NEAR(std::sin(a0), draws[i].vertices[0].z / Radius(draws[i].vertices[0]), 1e-4) << i;
    }
}

// A curved band: vertex pairs at a0, at every segment boundary inside, and at a1; u follows the angle, v is the
// top or bottom; the radius grows a step for each window it covers.
TEST(Overview3DTest, BandsFollowTheCylinderAndLiftOverCoveredWindows)
{
    OverviewRig rig;
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    // Left of the screen's centre, so that a0 is negative and not on a boundary.
    IVeveWindow* top = rig.Add(1, -0.3, 0.1, 0.2, 0.6);
    rig.Add(2, -0.2, 0.0, 0.3, 0.5);   // covered by the top one
    rig.Add(3, 0.05, 0.2, 0.4, 0.7);   // covered by the top one
    rig.Add(4, 0.8, 0.9, 0.4, 0.7);    // elsewhere
    (void)top;
    ASSERT_EQ(0, rig.renderer.DrawOverview(rig.model.Get()));
    const auto draws = rig.Primitives();
    ASSERT_EQ(4u, draws.size());
    const auto& band = draws[3].vertices;  // the top window is drawn last
    EXPECT_EQ(D3DPT_TRIANGLESTRIP, draws[3].type);
    const VeveRenderer3D::Frame f = VeveRenderer3D::FrameFor(2.5, -0.5, 1024, 768);
    const float a0 = -0.3f / 2.5f * 2 * kPi - kPi / 2, a1 = 0.1f / 2.5f * 2 * kPi - kPi / 2;
    // Every boundary strictly inside (a0, a1), rounded down from a0.
    std::vector<float> angles = {a0};
    for (int i = static_cast<int>(std::floor(a0 * 32 / kPi)) + 1; i * kPi / 32 < a1; ++i) {
        angles.push_back(i * kPi / 32);
    }
    angles.push_back(a1);
    // A 57.6-degree band from -0.74 pi crosses 10 boundaries; rounding a0 towards zero would miss -23 pi / 32.
    EXPECT_EQ(2 + 10, static_cast<int>(angles.size()));
    ASSERT_EQ(2 * angles.size(), band.size());
    const float lifted = 1 + 3 * 0.025f / f.radius;  // R + 0.075 once scaled by R
    for (size_t i = 0; i < angles.size(); ++i) {
        const MeshVertex& t = band[2 * i];
        const MeshVertex& b = band[2 * i + 1];
        EXPECT_NEAR(angles[i], AngleOf(t), 1e-4) << i;
        EXPECT_NEAR(lifted, Radius(t), 1e-5) << i;
        EXPECT_NEAR(f.radius * lifted, f.radius + 0.075f, 1e-5);
        EXPECT_NEAR(0.5f - 0.2f, t.y, 1e-6);  // yc + h/2 with yc 0.1 and h 0.4
        EXPECT_NEAR(0.5f - 0.6f, b.y, 1e-6);
        EXPECT_NEAR((angles[i] - a0) / (a1 - a0), t.u, 1e-4) << i;
        EXPECT_EQ(t.u, b.u);
        EXPECT_EQ(0.0f, t.v);
        EXPECT_EQ(1.0f, b.v);
        EXPECT_NEAR(4 * std::cos(angles[i]), t.nx, 1e-4);
        EXPECT_EQ(0.0f, t.ny);
        EXPECT_EQ(0xDBFFFFFFu, t.diffuse);
        EXPECT_EQ(0xDBFFFFFFu, b.specular);
    }
    // Far first (window 4), then near from the bottom: windows 3 and 2, which cover nothing, lie one step up.
    EXPECT_NEAR(1 + 0.025f / f.radius, Radius(draws[1].vertices[0]), 1e-5);
    EXPECT_NEAR(1 + 0.025f / f.radius, Radius(draws[2].vertices[0]), 1e-5);
}

TEST(Overview3DTest, TangentQuadTouchesTheCylinderAtItsMiddle)
{
    OverviewRig rig;
    rig.settings.DrawTangent3D = 1;
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    rig.Add(1, 0.1, 0.6, 0.0, 1.0);
    rig.Add(2, 0.2, 0.4, 0.2, 0.4);  // covered: no lift on tangent quads
    ASSERT_EQ(0, rig.renderer.DrawOverview(rig.model.Get()));
    const auto draws = rig.Primitives();
    ASSERT_EQ(2u, draws.size());
    const auto& q = draws[1].vertices;
    ASSERT_EQ(4u, q.size());
    const float a0 = 0.1f / 2.5f * 2 * kPi - kPi / 2, a1 = 0.6f / 2.5f * 2 * kPi - kPi / 2;
    const float m = (a0 + a1) / 2, w = a1 - a0;
    const float midX = (q[0].x + q[2].x) / 2, midZ = (q[0].z + q[2].z) / 2;
    EXPECT_NEAR(std::cos(m), midX, 1e-5);
    EXPECT_NEAR(std::sin(m), midZ, 1e-5);
    EXPECT_NEAR(w, std::hypot(q[2].x - q[0].x, q[2].z - q[0].z), 1e-5);
    // Along the tangent: perpendicular to the radius at m.
    EXPECT_NEAR(0, (q[2].x - q[0].x) * std::cos(m) + (q[2].z - q[0].z) * std::sin(m), 1e-5);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const float y[4] = {0.5f, -0.5f, 0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(uv[i][0], q[i].u) << i;
        EXPECT_EQ(uv[i][1], q[i].v) << i;
        EXPECT_NEAR(y[i], q[i].y, 1e-6) << i;
        EXPECT_NEAR(3 * std::cos(m), q[i].nx, 1e-5);
        EXPECT_NEAR(3 * std::sin(m), q[i].nz, 1e-5);
        EXPECT_EQ(0xDBFFFFFFu, q[i].diffuse);
    }
    // The covered window is a quad of its own with the same distance from the axis at its middle.
    const auto& small = draws[0].vertices;
    EXPECT_NEAR(1.0f, std::hypot((small[0].x + small[2].x) / 2, (small[0].z + small[2].z) / 2), 1e-5);
}

// A window almost as wide as the Veve needs more than the band's array: it goes out in several strips that
// continue each other and together cover the whole band.
TEST(Overview3DTest, AVeryWideBandIsDrawnInSeveralStrips)
{
    OverviewRig rig;
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    rig.Add(1, -1.24, 1.245);  // 2.485 of 2.5: 63 boundaries inside
    ASSERT_EQ(0, rig.renderer.DrawOverview(rig.model.Get()));
    const auto draws = rig.Primitives();
    ASSERT_EQ(2u, draws.size());
    size_t total = 0;
    for (size_t i = 0; i < draws.size(); ++i) {
        EXPECT_LE(draws[i].vertices.size(), static_cast<size_t>(VeveRenderer3D::kBandVertices));
        EXPECT_EQ(0u, draws[i].vertices.size() % 2);
        total += draws[i].vertices.size();
        if (i > 0) {
            const auto& before = draws[i - 1].vertices;
            EXPECT_EQ(before[before.size() - 2].x, draws[i].vertices[0].x);
            EXPECT_EQ(before[before.size() - 1].u, draws[i].vertices[1].u);
        }
    }
    EXPECT_EQ(2u * (63 + 2) + 2, total);  // the pair shared by the two strips is sent twice
    EXPECT_EQ(0.0f, draws[0].vertices[0].u);
    EXPECT_NEAR(1.0f, draws[1].vertices.back().u, 1e-5);
}

// Thumbnails with a cell of the atlas are drawn from the atlas page with the cell's coordinates.
TEST(Overview3DTest, TexturesComeFromTheThumbnailOrItsAtlasCell)
{
    IVideoDevice* device = nullptr;
    ASSERT_EQ(0, CreateVideoDevice(&device));
    Ref<IVideoDevice> real(device);
    OverviewRig rig;
    rig.video.atlas = real->GetAtlas();
    ASSERT_NE(nullptr, rig.video.atlas);
    ASSERT_EQ(0, rig.renderer.SetContext(&rig.context));
    Ref<IVideoSurface> plain(real->CreateSurface(64, 48, false, false, true));
    Ref<IVideoSurface> celled(real->CreateSurface(64, 48, false, false, true));
    ASSERT_TRUE(plain && celled);
    const int cell = celled->AttachToAtlas(nullptr);
    ASSERT_GE(cell, 0);
    rig.Add(1, 0.0, 0.2)->SetThumbnail(plain.Get());
    rig.Add(2, 0.3, 0.5)->SetThumbnail(celled.Get());
    rig.Add(3, 0.6, 0.8);
    ASSERT_EQ(0, rig.renderer.DrawOverview(rig.model.Get()));
    // Window 3 lies more than a quarter of the Veve away: it is drawn first.
    const auto draws = rig.Primitives();
    ASSERT_EQ(3u, draws.size());
    float u0, v0, u1, v1;
    rig.video.atlas->GetCellUV(cell, &u0, &v0, &u1, &v1);
    EXPECT_EQ(nullptr, draws[0].texture);
    EXPECT_EQ(rig.video.atlas->GetSurface(), draws[1].texture);
    EXPECT_FLOAT_EQ(u0, draws[1].vertices[0].u);
    EXPECT_FLOAT_EQ(v0, draws[1].vertices[0].v);
    EXPECT_FLOAT_EQ(v1, draws[1].vertices[1].v);
    EXPECT_NEAR(u1, draws[1].vertices.back().u, 1e-5);
    EXPECT_EQ(plain.Get(), draws[2].texture);
    EXPECT_EQ(0.0f, draws[2].vertices[0].u);
    EXPECT_EQ(1.0f, draws[2].vertices[1].v);
    rig.model->RemoveAll();  // the entries' references go before the surfaces'
}

}  // namespace

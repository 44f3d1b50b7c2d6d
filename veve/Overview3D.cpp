// The 3D overview of the Veve: the cylinder mesh and the renderer that draws the windows on it.
#include <windows.h>

#include "veve/Overview3D.h"

#include <cmath>
#include <new>

#include "host/Settings.h"
#include "veve/IVeveModel.h"
#include "veve/VeveModel.h"
#include "video/ITextureAtlas.h"

namespace {

const float kPi = 3.14159265358979f;
// A 64th of a full turn, about 0.098 radians. DrawBand bends windows at multiples of it, and
// DrawOverview drops whole multiples of it from the cylinder's turn.
const float kSegmentAngle = kPi / 32;
// The cylinder is a little less opaque than the windows (0.5 at the windows' 0.86).
const float kCylinderAlphaShare = 0.5813953f;
// How far each covered window lifts the one above it off the cylinder, in screen heights.
const float kLiftStep = 0.025f;
const float kFieldOfView = 0.8f;
const float kNearZ = 0.01f;
const float kFarZ = 5000.0f;
const float kTangentNormal = 3.0f;
const float kBandNormal = 4.0f;
// Every new context starts the windows at this opacity.
const float kWindowAlpha = 0.86f;

D3DCOLORVALUE Colour(float r, float g, float b, float a)
{
    D3DCOLORVALUE c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

D3DVECTOR Vector(float x, float y, float z)
{
    D3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// The normal has no vertical part because the cylinder and the windows on it all stand upright.
MeshVertex Vertex(float x, float y, float z, float nx, float nz, D3DCOLOR colour, float u, float v)
{
    return MeshVertex{x, y, z, nx, 0, nz, colour, colour, u, v};
}

}  // namespace

// ---- The cylinder ----

CylinderMesh::~CylinderMesh()
{
    if (mesh_) {
        mesh_->Release();
    }
}

// Works once per object: mesh_ stays set even after a failure, so a second call returns -1 and a
// retry needs a new CylinderMesh. Indices are 16 bits wide, so the 2 * segments vertices must stay
// within that range.
int CylinderMesh::Build(IRenderContext3D* context, int segments)
{
    IVideoDevice* video = context ? context->GetVideoDevice() : nullptr;
    if (mesh_ || !video || segments <= 0) {
        return -1;
    }
    mesh_ = video->CreateMesh();
    if (!mesh_ || mesh_->Allocate(2 * segments, 2 * segments + 2) != 0) {
        return -1;
    }
    MeshVertex* v = mesh_->GetVertices();
    WORD* index = mesh_->GetIndices();
    // The angle is accumulated as the vertices are laid out, in floats.
    const float step = 2 * kPi / segments;
    float angle = 0;
    for (int i = 0; i < segments; ++i, angle += step) {
        const float c = std::cos(angle), s = std::sin(angle);
        // The top ring fills the first half of the array and the bottom ring the second, so vertex
        // i and vertex segments + i stand one above the other.
        v[i] = Vertex(c, 0.5f, s, c, s, 0xFFFFFFFF, 0, 0);
        v[segments + i] = Vertex(c, -0.5f, s, c, s, 0xFFFFFFFF, 0, 0);
        index[2 * i] = static_cast<WORD>(i);
        index[2 * i + 1] = static_cast<WORD>(segments + i);
    }
    // The strip closes on the first pair again. With 4 segments the indices run
    // 0,4,1,5,2,6,3,7,0,4, which is the 2 * 4 + 2 allocated.
    index[2 * segments] = 0;
    index[2 * segments + 1] = static_cast<WORD>(segments);
    D3DMATERIAL7* material = mesh_->GetMaterial();
    *material = D3DMATERIAL7{};
    material->diffuse = Colour(0.9f, 0.9f, 0.9f, 0.5f);
    material->emissive = Colour(0.1f, 0.1f, 0.1f, 1);
    if (mesh_->Upload(context) != 0) {
        return -1;
    }
    mesh_->FreeVertices();
    return 0;
}

// ---- The renderer ----

VeveRenderer3D::VeveRenderer3D(Settings* settings, IScreenMetrics* screen)
    : settings_(settings), screen_(screen ? screen : PrimaryScreenMetrics()), windowMaterial_(), eye_(Vector(0, 1.8f, 0))
{
    windowMaterial_.diffuse = Colour(1, 1, 1, alpha_);
    windowMaterial_.emissive = Colour(0.2f, 0.2f, 0.2f, 1);
}

VeveRenderer3D::~VeveRenderer3D()
{
    delete cylinder_;
}

// Null detaches the renderer and returns 0. The context is kept without adding a reference. The
// screen size is read only here, so a changed resolution needs another call before the proportions
// are right.
int VeveRenderer3D::SetContext(IRenderContext3D* context)
{
    delete cylinder_;
    cylinder_ = nullptr;
    context_ = context;
    if (!context_) {
        return 0;
    }
    const SIZE screen = screen_->GetScreenSize();
    screenWidth_ = screen.cx;
    screenHeight_ = screen.cy;
    if (screenWidth_ > 0) {
        context_->SetProjection(kFieldOfView, static_cast<float>(screenHeight_) / screenWidth_, kNearZ, kFarZ);
    }
    cylinder_ = new (std::nothrow) CylinderMesh;
    if (!cylinder_ || cylinder_->Build(context_, kSegments) != 0) {
        delete cylinder_;
        cylinder_ = nullptr;
        return -1;
    }
    // Comes after Build, because Build writes its own opacity into the cylinder's material and
    // SetAlpha replaces it to match the windows.
    return SetAlpha(kWindowAlpha);
}

int VeveRenderer3D::SetAlpha(float alpha)
{
    // Written as a negated range test so that NaN is refused too.
    if (!(alpha >= 0 && alpha <= 1)) {
        return -1;
    }
    alpha_ = alpha;
    windowMaterial_.diffuse.a = alpha;
    if (IMesh* mesh = GetCylinder()) {
        // Windows at 0.86 give the cylinder 0.5. Fully opaque windows make it opaque as well
        // instead of leaving it at 0.58.
        mesh->GetMaterial()->diffuse.a = alpha == 1 ? 1 : alpha * kCylinderAlphaShare;
    }
    return 0;
}

// Circumference is in pixels, radius and distance in screen heights, theta in radians. For length
// 4, position 0 and a 1920x1080 screen: circumference 7680, radius 7680 / 1080 / 2pi = 1.13,
// distance 6.93, theta pi/4. The fixed 5.8 keeps the near side equally far away however long the
// Veve is.
VeveRenderer3D::Frame VeveRenderer3D::FrameFor(double length, double position, int screenWidth, int screenHeight)
{
    Frame f;
    f.circumference = static_cast<float>(length * screenWidth);
    f.radius = f.circumference / screenHeight / (2 * kPi);
    f.distance = f.radius + 5.8f;
    f.theta = static_cast<float>((position + 0.5) * screenWidth / f.circumference * 2 * kPi);
    return f;
}

// Turns the unit cylinder about its own axis, then sizes it, then moves it away from the eye.
// Turning after the move would swing it around the origin instead. The windows are built in the
// same unit space, so this one matrix serves them too.
void VeveRenderer3D::SetWorld(float rotation, const Frame& frame)
{
    IMesh* mesh = GetCylinder();
    mesh->ResetWorld();
    mesh->RotateY(rotation);
    mesh->Scale(frame.radius, heightScale_, frame.radius);
    mesh->Translate(0, 0, frame.distance);
    context_->SetWorld(mesh->GetWorld());
}

int VeveRenderer3D::DrawOverview(IVeveModel* model)
{
    IMesh* mesh = GetCylinder();
    if (!context_ || !mesh || !model || screenWidth_ <= 0 || screenHeight_ <= 0) {
        return -1;
    }
    Frame frame = FrameFor(model->GetLength(), model->GetPosition(), screenWidth_, screenHeight_);
    D3DVECTOR target = Vector(0, 0, frame.distance), up = Vector(0, 1, 0);
    context_->SetView(&eye_, &target, &up);
    SetWorld(frame.theta, frame);
    // The far half goes first so that nearer translucent windows blend over it. Failed window
    // draws are not reported; only the cylinder's draw decides the result.
    DrawWindows(model, frame, true);
    DrawWindows(model, frame, false);
    // Turned back by whole segments, which looks the same and keeps the angle small.
    const int k = static_cast<int>(frame.theta * 32 / kPi);
    // For theta 1.0, k is 10 and a turn of about 0.018 is left.
    SetWorld(frame.theta - k * kSegmentAngle, frame);
    return context_->DrawMesh(mesh) == 0 ? 0 : -1;
}

// Bottom of the z-order to the top, the back half of the cylinder in the first pass.
void VeveRenderer3D::DrawWindows(IVeveModel* model, const Frame& frame, bool farPass)
{
    const double centre = model->GetPosition() + 0.5;
    VeveCursor cursor;
    for (IVeveWindow* entry = model->Last(&cursor); entry; entry = model->Prev(&cursor, false)) {
        if (!entry->IsPresentOpaque()) {
            continue;
        }
        // Beyond a quarter of the circumference from the screen's centre means the back half: with
        // length 4, more than one screen width. The window's centre alone decides, so a window
        // across the border is drawn whole, in exactly one pass.
        const bool isFar = model->DistanceOnVeve(entry->GetCenterX(), centre) * screenWidth_ > frame.circumference / 4;
        if (isFar != farPass) {
            continue;
        }
        // Each window below it that it covers on the screen lifts it a step off the cylinder.
        double loop[4];
        RECT own, other, overlap;
        entry->GetRect(loop);
        model->VeveRectToScreen(loop, &own);
        int lift = 0;
        // A copy, so that the inner walk towards the tail leaves the outer walk's place alone.
        VeveCursor below = cursor;
        for (IVeveWindow* e = model->Next(&below, false); e; e = model->Next(&below, false)) {
            double r[4];
            e->GetRect(r);
            if (e->IsPresentOpaque() && model->VeveRectToScreen(r, &other) == 0 && IntersectRect(&overlap, &own, &other)) {
                ++lift;
            }
        }
        DrawWindow(model, entry, lift, frame);
    }
}

// Picks the surface to draw from and the part of it that holds the thumbnail: the atlas and its
// cell, or the thumbnail's own surface in full. The surface is borrowed, and null only for a null
// thumbnail.
VeveRenderer3D::Texture VeveRenderer3D::TextureOf(IVideoSurface* thumbnail)
{
    Texture t = {thumbnail, 0, 0, 1, 1};
    if (!thumbnail || thumbnail->GetAtlasCell() < 0) {
        return t;
    }
    IVideoDevice* video = context_->GetVideoDevice();
    ITextureAtlas* atlas = video ? video->GetAtlas() : nullptr;
    if (atlas && atlas->GetSurface() &&
        atlas->GetCellUV(thumbnail->GetAtlasCell(), &t.u0, &t.v0, &t.u1, &t.v1) == 0) {
        t.surface = atlas->GetSurface();
    } else {
        // A failed cell lookup may already have written some coordinates, so the full range is
        // restored.
        t.u0 = t.v0 = 0;
        t.u1 = t.v1 = 1;
    }
    return t;
}

void VeveRenderer3D::PrepareMaterial(IVideoSurface* thumbnail, IVideoSurface* texture)
{
    IDirect3DDevice7* device = context_->GetD3DDevice();
    if (!device) {
        return;
    }
    device->SetMaterial(&windowMaterial_);
    DWORD key = 0;
    if (!thumbnail || thumbnail->GetColorKey(&key) != 0) {
        // The render state outlasts a draw, so it is switched off explicitly; otherwise a keyed
        // window would pass its setting on to the next. Returning here also keeps a null texture
        // from being used below.
        device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, FALSE);
        return;
    }
    device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE);
    texture->SetColorKey(key);
}

void VeveRenderer3D::DrawWindow(IVeveModel* model, IVeveWindow* entry, int lift, const Frame& frame)
{
    double r[4];
    entry->GetRect(r);
    const double length = model->GetLength();
    // Loop x 0 lies at -pi/2, the point of the unturned cylinder nearest the eye. With length 4, a
    // window from 0 to 1 spans -pi/2 to 0.
    const float a0 = static_cast<float>(r[0] / length * 2 * kPi - kPi / 2);
    const float a1 = static_cast<float>(r[2] / length * 2 * kPi - kPi / 2);
    const float height = static_cast<float>(r[3] - r[1]);
    // Loop y runs down from 0 to 1, mesh y up from -0.5 to 0.5. A window from 0.25 to 0.75 is
    // centred at 0.
    const float yc = static_cast<float>(0.5 - (r[1] + r[3]) / 2);
    if (!(a1 > a0)) {
        return;  // no width, nothing to see
    }
    IVideoSurface* thumbnail = entry->GetThumbnail();
    const Texture t = TextureOf(thumbnail);
    PrepareMaterial(thumbnail, t.surface);
    const D3DCOLOR colour = (static_cast<D3DCOLOR>(alpha_ * 255) << 24) | 0xFFFFFF;
    const float top = yc + height / 2, bottom = yc - height / 2;
    if (settings_ && settings_->DrawTangent3D) {
        DrawTangentQuad(a0, a1, top, bottom, t, colour);
    } else {
        // The step is divided by the radius because SetWorld multiplies by it again. Adding 1 to
        // lift holds even an uncovered window one step off the cylinder's surface.
        const float radius = 1 + (lift + 1) * kLiftStep / frame.radius;
        DrawBand(a0, a1, top, bottom, radius, t, colour);
    }
}

// A flat quad touching the unit circle at the window's middle angle and as wide as its arc, so its
// side edges stand outside the circle: at a half width of 0.5 they are 1.12 from the axis.
void VeveRenderer3D::DrawTangentQuad(float a0, float a1, float top, float bottom, const Texture& t, D3DCOLOR colour)
{
    const float m = (a0 + a1) / 2, half = (a1 - a0) / 2;
    const float c = std::cos(m), s = std::sin(m);
    const float ax = c + half * s, az = s - half * c;
    const float bx = c - half * s, bz = s + half * c;
    const float nx = kTangentNormal * c, nz = kTangentNormal * s;
    MeshVertex quad[4] = {
        Vertex(ax, top, az, nx, nz, colour, t.u0, t.v0),
        Vertex(ax, bottom, az, nx, nz, colour, t.u0, t.v1),
        Vertex(bx, top, bz, nx, nz, colour, t.u1, t.v0),
        Vertex(bx, bottom, bz, nx, nz, colour, t.u1, t.v1),
    };
    context_->DrawPrimitive(quad, 4, D3DPT_TRIANGLESTRIP, t.surface);
}

// Vertex pairs at a0, at every segment boundary inside the window, and at a1. A band wider than the array goes
// out in several strips, each starting with the pair that ended the one before.
void VeveRenderer3D::DrawBand(float a0, float a1, float top, float bottom, float radius, const Texture& t,
                              D3DCOLOR colour)
{
    MeshVertex band[kBandVertices];
    int count = 0;
    const float width = a1 - a0;
    auto addPair = [&](float a) {
        if (count + 2 > kBandVertices) {
            // Pairs are added whole, so the array is sent out after a complete pair and the next
            // strip starts with a top vertex again, keeping the same winding.
            context_->DrawPrimitive(band, count, D3DPT_TRIANGLESTRIP, t.surface);
            band[0] = band[count - 2];
            band[1] = band[count - 1];
            count = 2;
        }
        const float c = std::cos(a), s = std::sin(a);
        // The texture advances evenly with the angle. The width is above zero because DrawWindow
        // returns early otherwise.
        const float u = t.u0 + (t.u1 - t.u0) * (a - a0) / width;
        band[count++] = Vertex(radius * c, top, radius * s, kBandNormal * c, kBandNormal * s, colour, u, t.v0);
        band[count++] = Vertex(radius * c, bottom, radius * s, kBandNormal * c, kBandNormal * s, colour, u, t.v1);
    };
    addPair(a0);
    // Rounded down, so that for negative angles the first boundary inside the window is not skipped.
    const int k = static_cast<int>(std::floor(a0 / kSegmentAngle));
    for (int i = k + 1;; ++i) {
        const float a = i * kSegmentAngle;
        if (!(a < a1)) {
            break;
        }
        // Rounding can put the first boundary on a0 itself; the strict tests at both ends avoid a
        // second pair at the same angle.
        if (a > a0) {
            addPair(a);
        }
    }
    addPair(a1);
    context_->DrawPrimitive(band, count, D3DPT_TRIANGLESTRIP, t.surface);
}

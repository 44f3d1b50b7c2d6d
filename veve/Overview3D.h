#pragma once
#include <windows.h>

#include "video/IRenderContext3D.h"

struct IMesh;
struct IScreenMetrics;
struct IVeveModel;
struct IVeveWindow;
struct Settings;

// The faceted side of the unit cylinder (radius 1, height 1, axis along y): one vertex pair per segment, drawn
// as one triangle strip from a vertex buffer on the device.
class CylinderMesh {
public:
    CylinderMesh() = default;
    ~CylinderMesh();
    CylinderMesh(const CylinderMesh&) = delete;
    CylinderMesh& operator=(const CylinderMesh&) = delete;

    // Makes the mesh on the context's device, fills and uploads it; -1 when any step fails.
    int Build(IRenderContext3D* context, int segments);
    // Borrowed; null until built.
    IMesh* GetMesh() { return mesh_; }

private:
    IMesh* mesh_ = nullptr;
};

// The 3D overview: the whole Veve as a cylinder seen from slightly above, each window a textured band (or a
// flat quad on its tangent) at its place, turned so that the piece of the Veve on the screen faces the viewer.
// Drawn inside the Veve View's scene on the Veve thread.
class VeveRenderer3D {
public:
    static const int kSegments = 64;
    // The band of one window is built in an array of this many vertices; wider bands go out in several strips.
    static const int kBandVertices = 128;

    // Settings are read at each frame (3DDrawTangent); the screen size at each new context.
    VeveRenderer3D(Settings* settings, IScreenMetrics* screen);
    ~VeveRenderer3D();
    VeveRenderer3D(const VeveRenderer3D&) = delete;
    VeveRenderer3D& operator=(const VeveRenderer3D&) = delete;

    // Borrows the context (null forgets it) and rebuilds the cylinder on it; -1 when the cylinder cannot be made.
    int SetContext(IRenderContext3D* context);
    // -1 (nothing changed) unless 0 <= alpha <= 1.
    int SetAlpha(float alpha);
    // -1 without a context or a cylinder.
    int DrawOverview(IVeveModel* model);

    float GetAlpha() const { return alpha_; }
    const D3DMATERIAL7& GetWindowMaterial() const { return windowMaterial_; }
    IMesh* GetCylinder() { return cylinder_ ? cylinder_->GetMesh() : nullptr; }

    // The figures of one frame: circumference P in pixels, radius R and distance D in screen heights, the angle
    // theta of the screen's centre.
    struct Frame {
        float circumference;
        float radius;
        float distance;
        float theta;
    };
    static Frame FrameFor(double length, double position, int screenWidth, int screenHeight);

private:
    struct Texture {
        IVideoSurface* surface;
        float u0, v0, u1, v1;
    };

    void SetWorld(float rotation, const Frame& frame);
    void DrawWindows(IVeveModel* model, const Frame& frame, bool farPass);
    void DrawWindow(IVeveModel* model, IVeveWindow* entry, int lift, const Frame& frame);
    Texture TextureOf(IVideoSurface* thumbnail);
    void PrepareMaterial(IVideoSurface* thumbnail, IVideoSurface* texture);
    void DrawTangentQuad(float a0, float a1, float top, float bottom, const Texture& t, D3DCOLOR colour);
    void DrawBand(float a0, float a1, float top, float bottom, float radius, const Texture& t, D3DCOLOR colour);

    Settings* const settings_;
    IScreenMetrics* const screen_;
    CylinderMesh* cylinder_ = nullptr;
    IRenderContext3D* context_ = nullptr;
    D3DMATERIAL7 windowMaterial_;
    float extraDistance_ = 5.8f;
    float heightScale_ = 1.0f;
    float alpha_ = 0.86f;
    D3DVECTOR eye_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
};

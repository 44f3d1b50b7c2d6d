#pragma once
#include <windows.h>

#include "common/RefCounted.h"
#include "video/IRenderContext3D.h"

class Mesh : public RefCounted<IMesh> {
public:
    Mesh();

    int Allocate(int vertexCount, int indexCount) override;
    void FreeAll() override;
    void FreeVertices() override;
    MeshVertex* GetVertices() override { return vertices_; }
    int GetVertexCount() override { return vertexCount_; }
    WORD* GetIndices() override { return indices_; }
    int GetIndexCount() override { return indexCount_; }
    int Upload(IRenderContext3D* context) override;
    void ResetWorld() override;
    void Scale(float x, float y, float z) override;
    void Translate(float x, float y, float z) override;
    void RotateY(float radians) override;
    D3DMATERIAL7* GetMaterial() override { return &material_; }
    D3DMATRIX* GetWorld() override { return &world_; }

    // What the context draws: the buffer of the last upload (null when the arrays changed since) and the
    // number of vertices in it.
    IDirect3DVertexBuffer7* GetVertexBuffer() { return buffer_; }
    int GetUploadedVertexCount() const { return uploadedVertices_; }
    // Fills a new vertex buffer with the vertex array and keeps it; a buffer that cannot be filled is released
    // (-1). The second half of Upload.
    int TakeBuffer(IDirect3DVertexBuffer7* buffer, IDirect3DDevice7* device);

private:
    ~Mesh() override;
    void ReleaseBuffer();
    void ApplyAfter(const D3DMATRIX& step);

    IDirect3DVertexBuffer7* buffer_ = nullptr;
    int uploadedVertices_ = 0;
    MeshVertex* vertices_ = nullptr;
    int vertexCount_ = 0;
    WORD* indices_ = nullptr;
    int indexCount_ = 0;
    D3DMATRIX world_;
    D3DMATERIAL7 material_;
};

/*
 * Holds a mesh's vertices and indices, copies the vertices into a Direct3D buffer and gathers the
 * mesh's world matrix. Allocate comes first, then the caller fills the arrays, then Upload. After
 * that the vertex array may go, but the indices must stay because each draw reads them from here.
 */
#include <windows.h>

#include "video/Mesh.h"

#include <cstring>
#include <new>

#include "video/Matrix3D.h"

Mesh::Mesh()
{
    MakeIdentity(&world_);
    InitMaterial(&material_, 1, 1, 1, 1);
}

Mesh::~Mesh()
{
    FreeAll();
    ReleaseBuffer();
}

void Mesh::ReleaseBuffer()
{
    if (buffer_) {
        buffer_->Release();
        buffer_ = nullptr;
    }
    uploadedVertices_ = 0;
}

int Mesh::Allocate(int vertexCount, int indexCount)
{
    FreeAll();
    // The old buffer no longer matches the new indices: drawing it with them would read past its end.
    ReleaseBuffer();
    vertexCount_ = indexCount_ = 0;
    if (vertexCount <= 0 || indexCount <= 0) {
        return -1;
    }
    vertices_ = new (std::nothrow) MeshVertex[vertexCount];
    indices_ = new (std::nothrow) WORD[indexCount];
    // One of the two may have succeeded; FreeAll frees it, and the counts stay 0.
    if (!vertices_ || !indices_) {
        FreeAll();
        return -1;
    }
    vertexCount_ = vertexCount;
    indexCount_ = indexCount;
    return 0;
}

// The counts and the uploaded buffer stay, which is why Upload tests the arrays and not the
// counts.
void Mesh::FreeAll()
{
    FreeVertices();
    delete[] indices_;
    indices_ = nullptr;
}

void Mesh::FreeVertices()
{
    delete[] vertices_;
    vertices_ = nullptr;
}

int Mesh::Upload(IRenderContext3D* context)
{
    if (!context || !vertices_ || !indices_) {
        return -1;
    }
    ReleaseBuffer();
    GUID type;
    context->GetDeviceGuid(&type);
    D3DVERTEXBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFVF = kMeshVertexFvf;
    desc.dwNumVertices = static_cast<DWORD>(vertexCount_);
    desc.dwCaps = D3DVBCAPS_WRITEONLY;
    // Video memory is worth it only where the hardware transforms the vertices.
    if (!IsEqualGUID(type, IID_IDirect3DTnLHalDevice)) {
        desc.dwCaps |= D3DVBCAPS_SYSTEMMEMORY;
    }
    IDirect3DVertexBuffer7* buffer = nullptr;
    if (FAILED(context->GetVideoDevice()->GetDirect3D()->CreateVertexBuffer(&desc, &buffer, 0))) {
        return -1;
    }
    return TakeBuffer(buffer, context->GetD3DDevice());
}

int Mesh::TakeBuffer(IDirect3DVertexBuffer7* buffer, IDirect3DDevice7* device)
{
    void* data = nullptr;
    DWORD size = 0;
    const DWORD bytes = static_cast<DWORD>(vertexCount_) * sizeof(MeshVertex);
    if (FAILED(buffer->Lock(DDLOCK_WAIT, &data, &size))) {
        buffer->Release();  // an empty buffer drawn would show garbage
        return -1;
    }
    // A reported size of 0 counts as unknown; only a known size that is too small is refused.
    if (!data || (size && size < bytes)) {
        buffer->Unlock();
        buffer->Release();
        return -1;
    }
    std::memcpy(data, vertices_, bytes);
    buffer->Unlock();
    // Must follow the copy: an optimised buffer can't be locked again, so each Upload makes a new
    // one.
    buffer->Optimize(device, 0);
    buffer_ = buffer;
    uploadedVertices_ = vertexCount_;
    return 0;
}

void Mesh::ResetWorld()
{
    MakeIdentity(&world_);
}

void Mesh::ApplyAfter(const D3DMATRIX& step)
{
    // The step goes on the right because points are row vectors: Scale by 2, then Translate by 3
    // takes x = 1 to 5; the other order gives 8.
    MatrixMultiply(&world_, &world_, &step);
}

void Mesh::Scale(float x, float y, float z)
{
    D3DMATRIX m;
    MakeIdentity(&m);
    m._11 = x;
    m._22 = y;
    m._33 = z;
    ApplyAfter(m);
}

void Mesh::Translate(float x, float y, float z)
{
    D3DMATRIX m;
    MakeIdentity(&m);
    m._41 = x;
    m._42 = y;
    m._43 = z;
    ApplyAfter(m);
}

void Mesh::RotateY(float radians)
{
    D3DMATRIX m;
    MakeRotationY(&m, radians);
    ApplyAfter(m);
}

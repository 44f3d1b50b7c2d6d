/*
 * Builds the matrices and the material that meshes and the 3D context hand to Direct3D. The
 * functions share no state and write only to their result. The projection and view builders reject
 * unusable input before the first write, so a failure leaves the caller's matrix as it was.
 */
#include <windows.h>

#include "video/Matrix3D.h"

#include <cmath>

namespace {

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const D3DVECTOR& a) { return std::sqrt(Dot(a, a)); }

D3DVECTOR Vec(float x, float y, float z)
{
    D3DVECTOR v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// a - s * b
D3DVECTOR MinusScaled(const D3DVECTOR& a, float s, const D3DVECTOR& b)
{
    return Vec(a.x - s * b.x, a.y - s * b.y, a.z - s * b.z);
}

const float kTiny = 1e-6f;

}  // namespace

void MakeIdentity(D3DMATRIX* m)
{
    *m = D3DMATRIX{};
    m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

void MatrixMultiply(D3DMATRIX* q, const D3DMATRIX* a, const D3DMATRIX* b)
{
    // The floats lie row after row from _11, so row i, column j is at i * 4 + j.
    const float* pa = &a->_11;
    const float* pb = &b->_11;
    // Gathered apart because q may be a or b, whose elements are still being read.
    D3DMATRIX t;
    float* pt = &t._11;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += pa[i * 4 + k] * pb[k * 4 + j];
            }
            pt[i * 4 + j] = sum;
        }
    }
    *q = t;
}

D3DVECTOR VectorCross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

void InitMaterial(D3DMATERIAL7* m, float r, float g, float b, float a)
{
    *m = D3DMATERIAL7{};
    m->diffuse.r = m->ambient.r = r;
    m->diffuse.g = m->ambient.g = g;
    m->diffuse.b = m->ambient.b = b;
    m->diffuse.a = m->ambient.a = a;
}

HRESULT MakeProjectionMatrix(D3DMATRIX* m, float fov, float aspect, float nearZ, float farZ)
{
    float s = std::sin(fov / 2);
    if (std::fabs(farZ - nearZ) < 0.01f || std::fabs(s) < 0.01f) {
        return E_INVALIDARG;
    }
    float c = std::cos(fov / 2) / s;
    // With _34 = 1, w becomes the view depth, so nearZ maps to 0 and farZ to 1: for 1 and 5000,
    // depth 5000 gives (5000 - 1) * q / 5000 = 1.
    float q = farZ / (farZ - nearZ);
    *m = D3DMATRIX{};
    // The aspect scales x, so it is height over width: 0.75 keeps squares square in a 4:3 window.
    m->_11 = aspect * c;
    m->_22 = c;
    m->_33 = q;
    m->_34 = 1.0f;
    m->_43 = -q * nearZ;
    return S_OK;
}

void MakeRotationY(D3DMATRIX* m, float radians)
{
    MakeIdentity(m);
    m->_11 = std::cos(radians);
    m->_13 = -std::sin(radians);
    m->_31 = std::sin(radians);
    m->_33 = std::cos(radians);
}

HRESULT MakeViewMatrix(D3DMATRIX* m, const D3DVECTOR* eye, const D3DVECTOR* target, const D3DVECTOR* up)
{
    D3DVECTOR d = MinusScaled(*target, 1.0f, *eye);
    float length = Length(d);
    if (length < kTiny) {
        return E_INVALIDARG;
    }
    d = Vec(d.x / length, d.y / length, d.z / length);

    // The up direction made perpendicular to the view; when up runs along the view, y and then z stand in.
    D3DVECTOR u = MinusScaled(*up, Dot(*up, d), d);
    // For view and up both (0, 1, 0), nothing is left of up or of y, and z gives (0, 0, 1).
    if (Length(u) < kTiny) {
        u = MinusScaled(Vec(0, 1, 0), d.y, d);
        if (Length(u) < kTiny) {
            u = MinusScaled(Vec(0, 0, 1), d.z, d);
            if (Length(u) < kTiny) {
                return E_INVALIDARG;
            }
        }
    }
    length = Length(u);
    u = Vec(u.x / length, u.y / length, u.z / length);
    // Both are unit vectors at right angles, so r needs no normalising.
    D3DVECTOR r = VectorCross(u, d);

    MakeIdentity(m);
    m->_11 = r.x;
    m->_21 = r.y;
    m->_31 = r.z;
    m->_12 = u.x;
    m->_22 = u.y;
    m->_32 = u.z;
    m->_13 = d.x;
    m->_23 = d.y;
    m->_33 = d.z;
    m->_41 = -Dot(*eye, r);
    m->_42 = -Dot(*eye, u);
    m->_43 = -Dot(*eye, d);
    m->_44 = 1.0f;
    return S_OK;
}

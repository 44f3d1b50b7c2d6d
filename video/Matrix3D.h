#pragma once
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

// Direct3D matrices: row-major, for row vectors (a point is multiplied on the left, translation in the fourth
// row), left-handed.

// q = a x b; q may be a or b.
void MatrixMultiply(D3DMATRIX* q, const D3DMATRIX* a, const D3DMATRIX* b);
D3DVECTOR VectorCross(const D3DVECTOR& a, const D3DVECTOR& b);
// Everything 0, then diffuse and ambient (r, g, b, a).
void InitMaterial(D3DMATERIAL7* m, float r, float g, float b, float a);
// E_INVALIDARG (m untouched) when the depth range or the field of view is too small to divide by.
HRESULT MakeProjectionMatrix(D3DMATRIX* m, float fov, float aspect, float nearZ, float farZ);
void MakeRotationY(D3DMATRIX* m, float radians);
// E_INVALIDARG (m untouched) when eye and target meet or no up direction can be found.
HRESULT MakeViewMatrix(D3DMATRIX* m, const D3DVECTOR* eye, const D3DVECTOR* target, const D3DVECTOR* up);
void MakeIdentity(D3DMATRIX* m);

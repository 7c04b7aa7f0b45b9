// D3DX8 matrix helpers: products, transposes and the left-handed camera
// matrices, as documented for row vectors (p' = p M).
#include <cmath>

#include "Platform/D3DX8/D3DX8.h"

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const
{
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &other);
    return out;
}

// Passes this as both output and first input, which relies on the temporary in D3DXMatrixMultiply.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other)
{
    D3DXMatrixMultiply(this, this, &other);
    return *this;
}

// Exact comparison without a tolerance. A matrix holding a NaN is not equal even to itself, while
// 0.0 and -0.0 match.
bool D3DXMATRIX::operator==(const D3DXMATRIX& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c]) return false;
    return true;
}

// With row vectors the effect of pM1 comes first, then that of pM2.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2)
{
    // Into a temporary first: the output may be either input.
    D3DMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = pM1->m[r][0] * pM2->m[0][c] + pM1->m[r][1] * pM2->m[1][c] + pM1->m[r][2] * pM2->m[2][c] +
                        pM1->m[r][3] * pM2->m[3][c];
    *static_cast<D3DMATRIX*>(pOut) = t;
    return pOut;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM)
{
    D3DMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = pM->m[c][r];
    *static_cast<D3DMATRIX*>(pOut) = t;
    return pOut;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pOut->m[r][c] = r == c ? 1.0f : 0.0f;
    return pOut;
}

// Takes fovy in radians and puts view z into w. With zn 1 and zf 100, depth is 100/99, so z = 1
// gives 0 and z = 100 gives (101.01 - 1.01) / 100 = 1. Equal planes or a zero Aspect would divide
// by zero.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovy * 0.5f);
    const float xScale = yScale / Aspect;
    const float depth = zf / (zf - zn);
    *pOut = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zn * depth, 0);
    return pOut;
}

namespace {

D3DXVECTOR3 Normalised(float x, float y, float z)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // A zero vector is returned as zero instead of being divided by its length.
    if (length > 0.0f) return D3DXVECTOR3(x / length, y / length, z / length);
    return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// Builds the view axes and writes them as columns, with the eye's negated projections in the last
// row, so the eye lands on the origin.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp)
{
    const D3DXVECTOR3 zAxis = Normalised(pAt->x - pEye->x, pAt->y - pEye->y, pAt->z - pEye->z);
    const D3DXVECTOR3 c = Cross(*pUp, zAxis);
    // Needed because the up vector may be neither unit length nor perpendicular to the view. If it
    // is parallel to the view, this axis and yAxis become zero.
    const D3DXVECTOR3 xAxis = Normalised(c.x, c.y, c.z);
    // Needs no normalising: the cross product of two perpendicular unit vectors already has unit
    // length.
    const D3DXVECTOR3 yAxis = Cross(zAxis, xAxis);
    *pOut = D3DXMATRIX(xAxis.x, yAxis.x, zAxis.x, 0, xAxis.y, yAxis.y, zAxis.y, 0, xAxis.z, yAxis.z, zAxis.z, 0,
                       -Dot(xAxis, *pEye), -Dot(yAxis, *pEye), -Dot(zAxis, *pEye), 1);
    return pOut;
}

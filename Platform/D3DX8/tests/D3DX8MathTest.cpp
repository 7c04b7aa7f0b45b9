// D3DX8 matrix helpers: products in row-vector order, transposes that may
// alias, and the left-handed perspective and view matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/D3DX8/D3DX8.h"

namespace {

D3DXMATRIX Numbered(float start)
{
    D3DXMATRIX m;
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = start + (float)i;
    return m;
}

// p' = p M for a row vector (x, y, z, 1).
void Transform(const D3DXMATRIX& m, float x, float y, float z, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
}

TEST(D3DX8Math, MultiplyAppliesTheFirstMatrixFirstAndMayAlias)
{
    const D3DXMATRIX a = Numbered(1), b = Numbered(-5);
    D3DXMATRIX out;
    ASSERT_EQ(D3DXMatrixMultiply(&out, &a, &b), &out);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            EXPECT_FLOAT_EQ(out.m[r][c], sum);
        }
    D3DXMATRIX alias = a;
    D3DXMatrixMultiply(&alias, &alias, &b);
    EXPECT_EQ(alias, out);
    EXPECT_EQ(a * b, out);
    // A translation followed by a scale moves the point, then scales it.
    D3DXMATRIX translate, scale;
    D3DXMatrixIdentity(&translate);
    D3DXMatrixIdentity(&scale);
    translate._41 = 1.0f;
    scale._11 = 2.0f;
    D3DXMATRIX both = translate * scale;
    float p[4];
    Transform(both, 1, 0, 0, p);
    EXPECT_FLOAT_EQ(p[0], 4.0f);
}

TEST(D3DX8Math, TransposeSwapsRowsAndColumnsInPlaceToo)
{
    const D3DXMATRIX a = Numbered(0);
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &a);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(t.m[r][c], a.m[c][r]);
    D3DXMATRIX self = a;
    D3DXMatrixTranspose(&self, &self);
    EXPECT_EQ(self, t);
}

TEST(D3DX8Math, PerspectiveMapsTheNearAndFarPlanesToDepthZeroAndOne)
{
    D3DXMATRIX p;
    const float fov = 3.14159265f / 2.0f, aspect = 4.0f / 3.0f;
    D3DXMatrixPerspectiveFovLH(&p, fov, aspect, 1.0f, 100.0f);
    EXPECT_NEAR(p._22, 1.0f, 1e-6f); // cot(45 degrees)
    EXPECT_NEAR(p._11, 0.75f, 1e-6f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);
    float v[4];
    Transform(p, 0, 0, 1.0f, v);
    EXPECT_NEAR(v[2] / v[3], 0.0f, 1e-6f);
    Transform(p, 0, 0, 100.0f, v);
    EXPECT_NEAR(v[2] / v[3], 1.0f, 1e-6f);
    Transform(p, 10.0f, 10.0f, 10.0f, v); // on the edge of the 90-degree view vertically
    EXPECT_NEAR(v[1] / v[3], 1.0f, 1e-5f);
}

TEST(D3DX8Math, LookAtPutsTheEyeAtTheOriginLookingAlongZ)
{
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(1, 2, 3), at(1, 2, 10), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    float v[4];
    Transform(view, 1, 2, 3, v);
    EXPECT_NEAR(v[0], 0, 1e-6f);
    EXPECT_NEAR(v[1], 0, 1e-6f);
    EXPECT_NEAR(v[2], 0, 1e-6f);
    Transform(view, 1, 2, 10, v);
    EXPECT_NEAR(v[2], 7, 1e-5f);
    // Looking down +x with y up: world +z is to the left (-x in view).
    const D3DXVECTOR3 at2(5, 2, 3);
    D3DXMatrixLookAtLH(&view, &eye, &at2, &up);
    Transform(view, 1, 2, 4, v);
    EXPECT_NEAR(v[0], -1, 1e-5f);
    EXPECT_NEAR(v[2], 0, 1e-5f);
    Transform(view, 1, 3, 3, v);
    EXPECT_NEAR(v[1], 1, 1e-5f);
}

} // namespace

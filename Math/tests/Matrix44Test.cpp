// Matrix44, Matrix23 and the engine's perspective projection.
#include "Math/Math3D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;

// Returns the point before the division by w, so that callers can check w itself or divide where
// they need screen or depth values.
Vector4 Project(const Matrix44& m, const Vector3& p)
{
    Vector4 out;
    TransformPointHomogeneous(&out, p, m);
    return out;
}
} // namespace

TEST(Matrix44Test, IdentityAndConversionFromMatrix34)
{
    Matrix44 id;
    id.SetIdentity();
    for (int i = 0; i < 16; ++i)
    {
        // In a 4 by 4 array the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
        EXPECT_EQ(id.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    }
    Matrix34 a;
    Matrix34::FromEuler(&a, 0.1f, 0.2f, 0.3f, 4, 5, 6);
    Matrix44 m;
    m.FromMatrix34(a);
    // Translation fills the last row, 12 to 14, and the fourth column is 0, 0, 0, 1, so an affine
    // matrix leaves w at 1. Element (row, column) is at 4 * row + column, so a.Z.y is found at 9.
    EXPECT_EQ(m.m[12], 4.0f);
    EXPECT_EQ(m.m[13], 5.0f);
    EXPECT_EQ(m.m[14], 6.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[4 * 2 + 1], a.Z.y);
    Vector3 p(1, -2, 3);
    Vector4 h = Project(m, p);
    Vector3 e = TransformPoint(p, a);
    EXPECT_NEAR(h.x, e.x, 1e-5f);
    EXPECT_NEAR(h.y, e.y, 1e-5f);
    EXPECT_NEAR(h.z, e.z, 1e-5f);
    EXPECT_EQ(h.w, 1.0f);
}

TEST(Matrix44Test, MultiplyAppliesTheMatrix34First)
{
    Matrix34 world;
    Matrix34::FromEuler(&world, 0.5f, -0.2f, 0.9f, 1, 2, 3);
    Matrix44 proj;
    proj.MakePerspectiveMatrix(false, kPi / 2, 1.0f, 1.0f, 100.0f);
    Matrix44 combined;
    // The order is the reverse of Matrix34::Multiply: the projection is the left argument, yet the
    // world matrix acts on the point first. The staged result below proves it.
    Matrix44::Multiply(&combined, proj, world);
    Vector3 p(0.5f, 0.25f, 4.0f);
    Vector4 direct = Project(combined, p);
    Vector4 staged = Project(proj, TransformPoint(p, world));
    EXPECT_NEAR(direct.x, staged.x, 1e-4f);
    EXPECT_NEAR(direct.y, staged.y, 1e-4f);
    EXPECT_NEAR(direct.z, staged.z, 1e-4f);
    EXPECT_NEAR(direct.w, staged.w, 1e-4f);
    // In place.
    Matrix44 in_place = proj;
    // The output may be the Matrix44 operand.
    Matrix44::Multiply(&in_place, in_place, world);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ(in_place.m[i], combined.m[i]);
    }
}

TEST(Matrix44Test, FirstFormPerspectiveMapsTheViewVolumeOntoZeroToW)
{
    Matrix44 m;
    m.MakePerspectiveMatrix(false, kPi / 2, 1.0f, 1.0f, 100.0f);
    Vector4 near_point = Project(m, Vector3(0, 0, 1));
    Vector4 far_point = Project(m, Vector3(0, 0, 100));
    EXPECT_NEAR(near_point.z / near_point.w, 0.0f, 1e-6f);
    EXPECT_NEAR(far_point.z / far_point.w, 1.0f, 1e-6f);
    // Screen coordinates run from 0 to 1 after the division by w, so a point on the view axis
    // lands at 0.5.
    EXPECT_NEAR(near_point.x / near_point.w, 0.5f, 1e-6f);
    // With a 90 degree view the half width at depth 1 is tan(45 degrees) = 1, so x = 1 is exactly
    // the right edge.
    Vector4 right = Project(m, Vector3(1, 0, 1));
    EXPECT_NEAR(right.x / right.w, 1.0f, 1e-6f);
    // Screen y grows downward.
    Vector4 up = Project(m, Vector3(0, 1, 1));
    EXPECT_NEAR(up.y / up.w, 0.0f, 1e-6f);
    // Elements not in the table are zero.
    const int zero[] = {1, 2, 3, 4, 6, 7, 12, 13, 15};
    for (int i : zero)
    {
        EXPECT_EQ(m.m[i], 0.0f) << i;
    }
}

// Here w is 2 * s * z, and the s in elements 8 and 9 puts the view axis at s * z / (2 * s * z) =
// 0.5. Depth is q * (z - n), zero at the near plane; at the far plane, divided by w, it is 0.25.
// Element 5 is positive, so y is not flipped as it is in the first form.
TEST(Matrix44Test, SecondFormPerspectiveElements)
{
    Matrix44 m;
    const float fov = 1.0f, xs = 0.75f, n = 2.0f, f = 50.0f;
    m.MakePerspectiveMatrix(true, fov, xs, n, f);
    const float s = std::sin(fov / 2), k = std::cos(fov / 2);
    const float q = 0.5f * s / (1.0f - n / f);
    EXPECT_FLOAT_EQ(m.m[0], k * xs);
    EXPECT_FLOAT_EQ(m.m[5], k);
    EXPECT_FLOAT_EQ(m.m[8], s);
    EXPECT_FLOAT_EQ(m.m[9], s);
    EXPECT_FLOAT_EQ(m.m[10], q);
    EXPECT_FLOAT_EQ(m.m[11], 2 * s);
    EXPECT_FLOAT_EQ(m.m[14], -q * n);
    EXPECT_EQ(m.m[15], 0.0f);
}

TEST(Matrix23Test, TransformIsAffineAndSafeInPlace)
{
    // Pairs of elements are the x row, the y row and the translation. The point (1, 2) gives x = 2
    // - 2 + 10 = 10 and y = 1 + 6 + 20 = 27.
    Matrix23 m{{2, 1, -1, 3, 10, 20}};
    Vector2 out;
    m.Transform(&out, Vector2(1, 2));
    EXPECT_FLOAT_EQ(out.x, 1 * 2 + 2 * -1 + 10);
    EXPECT_FLOAT_EQ(out.y, 1 * 1 + 2 * 3 + 20);
    Vector2 p(1, 2);
    // Both results need the old x and y. Had the new x = 10 been stored first, y would come out as
    // 10 + 6 + 20 = 36.
    m.Transform(&p, p);
    EXPECT_FLOAT_EQ(p.x, out.x);
    EXPECT_FLOAT_EQ(p.y, out.y);
}

// Vectors, planes, lines, determinants and rectangles.
#include "Math/Math3D.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Compares the maths library's results with values worked out by hand or with an equation the
// result must satisfy. Vector results go through ExpectVector, which allows each component an
// absolute error, while exact comparisons are kept for cases where the rounding itself is under
// test. The tests share no state, so they can run in any order.
void ExpectVector(const Vector3& v, float x, float y, float z, float tolerance = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}
} // namespace

TEST(VectorTest, ArithmeticAndCrossProductFollowTheLeftHandedConvention)
{
    Vector3 a = MakeVector3(1.0f, 2.0f, 3.0f);
    Vector3 b(4.0f, -5.0f, 6.0f);
    ExpectVector(a + b, 5.0f, -3.0f, 9.0f);
    ExpectVector(a - b, -3.0f, 7.0f, -3.0f);
    ExpectVector(a * 2.0f, 2.0f, 4.0f, 6.0f);
    ExpectVector(b / 2.0f, 2.0f, -2.5f, 3.0f);
    a += b;
    ExpectVector(a, 5.0f, -3.0f, 9.0f);
    EXPECT_FLOAT_EQ(Vector3::LengthSquared(Vector3(1.0f, 2.0f, 2.0f)), 9.0f);
    ExpectVector(Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)), 0.0f, 0.0f, 1.0f);
    // The product binds first: x is 1 + 3 * 2 = 7 and y is 2 + 4 * 2 = 10.
    Vector2 v = Vector2(1.0f, 2.0f) + Vector2(3.0f, 4.0f) * 2.0f;
    EXPECT_FLOAT_EQ(v.x, 7.0f);
    EXPECT_FLOAT_EQ(v.y, 10.0f);
    Vector4 h;
    MakeVector4(&h, Vector3(1, 2, 3));
    EXPECT_EQ(h.w, 1.0f);
}

TEST(VectorTest, DivisionIsThreeDivisionsNotAReciprocalProduct)
{
    const float x = 0.3f; // 0.3f / 3 and 0.3f * (1 / 3.0f) round differently
    const float s = 3.0f;
    // Guards the test's own input: if both forms rounded alike, the checks below could not tell
    // them apart, so the test stops here.
    ASSERT_NE(x / s, x * (1.0f / s));
    Vector3 r = Vector3(x, x, x) / s;
    EXPECT_EQ(r.x, x / s);
    EXPECT_EQ(r.z, x / s);
}

TEST(VectorTest, NormaliseGivesUnitLengthAndNonNumbersForZeroWithoutReport)
{
    ReportCapture reports;
    ExpectVector(Normalise(Vector3(3.0f, 0.0f, 4.0f)), 0.6f, 0.0f, 0.8f);
    Vector3 z = Normalise(Vector3(0.0f, 0.0f, 0.0f));
    // A NaN compares unequal even to itself, so only isnan can confirm this result.
    EXPECT_TRUE(std::isnan(z.x) && std::isnan(z.y) && std::isnan(z.z));
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(PlaneTest, PlaneFromTriangleSatisfiesNDotPPlusDIsZero)
{
    // The order of the corners fixes the side the normal points to; swapping the last two would
    // give (0, 0, -1).
    Plane p = PlaneFromTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    ExpectVector(p.normal, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.d, 0.0f);
    Plane moved = PlaneFromTriangle(Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5));
    // With normal (0, 0, 1) and a corner at z = 5, n.p + d = 0 requires d = -5.
    EXPECT_FLOAT_EQ(moved.d, -5.0f);
    ExpectVector(TriangleNormal(Vector3(0, 0, 5), Vector3(1, 0, 5), Vector3(0, 1, 5)), 0.0f, 0.0f, 1.0f);
    // A point of the triangle lies on the plane.
    Plane slanted = PlaneFromTriangle(Vector3(1, 2, 3), Vector3(4, -1, 2), Vector3(0, 5, -2));
    EXPECT_NEAR(Dot(slanted.normal, Vector3(4, -1, 2)) + slanted.d, 0.0f, 1e-5f);
    EXPECT_NEAR(Length(slanted.normal), 1.0f, 1e-6f);
}

TEST(PlaneTest, TransformPlaneMovesThePlaneReadAsNDotPEqualsD)
{
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(0, 0, 3);
    // Here d has the opposite sign to PlaneFromTriangle's: n.p = d makes this the plane z = 2,
    // which moves by 3 to z = 5. Read as n.p + d = 0 it would be z = -2, and the result would be
    // -1.
    Plane p = TransformPlane(m, Plane(Vector3(0, 0, 1), 2.0f));
    ExpectVector(p.normal, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(p.d, 5.0f);

    // Rotated: the normal goes through the 3x3 part and a point of the plane
    // moved by m still satisfies n.p = d.
    Matrix34 r;
    Matrix34::FromEuler(&r, 0.4f, -0.3f, 1.2f, 1.0f, 2.0f, 3.0f);
    Plane q(Normalise(Vector3(1, 2, 2)), 4.0f);
    // Since the normal has unit length, n.(n * d) = d, so this point lies on the plane.
    Vector3 on_plane = q.normal * q.d;
    Plane moved = TransformPlane(r, q);
    EXPECT_NEAR(Dot(moved.normal, TransformPoint(on_plane, r)), moved.d, 1e-4f);
}

TEST(LineTest, ClosestPointBetweenLines)
{
    // The result lies on the second line, not the first. Its y of 0 is outside the span from 1 to
    // 2 between the given points, so they define an endless line and not a segment.
    ExpectVector(
        ClosestPointBetweenLines(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 5), Vector3(0, 2, 5)),
        0.0f, 0.0f, 5.0f);
    // Skew lines: the x axis and a line through (2, 3, 1) along (0, 1, 1).
    ExpectVector(
        ClosestPointBetweenLines(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 3, 1), Vector3(2, 4, 2)),
        2.0f, 1.0f, -1.0f, 1e-5f);
    struct Case
    {
        Vector3 p0, p1, q0, q1;
    };
    // In both cases the cross product of the two directions is zero, so no single closest point
    // exists and the result is NaN in each component.
    const Case nan_cases[] = {
        {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(2, 1, 0)}, // parallel
        {Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0)}, // zero-length line
    };
    for (const Case& c : nan_cases)
    {
        Vector3 r = ClosestPointBetweenLines(c.p0, c.p1, c.q0, c.q1);
        EXPECT_TRUE(std::isnan(r.x) && std::isnan(r.y) && std::isnan(r.z));
    }
}

TEST(LineTest, Determinant3ExpandsAlongTheFirstColumnAndSkipsZeroFactors)
{
    const float m[9] = {2, 0, 1, 1, 3, 2, 1, 1, 1};
    EXPECT_FLOAT_EQ(Determinant3(m), 2 * (3 * 1 - 1 * 2) - 1 * (0 * 1 - 1 * 1) + 1 * (0 * 2 - 3 * 1));
    // A zero first-column factor skips its minor, even a non-number one.
    const float inf = std::numeric_limits<float>::infinity();
    // The first two minors would give NaN once multiplied by their zero factors. The last factor
    // is 1 and its minor is infinite, so the result may be infinite but not NaN.
    const float skipped[9] = {0, inf, 0, 0, 1, inf, 1, 0, 2};
    EXPECT_FALSE(std::isnan(Determinant3(skipped)));
}

TEST(LineTest, IntersectLines2DReturnsTheCrossingPoint)
{
    Vector2 r = IntersectLines2D(Vector2(0, 0), Vector2(2, 2), Vector2(0, 2), Vector2(2, 0));
    EXPECT_FLOAT_EQ(r.x, 1.0f);
    EXPECT_FLOAT_EQ(r.y, 1.0f);
    // A horizontal and a vertical line: a solution based on slopes would divide by zero on the
    // second.
    Vector2 r2 = IntersectLines2D(Vector2(0, 1), Vector2(4, 1), Vector2(3, -5), Vector2(3, 5));
    EXPECT_FLOAT_EQ(r2.x, 3.0f);
    EXPECT_FLOAT_EQ(r2.y, 1.0f);
}

TEST(RectTest, RectFromFloatsTruncatesEachFloatSum)
{
    struct IntRect
    {
        int left, top, right, bottom;
    };
    struct Case
    {
        VX3D_Rect rect;
        IntRect expected;
    };
    // The last two fields are sizes added to the position before truncation: -1.5 + 3.0 = 1.5
    // gives right = 1, while adding the truncated parts would give 2. Truncation goes towards
    // zero, so -0.9 becomes 0 and not -1.
    const Case cases[] = {
        {{-1.5f, 2.7f, 3.0f, 0.2f}, {-1, 2, 1, 2}},
        {{0.0f, 0.0f, 640.0f, 480.0f}, {0, 0, 640, 480}},
        {{10.9f, -0.9f, 0.2f, 0.95f}, {10, 0, 11, 0}},
    };
    for (const Case& c : cases)
    {
        IntRect out{};
        EXPECT_EQ(c.rect.RectFromFloats(&out), &out);
        EXPECT_EQ(out.left, c.expected.left);
        EXPECT_EQ(out.top, c.expected.top);
        EXPECT_EQ(out.right, c.expected.right);
        EXPECT_EQ(out.bottom, c.expected.bottom);
    }
}

TEST(ConstantTest, ZeroVectorAndRecordLayouts)
{
    EXPECT_EQ(ZERO_VECTOR, Vector3(0, 0, 0));
    // Four packed floats each; an extra field or padding would change the size.
    EXPECT_EQ(sizeof(Plane), 16u);
    EXPECT_EQ(sizeof(VX3D_Rect), 16u);
}

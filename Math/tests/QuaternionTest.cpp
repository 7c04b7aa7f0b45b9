// Quaternion conversions and interpolations.
#include "Math/Math3D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;

// The axis is taken by value so that it can be normalised here, and callers may pass any non-zero
// length. The half angle is what makes the result a unit quaternion for the full turn.
Quaternion AxisAngle(float angle, Vector3 axis)
{
    axis = Normalise(axis);
    const float s = std::sin(angle / 2), c = std::cos(angle / 2);
    return Quaternion{axis.x * s, axis.y * s, axis.z * s, c};
}

// For unit quaternions this is 1 when they are equal and -1 when one is the negative of the other;
// both cases are the same rotation.
float Dot4(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
} // namespace

// The trace of a rotation is 4w^2 - 1. An angle of 0.4 gives w = 0.98 and a positive trace; half
// turns give w near 0 and a trace near -1, where the largest diagonal element, belonging to the
// dominant axis, has to pick the formula.
TEST(QuaternionTest, FromMatrixInvertsToMatrixOnEveryBranch)
{
    // Rotations that reach the positive-trace branch and each largest-diagonal branch.
    const Quaternion cases[] = {
        AxisAngle(0.4f, Vector3(1, 2, 3)),
        AxisAngle(kPi, Vector3(1, 0, 0)),
        AxisAngle(kPi, Vector3(0, 1, 0)),
        AxisAngle(kPi, Vector3(0, 0, 1)),
        AxisAngle(2.9f, Vector3(1, 1, 0.2f)),
        AxisAngle(3.0f, Vector3(-0.3f, 0.2f, 1)),
        Quaternion{0, 0, 0, 1},
    };
    for (const Quaternion& q : cases)
    {
        Matrix34 m;
        Quaternion::ToMatrix(&m, q);
        EXPECT_TRUE(Matrix34::IsOrthonormal(m));
        Quaternion back;
        Quaternion::FromMatrix(&back, m);
        // q or -q.
        EXPECT_NEAR(std::fabs(Dot4(q, back)), 1.0f, 1e-5f);
    }
}

TEST(QuaternionTest, ToMatrixAgreesWithAxisAngleMatrices)
{
    Matrix34 from_q, rz;
    Quaternion::ToMatrix(&from_q, AxisAngle(0.7f, Vector3(0, 0, 1)));
    // The angle is negated because the two builders use opposite turning senses; code that mixes
    // them must do the same.
    Matrix34::RotationZ(&rz, -0.7f);
    // The quaternion matrix turns the other way round its axis from RotationZ.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(from_q.Data()[i], rz.Data()[i], 1e-5f) << i;
    }
    Matrix34 zero;
    // The products of the components vanish, leaving the ones on the diagonal, so a zero
    // quaternion gives the identity exactly.
    Quaternion::ToMatrix(&zero, Quaternion{0, 0, 0, 0});
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(zero.Data()[i], IDENTITY_MATRIX.Data()[i]);
    }
    Matrix34 aa;
    // FromAxisAngle shares the quaternion's turning sense, so its angle is not negated.
    Matrix34::FromAxisAngle(&aa, 0.7f, 0, 0, 1);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(aa.Data()[i], from_q.Data()[i], 1e-6f);
    }
}

TEST(QuaternionTest, NormaliseClampsTinySquaredLengths)
{
    // The squared length 0.000001 is raised to 0.0001, so the divisor is 0.01 and w becomes 0.001
    // / 0.01 = 0.1, not 1.
    Quaternion q{0, 0, 0, 0.001f};
    Quaternion::Normalise(&q);
    EXPECT_NEAR(q.w, 0.1f, 1e-6f);
    // An ordinary case: 1 + 4 + 4 + 16 = 25, so the length is 5 and x becomes 0.2.
    Quaternion r{1, 2, 2, 4};
    Quaternion::Normalise(&r);
    EXPECT_NEAR(Dot4(r, r), 1.0f, 1e-6f);
    EXPECT_NEAR(r.x, 0.2f, 1e-6f);
}

TEST(QuaternionTest, SlerpTakesTheShortArc)
{
    const Quaternion a = AxisAngle(0.3f, Vector3(0, 1, 0));
    // The same rotation as a with dot product -1. Once the sign is flipped the arc has no length,
    // so the result must stay at a for each t; without the flip it would wander through other
    // rotations.
    const Quaternion neg{-a.x, -a.y, -a.z, -a.w};
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        Quaternion r;
        Quaternion::Slerp(&r, a, neg, t);
        EXPECT_NEAR(r.x, a.x, 1e-6f);
        EXPECT_NEAR(r.y, a.y, 1e-6f);
        EXPECT_NEAR(r.w, a.w, 1e-6f);
    }
    const Quaternion b = AxisAngle(1.3f, Vector3(0, 1, 0));
    Quaternion mid;
    Quaternion::Slerp(&mid, a, b, 0.5f);
    // Both ends turn about the same axis, so halfway between 0.3 and 1.3 is simply 0.8.
    const Quaternion expected = AxisAngle(0.8f, Vector3(0, 1, 0));
    EXPECT_NEAR(Dot4(mid, expected), 1.0f, 1e-5f);
    // The far representation of b gives the same short-arc result.
    Quaternion via_negative;
    Quaternion::Slerp(&via_negative, a, Quaternion{-b.x, -b.y, -b.z, -b.w}, 0.5f);
    EXPECT_NEAR(Dot4(via_negative, expected), 1.0f, 1e-5f);
    // Writing into an input.
    Quaternion in_place = a;
    // The first input is overwritten, so its components have to be read before the matching
    // results are stored.
    Quaternion::Slerp(&in_place, in_place, b, 0.5f);
    EXPECT_NEAR(Dot4(in_place, expected), 1.0f, 1e-5f);
}

TEST(QuaternionTest, SlerpRenormalisedStaysNearUnitLength)
{
    const Quaternion a = AxisAngle(0.2f, Vector3(1, 0, 0));
    const Quaternion b = AxisAngle(1.4f, Vector3(1, 0, 0));
    Quaternion r;
    Quaternion::SlerpRenormalised(&r, a, b, 0.5f);
    EXPECT_NEAR(Dot4(r, AxisAngle(0.8f, Vector3(1, 0, 0))), 1.0f, 1e-4f);
    // Nearly opposite inputs turn through a perpendicular and stay unit length.
    const Quaternion opposite{-a.x, -a.y, -a.z, -a.w};
    // Here the dot product is -1 and the sine of the angle between the inputs is near 0, so the
    // usual weights, which divide by it, cannot be used.
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
    {
        Quaternion::SlerpRenormalised(&r, a, opposite, t);
        EXPECT_NEAR(std::sqrt(Dot4(r, r)), 1.0f, 2e-4f) << t;
    }
    Quaternion::SlerpRenormalised(&r, a, opposite, 0.0f);
    // At t = 0 the turn has not begun, so the result is still a, with the same sign.
    EXPECT_NEAR(Dot4(r, a), 1.0f, 1e-4f);
}

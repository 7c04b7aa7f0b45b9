// Orientation builders: frames along a direction, spin, mouse-drag rotation.
#include "Math/Math3D.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A tolerance of 0 turns this into an exact comparison, which some tests below ask for.
void ExpectVector(const Vector3& v, const Vector3& e, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// Three unit lengths and three zero dot products are both needed: IsOrthonormal looks at lengths
// only and would let a sheared frame through.
void ExpectOrthonormalFrame(const Matrix34& m)
{
    EXPECT_NEAR(Length(m.X), 1.0f, 1e-5f);
    EXPECT_NEAR(Length(m.Y), 1.0f, 1e-5f);
    EXPECT_NEAR(Length(m.Z), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot(m.X, m.Y), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot(m.X, m.Z), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot(m.Y, m.Z), 0.0f, 1e-5f);
}
} // namespace

TEST(OrientationTest, FromPositionDirectionAimsZAlongTheDirection)
{
    ReportCapture reports;
    Matrix34 m;
    // The direction has length 5 and Z must still come out as a unit vector, so callers need not
    // normalise it.
    Matrix34::FromPositionDirection(&m, Vector3(1, 2, 3), Vector3(0, 0, 5));
    ExpectVector(m.X, Vector3(1, 0, 0));
    ExpectVector(m.Y, Vector3(0, 1, 0));
    ExpectVector(m.Z, Vector3(0, 0, 1));
    ExpectVector(m.T, Vector3(1, 2, 3));

    // Straight up there is no horizontal right-hand vector to derive, so X is the world X axis and
    // Y = Z x X = (0, 0, -1).
    Matrix34::FromPositionDirection(&m, ZERO_VECTOR, Vector3(0, 1, 0));
    ExpectVector(m.X, Vector3(1, 0, 0));
    ExpectVector(m.Y, Vector3(0, 0, -1));
    ExpectVector(m.Z, Vector3(0, 1, 0));

    // A general direction: X horizontal, frame orthonormal.
    Matrix34::FromPositionDirection(&m, ZERO_VECTOR, Vector3(3, -1, 2));
    ExpectVector(m.Z, Normalise(Vector3(3, -1, 2)));
    // X has no vertical part, which means the frame is built without roll.
    EXPECT_NEAR(m.X.y, 0.0f, 1e-6f);
    ExpectOrthonormalFrame(m);
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(OrientationTest, NearVerticalDirectionsStillGiveAnOrthonormalFrame)
{
    // Within about 8 degrees of vertical X starts from the world X axis; it is
    // made orthogonal to Z so that the frame stays a rotation.
    const Vector3 directions[] = {Vector3(0.1f, 1.0f, 0.05f), Vector3(-0.12f, -1.0f, 0.0f),
                                  Vector3(0.0f, 2.0f, 0.2f)};
    for (const Vector3& d : directions)
    {
        Matrix34 m;
        Matrix34::FromPositionDirection(&m, ZERO_VECTOR, d);
        ExpectVector(m.Z, Normalise(d));
        ExpectOrthonormalFrame(m);
        // X stays close to the world axis it started from; making it orthogonal to Z tilts it only
        // slightly.
        EXPECT_GT(m.X.x, 0.9f);
    }
}

TEST(OrientationTest, ZeroDirectionIsReportedAndGivesTheIdentityRotation)
{
    ReportCapture reports;
    Matrix34 m;
    Matrix34::FromPositionDirection(&m, Vector3(4, 5, 6), ZERO_VECTOR);
    // The file and number must match what the assertion reports about itself, and a count of 1
    // shows that a single call reports once.
    EXPECT_EQ(reports.CountAssertions("Math/Math3D.cpp", 607), 1);
    ExpectVector(m.X, Vector3(1, 0, 0), 0.0f);
    ExpectVector(m.Y, Vector3(0, 1, 0), 0.0f);
    ExpectVector(m.Z, Vector3(0, 0, 1), 0.0f);
    // The position is still stored when the direction is unusable, so the caller gets a complete
    // matrix.
    ExpectVector(m.T, Vector3(4, 5, 6), 0.0f);
}

// Here the direction goes into Y, not Z. X is direction x up = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0),
// and Z = X x Y then comes back to the up vector (0, 1, 0).
TEST(OrientationTest, FromDirectionUp)
{
    Matrix34 m;
    Matrix34::FromDirectionUp(&m, Vector3(0, 0, 2), Vector3(0, 1, 0));
    ExpectVector(m.Y, Vector3(0, 0, 1));
    ExpectVector(m.X, Vector3(-1, 0, 0));
    ExpectVector(m.Z, Cross(m.X, m.Y));
    ExpectVector(m.T, ZERO_VECTOR);
}

TEST(OrientationTest, ApplyAngularVelocitySpinsInTheLocalFrame)
{
    Matrix34 m;
    Matrix34::FromEuler(&m, 0.2f, 0.4f, 0.6f, 5, 6, 7);
    Matrix34 out;
    // With no rates the step must leave the matrix as it was, whatever the time.
    Matrix34::ApplyAngularVelocity(&out, m, 0, 0, 0, 0.5f);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(out.Data()[i], m.Data()[i], 1e-6f);
    }
    Matrix34::ApplyAngularVelocity(&out, m, 1.0f, -2.0f, 0.5f, 0.1f);
    Matrix34 r, expected;
    // Each angle is minus rate times time: 1.0 * 0.1 gives -0.1, -2.0 * 0.1 gives 0.2 and 0.5 *
    // 0.1 gives -0.05.
    Matrix34::FromEuler(&r, -0.1f, 0.2f, -0.05f, 0, 0, 0);
    // The spin is the left operand and so acts first, in the object's own axes, before m places
    // the object. Because r has no translation, the product keeps m.T.
    Matrix34::Multiply(&expected, r, m);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(out.Data()[i], expected.Data()[i], 1e-6f);
    }
    ExpectVector(out.T, m.T, 0.0f);
    // In place, as the debris chunks call it.
    Matrix34 spin = m;
    Matrix34::ApplyAngularVelocity(&spin, spin, 1.0f, -2.0f, 0.5f, 0.1f);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(spin.Data()[i], expected.Data()[i], 1e-6f);
    }
}

TEST(OrientationTest, FromAxisXYTurnsZOntoTheDragDirection)
{
    Matrix34 m;
    // Without a drag there is no axis to turn about, and the result must be the identity exactly,
    // not merely close to it.
    Matrix34::FromAxisXY(&m, 0, 0, 100);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(m.Data()[i], IDENTITY_MATRIX.Data()[i]);
    }
    // A drag as long as the third argument turns Z by 45 degrees, since Z ends along (100, 0,
    // 100).
    Matrix34::FromAxisXY(&m, 100, 0, 100);
    ExpectVector(TransformDirection(Vector3(0, 0, 1), m), Vector3(0.70710678f, 0, 0.70710678f));
    Matrix34::FromAxisXY(&m, 30, -40, 100);
    ExpectVector(TransformDirection(Vector3(0, 0, 1), m), Normalise(Vector3(30, -40, 100)));
    ExpectOrthonormalFrame(m);
}

TEST(OrientationTest, FromPositionDirectionAcceptsRowsOfItsOwnOutput)
{
    Matrix34 expected;
    Matrix34::FromPositionDirection(&expected, Vector3(1, 2, 3), Vector3(3, -1, 2));
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(3, -1, 2); // the direction, stored where the position goes
    m.Z = Vector3(1, 2, 3);  // the position, stored where Z goes
    // Both inputs are references into the matrix being written. Storing Z or T before both have
    // been read would replace the position or the direction halfway through, so the function has
    // to take what it needs first.
    Matrix34::FromPositionDirection(&m, m.Z, m.T);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_FLOAT_EQ(m.Data()[i], expected.Data()[i]) << i;
    }
}

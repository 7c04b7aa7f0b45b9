// Matrix34 products, inverses, tests, Euler rotations and the scalar helpers.
#include "Math/Math3D.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// As a float this is not exactly pi, so quarter turns leave residues near 1e-7 where a zero is
// expected. The comparisons below therefore allow a tolerance.
constexpr float kPi = 3.14159265358979f;

void ExpectVector(const Vector3& v, const Vector3& e, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, e.x, tolerance);
    EXPECT_NEAR(v.y, e.y, tolerance);
    EXPECT_NEAR(v.z, e.z, tolerance);
}

// Data() is read as twelve consecutive floats, rows X, Y, Z and then T, so elements 9 to 11 in a
// failure message are the translation.
void ExpectMatrix(const Matrix34& m, const Matrix34& e, float tolerance = 1e-5f)
{
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_NEAR(m.Data()[i], e.Data()[i], tolerance) << "element " << i;
    }
}

Matrix34 Translation(float x, float y, float z)
{
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(x, y, z);
    return m;
}
} // namespace

// Points are row vectors multiplied from the left, so order shows on the origin. Through ab it
// moves to (1, 0, 0) and then turns to (0, 1, 0); through ba the turn leaves it alone and it ends
// at (1, 0, 0).
TEST(Matrix34Test, MultiplyAppliesTheFirstMatrixFirst)
{
    Matrix34 a = Translation(1, 0, 0);
    Matrix34 b;
    Matrix34::RotationZ(&b, kPi / 2);
    Matrix34 ab, ba;
    Matrix34::Multiply(&ab, a, b);
    Matrix34::Multiply(&ba, b, a);
    ExpectVector(TransformPoint(ZERO_VECTOR, ab), Vector3(0, 1, 0));
    ExpectVector(TransformPoint(ZERO_VECTOR, ba), Vector3(1, 0, 0));
    // Any point: (p a) b.
    Vector3 p(0.3f, -2.0f, 4.0f);
    ExpectVector(TransformPoint(p, ab), TransformPoint(TransformPoint(p, a), b));
}

// The output may be either operand. Both sides are tried because a product that wrote elements
// before it had read them could survive one kind of overlap and spoil the other.
TEST(Matrix34Test, MultiplyAndInverseMayWriteIntoAnInput)
{
    Matrix34 a, b;
    Matrix34::FromEuler(&a, 0.2f, 0.5f, -0.7f, 1, 2, 3);
    Matrix34::FromEuler(&b, -1.1f, 0.3f, 0.4f, -4, 0, 2);
    Matrix34 expected;
    Matrix34::Multiply(&expected, a, b);
    Matrix34 left = a;
    Matrix34::Multiply(&left, left, b);
    ExpectMatrix(left, expected);
    Matrix34 right = b;
    Matrix34::Multiply(&right, a, right);
    ExpectMatrix(right, expected);

    // The separate result is the reference. An in-place inverse has the same hazard, since the
    // rotation elements trade places and the new translation depends on the old rows.
    Matrix34 inverse;
    Matrix34::InverseRigid(&inverse, a);
    Matrix34 in_place = a;
    Matrix34::InverseRigid(&in_place, in_place);
    ExpectMatrix(in_place, inverse);
}

TEST(Matrix34Test, InverseRigidUndoesARotationWithTranslationButNotAScale)
{
    Matrix34 m;
    Matrix34::FromEuler(&m, 0.3f, -0.7f, 1.1f, 1, 2, 3);
    Matrix34 inv, product;
    Matrix34::InverseRigid(&inv, m);
    Matrix34::Multiply(&product, m, inv);
    ExpectMatrix(product, IDENTITY_MATRIX);

    Matrix34 scaled = m;
    scaled.X *= 2.0f;
    scaled.Y *= 2.0f;
    scaled.Z *= 2.0f;
    Matrix34::InverseRigid(&inv, scaled);
    Matrix34::Multiply(&product, scaled, inv);
    // A real inverse would bring X.x back to 1. Treating the transpose as the inverse gives 2 * 2
    // = 4 for rows of length 2, so a miss of more than 0.5 marks the rigid-only contract that
    // callers must respect.
    EXPECT_GT(std::fabs(product.X.x - 1.0f), 0.5f);
}

TEST(Matrix34Test, IsOrthonormalTestsRowLengthsOnly)
{
    struct Case
    {
        float length;
        bool expected;
    };
    // The lengths sit on both sides of a tolerance of 0.01 around 1, avoiding the exact edge,
    // where float rounding would decide.
    const Case cases[] = {{1.0f, true}, {1.009f, true}, {0.991f, true}, {1.011f, false}, {0.989f, false}};
    for (const Case& c : cases)
    {
        for (int row = 0; row < 3; ++row)
        {
            Matrix34 m = IDENTITY_MATRIX;
            // The pointers let the loop stretch one row at a time while the other two stay unit
            // length, so a test that skipped a row would be caught.
            Vector3* rows[3] = {&m.X, &m.Y, &m.Z};
            *rows[row] *= c.length;
            EXPECT_EQ(Matrix34::IsOrthonormal(m), c.expected) << "length " << c.length << " row " << row;
        }
    }
    // A shear with unit rows passes: angles are not tested.
    Matrix34 sheared = IDENTITY_MATRIX;
    // Y becomes about (0.707, 0.707, 0), whose dot product with X is 0.707 instead of 0.
    sheared.Y = Normalise(Vector3(1, 1, 0));
    EXPECT_TRUE(Matrix34::IsOrthonormal(sheared));
}

TEST(Matrix34Test, HasUniformScale)
{
    float scale = 0.0f;
    Matrix34 m = IDENTITY_MATRIX;
    EXPECT_TRUE(Matrix34::HasUniformScale(m, &scale));
    EXPECT_EQ(scale, 1.0f);
    // One row of length 1.005 still counts as uniform, and the scale handed back is exactly 1, not
    // a measured 1.005.
    m.X *= 1.005f;
    EXPECT_TRUE(Matrix34::HasUniformScale(m, &scale));
    EXPECT_EQ(scale, 1.0f); // within 0.01 of 1 counts as unscaled

    // The scale is measured from the rows, so it has to be found on a rotated matrix too, where it
    // is not visible on the diagonal.
    Matrix34 r;
    Matrix34::FromEuler(&r, 0.5f, 0.2f, 0.1f);
    r.X *= 3.0f;
    r.Y *= 3.0f;
    r.Z *= 3.0f;
    EXPECT_TRUE(Matrix34::HasUniformScale(r, &scale));
    EXPECT_NEAR(scale, 3.0f, 1e-5f);
    // The Y row is now 3.3 long against 3 for the others, too far apart to be one scale.
    r.Y *= 1.1f;
    EXPECT_FALSE(Matrix34::HasUniformScale(r, &scale));
}

TEST(Matrix34Test, FromEulerIsRollThenPitchThenYaw)
{
    Matrix34 m;
    // Set before the call because the three-angle form writes the rotation rows only; the check
    // below relies on this value surviving.
    m.T = Vector3(7, 8, 9);
    Matrix34::FromEuler(&m, 0, 0, 0);
    ExpectVector(m.X, Vector3(1, 0, 0));
    ExpectVector(m.Y, Vector3(0, 1, 0));
    ExpectVector(m.Z, Vector3(0, 0, 1));
    ExpectVector(m.T, Vector3(7, 8, 9)); // the short form keeps the translation

    // The second angle is yaw about Y, and a positive quarter turn carries +Z to +X.
    Matrix34::FromEuler(&m, 0, kPi / 2, 0);
    ExpectVector(TransformDirection(Vector3(0, 0, 1), m), Vector3(1, 0, 0));

    // Against the single-axis rotations: Rz(c) Rx(a) Ry(b).
    const float a = 0.3f, b = -0.7f, c = 1.1f;
    Matrix34 rx, ry, rz, zx, expected;
    Matrix34::RotationX(&rx, a);
    Matrix34::RotationY(&ry, b);
    Matrix34::RotationZ(&rz, c);
    // Multiply applies its left operand first, so rz, then rx, then ry spells out roll, pitch,
    // yaw. Swapping operands here would test another convention.
    Matrix34::Multiply(&zx, rz, rx);
    Matrix34::Multiply(&expected, zx, ry);
    Matrix34::FromEuler(&m, a, b, c, 1, 2, 3);
    // The single-axis products carry no translation, while the six-number form of FromEuler also
    // sets T.
    expected.T = Vector3(1, 2, 3);
    ExpectMatrix(m, expected);

    Matrix34 py;
    // Pitch and yaw alone must match a full Euler build with zero roll, translation included.
    Matrix34::FromPitchYaw(&py, a, b);
    Matrix34 e2;
    Matrix34::FromEuler(&e2, a, b, 0, 0, 0, 0);
    ExpectMatrix(py, e2);
}

// Pins the sign of each axis: X turns +Y to +Z, Y turns +X to -Z, and Z turns +X to +Y. The Euler
// tests build on these directions.
TEST(Matrix34Test, SingleAxisRotationsTurnTheExpectedWay)
{
    Matrix34 m;
    Matrix34::RotationX(&m, kPi / 2);
    ExpectVector(TransformPoint(Vector3(0, 1, 0), m), Vector3(0, 0, 1));
    Matrix34::RotationY(&m, kPi / 2);
    ExpectVector(TransformPoint(Vector3(1, 0, 0), m), Vector3(0, 0, -1));
    Matrix34::RotationZ(&m, kPi / 2);
    ExpectVector(TransformPoint(Vector3(1, 0, 0), m), Vector3(0, 1, 0));
    ExpectVector(m.T, ZERO_VECTOR);
}

TEST(Matrix34Test, ToEulerInvertsFromEulerAndHandlesStraightUp)
{
    struct Case
    {
        float a, b, c;
    };
    // The pitches stay inside plus or minus pi / 2 (1.5 is just under 1.5708) and the other angles
    // inside plus or minus pi. Outside those ranges another triple describes the same rotation,
    // and the angles could not be compared one by one.
    const Case cases[] = {{0.3f, -0.7f, 1.1f}, {-1.2f, 2.5f, -0.4f}, {0.0f, 0.0f, 0.0f}, {1.5f, -3.0f, 2.9f}};
    for (const Case& k : cases)
    {
        Matrix34 m;
        Matrix34::FromEuler(&m, k.a, k.b, k.c);
        float a, b, c;
        Matrix34::ToEuler(m, &a, &b, &c);
        EXPECT_NEAR(a, k.a, 1e-4f);
        EXPECT_NEAR(b, k.b, 1e-4f);
        EXPECT_NEAR(c, k.c, 1e-4f);
    }
    // Straight up: roll folds into yaw, c = 0, and the rotation is the same.
    Matrix34 up;
    // At this pitch roll and yaw turn about the same line, so only their difference survives: yaw
    // 0.4 with roll 0.25 is the same rotation as yaw 0.4 - 0.25 = 0.15 with roll 0.
    Matrix34::FromEuler(&up, kPi / 2, 0.4f, 0.25f);
    float a, b, c;
    Matrix34::ToEuler(up, &a, &b, &c);
    EXPECT_EQ(c, 0.0f);
    EXPECT_NEAR(a, kPi / 2, 1e-6f);
    Matrix34 back;
    Matrix34::FromEuler(&back, a, b, c);
    // Neither matrix had its translation written by the short FromEuler, so back.T is placed on
    // both sides and the comparison is about the rotation rows. The tolerance is wider because the
    // angles are recovered close to the pole.
    ExpectMatrix(back, Matrix34(up.X, up.Y, up.Z, back.T), 1e-3f);
    Matrix34 down;
    Matrix34::FromEuler(&down, -kPi / 2, 0.0f, 0.0f);
    Matrix34::ToEuler(down, &a, &b, &c);
    EXPECT_NEAR(a, -kPi / 2, 1e-6f);
}

// Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -0.5 gives 0. Input that an
// int cannot hold, such as 3e9 against a limit of 2147483647, gives INT32_MIN, and so does a
// non-number.
TEST(MathScalarTest, FloatToIntRoundsHalfToEvenByDefault)
{
    struct Case
    {
        float in;
        int out;
    };
    const Case cases[] = {{2.5f, 2}, {3.5f, 4},  {-2.5f, -2},       {2.4f, 2},
                          {2.6f, 3}, {-0.5f, 0}, {1e9f, 1000000000}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(FloatToInt(c.in), c.out) << c.in;
    }
    EXPECT_EQ(FloatToInt(MATH_NAN), INT32_MIN);
    EXPECT_EQ(FloatToInt(3e9f), INT32_MIN);
}

TEST(MathScalarTest, ConstantsHaveTheirExactValues)
{
    std::uint32_t bits;
    // A non-number compares unequal even to itself, so the bits are copied out and compared as an
    // integer. This also pins the sign bit, which isnan would not show.
    std::memcpy(&bits, &MATH_NAN, sizeof(bits));
    EXPECT_EQ(bits, 0xFFC00000u);
    EXPECT_TRUE(std::isnan(MATH_NAN));
    const float expected[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(IDENTITY_MATRIX.Data()[i], expected[i]);
    }
    SinCosResult sc = SinCos(0.5f);
    EXPECT_FLOAT_EQ(sc.sine, std::sin(0.5f));
    EXPECT_FLOAT_EQ(sc.cosine, std::cos(0.5f));
    EXPECT_DOUBLE_EQ(InverseSqrt(4.0), 0.5);
}

TEST(MathScalarTest, InverseSqrtTableHoldsLeadingMantissaBits)
{
    // The table is filled at run time, so this call has to come before its entries are read.
    InitInverseSqrtTable();
    const unsigned char* table = GetInverseSqrtTable();
    // For x = 1 the result is exactly 1, whose mantissa fraction is 0, yet the entry is held at
    // 255. That keeps it in line with its neighbour: x = 1 + 1/128 gives 1.9922 * 2^-1, and 0.9922
    // * 256 = 254.
    EXPECT_EQ(table[128], 255);
    // x = 1 + 64/128 = 1.5: 1/sqrt(1.5) = 0.8165 = 1.633 * 2^-1, mantissa .633 * 256 = 162.
    EXPECT_EQ(table[192], 162);
    // x = 0.5: 1/sqrt(0.5) = 1.41421 = 1.41421 * 2^0, mantissa .41421 * 256 = 106.
    EXPECT_EQ(table[0], 106);
    // Entries fall as x grows within each half.
    for (int i = 1; i < 128; ++i)
    {
        EXPECT_LE(table[i], table[i - 1]) << i;
    }
    // The halves are checked apart because the values jump between them: the lower half falls from
    // 106 towards 0 as x nears 1, and the upper half starts again at 255.
    for (int i = 130; i < 256; ++i)
    {
        EXPECT_LE(table[i], table[i - 1]) << i;
    }
}

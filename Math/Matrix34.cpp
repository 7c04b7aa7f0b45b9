// Matrix34 products, inverses, tests and the Euler-angle rotations.
// Every operation that writes out computes into a temporary first, so callers
// may pass an input as out.
#include "Math/Matrix34.h"

#include "Math/MathScalar.h"

#include <cmath>

namespace
{
// v.x B.X + v.y B.Y + v.z B.Z
Vector3 RowTimes(const Vector3& v, const Matrix34& b)
{
    return Vector3(v.x * b.X.x + v.y * b.Y.x + v.z * b.Z.x, v.x * b.X.y + v.y * b.Y.y + v.z * b.Z.y,
                   v.x * b.X.z + v.y * b.Y.z + v.z * b.Z.z);
}

constexpr float kUnitTolerance = 0.01f;
} // namespace

void Matrix34::Multiply(Matrix34* out, const Matrix34& a, const Matrix34& b)
{
    Matrix34 r;
    r.X = RowTimes(a.X, b);
    r.Y = RowTimes(a.Y, b);
    r.Z = RowTimes(a.Z, b);
    // Row T of a is a point, so it also takes b's translation; rows X, Y and Z are directions and
    // do not.
    r.T = RowTimes(a.T, b) + b.T;
    *out = r;
}

void Matrix34::InverseRigid(Matrix34* out, const Matrix34& m)
{
    Matrix34 r;
    // The transpose undoes a rotation only while the rows are orthonormal. T is then turned back
    // and negated: with X = (0,1,0), Y = (-1,0,0) and T = (5,0,0) the new T is (0,5,0), and the
    // point (5,0,0) returns to the origin.
    r.X = Vector3(m.X.x, m.Y.x, m.Z.x);
    r.Y = Vector3(m.X.y, m.Y.y, m.Z.y);
    r.Z = Vector3(m.X.z, m.Y.z, m.Z.z);
    r.T = Vector3(-Dot(m.T, m.X), -Dot(m.T, m.Y), -Dot(m.T, m.Z));
    *out = r;
}

bool Matrix34::IsOrthonormal(const Matrix34& m)
{
    const Vector3* rows[3] = {&m.X, &m.Z, &m.Y};
    for (const Vector3* row : rows)
    {
        float length = Length(*row);
        // Written as a negated <= so that a NaN length fails the test too.
        if (!(std::fabs(length - 1.0f) <= kUnitTolerance))
        {
            return false;
        }
    }
    return true;
}

// Y and Z are each compared with X, not with each other: lengths 2.0, 2.005 and 1.995 pass and
// give 2.0. On false, *scale is left unwritten; scale may be null.
bool Matrix34::HasUniformScale(const Matrix34& m, float* scale)
{
    float s = Length(m.X);
    if (std::fabs(s - Length(m.Z)) > kUnitTolerance)
    {
        return false;
    }
    if (std::fabs(s - Length(m.Y)) > kUnitTolerance)
    {
        return false;
    }
    if (scale != nullptr)
    {
        *scale = std::fabs(s - 1.0f) <= kUnitTolerance ? 1.0f : s;
    }
    return true;
}

void Matrix34::FromEuler(Matrix34* out, float a, float b, float c)
{
    SinCosResult roll = SinCos(c);
    SinCosResult pitch = SinCos(a);
    SinCosResult yaw = SinCos(b);
    const float sa = pitch.sine, ca = pitch.cosine;
    const float sb = yaw.sine, cb = yaw.cosine;
    const float sc = roll.sine, cc = roll.cosine;
    out->X = Vector3(cb * cc + sa * sb * sc, ca * sc, sa * cb * sc - sb * cc);
    out->Y = Vector3(sa * sb * cc - cb * sc, ca * cc, sa * cb * cc + sb * sc);
    out->Z = Vector3(ca * sb, -sa, ca * cb);
}

void Matrix34::FromEuler(Matrix34* out, float a, float b, float c, float tx, float ty, float tz)
{
    FromEuler(out, a, b, c);
    out->T = Vector3(tx, ty, tz);
}

// Unlike the three-angle FromEuler, this also clears the translation.
void Matrix34::FromPitchYaw(Matrix34* out, float a, float b)
{
    FromEuler(out, a, b, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Reads back the elements FromEuler wrote: Z.y is -sin a, while cos a is a common factor of both
// arguments in each atan2 and cancels. The rows must have unit length, since asin takes Z.y as it
// stands.
void Matrix34::ToEuler(const Matrix34& m, float* a, float* b, float* c)
{
    const float s = -m.Z.y;
    // Near the poles cos a is close to 0 and the atan2 arguments lose their meaning. The limit
    // also keeps values that rounding pushed past 1 away from asin. Below, at a = +90 degrees, the
    // yaw returned is b - c; at -90 degrees it is b + c.
    if (std::fabs(s) < 0.9999f)
    {
        *a = std::asin(s);
        *b = std::atan2(m.Z.x, m.Z.z);
        *c = std::atan2(m.X.y, m.Y.y);
        return;
    }
    // Looking straight up or down: the roll folds into the yaw.
    *c = 0.0f;
    *b = std::atan2(-m.X.z, m.X.x);
    *a = s < 0.0f ? -1.57079632679489661923f : 1.57079632679489661923f;
}

// A positive angle turns Y towards Z, as FromEuler does with a alone; RotationY turns Z towards X,
// and RotationZ turns X towards Y.
void Matrix34::RotationX(Matrix34* out, float angle)
{
    SinCosResult sc = SinCos(angle);
    *out = Matrix34(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, sc.cosine, sc.sine),
                    Vector3(0.0f, -sc.sine, sc.cosine), ZERO_VECTOR);
}

void Matrix34::RotationY(Matrix34* out, float angle)
{
    SinCosResult sc = SinCos(angle);
    *out = Matrix34(Vector3(sc.cosine, 0.0f, -sc.sine), Vector3(0.0f, 1.0f, 0.0f),
                    Vector3(sc.sine, 0.0f, sc.cosine), ZERO_VECTOR);
}

void Matrix34::RotationZ(Matrix34* out, float angle)
{
    SinCosResult sc = SinCos(angle);
    *out = Matrix34(Vector3(sc.cosine, sc.sine, 0.0f), Vector3(-sc.sine, sc.cosine, 0.0f),
                    Vector3(0.0f, 0.0f, 1.0f), ZERO_VECTOR);
}

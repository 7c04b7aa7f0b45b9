// Orientation builders of the math library: frames aimed along a direction,
// angular-velocity spin, the mouse-drag rotation and axis-angle rotations.
#include "Math/Math3D.h"

#include "VX3D_Util.h"

#include <cmath>

void Matrix34::FromAxisAngle(Matrix34* out, float angle, float ax, float ay, float az)
{
    SinCosResult half = SinCos(angle * 0.5f);
    Quaternion q{half.sine * ax, half.sine * ay, half.sine * az, half.cosine};
    Quaternion::ToMatrix(out, q);
}

void Matrix34::FromPositionDirection(Matrix34* out, const Vector3& position_in, const Vector3& direction_in)
{
    // Copies: callers may pass rows of out itself.
    const Vector3 position = position_in;
    const Vector3 direction = direction_in;
    const bool usable = std::fabs(direction.x) + std::fabs(direction.y) + std::fabs(direction.z) > 0.0001f;
    VX3D_ASSERT_AT(usable, "Math/Math3D.cpp", 607);
    out->T = position;
    if (!usable)
    {
        // No direction to aim along: a valid frame instead of non-numbers.
        out->X = IDENTITY_MATRIX.X;
        out->Y = IDENTITY_MATRIX.Y;
        out->Z = IDENTITY_MATRIX.Z;
        return;
    }
    Vector3 z = direction / Length(direction);
    Vector3 x;
    if (z.x * z.x + z.z * z.z < 0.02f)
    {
        // Within about 8 degrees of vertical: start from the world X axis and
        // take out its part along Z so that the frame stays orthonormal.
        x = Vector3(1.0f, 0.0f, 0.0f);
        x = Normalise(x - z * Dot(x, z));
    }
    else
    {
        x = Normalise(Vector3(z.z, 0.0f, -z.x));
    }
    out->X = x;
    out->Y = Cross(z, x);
    out->Z = z;
}

void Matrix34::FromDirectionUp(Matrix34* out, const Vector3& direction, const Vector3& up)
{
    Vector3 d = Normalise(direction);
    Vector3 x = Normalise(Cross(d, up));
    out->X = x;
    out->Y = d;
    out->Z = Cross(x, d);
    out->T = ZERO_VECTOR;
}

void Matrix34::ApplyAngularVelocity(Matrix34* out, const Matrix34& m, float wx, float wy, float wz, float dt)
{
    Matrix34 r;
    FromEuler(&r, -wx * dt, -wy * dt, -wz * dt, 0.0f, 0.0f, 0.0f);
    Multiply(out, r, m);
}

void Matrix34::FromAxisXY(Matrix34* out, float x, float y, float d)
{
    const float l = std::sqrt(x * x + y * y);
    if (l < 0.00001f)
    {
        *out = IDENTITY_MATRIX;
        return;
    }
    const float dist = std::sqrt(l * l + d * d);
    const float ux = -y / l;
    const float uy = x / l;
    const float c = d / dist;
    const float s = l / dist;
    const float k = 1.0f - c;
    out->X = Vector3(c + k * ux * ux, k * ux * uy, -s * uy);
    out->Y = Vector3(k * ux * uy, c + k * uy * uy, s * ux);
    out->Z = Vector3(s * uy, -s * ux, c);
    out->T = ZERO_VECTOR;
}

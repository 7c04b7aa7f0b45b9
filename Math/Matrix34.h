// The affine transform that every node, instance, camera, light and particle
// carries: rows X, Y, Z of the 3x3 rotation-and-scale part, then the translation
// row T. Row vectors: p' = p.x X + p.y Y + p.z Z + T. Left-handed, radians.
// As 4x4: rows (X,0), (Y,0), (Z,0), (T,1). Files hold the twelve floats in order.
#pragma once

#include "Math/Vector.h"

struct Matrix34
{
    Vector3 X, Y, Z; // rotation and scale rows
    Vector3 T;       // translation row

    Matrix34() = default; // twelve floats left unset
    constexpr Matrix34(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t)
        : X(x), Y(y), Z(z), T(t)
    {
    }

    float* Data() { return &X.x; }
    const float* Data() const { return &X.x; }

    // out = a then b. Safe when out is a or b (computed into a temporary).
    static void Multiply(Matrix34* out, const Matrix34& a, const Matrix34& b);

    // Inverse of rotation-plus-translation (scale not handled). Safe in place.
    static void InverseRigid(Matrix34* out, const Matrix34& m);

    // Each of X, Z, Y has length within 0.01 of 1; angles are not tested.
    static bool IsOrthonormal(const Matrix34& m);

    // Rows of equal length within 0.01; *scale = 1 when that length is within
    // 0.01 of 1, else the length of X.
    static bool HasUniformScale(const Matrix34& m, float* scale);

    // Rotation Rz(c) Rx(a) Ry(b): roll first, then pitch (a, about X), then yaw
    // (b, about Y). The first form leaves out's translation untouched.
    static void FromEuler(Matrix34* out, float a, float b, float c);
    static void FromEuler(Matrix34* out, float a, float b, float c, float tx, float ty, float tz);
    static void FromPitchYaw(Matrix34* out, float a, float b);
    static void ToEuler(const Matrix34& m, float* a, float* b, float* c);

    static void RotationX(Matrix34* out, float angle);
    static void RotationY(Matrix34* out, float angle);
    static void RotationZ(Matrix34* out, float angle);

    // Orientation builders.
    static void FromAxisAngle(Matrix34* out, float angle, float ax, float ay, float az);
    // A frame at position whose Z row points along direction. A zero direction
    // is reported and gives the identity rotation; X is always orthogonal to Z.
    static void FromPositionDirection(Matrix34* out, const Vector3& position, const Vector3& direction);
    static void FromDirectionUp(Matrix34* out, const Vector3& direction, const Vector3& up);
    // out = R then m, R the small Euler rotation (-wx dt, -wy dt, -wz dt). Safe in place.
    static void ApplyAngularVelocity(Matrix34* out, const Matrix34& m, float wx, float wy, float wz,
                                     float dt);
    // Turns (0,0,1) onto the direction of (x, y, d); identity for tiny (x, y).
    static void FromAxisXY(Matrix34* out, float x, float y, float d);
};

static_assert(sizeof(Matrix34) == 48, "Matrix34 is twelve floats");

inline constexpr Matrix34 IDENTITY_MATRIX{Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
                                          Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f)};

// p.x X + p.y Y + p.z Z + T.
inline Vector3 TransformPoint(const Vector3& p, const Matrix34& m)
{
    return Vector3(p.x * m.X.x + p.y * m.Y.x + p.z * m.Z.x + m.T.x,
                   p.x * m.X.y + p.y * m.Y.y + p.z * m.Z.y + m.T.y,
                   p.x * m.X.z + p.y * m.Y.z + p.z * m.Z.z + m.T.z);
}

// A direction (normal, velocity) through the 3x3 part alone.
inline Vector3 TransformDirection(const Vector3& v, const Matrix34& m)
{
    return Vector3(v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
                   v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z);
}

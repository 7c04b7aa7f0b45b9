// The full 4x4 matrix (projection, view-projection, Direct3D transforms) and the
// 2D affine Matrix23. Matrix44 is row-major, element (r, c) at 4r + c, laid out
// as Direct3D's matrix and handed to it unchanged.
#pragma once

#include "Math/Matrix34.h"
#include "Math/Vector.h"

struct Matrix44
{
    float m[16];

    void SetIdentity();
    // Rows (X,0), (Y,0), (Z,0), (T,1).
    void FromMatrix34(const Matrix34& src);

    // out = M n, M = m taken as 4x4: the 3x4 transform first, then n. Safe when out is n.
    static void Multiply(Matrix44* out, const Matrix44& n, const Matrix34& m);

    // The engine's projection into its clip space 0 <= x, y, z <= w. The first
    // form is the camera's.
    void MakePerspectiveMatrix(bool second_form, float fov, float x_scale, float near_plane, float far_plane);
};

static_assert(sizeof(Matrix44) == 64, "Matrix44 is sixteen floats");

// (p.x, p.y, p.z, 1) n.
void TransformPointHomogeneous(Vector4* out, const Vector3& p, const Matrix44& n);

struct Matrix23
{
    float m[6]; // rows (m0, m1), (m2, m3), translation (m4, m5)

    // out = (p.x m0 + p.y m2 + m4, p.x m1 + p.y m3 + m5); safe when out is &p.
    void Transform(Vector2* out, const Vector2& p) const;
};

static_assert(sizeof(Matrix23) == 24, "Matrix23 is six floats");

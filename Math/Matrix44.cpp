// Matrix44 and Matrix23 operations, and the engine's perspective projection.
#include "Math/Matrix44.h"

#include <cmath>

void Matrix44::SetIdentity()
{
    for (int i = 0; i < 16; ++i)
    {
        // Multiples of 5 are the diagonal elements 0, 5, 10 and 15.
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

void Matrix44::FromMatrix34(const Matrix34& src)
{
    const Vector3* rows[4] = {&src.X, &src.Y, &src.Z, &src.T};
    for (int r = 0; r < 4; ++r)
    {
        m[4 * r + 0] = rows[r]->x;
        m[4 * r + 1] = rows[r]->y;
        m[4 * r + 2] = rows[r]->z;
        m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
    }
}

void Matrix44::Multiply(Matrix44* out, const Matrix44& n, const Matrix34& m34)
{
    Matrix44 r;
    const Vector3* rows[4] = {&m34.X, &m34.Y, &m34.Z, &m34.T};
    for (int row = 0; row < 4; ++row)
    {
        const Vector3& v = *rows[row];
        // The implied fourth column of m34: n's last row therefore reaches only the translation
        // row of the result.
        const float w = row == 3 ? 1.0f : 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            r.m[4 * row + c] = v.x * n.m[c] + v.y * n.m[4 + c] + v.z * n.m[8 + c] + w * n.m[12 + c];
        }
    }
    *out = r;
}

// fov is in radians, and near_plane must differ from far_plane, because both forms divide by a
// term that vanishes when they are equal.
void Matrix44::MakePerspectiveMatrix(bool second_form, float fov, float x_scale, float near_plane,
                                     float far_plane)
{
    for (float& e : m)
    {
        e = 0.0f;
    }
    const float h = fov * 0.5f;
    if (!second_form)
    {
        const float t = std::tan(h);
        // Makes z/w run from 0 at the near plane to 1 at the far plane. With t = 1, near 1 and far
        // 101, q is 2.02: z = 101 gives 2.02 * 100 = 202, and w = 2 * 101 = 202.
        const float q = 2.0f * t * far_plane / (far_plane - near_plane);
        m[0] = x_scale;
        m[5] = -1.0f;
        // The minus sign makes larger y in view space give smaller y in clip space.
        m[8] = t;
        // Adding t * z to x while w is 2 * t * z puts the view axis at x/w = 0.5; m[9] does the
        // same for y.
        m[9] = t;
        m[10] = q;
        m[11] = 2.0f * t;
        m[14] = -q * near_plane;
    }
    else
    {
        const float s = std::sin(h);
        const float k = std::cos(h);
        const float q = 0.5f * s / (1.0f - near_plane / far_plane);
        m[0] = k * x_scale;
        m[5] = k;
        m[8] = s;
        m[9] = s;
        m[10] = q;
        m[11] = 2.0f * s;
        m[14] = -q * near_plane;
    }
}

// The result is not divided by w; that is left to the caller.
void TransformPointHomogeneous(Vector4* out, const Vector3& p, const Matrix44& n)
{
    const float* e = n.m;
    Vector4 r(p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
              p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14], p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15]);
    *out = r;
}

void Matrix23::Transform(Vector2* out, const Vector2& p) const
{
    Vector2 r(p.x * m[0] + p.y * m[2] + m[4], p.x * m[1] + p.y * m[3] + m[5]);
    *out = r;
}

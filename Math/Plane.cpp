// Plane, line and determinant operations.
#include "Math/Plane.h"

#include "Math/MathScalar.h"
#include "Math/Matrix34.h"

#include <cmath>

Vector3 TriangleNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    return Normalise(Cross(p1 - p0, p2 - p0));
}

Plane PlaneFromTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    Vector3 n = TriangleNormal(p0, p1, p2);
    return Plane(n, -Dot(n, p0));
}

Plane TransformPlane(const Matrix34& m, const Plane& plane)
{
    const Vector3& n = plane.normal;
    Vector3 moved = m.X * n.x + m.Y * n.y + m.Z * n.z;
    return Plane(moved, plane.d + Dot(moved, m.T));
}

float Determinant3(const float m[9])
{
    // Expansion along the first column; an exact zero factor skips its term.
    float result = 0.0f;
    if (m[0] != 0.0f)
    {
        result += m[0] * (m[4] * m[8] - m[7] * m[5]);
    }
    if (m[3] != 0.0f)
    {
        result -= m[3] * (m[1] * m[8] - m[7] * m[2]);
    }
    if (m[6] != 0.0f)
    {
        result += m[6] * (m[1] * m[5] - m[4] * m[2]);
    }
    return result;
}

Vector3 ClosestPointBetweenLines(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1)
{
    Vector3 u = Normalise(p1 - p0);
    Vector3 v = Normalise(q1 - q0);
    Vector3 c = Cross(u, v);
    float c_length = Length(c);
    // NaN lengths (zero-length lines) fail the comparison and land here too.
    if (!(c_length != 0.0f) || std::isnan(c_length))
    {
        return Vector3(MATH_NAN, MATH_NAN, MATH_NAN);
    }
    Vector3 w = q0 - p0;
    const float rows[9] = {w.x, w.y, w.z, u.x, u.y, u.z, c.x, c.y, c.z};
    float t = Determinant3(rows) / (c_length * c_length);
    return q0 + v * t;
}

Vector2 IntersectLines2D(const Vector2& p0, const Vector2& p1, const Vector2& q0, const Vector2& q1)
{
    // Solve p0 + d k = q0 + e s for k with the 2D cross product.
    Vector2 d = p1 - p0;
    Vector2 e = q1 - q0;
    float k = Cross(q0 - p0, e) / Cross(d, e);
    return p0 + d * k;
}

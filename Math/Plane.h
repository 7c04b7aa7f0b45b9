// The plane record and the plane, line and determinant operations.
// Two conventions are in use: face planes from PlaneFromTriangle satisfy
// n.p + d = 0 on the plane; planes moved by TransformPlane are read as n.p = d.
#pragma once

#include "Math/Vector.h"

struct Matrix34;

struct Plane
{
    Vector3 normal; // not required to be unit length
    float d;

    Plane() = default;
    constexpr Plane(const Vector3& normal_, float d_) : normal(normal_), d(d_) {}
};

static_assert(sizeof(Plane) == 16, "Plane is four floats");

// n = normalise((p1 - p0) x (p2 - p0)), d = -(n.p0).
Plane PlaneFromTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2);

// The unit normal of PlaneFromTriangle without d.
Vector3 TriangleNormal(const Vector3& p0, const Vector3& p1, const Vector3& p2);

// The plane read as n.p = d, moved by m: n' = n through m's 3x3 part, d' = d + n'.T.
Plane TransformPlane(const Matrix34& m, const Plane& plane);

// The point on the line q0-q1 nearest to the line p0-p1; three MATH_NAN
// components for parallel or degenerate lines.
Vector3 ClosestPointBetweenLines(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1);

// Determinant of a row-major 3x3 matrix, expanded along the first column.
float Determinant3(const float m[9]);

// Intersection of the 2D lines p0-p1 and q0-q1: p0 + (p1 - p0) * k on the first
// line where it meets the second; non-numbers for parallel lines.
Vector2 IntersectLines2D(const Vector2& p0, const Vector2& p1, const Vector2& q0, const Vector2& q1);

// Spheres around point sets: the fast box-centred sphere the node bounds use,
// Ritter's two-pass approximation and the exact smallest enclosing sphere.
// A point is inside when its squared distance to the centre is <= radius^2;
// the tighter methods add a small tolerance to the squared radius so that the
// points that define a sphere test as inside it despite rounding.
#pragma once

#include "Math/Vector.h"

struct BoundingSphere
{
    Vector3 centre;
    float radius;
};

static_assert(sizeof(BoundingSphere) == 16, "BoundingSphere is four floats");

// Tolerances on the squared radius (20 and 160 times FLT_EPSILON).
inline constexpr float BOUNDING_SPHERE_TWO_POINT_TOLERANCE = 2.384185791015625e-06f;
inline constexpr float BOUNDING_SPHERE_MULTI_POINT_TOLERANCE = 1.9073486328125e-05f;

// n = 0: origin, radius 0; n = 1: p[0], radius 0; otherwise the middle of the
// points' box and the largest distance to it. A negative n is reported and
// reads nothing (origin, radius 0).
void CalculateBoundingSphere(BoundingSphere* out, const Vector3* p, int n);

// box[0] = component-wise minimum, box[1] = maximum. n < 1 is reported and
// gives an empty box at the origin.
void BoundingBoxOfPoints(Vector3 box[2], const Vector3* p, int n);

// Keeps s's centre; radius = the largest distance to the points (0 for none).
void GrowSphereToPoints(BoundingSphere* s, const Vector3* p, int n);

void CalculateBoundingSphereRitter(BoundingSphere* out, const Vector3* p, int n);

// The exact smallest enclosing sphere of n points (expected linear time on
// shuffled input; the points are not reordered here).
void CalculateBoundingSphereExact(BoundingSphere* out, const Vector3* p, int n);

// Smallest sphere holding p[0..n-1] with q (q1, q2; q1, q2, q3) on its boundary.
void MinSphereWithPoint(BoundingSphere* out, const Vector3* p, int n, const Vector3& q);
void MinSphereWithTwoPoints(BoundingSphere* out, const Vector3* p, int n, const Vector3& q1,
                            const Vector3& q2);
void MinSphereWithThreePoints(BoundingSphere* out, const Vector3* p, int n, const Vector3& q1,
                              const Vector3& q2, const Vector3& q3);

// The sphere through a, b, c with its centre in their plane (d null), or
// through a, b, c and *d. Degenerate points (collinear, coplanar) are reported
// and fall back to the sphere around the points' box. Returns false then.
bool SphereFromPoints(BoundingSphere* out, const Vector3& a, const Vector3& b, const Vector3& c,
                      const Vector3* d);

// Fisher-Yates shuffle with the C library's rand(), uniform whatever RAND_MAX.
void ShufflePoints(Vector3* p, int n);

// True when p is inside s (squared distance <= radius^2).
bool SphereContains(const BoundingSphere& s, const Vector3& p);

// Rotation quaternion (x, y, z, w; w last), used inside the math library.
#pragma once

#include "Math/Matrix34.h"

struct Quaternion
{
    float x, y, z, w;

    // q taken as unit length; translation zero.
    static void ToMatrix(Matrix34* out, const Quaternion& q);
    // Trace method; the inverse of ToMatrix for a rotation.
    static void FromMatrix(Quaternion* out, const Matrix34& m);
    // Squared length below 0.0001 is taken as 0.0001.
    static void Normalise(Quaternion* q);
    // Shortest arc from a (t = 0) to b (t = 1). Safe when out is a or b.
    static void Slerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t);
    // No shortest-arc flip; short results are lengthened towards unit length.
    static void SlerpRenormalised(Quaternion* out, const Quaternion& a, const Quaternion& b, float t);
};

static_assert(sizeof(Quaternion) == 16, "Quaternion is four floats");

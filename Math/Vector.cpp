// Vector operations that need a square root.
#include "Math/Vector.h"

#include <cmath>

float Length(const Vector3& v)
{
    return std::sqrt(Vector3::LengthSquared(v));
}

Vector3 Normalise(const Vector3& v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3(v.x / length, v.y / length, v.z / length);
}

// Point-array transforms of the math unit.
#pragma once

#include "Math/Matrix34.h"

// dst[i] = TransformPoint(src[i], m) for i < n; nothing for n <= 0. dst equal
// to src is reported and then handled safely (each point from a copy).
void TransformPoints(Vector3* dst, const Vector3* src, int n, const Matrix34& m);

// The same without the in-place check; same results for separate arrays.
void TransformPointsFast(Vector3* dst, const Vector3* src, int n, const Matrix34& m);

// Point-array transforms: the matrix is read once per array, no allocation.
#include "Math/Math_586.h"

#include "VX3D_Util.h"

void TransformPointsFast(Vector3* dst, const Vector3* src, int n, const Matrix34& matrix)
{
    // Copy the matrix so that the compiler keeps it in registers even though dst may alias it.
    const Matrix34 m = matrix;
    for (int i = 0; i < n; ++i)
    {
        const float x = src[i].x, y = src[i].y, z = src[i].z;
        dst[i].x = x * m.X.x + y * m.Y.x + z * m.Z.x + m.T.x;
        dst[i].y = x * m.X.y + y * m.Y.y + z * m.Z.y + m.T.y;
        dst[i].z = x * m.X.z + y * m.Y.z + z * m.Z.z + m.T.z;
    }
}

void TransformPoints(Vector3* dst, const Vector3* src, int n, const Matrix34& m)
{
    if (n <= 0)
    {
        return;
    }
    VX3D_ASSERT_AT(dst != src, "Math/Math_586.cpp", 23);
    // Each point is read into locals before its results are stored, so the
    // in-place call is safe as well.
    TransformPointsFast(dst, src, n, m);
}

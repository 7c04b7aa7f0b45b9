// Quaternion conversions and interpolations.
#include "Math/Quaternion.h"

#include <cmath>

namespace
{
float Dot4(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Does not normalise. The result is a new value, so a and b may be the variable it is assigned to.
Quaternion Blend(const Quaternion& a, float k1, const Quaternion& b, float k2)
{
    return Quaternion{k1 * a.x + k2 * b.x, k1 * a.y + k2 * b.y, k1 * a.z + k2 * b.z, k1 * a.w + k2 * b.w};
}
} // namespace

// q must have unit length; nothing here normalises it. The turn runs opposite to the Rotation
// functions: q = (0, 0, sin 45, cos 45) in degrees gives X = (0,-1,0), the same as RotationZ by
// -90 degrees.
void Quaternion::ToMatrix(Matrix34* out, const Quaternion& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out->X =
        Vector3(1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * w * z, 2.0f * x * z + 2.0f * w * y);
    out->Y =
        Vector3(2.0f * x * y + 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z - 2.0f * w * x);
    out->Z =
        Vector3(2.0f * x * z - 2.0f * w * y, 2.0f * y * z + 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y);
    out->T = ZERO_VECTOR;
}

void Quaternion::FromMatrix(Quaternion* out, const Matrix34& m)
{
    const float r[3][3] = {{m.X.x, m.X.y, m.X.z}, {m.Y.x, m.Y.y, m.Y.z}, {m.Z.x, m.Z.y, m.Z.z}};
    const float trace = r[0][0] + r[1][1] + r[2][2];
    Quaternion q;
    if (trace > 0.0f)
    {
        // For a rotation the trace is 4w² - 1, so s is 2|w|. Each difference below is 4w times a
        // component, and 0.5 / s reduces it to that component.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (r[2][1] - r[1][2]) * s;
        q.y = (r[0][2] - r[2][0]) * s;
        q.z = (r[1][0] - r[0][1]) * s;
    }
    else
    {
        // Largest diagonal element; ties keep the lower index.
        int i = 0;
        if (r[1][1] > r[0][0])
        {
            i = 1;
        }
        if (r[2][2] > r[i][i])
        {
            i = 2;
        }
        static constexpr int kNext[3] = {1, 2, 0};
        const int j = kNext[i];
        const int k = kNext[j];
        float v[3];
        // s is twice the size of component i. Starting from the largest diagonal element keeps
        // this divisor away from 0: a half turn about Y has the diagonal (-1, 1, -1), so i = 1, s
        // = 2 and y = 1.
        float s = std::sqrt(r[i][i] - r[j][j] - r[k][k] + 1.0f);
        v[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (r[k][j] - r[j][k]) * s;
        v[j] = (r[i][j] + r[j][i]) * s;
        v[k] = (r[i][k] + r[k][i]) * s;
        q.x = v[0];
        q.y = v[1];
        q.z = v[2];
    }
    *out = q;
}

void Quaternion::Normalise(Quaternion* q)
{
    float l = Dot4(*q, *q);
    // l is the squared length. The floor avoids dividing by zero: a zero quaternion stays zero,
    // and one of length 0.005 is scaled by 100 to 0.5, not to 1.
    if (std::fabs(l) < 0.0001f)
    {
        l = 0.0001f;
    }
    const float k = 1.0f / std::sqrt(l);
    q->x *= k;
    q->y *= k;
    q->z *= k;
    q->w *= k;
}

void Quaternion::Slerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t)
{
    float c = Dot4(a, b);
    Quaternion to = b;
    // q and -q are the same rotation, so negating b takes the shorter way round.
    if (c < 0.0f)
    {
        c = -c;
        to = Quaternion{-b.x, -b.y, -b.z, -b.w};
    }
    float k1, k2;
    // Nearly equal inputs would divide by a sine close to 0, so they are blended linearly. This
    // also keeps a c rounded above 1 out of acos.
    if (1.0f - c > 0.0001f)
    {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        k1 = std::sin((1.0f - t) * theta) / s;
        k2 = std::sin(t * theta) / s;
    }
    else
    {
        k1 = 1.0f - t;
        k2 = t;
    }
    *out = Blend(a, k1, to, k2);
}

// Unlike Slerp, b is not negated when the dot product is negative, so the path may take the longer
// way round.
void Quaternion::SlerpRenormalised(Quaternion* out, const Quaternion& a, const Quaternion& b, float t)
{
    const float c = Dot4(a, b);
    Quaternion r;
    // Here sin(theta) would be near 0 although the inputs differ, so neither the general weights
    // nor a linear blend would serve.
    if (1.0f + c <= 0.0001f)
    {
        // Nearly opposite: turn through a true perpendicular of a.
        const Quaternion p{-a.y, a.x, -a.w, a.z};
        const float half_pi = 1.57079632679489661923f;
        r = Blend(a, std::sin((1.0f - t) * half_pi), p, std::sin(t * half_pi));
    }
    else
    {
        float k1, k2;
        if (1.0f - c > 0.0001f)
        {
            const float theta = std::atan2(std::sqrt(1.0f - c * c), c);
            const float s = std::sin(theta);
            k1 = std::sin((1.0f - t) * theta) / s;
            k2 = std::sin(t * theta) / s;
        }
        else
        {
            k1 = 1.0f - t;
            k2 = t;
        }
        r = Blend(a, k1, b, k2);
    }
    // Short results are lengthened; results that are too long are left alone.
    const float l = Dot4(r, r);
    // l is the squared length; a zero result is left as it is. For l = 0.25, k is 0.9999 / 0.5 =
    // 1.9998, which brings the length to 0.9999.
    if (1.0f - l > 0.0001f && l > 0.0f)
    {
        const float k = 0.9999f / std::sqrt(l);
        r = Blend(r, k, r, 0.0f);
    }
    *out = r;
}

// VX3D_Clip: Sutherland-Hodgman clipping in the engine's clip space, segment
// clipping of bare points and the rectangle intersection.
#include "VX3D_Clip.h"

#include <cmath>

#include "VX3D_Util.h"

namespace
{

// Value of a vertex for a plane: coordinate k for the low plane, w minus
// coordinate k for the high plane. Inside means value >= 0; a NaN fails that
// test and so counts as outside.
template <class V> inline float PlaneValue(const V& v, int k, bool high)
{
    const float c = (&v.x)[k];
    return high ? v.w - c : c;
}

// One 8-bit channel interpolated in 0..1 with the single-precision 1/255, then
// back to 0..255 rounded to nearest.
inline uint32_t LerpChannel(uint32_t a, uint32_t b, int shift, float t)
{
    const float kInv255 = 0.003921569f;
    const float fb = float((b >> shift) & 0xFFu) * kInv255;
    const float fa = float((a >> shift) & 0xFFu) * kInv255;
    const float f = fb + (fa - fb) * t;
    long n = std::lround(f * 255.0f);
    if (n < 0)
        n = 0;
    if (n > 255)
        n = 255;
    return uint32_t(n) << shift;
}

inline uint32_t LerpColour(uint32_t a, uint32_t b, float t, bool withAlpha)
{
    uint32_t c = LerpChannel(a, b, 16, t) | LerpChannel(a, b, 8, t) | LerpChannel(a, b, 0, t);
    if (withAlpha)
        c |= LerpChannel(a, b, 24, t);
    return c;
}

// The intersection of the edge from the outside vertex b toward its inside
// neighbour a with the plane; the plane's coordinate is then set exactly.
inline void IntersectPosition(float* out, const float* b, const float* a, float vb, float va, int k,
                              bool high)
{
    const float t = vb / (vb - va);
    for (int i = 0; i < 4; ++i)
        out[i] = b[i] + (a[i] - b[i]) * t;
    out[k] = high ? out[3] : 0.0f;
}

inline void Intersect(ClipVertex* out, const ClipVertex& b, const ClipVertex& a, float vb, float va, int k,
                      bool high)
{
    const float t = vb / (vb - va);
    IntersectPosition(&out->x, &b.x, &a.x, vb, va, k, high);
    out->u = b.u + (a.u - b.u) * t;
    out->v = b.v + (a.v - b.v) * t;
    out->diffuse = LerpColour(a.diffuse, b.diffuse, t, true);
}

inline void Intersect(ClipVertexSpecular* out, const ClipVertexSpecular& b, const ClipVertexSpecular& a,
                      float vb, float va, int k, bool high)
{
    const float t = vb / (vb - va);
    IntersectPosition(&out->x, &b.x, &a.x, vb, va, k, high);
    out->u = b.u + (a.u - b.u) * t;
    out->v = b.v + (a.v - b.v) * t;
    out->diffuse = LerpColour(a.diffuse, b.diffuse, t, true);
    out->specular = LerpColour(a.specular, b.specular, t, false); // specular alpha is 0
}

// One plane step: every inside vertex is copied; an outside vertex is replaced
// by the intersections toward its inside neighbours (previous, then next).
// Never writes more than `room` vertices.
template <class V> int ClipPlaneStep(const V* in, V* out, int n, int k, bool high, int room)
{
    int count = 0;
    for (int i = 0; i < n; ++i)
    {
        const V& cur = in[i];
        const float vc = PlaneValue(cur, k, high);
        if (vc >= 0.0f)
        {
            if (count < room)
                out[count++] = cur;
            continue;
        }
        const V& prev = in[i == 0 ? n - 1 : i - 1];
        const V& next = in[i == n - 1 ? 0 : i + 1];
        const float vp = PlaneValue(prev, k, high);
        const float vn = PlaneValue(next, k, high);
        if (vp >= 0.0f && count < room)
            Intersect(&out[count++], cur, prev, vc, vp, k, high);
        if (vn >= 0.0f && count < room)
            Intersect(&out[count++], cur, next, vc, vn, k, high);
    }
    return count;
}

template <class V> int ClipPolygonT(V*& a, V*& b, uint32_t planes, int count, int lineLow, int lineHigh)
{
    if (count < 1)
        return 0;
    if (count > CLIP_BUFFER_VERTICES)
        count = CLIP_BUFFER_VERTICES;
    for (int bit = 0; bit < 6; ++bit)
    {
        if (!(planes & (1u << bit)))
            continue;
        const int k = bit >> 1;
        const bool high = (bit & 1) != 0;
        VX3D_ASSERT_AT(k >= 0 && k <= 2, "VX3D_Clip", high ? lineHigh : lineLow);
        count = ClipPlaneStep(a, b, count, k, high, CLIP_BUFFER_VERTICES);
        if (count == 0)
            return 0;
        V* t = a;
        a = b;
        b = t;
    }
    return count;
}

} // namespace

int ClipPolygon(ClipVertex*& a, ClipVertex*& b, uint32_t planes, int count)
{
    return ClipPolygonT(a, b, planes, count, 140, 286);
}

int ClipPolygonSpecular(ClipVertexSpecular*& a, ClipVertexSpecular*& b, uint32_t planes, int count)
{
    return ClipPolygonT(a, b, planes, count, 96, 238);
}

int ClipSegment(Vector4*& a, Vector4*& b, uint32_t planes)
{
    for (int bit = 0; bit < 6; ++bit)
    {
        if (!(planes & (1u << bit)))
            continue;
        const int k = bit >> 1;
        const bool high = (bit & 1) != 0;
        VX3D_ASSERT_AT(k >= 0 && k <= 2, "VX3D_Clip", high ? 331 : 189);
        const float v0 = PlaneValue(a[0], k, high);
        const float v1 = PlaneValue(a[1], k, high);
        const bool in0 = v0 >= 0.0f;
        const bool in1 = v1 >= 0.0f;
        if (!in0 && !in1)
            return 0;
        // Each point in turn: copied when inside, else moved onto the plane
        // along the segment toward the other point.
        if (in0)
            b[0] = a[0];
        else
            IntersectPosition(&b[0].x, &a[0].x, &a[1].x, v0, v1, k, high);
        if (in1)
            b[1] = a[1];
        else
            IntersectPosition(&b[1].x, &a[1].x, &a[0].x, v1, v0, k, high);
        Vector4* t = a;
        a = b;
        b = t;
    }
    return 2;
}

bool ClipRect(VX3D_Rect* r, const VX3D_Rect* c)
{
    const float cRight = c->x + c->width;
    const float cBottom = c->y + c->height;
    float right = r->x + r->width;
    float bottom = r->y + r->height;
    if (r->x >= cRight || right <= c->x || r->y >= cBottom || bottom <= c->y)
        return false;
    if (r->x < c->x)
        r->x = c->x;
    if (right > cRight)
        right = cRight;
    if (r->y < c->y)
        r->y = c->y;
    if (bottom > cBottom)
        bottom = cBottom;
    r->width = right - r->x;
    r->height = bottom - r->y;
    return true;
}

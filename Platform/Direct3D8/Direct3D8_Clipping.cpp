// Homogeneous clipping and the viewport mapping.
#include "Platform/Direct3D8/Direct3D8_Clipping.h"

#include <cmath>

namespace vxd3d8 {

namespace {

// The smallest w a clipped vertex may have; it keeps the 1 / w in ProjectToViewport finite.
constexpr float W_MIN = 1.0e-6f;
// Guard band with clipping off: far enough out that every pixel the viewport shows is kept, near enough that
// the rasteriser's fixed-point set-up never overflows.
constexpr float GUARD = 4.0f;

// CLIP_W comes first so that, in polygon clipping, the planes after it compare x, y and z against
// a positive w. The guard band comes last and counts as four passes.
constexpr unsigned PLANE_ORDER[] = {CLIP_W, CLIP_NEAR, CLIP_FAR, CLIP_LEFT, CLIP_RIGHT, CLIP_BOTTOM, CLIP_TOP,
                                    CLIP_GUARD};

// Signed distance to a plane: inside when >= 0. The guard band is four planes in one bit, handled in turn.
inline float Distance(const ClipVertex& v, unsigned plane, int guardSide)
{
    const float x = v.p[0], y = v.p[1], z = v.p[2], w = v.p[3];
    switch (plane) {
    case CLIP_LEFT: return w + x;
    case CLIP_RIGHT: return w - x;
    case CLIP_BOTTOM: return w + y;
    case CLIP_TOP: return w - y;
    case CLIP_NEAR: return z;
    case CLIP_FAR: return w - z;
    case CLIP_W: return w - W_MIN;
    default:
        switch (guardSide) {
        case 0: return GUARD * w + x;
        case 1: return GUARD * w - x;
        case 2: return GUARD * w + y;
        default: return GUARD * w - y;
        }
    }
}

// Position, colours and texture coordinates are all blended with the same t. This happens in clip
// space before the division by w, where attributes vary linearly along an edge.
ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t)
{
    ClipVertex r;
    for (int k = 0; k < 4; ++k) r.p[k] = a.p[k] + (b.p[k] - a.p[k]) * t;
    for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
    for (int k = 0; k < 3; ++k) r.s[k] = a.s[k] + (b.s[k] - a.s[k]) * t;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) r.t[s][k] = a.t[s][k] + (b.t[s][k] - a.t[s][k]) * t;
    return r;
}

bool Finite(const ClipVertex& v)
{
    return std::isfinite(v.p[0]) && std::isfinite(v.p[1]) && std::isfinite(v.p[2]) && std::isfinite(v.p[3]);
}

// One plane of Sutherland-Hodgman; returns the new count.
int ClipAgainst(const ClipVertex* in, int n, unsigned plane, int side, ClipVertex* out)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const ClipVertex& a = in[i];
        // The modulo closes the polygon: the last vertex is paired with the first.
        const ClipVertex& b = in[(i + 1) % n];
        const float da = Distance(a, plane, side);
        const float db = Distance(b, plane, side);
        // A vertex exactly on the plane counts as inside and is kept.
        if (da >= 0.0f) {
            if (m < CLIP_MAX_VERTICES) out[m++] = a;
        }
        if ((da >= 0.0f) != (db >= 0.0f)) {
            // The two signs differ here, so da - db cannot be zero. With da = 3 and db = -1, t is
            // 0.75 and the new vertex lies three quarters of the way from a to b.
            const float t = da / (da - db);
            if (m < CLIP_MAX_VERTICES) out[m++] = Lerp(a, b, t);
        }
    }
    return m;
}

} // namespace

unsigned ClipCode(const ClipVertex& v, unsigned planes)
{
    // CLIP_W is added even when it was not asked for, so a non-finite vertex gives a non-zero code
    // for every choice of planes.
    if (!Finite(v)) return planes | CLIP_W;
    unsigned code = 0;
    for (unsigned plane : PLANE_ORDER) {
        if (!(planes & plane)) continue;
        if (plane == CLIP_GUARD) {
            for (int side = 0; side < 4; ++side)
                if (Distance(v, plane, side) < 0.0f) code |= plane;
        } else if (Distance(v, plane, 0) < 0.0f) {
            code |= plane;
        }
    }
    return code;
}

int ClipPolygonToVolume(const ClipVertex* in, int n, unsigned planes, ClipVertex* out)
{
    // Two buffers take turns as source and destination, since ClipAgainst cannot write over the
    // vertices it is still reading. The caller must keep n within CLIP_MAX_VERTICES. A triangle
    // gains at most one vertex per pass, so all eleven passes give at most 14.
    ClipVertex buffer[2][CLIP_MAX_VERTICES];
    for (int i = 0; i < n; ++i) {
        if (!Finite(in[i])) return 0;
        buffer[0][i] = in[i];
    }
    int count = n;
    int from = 0;
    for (unsigned plane : PLANE_ORDER) {
        if (!(planes & plane)) continue;
        const int sides = plane == CLIP_GUARD ? 4 : 1;
        for (int side = 0; side < sides; ++side) {
            count = ClipAgainst(buffer[from], count, plane, side, buffer[from ^ 1]);
            from ^= 1;
            // Fewer than three vertices enclose no area, so the polygon is gone and later planes
            // need not be tried.
            if (count < 3) return 0;
        }
    }
    for (int i = 0; i < count; ++i) out[i] = buffer[from][i];
    return count;
}

bool ClipSegmentToVolume(ClipVertex& a, ClipVertex& b, unsigned planes)
{
    if (!Finite(a) || !Finite(b)) return false;
    // t0 and t1 bound the part of the original segment still inside. Each plane can only raise t0
    // or lower t1, and a and b stay unchanged until the end.
    float t0 = 0.0f, t1 = 1.0f;
    for (unsigned plane : PLANE_ORDER) {
        if (!(planes & plane)) continue;
        const int sides = plane == CLIP_GUARD ? 4 : 1;
        for (int side = 0; side < sides; ++side) {
            const float da = Distance(a, plane, side);
            const float db = Distance(b, plane, side);
            if (da < 0.0f && db < 0.0f) return false;
            // With da = -1 and db = 3 this gives 0.25: the segment enters the plane a quarter of
            // the way along.
            if (da < 0.0f) t0 = std::fmax(t0, da / (da - db));
            if (db < 0.0f) t1 = std::fmin(t1, da / (da - db));
        }
    }
    if (t0 > t1) return false;
    // Both ends are measured along the original segment, so a must be saved before it is
    // overwritten.
    const ClipVertex a0 = a;
    if (t0 > 0.0f) a = Lerp(a0, b, t0);
    if (t1 < 1.0f) b = Lerp(a0, b, t1);
    return true;
}

void ProjectToViewport(const ClipVertex& v, const D3DVIEWPORT8& vp, RasterVertex& out)
{
    // The vertex must already be clipped against CLIP_W; otherwise w could be zero here.
    const float rhw = 1.0f / v.p[3];
    const float halfW = 0.5f * (float)vp.Width;
    const float halfH = 0.5f * (float)vp.Height;
    out.x = (float)vp.X + (1.0f + v.p[0] * rhw) * halfW;
    // The sign of y is flipped because clip space points up and rows count down. With Y = 0 and
    // Height = 480, y / w = 1 gives row 0 and -1 gives 480.
    out.y = (float)vp.Y + (1.0f - v.p[1] * rhw) * halfH;
    float z = vp.MinZ + v.p[2] * rhw * (vp.MaxZ - vp.MinZ);
    // Written so that a NaN fails the first comparison and becomes 0.
    out.z = z > 0.0f ? (z < 1.0f ? z : 1.0f) : 0.0f;
    out.rhw = rhw;
    for (int k = 0; k < 4; ++k) out.c[k] = std::isfinite(v.c[k]) ? v.c[k] : 0.0f;
    for (int k = 0; k < 3; ++k) out.s[k] = std::isfinite(v.s[k]) ? v.s[k] : 0.0f;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) {
            // Non-finite or absurd coordinates would overflow the sampler's texel arithmetic.
            const float t = v.t[s][k];
            out.t[s][k] = std::isfinite(t) ? std::fmax(-1.0e6f, std::fmin(1.0e6f, t)) : 0.0f;
        }
}

} // namespace vxd3d8

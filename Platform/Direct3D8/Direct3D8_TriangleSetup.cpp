// Triangle set-up: snapping to 1/16 pixel, culling by screen winding, the
// three integer edge functions with the top-left rule, the rows and columns
// a triangle can cover, and the attribute planes.
//
// Coverage works on the snapped positions (exact integer arithmetic); the
// attribute planes are solved from the unsnapped positions, so that colours
// and coordinates do not move with the snap.
#include <algorithm>
#include <cmath>

#include "Platform/Direct3D8/Direct3D8_Raster.h"

namespace vxd3d8 {

namespace {

// Coordinates beyond this are not drawn: far outside any target, and they
// would overflow the fixed-point edge functions.
constexpr float MAX_COORD = 1.0e6f;

int64_t FloorDiv(int64_t a, int64_t b) // b > 0
{
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) // b > 0
{
    int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

bool UsableVertex(const RasterVertex& v)
{
    return std::fabs(v.x) <= MAX_COORD && std::fabs(v.y) <= MAX_COORD && v.rhw > 0.0f && std::isfinite(v.rhw) &&
           std::isfinite(v.z);
}

// Rounds half away from zero, as lround does, without the library call: c * 16
// is exact in float and the sum exact in double for every usable coordinate.
int64_t Snap(float c)
{
    const double t = (double)(c * (float)SUBPIXEL);
    return (int64_t)(t + (t >= 0.0 ? 0.5 : -0.5));
}

// Twice the signed area of snapped corners in 1/256 pixels; positive is clockwise on screen (y down).
int64_t TwiceArea(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2)
{
    return (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
}

int64_t SnappedArea(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    return TwiceArea(Snap(a.x), Snap(a.y), Snap(b.x), Snap(b.y), Snap(c.x), Snap(c.y));
}

TriangleEdge MakeEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    TriangleEdge e;
    e.ax = ax;
    e.ay = ay;
    e.dx = bx - ax;
    e.dy = by - ay;
    // Top-left rule: with clockwise winding on a y-down screen, left edges go
    // up and top edges go right.
    const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
    e.threshold = topLeft ? 0 : 1;
    return e;
}

// One plane from the values at the three vertices: solves the gradients from
// the edge vectors e1 = v1 - v0 and e2 = v2 - v0 (Cramer's rule).
void SetupPlane(AttributePlanes& p, int attr, float a0, float a1, float a2, float e1x, float e1y, float e2x,
                float e2y, float invArea)
{
    const float d1 = a1 - a0, d2 = a2 - a0;
    p.base[attr] = a0;
    p.dx[attr] = (d1 * e2y - d2 * e1y) * invArea;
    p.dy[attr] = (d2 * e1x - d1 * e2x) * invArea;
}

// Planes through the vertex values at positions (x0, y0), (x1, y1), (x2, y2).
void SetupPlanes(const DrawState& state, AttributePlanes& p, const RasterVertex& v0, const RasterVertex& v1,
                 const RasterVertex& v2, const RasterVertex& flat, float x0, float y0, float x1, float y1, float x2,
                 float y2)
{
    const float e1x = x1 - x0, e1y = y1 - y0, e2x = x2 - x0, e2y = y2 - y0;
    const float area = e1x * e2y - e2x * e1y;
    const float inv = 1.0f / area;
    p.originX = x0;
    p.originY = y0;
    p.perspective = !(v0.rhw == v1.rhw && v0.rhw == v2.rhw);
    const float w0 = p.perspective ? v0.rhw : 1.0f;
    const float w1 = p.perspective ? v1.rhw : 1.0f;
    const float w2 = p.perspective ? v2.rhw : 1.0f;
    SetupPlane(p, ATTR_RHW, w0, w1, w2, e1x, e1y, e2x, e2y, inv);
    SetupPlane(p, ATTR_Z, v0.z, v1.z, v2.z, e1x, e1y, e2x, e2y, inv);
    // Flat shading takes every colour from one vertex.
    const RasterVertex& c0 = state.flatShade ? flat : v0;
    const RasterVertex& c1 = state.flatShade ? flat : v1;
    const RasterVertex& c2 = state.flatShade ? flat : v2;
    p.constantDiffuse = state.flatShade || (v0.c[0] == v1.c[0] && v0.c[1] == v1.c[1] && v0.c[2] == v1.c[2] &&
                                            v0.c[3] == v1.c[3] && v0.c[0] == v2.c[0] && v0.c[1] == v2.c[1] &&
                                            v0.c[2] == v2.c[2] && v0.c[3] == v2.c[3]);
    if (p.constantDiffuse) {
        for (int k = 0; k < 4; ++k) {
            p.base[ATTR_R + k] = c0.c[k];
            p.dx[ATTR_R + k] = p.dy[ATTR_R + k] = 0.0f;
        }
    } else if (state.needDiffuse) {
        for (int k = 0; k < 4; ++k)
            SetupPlane(p, ATTR_R + k, c0.c[k] * w0, c1.c[k] * w1, c2.c[k] * w2, e1x, e1y, e2x, e2y, inv);
    }
    if (state.needSpecular)
        for (int k = 0; k < 3; ++k)
            SetupPlane(p, ATTR_SR + k, c0.s[k] * w0, c1.s[k] * w1, c2.s[k] * w2, e1x, e1y, e2x, e2y, inv);
    for (int set = 0; set < 2; ++set) {
        if (!state.needCoords[set]) continue;
        for (int k = 0; k < 2; ++k) {
            float t0 = v0.t[set][k], t1 = v1.t[set][k], t2 = v2.t[set][k];
            // Cylindrical wrapping: each coordinate takes the shorter way round relative to vertex 0.
            if (state.wrap[set] & (1u << k)) {
                t1 -= std::round(t1 - t0);
                t2 -= std::round(t2 - t0);
            }
            SetupPlane(p, ATTR_U0 + set * 2 + k, t0 * w0, t1 * w1, t2 * w2, e1x, e1y, e2x, e2y, inv);
        }
    }
}

} // namespace

bool TriangleVisible(const DrawState& state, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    if (!UsableVertex(a) || !UsableVertex(b) || !UsableVertex(c)) return false;
    const int64_t area = SnappedArea(a, b, c);
    if (area == 0) return false;
    if (state.cullMode == D3DCULL_CW && area > 0) return false;
    if (state.cullMode == D3DCULL_CCW && area < 0) return false;
    return true;
}

bool SetupTriangle(const DrawState& state, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                   const RasterVertex& flat, TriangleSetup& out)
{
    int64_t X0 = Snap(a.x), Y0 = Snap(a.y), X1 = Snap(b.x), Y1 = Snap(b.y), X2 = Snap(c.x), Y2 = Snap(c.y);
    const int64_t area = TwiceArea(X0, Y0, X1, Y1, X2, Y2);
    if (area == 0) return false;
    // Make the winding clockwise so that the inside is where every edge function is positive.
    const RasterVertex* v0 = &a;
    const RasterVertex* v1 = &b;
    const RasterVertex* v2 = &c;
    if (area < 0) {
        std::swap(v1, v2);
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    const int64_t minY = std::min({Y0, Y1, Y2}), maxY = std::max({Y0, Y1, Y2});
    const int64_t minX = std::min({X0, X1, X2}), maxX = std::max({X0, X1, X2});
    const int64_t rowStart = std::max<int64_t>(CeilDiv(minY, SUBPIXEL), state.clipY0);
    const int64_t rowEnd = std::min<int64_t>(FloorDiv(maxY, SUBPIXEL), state.clipY1 - 1);
    const int64_t colStart = std::max<int64_t>(CeilDiv(minX, SUBPIXEL), state.clipX0);
    const int64_t colEnd = std::min<int64_t>(FloorDiv(maxX, SUBPIXEL), state.clipX1 - 1);
    if (rowStart > rowEnd || colStart > colEnd) return false;
    out.edges[0] = MakeEdge(X0, Y0, X1, Y1);
    out.edges[1] = MakeEdge(X1, Y1, X2, Y2);
    out.edges[2] = MakeEdge(X2, Y2, X0, Y0);
    out.rowStart = (int)rowStart;
    out.rowEnd = (int)rowEnd;
    out.colStart = (int)colStart;
    out.colEnd = (int)colEnd;
    // Planes from the unsnapped positions, unless the snap changed the winding
    // (a sliver that is flat or turned over unsnapped has no usable planes).
    const float ux1 = v1->x - v0->x, uy1 = v1->y - v0->y, ux2 = v2->x - v0->x, uy2 = v2->y - v0->y;
    if (ux1 * uy2 - ux2 * uy1 > 0.0f) {
        SetupPlanes(state, out.planes, *v0, *v1, *v2, flat, v0->x, v0->y, v1->x, v1->y, v2->x, v2->y);
    } else {
        const float s = 1.0f / (float)SUBPIXEL;
        SetupPlanes(state, out.planes, *v0, *v1, *v2, flat, (float)X0 * s, (float)Y0 * s, (float)X1 * s,
                    (float)Y1 * s, (float)X2 * s, (float)Y2 * s);
    }
    return true;
}

bool ReferenceCoversPixel(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int px, int py)
{
    // Straightforward per-pixel edge tests in the same fixed point, for comparison with the span solver.
    int64_t X[3] = {Snap(a.x), Snap(b.x), Snap(c.x)}, Y[3] = {Snap(a.y), Snap(b.y), Snap(c.y)};
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    const int64_t PX = px * SUBPIXEL, PY = py * SUBPIXEL;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
        const int64_t e = dx * (PY - Y[i]) - dy * (PX - X[i]);
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        if (e < 0 || (e == 0 && !topLeft)) return false;
    }
    return true;
}

} // namespace vxd3d8

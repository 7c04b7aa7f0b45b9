// Triangle setup and scan conversion, lines and points.
//
// Triangles: vertices snap to 1/16 pixel; three integer edge functions with
// the top-left rule decide coverage of the pixel centres (integer
// coordinates). For each row the covered span is solved from the edge
// functions directly (no per-pixel edge tests), and handed to the pixel
// pipeline with the triangle's attribute planes.
#include "Platform/Direct3D8/Direct3D8_Raster.h"

#include <algorithm>
#include <cmath>

namespace vxd3d8 {

namespace {

constexpr int SUBPIXEL_BITS = 4;
constexpr int64_t SUBPIXEL = 1 << SUBPIXEL_BITS;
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

int64_t Snap(float c) { return (int64_t)std::lround(c * (float)SUBPIXEL); }

struct Edge {
    int64_t ax, ay, dx, dy;
    int64_t threshold; // 0 on a top or left edge (pixels on it are drawn), else 1
};

Edge MakeEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by)
{
    Edge e;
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

// The covered columns of one edge, row after row, without a division per row.
// E(px) = A * px + K with pixel centre (16 px, 16 py); inside when E >= threshold.
// For A > 0 the edge bounds the span from the left: px >= ceil((threshold - K) / A);
// for A < 0 from the right: px <= floor((K - threshold) / -A). Both are floor(Y / D)
// with D = |A| and Y changing by a constant from row to row, so a quotient and
// remainder carried along (as in Bresenham's algorithm) give the exact bound.
struct EdgeWalker {
    int kind = 0;        // +1 left bound, -1 right bound, 0 horizontal edge
    int64_t q = 0, r = 0; // floor(Y / D) and Y - q D, 0 <= r < D
    int64_t qs = 0, rs = 0, D = 1;
    // Horizontal edges: inside when dx * (16 py - ay) >= threshold.
    int64_t dx = 0, ay = 0, threshold = 0;

    void Start(const Edge& e, int64_t py)
    {
        const int64_t A = -SUBPIXEL * e.dy;
        const int64_t K = e.dx * (py * SUBPIXEL - e.ay) + e.dy * e.ax;
        const int64_t step = SUBPIXEL * e.dx; // change of K from one row to the next
        if (A == 0) {
            kind = 0;
            dx = e.dx;
            ay = e.ay;
            threshold = e.threshold;
            return;
        }
        D = A > 0 ? A : -A;
        int64_t Y, S;
        if (A > 0) {
            kind = 1;
            Y = e.threshold - K + D - 1; // ceil(N / D) = floor((N + D - 1) / D)
            S = -step;
        } else {
            kind = -1;
            Y = K - e.threshold;
            S = step;
        }
        q = FloorDiv(Y, D);
        r = Y - q * D;
        qs = FloorDiv(S, D);
        rs = S - qs * D;
    }

    void Clip(int64_t py, int64_t& lo, int64_t& hi) const
    {
        if (kind > 0)
            lo = std::max(lo, q);
        else if (kind < 0)
            hi = std::min(hi, q);
        else if (dx * (py * SUBPIXEL - ay) < threshold)
            hi = lo - 1;
    }

    void Next()
    {
        q += qs;
        r += rs;
        if (r >= D) {
            r -= D;
            ++q;
        }
    }
};

void SetupPlane(AttributePlanes& p, int attr, float a0, float a1, float a2, float e1x, float e1y, float e2x,
                float e2y, float invArea)
{
    const float d1 = a1 - a0, d2 = a2 - a0;
    p.base[attr] = a0;
    p.dx[attr] = (d1 * e2y - d2 * e1y) * invArea;
    p.dy[attr] = (d2 * e1x - d1 * e2x) * invArea;
}

void SetupPlanes(const DrawState& state, AttributePlanes& p, const RasterVertex& v0, const RasterVertex& v1,
                 const RasterVertex& v2, float x0, float y0, float x1, float y1, float x2, float y2)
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
    // Flat shading takes every colour from the first vertex.
    const RasterVertex& c1 = state.flatShade ? v0 : v1;
    const RasterVertex& c2 = state.flatShade ? v0 : v2;
    p.constantDiffuse = state.flatShade || (v0.c[0] == v1.c[0] && v0.c[1] == v1.c[1] && v0.c[2] == v1.c[2] &&
                                            v0.c[3] == v1.c[3] && v0.c[0] == v2.c[0] && v0.c[1] == v2.c[1] &&
                                            v0.c[2] == v2.c[2] && v0.c[3] == v2.c[3]);
    if (p.constantDiffuse) {
        for (int k = 0; k < 4; ++k) {
            p.base[ATTR_R + k] = v0.c[k];
            p.dx[ATTR_R + k] = p.dy[ATTR_R + k] = 0.0f;
        }
    } else if (state.needDiffuse) {
        for (int k = 0; k < 4; ++k)
            SetupPlane(p, ATTR_R + k, v0.c[k] * w0, c1.c[k] * w1, c2.c[k] * w2, e1x, e1y, e2x, e2y, inv);
    }
    if (state.needSpecular)
        for (int k = 0; k < 3; ++k)
            SetupPlane(p, ATTR_SR + k, v0.s[k] * w0, c1.s[k] * w1, c2.s[k] * w2, e1x, e1y, e2x, e2y, inv);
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

void RasteriseTriangle(const DrawState& state, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    if (!UsableVertex(a) || !UsableVertex(b) || !UsableVertex(c)) return;
    int64_t X0 = Snap(a.x), Y0 = Snap(a.y), X1 = Snap(b.x), Y1 = Snap(b.y), X2 = Snap(c.x), Y2 = Snap(c.y);
    // Twice the signed area; positive is clockwise on screen (y down).
    const int64_t area = (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
    if (area == 0) return;
    if (state.cullMode == D3DCULL_CW && area > 0) return;
    if (state.cullMode == D3DCULL_CCW && area < 0) return;

    if (state.fillMode == D3DFILL_POINT) {
        RasterisePoint(state, a);
        RasterisePoint(state, b);
        RasterisePoint(state, c);
        return;
    }
    if (state.fillMode == D3DFILL_WIREFRAME) {
        RasteriseLine(state, a, b, false);
        RasteriseLine(state, b, c, false);
        RasteriseLine(state, c, a, false);
        return;
    }

    // Make the winding clockwise so that the inside is where every edge function is positive.
    const RasterVertex* v0 = &a;
    const RasterVertex* v1 = &b;
    const RasterVertex* v2 = &c;
    if (area < 0) {
        std::swap(v1, v2);
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
    const Edge edges[3] = {MakeEdge(X0, Y0, X1, Y1), MakeEdge(X1, Y1, X2, Y2), MakeEdge(X2, Y2, X0, Y0)};

    // Rows whose centres lie within the vertical extent, cut to the scissor.
    const int64_t minY = std::min({Y0, Y1, Y2}), maxY = std::max({Y0, Y1, Y2});
    const int64_t minX = std::min({X0, X1, X2}), maxX = std::max({X0, X1, X2});
    int64_t rowStart = std::max<int64_t>(CeilDiv(minY, SUBPIXEL), state.clipY0);
    int64_t rowEnd = std::min<int64_t>(FloorDiv(maxY, SUBPIXEL), state.clipY1 - 1);
    const int64_t colStart = std::max<int64_t>(CeilDiv(minX, SUBPIXEL), state.clipX0);
    const int64_t colEnd = std::min<int64_t>(FloorDiv(maxX, SUBPIXEL), state.clipX1 - 1);
    if (rowStart > rowEnd || colStart > colEnd) return;

    // Attribute planes from the snapped positions, so that they agree with coverage.
    AttributePlanes planes;
    const float s = 1.0f / (float)SUBPIXEL;
    SetupPlanes(state, planes, *v0, *v1, *v2, (float)X0 * s, (float)Y0 * s, (float)X1 * s, (float)Y1 * s,
                (float)X2 * s, (float)Y2 * s);

    EdgeWalker walkers[3];
    for (int i = 0; i < 3; ++i)
        walkers[i].Start(edges[i], rowStart);
    for (int64_t py = rowStart; py <= rowEnd; ++py) {
        int64_t lo = colStart, hi = colEnd;
        for (EdgeWalker& w : walkers) {
            w.Clip(py, lo, hi);
            w.Next();
        }
        if (lo <= hi) ShadeSpan(state, planes, (int)py, (int)lo, (int)(hi - lo + 1));
    }
}

namespace {

// The planes of a single pixel: constant values, no gradients.
void PixelPlanes(const DrawState& state, AttributePlanes& p, const RasterVertex& a, const RasterVertex& b, float t)
{
    p.originX = 0.0f;
    p.originY = 0.0f;
    p.perspective = false;
    p.constantDiffuse = true; // planes without gradients: every value is constant
    for (int k = 0; k < ATTR_COUNT; ++k) {
        p.dx[k] = 0.0f;
        p.dy[k] = 0.0f;
        p.base[k] = 0.0f;
    }
    // Perspective-correct weights along the line.
    const float wa = (1.0f - t) * a.rhw, wb = t * b.rhw;
    const float inv = 1.0f / (wa + wb);
    const float fa = wa * inv, fb = wb * inv;
    p.base[ATTR_RHW] = 1.0f;
    p.base[ATTR_Z] = a.z + (b.z - a.z) * t;
    const RasterVertex& cb = state.flatShade ? a : b;
    for (int k = 0; k < 4; ++k)
        p.base[ATTR_R + k] = a.c[k] * fa + cb.c[k] * fb;
    for (int k = 0; k < 3; ++k)
        p.base[ATTR_SR + k] = a.s[k] * fa + cb.s[k] * fb;
    for (int set = 0; set < 2; ++set)
        for (int k = 0; k < 2; ++k)
            p.base[ATTR_U0 + set * 2 + k] = a.t[set][k] * fa + b.t[set][k] * fb;
}

bool InsideScissor(const DrawState& state, int x, int y)
{
    return x >= state.clipX0 && x < state.clipX1 && y >= state.clipY0 && y < state.clipY1;
}

} // namespace

void RasteriseLine(const DrawState& state, const RasterVertex& a, const RasterVertex& b, bool drawLast)
{
    if (!UsableVertex(a) || !UsableVertex(b)) return;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const float major0 = xMajor ? a.x : a.y, major1 = xMajor ? b.x : b.y;
    const float length = major1 - major0;
    // Pixels whose centre column (or row) lies from the start up to, but not including, the end.
    const int step = length >= 0.0f ? 1 : -1;
    const int first = (int)std::floor(major0 + 0.5f);
    const int last = (int)std::floor(major1 + 0.5f);
    const int count = (last - first) * step + (drawLast ? 1 : 0);
    if (count <= 0) return;
    AttributePlanes planes;
    for (int i = 0; i < count; ++i) {
        const int m = first + i * step;
        float t = length != 0.0f ? ((float)m - major0) / length : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float minor = xMajor ? a.y + dy * t : a.x + dx * t;
        const int n = (int)std::floor(minor + 0.5f);
        const int px = xMajor ? m : n, py = xMajor ? n : m;
        if (!InsideScissor(state, px, py)) continue;
        PixelPlanes(state, planes, a, b, t);
        ShadeSpan(state, planes, py, px, 1);
    }
}

void RasterisePoint(const DrawState& state, const RasterVertex& v)
{
    if (!UsableVertex(v)) return;
    const int px = (int)std::floor(v.x + 0.5f), py = (int)std::floor(v.y + 0.5f);
    if (!InsideScissor(state, px, py)) return;
    AttributePlanes planes;
    PixelPlanes(state, planes, v, v, 0.0f);
    ShadeSpan(state, planes, py, px, 1);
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

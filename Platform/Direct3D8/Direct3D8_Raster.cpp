// Scan conversion of triangles into spans, lines and points.
//
// Triangles come set up (Direct3D8_TriangleSetup.cpp): for each row the
// covered span is solved from the edge functions directly (no per-pixel edge
// tests) and handed to the pixel pipeline with the triangle's attribute
// planes.
#include "Platform/Direct3D8/Direct3D8_Raster.h"

#include <algorithm>
#include <cmath>

namespace vxd3d8 {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) // b > 0
{
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool UsablePoint(const RasterVertex& v)
{
    constexpr float MAX_COORD = 1.0e6f; // as for triangles
    return std::fabs(v.x) <= MAX_COORD && std::fabs(v.y) <= MAX_COORD && v.rhw > 0.0f && std::isfinite(v.rhw) &&
           std::isfinite(v.z);
}

// The covered columns of one edge, row after row, without a division per row.
// E(px) = A * px + K with pixel centre (16 px, 16 py); inside when E >= threshold.
// For A > 0 the edge bounds the span from the left: px >= ceil((threshold - K) / A);
// for A < 0 from the right: px <= floor((K - threshold) / -A). Both are floor(Y / D)
// with D = |A| and Y changing by a constant from row to row, so a quotient and
// remainder carried along (as in Bresenham's algorithm) give the exact bound.
// Start sets what the kind of edge uses (a walker is made for every triangle of every band, so nothing
// is cleared ahead of it).
struct EdgeWalker {
    int kind;          // +1 left bound, -1 right bound, 0 horizontal edge
    int64_t q, r;      // floor(Y / D) and Y - q D, 0 <= r < D
    int64_t qs, rs, D;
    // Horizontal edges: inside when dx * (16 py - ay) >= threshold.
    int64_t dx, ay, threshold;

    void Start(const TriangleEdge& e, int64_t py)
    {
        const int64_t A = -SUBPIXEL * e.dy;
        const int64_t K = e.dx * (py * SUBPIXEL - e.ay) + e.dy * e.ax;
        const int64_t step = SUBPIXEL * e.dx; // change of K from one row to the next
        if (A == 0) {
            kind = 0;
            dx = e.dx;
            ay = e.ay;
            threshold = e.threshold;
            q = r = qs = rs = 0; // Next() steps it all the same
            D = 1;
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

} // namespace

void ScanTriangle(const DrawState& state, const TriangleSetup& setup)
{
    EdgeWalker walkers[3];
    for (int i = 0; i < 3; ++i)
        walkers[i].Start(setup.edges[i], setup.rowStart);
    // Short spans go to the pixel pipeline together, a chunk's worth at a time: a small triangle's rows
    // then share vectors. Rows of one triangle never overlap, so their order does not matter.
    constexpr int SHORT = 32, PIECES = RASTER_CHUNK;
    SpanPiece pieces[PIECES];
    int count = 0, lanes = 0;
    for (int64_t py = setup.rowStart; py <= setup.rowEnd; ++py) {
        int64_t lo = setup.colStart, hi = setup.colEnd;
        walkers[0].Clip(py, lo, hi);
        walkers[1].Clip(py, lo, hi);
        walkers[2].Clip(py, lo, hi);
        walkers[0].Next();
        walkers[1].Next();
        walkers[2].Next();
        if (lo > hi) continue;
        const int n = (int)(hi - lo + 1);
        if (n > SHORT) {
            ShadeSpan(state, setup.planes, (int)py, (int)lo, n);
            continue;
        }
        if (lanes + n > RASTER_CHUNK) {
            ShadeSpans(state, setup.planes, pieces, count);
            count = lanes = 0;
        }
        pieces[count++] = SpanPiece{(int)py, (int)lo, n};
        lanes += n;
    }
    if (count > 0) ShadeSpans(state, setup.planes, pieces, count);
}

void RasteriseTriangle(const DrawState& state, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                       const RasterVertex& flat)
{
    if (!TriangleVisible(state, a, b, c)) return;
    if (state.fillMode == D3DFILL_POINT || state.fillMode == D3DFILL_WIREFRAME) {
        // Flat shading colours the whole triangle, edges and corners too, from one vertex.
        RasterVertex v[3] = {a, b, c};
        if (state.flatShade)
            for (RasterVertex& x : v) {
                std::copy(flat.c, flat.c + 4, x.c);
                std::copy(flat.s, flat.s + 3, x.s);
            }
        if (state.fillMode == D3DFILL_POINT) {
            for (const RasterVertex& x : v)
                RasterisePoint(state, x);
        } else {
            RasteriseLine(state, v[0], v[1], false);
            RasteriseLine(state, v[1], v[2], false);
            RasteriseLine(state, v[2], v[0], false);
        }
        return;
    }
    TriangleSetup setup;
    if (SetupTriangle(state, a, b, c, flat, setup)) ScanTriangle(state, setup);
}

void RasteriseTriangle(const DrawState& state, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    RasteriseTriangle(state, a, b, c, a);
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
    if (!UsablePoint(a) || !UsablePoint(b)) return;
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
    if (!UsablePoint(v)) return;
    const int px = (int)std::floor(v.x + 0.5f), py = (int)std::floor(v.y + 0.5f);
    if (!InsideScissor(state, px, py)) return;
    AttributePlanes planes;
    PixelPlanes(state, planes, v, v, 0.0f);
    ShadeSpan(state, planes, py, px, 1);
}

} // namespace vxd3d8

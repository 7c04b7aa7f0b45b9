// Recording a frame's primitives and clears, binning them into bands of
// rows, and drawing one band: its primitives in submission order, with the
// state's scissor narrowed to the band so that nothing outside it is touched.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Tiles.h"

namespace vxd3d8 {

namespace {

// Primitives per stretch of the submission binned by one job.
constexpr size_t BIN_STRETCH = 2048;

// The rows a primitive can touch, a little wide (rounding of lines, points
// and the snap); each band cuts exactly. False when it touches none.
bool RowRange(const DrawState& st, const RasterVertex* const* v, int n, int& first, int& last)
{
    // Only the first n entries of v are read, and n must be at least 1.
    float lo = v[0]->y, hi = v[0]->y;
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, v[i]->y);
        hi = std::max(hi, v[i]->y);
    }
    // The test comes before the casts below, because converting a float that does not fit in an
    // int is undefined.
    if (!(lo >= -1.0e6f && hi <= 1.0e6f)) return false; // not finite or far outside: never drawn
    // One row is added on each side and the result is cut to the clip rows, where clipY1 is
    // exclusive. For y from 10.4 to 20.2 and clip rows 0 to 480 this gives 9 to 22; a primitive
    // wholly above or below the clip ends with first > last.
    first = std::max((int)std::floor(lo) - 1, st.clipY0);
    last = std::min((int)std::ceil(hi) + 1, st.clipY1 - 1);
    return first <= last;
}

} // namespace

uint32_t TileFrame::AddState(const DrawState& state)
{
    // The state is copied, so later changes by the caller do not affect what was recorded.
    // Primitives refer to it by the returned index.
    m_states.push_back(state);
    return (uint32_t)(m_states.size() - 1);
}

uint32_t TileFrame::AddVertices(const RasterVertex* vertices, size_t count)
{
    // An index and not a pointer is returned, because the vector may move its contents as it
    // grows.
    const uint32_t first = (uint32_t)m_vertices.size();
    m_vertices.insert(m_vertices.end(), vertices, vertices + count);
    return first;
}

void TileFrame::AddClear(RecordedClear clear, const D3DRECT* rects, size_t count)
{
    // The caller's firstRect and rectCount are overwritten: the rectangles of all clears share one
    // array, and each clear remembers its own part of it.
    clear.firstRect = (uint32_t)m_clear_rects.size();
    clear.rectCount = (uint32_t)count;
    m_clear_rects.insert(m_clear_rects.end(), rects, rects + count);
    RecordedPrimitive p;
    std::memset(&p, 0, sizeof(p));
    p.kind = PRIM_CLEAR;
    // For a clear this field indexes m_clears, not m_states, so kind has to be checked before it
    // is used. Recording the clear as a primitive keeps its place among the draws.
    p.state = (uint32_t)m_clears.size();
    m_clears.push_back(clear);
    m_primitives.push_back(p);
}

void ClearRows(const RecordedClear& clear, const D3DRECT* rects, int top, int bottom)
{
    const int cbpp = clear.targetBpp;
    for (uint32_t r = 0; r < clear.rectCount; ++r) {
        const D3DRECT& c = rects[clear.firstRect + r];
        // Rows are cut to the band, with the lower edge exclusive: a rectangle over rows 10 to 100
        // in a band of rows 64 to 128 clears 64 to 99. Columns are not cut for the colour target,
        // so the rectangles must already fit its width.
        const LONG y0 = std::max<LONG>(c.y1, top), y1 = std::min<LONG>(c.y2, bottom);
        if (clear.target)
            for (LONG y = y0; y < y1; ++y) {
                uint8_t* row = clear.target + (size_t)y * clear.targetPitch + (size_t)c.x1 * cbpp;
                if (cbpp == 4) {
                    uint32_t v;
                    std::memcpy(&v, clear.colour, 4);
                    uint32_t* p = reinterpret_cast<uint32_t*>(row);
                    std::fill(p, p + (c.x2 - c.x1), v);
                } else if (cbpp == 2) {
                    uint16_t v;
                    std::memcpy(&v, clear.colour, 2);
                    uint16_t* p = reinterpret_cast<uint16_t*>(row);
                    std::fill(p, p + (c.x2 - c.x1), v);
                } else {
                    for (LONG x = c.x1; x < c.x2; ++x, row += cbpp)
                        std::memcpy(row, clear.colour, (size_t)cbpp);
                }
            }
        if (clear.depth) {
            // The depth buffer may be smaller than the colour target, so it gets its own limits.
            // Its pitch counts 16-bit values, while the target's pitch counts bytes.
            const LONG zx1 = std::min<LONG>(c.x2, clear.depthWidth), zy1 = std::min<LONG>(y1, clear.depthHeight);
            for (LONG y = y0; y < zy1; ++y) {
                uint16_t* p = clear.depth + (size_t)y * clear.depthPitch + c.x1;
                if (zx1 > c.x1) std::fill(p, p + (zx1 - c.x1), clear.z);
            }
        }
    }
}

void TileFrame::Reset()
{
    // Emptying the vectors makes all indices handed out for this frame invalid, but keeps their
    // memory for the next one.
    m_states.clear();
    m_vertices.clear();
    m_primitives.clear();
    m_clears.clear();
    m_clear_rects.clear();
}

void TileFrame::Bin(int range, int rangeCount, int bandCount)
{
    // Each range owns a row of bandCount bins, so jobs for different ranges can run at once
    // without a lock. They only read the recorded primitives.
    std::vector<uint32_t>* bins = &m_bins[(size_t)range * bandCount];
    for (int b = 0; b < bandCount; ++b)
        bins[b].clear();
    const size_t total = m_primitives.size();
    // The ranges join without gaps or overlaps: 5000 primitives in 3 ranges give 0 to 1665, 1666
    // to 3332 and 3333 to 4999.
    const size_t begin = total * (size_t)range / (size_t)rangeCount;
    const size_t end = total * (size_t)(range + 1) / (size_t)rangeCount;
    const RasterVertex* verts = m_vertices.data();
    for (size_t i = begin; i < end; ++i) {
        const RecordedPrimitive& p = m_primitives[i];
        if (p.kind == PRIM_CLEAR) {
            // A clear goes into every band from the top down to its last row; ClearRows then finds
            // nothing to do in bands above its rectangles.
            const int b1 = std::min((m_clears[p.state].rowEnd - 1) / TILE_ROWS, bandCount - 1);
            for (int b = 0; b <= b1; ++b)
                bins[b].push_back((uint32_t)i);
            continue;
        }
        const DrawState& st = m_states[p.state];
        const int n = p.kind == PRIM_TRIANGLE ? 3 : p.kind == PRIM_LINE ? 2 : 1;
        // Corners a line or point lacks repeat the first one, so unused entries of p.v are never
        // followed.
        const RasterVertex* corners[3] = {&verts[p.v[0]], &verts[p.v[n > 1 ? 1 : 0]], &verts[p.v[n > 2 ? 2 : 0]]};
        // Culled and degenerate triangles go no further.
        if (p.kind == PRIM_TRIANGLE && !TriangleVisible(st, *corners[0], *corners[1], *corners[2])) continue;
        int first, last;
        if (!RowRange(st, corners, n, first, last)) continue;
        const int b1 = std::min(last / TILE_ROWS, bandCount - 1);
        for (int b = first / TILE_ROWS; b <= b1; ++b)
            bins[b].push_back((uint32_t)i);
    }
}

void TileFrame::DrawBand(int band, int rangeCount, int bandCount)
{
    const int top = band * TILE_ROWS, bottom = top + TILE_ROWS;
    const RasterVertex* v = m_vertices.data();
    DrawState local;
    // No recorded state has this index, so the first draw always loads its state.
    uint32_t localSlot = UINT32_MAX;
    bool empty = true;
    // Ranges are walked in order and each bin holds rising indices, which together restore the
    // submission order.
    for (int r = 0; r < rangeCount; ++r) {
        for (uint32_t i : m_bins[(size_t)r * bandCount + band]) {
            const RecordedPrimitive& p = m_primitives[i];
            if (p.kind == PRIM_CLEAR) {
                ClearRows(m_clears[p.state], m_clear_rects.data(), top, bottom);
                continue;
            }
            // The copy is made only when the state changes, as neighbouring primitives often share
            // one. Clears leave it alone.
            if (p.state != localSlot) {
                // The draw's state with its scissor cut to the band.
                local = m_states[p.state];
                local.clipY0 = std::max(local.clipY0, top);
                local.clipY1 = std::min(local.clipY1, bottom);
                localSlot = p.state;
                empty = local.clipY0 >= local.clipY1;
            }
            if (empty) continue;
            switch (p.kind) {
            case PRIM_TRIANGLE:
                if (local.fillMode == D3DFILL_SOLID) {
                    // Culling was done when binning: straight to set-up.
                    TriangleSetup setup;
                    if (SetupTriangle(local, v[p.v[0]], v[p.v[1]], v[p.v[2]], v[p.flat], setup)) ScanTriangle(local, setup);
                } else {
                    RasteriseTriangle(local, v[p.v[0]], v[p.v[1]], v[p.v[2]], v[p.flat]);
                }
                break;
            case PRIM_LINE: RasteriseLine(local, v[p.v[0]], v[p.v[1]], p.drawLast != 0); break;
            default: RasterisePoint(local, v[p.v[0]]); break;
            }
        }
    }
}

void TileFrame::Execute(int threads, const std::function<void(int)>& after, int bands)
{
    // With nothing recorded there is no drawing, but the follow-up work still has to run once for
    // each band.
    if (m_primitives.empty()) {
        Reset();
        if (after) RunOnWorkers(threads, bands, after);
        return;
    }
    int rows = 1;
    for (const DrawState& st : m_states)
        rows = std::max(rows, st.clipY1);
    for (const RecordedClear& c : m_clears)
        rows = std::max(rows, c.rowEnd);
    // Rounded up so that a partly filled last band counts. With follow-up work there are at least
    // as many bands as it expects.
    const int bandCount = std::max((rows + TILE_ROWS - 1) / TILE_ROWS, after ? bands : 0);
    // About one job per 2048 primitives, but at most four per thread: 5000 primitives make 3 jobs.
    const int rangeCount =
        (int)std::min<size_t>((m_primitives.size() + BIN_STRETCH - 1) / BIN_STRETCH, (size_t)std::max(1, threads) * 4);
    // The bins only grow, and this must happen before the jobs start, since resizing would move
    // bins they are writing to.
    if (m_bins.size() < (size_t)rangeCount * bandCount) m_bins.resize((size_t)rangeCount * bandCount);
    // All binning must be finished when this returns, because the loads are counted from the bins
    // right after it.
    RunOnWorkers(threads, rangeCount, [&](int range) { Bin(range, rangeCount, bandCount); });
    // The busiest bands first, so that the last ones the workers take are short.
    m_order.resize((size_t)bandCount);
    m_load.assign((size_t)bandCount, 0);
    for (int b = 0; b < bandCount; ++b) {
        m_order[(size_t)b] = b;
        for (int r = 0; r < rangeCount; ++r)
            m_load[(size_t)b] += m_bins[(size_t)r * bandCount + b].size();
    }
    std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return m_load[(size_t)a] > m_load[(size_t)b]; });
    // Bands with nothing to draw wake no worker, unless there is work after the drawing.
    int busy = 0;
    // The order is sorted by load, so the first empty band ends the count: loads 0, 5, 0, 9 give
    // the order 3, 1, 0, 2 and 2 busy bands. With follow-up work all bands are run.
    while (busy < bandCount && (after || m_load[(size_t)m_order[(size_t)busy]] > 0))
        ++busy;
    // Bands write separate rows, so they can be drawn in any order. The follow-up for a band comes
    // after its drawing, on the same worker, and is skipped for bands beyond the number asked for.
    RunOnWorkers(threads, busy, [&](int i) {
        DrawBand(m_order[(size_t)i], rangeCount, bandCount);
        if (after && m_order[(size_t)i] < bands) after(m_order[(size_t)i]);
    });
    Reset();
}

} // namespace vxd3d8

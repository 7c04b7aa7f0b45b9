// Recording a frame's primitives, binning them into bands of rows, and
// drawing one band: its primitives in submission order, with the state's
// scissor narrowed to the band so that nothing outside it is touched.
#include <algorithm>
#include <cmath>

#include "Platform/Direct3D8/Direct3D8_Tiles.h"

namespace vxd3d8 {

namespace {

// Primitives per stretch of the submission binned by one job.
constexpr size_t BIN_STRETCH = 2048;

// The rows a primitive can touch, a little wide (rounding of lines, points
// and the snap); each band cuts exactly. False when it touches none.
bool RowRange(const DrawState& st, const RasterVertex* const* v, int n, int& first, int& last)
{
    float lo = v[0]->y, hi = v[0]->y;
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, v[i]->y);
        hi = std::max(hi, v[i]->y);
    }
    if (!(lo >= -1.0e6f && hi <= 1.0e6f)) return false; // not finite or far outside: never drawn
    first = std::max((int)std::floor(lo) - 1, st.clipY0);
    last = std::min((int)std::ceil(hi) + 1, st.clipY1 - 1);
    return first <= last;
}

} // namespace

uint32_t TileFrame::AddState(const DrawState& state)
{
    m_states.push_back(state);
    return (uint32_t)(m_states.size() - 1);
}

uint32_t TileFrame::AddVertices(const RasterVertex* vertices, size_t count)
{
    const uint32_t first = (uint32_t)m_vertices.size();
    m_vertices.insert(m_vertices.end(), vertices, vertices + count);
    return first;
}

void TileFrame::Reset()
{
    m_states.clear();
    m_vertices.clear();
    m_primitives.clear();
}

void TileFrame::Bin(int range, int rangeCount, int bandCount)
{
    std::vector<uint32_t>* bins = &m_bins[(size_t)range * bandCount];
    for (int b = 0; b < bandCount; ++b)
        bins[b].clear();
    const size_t total = m_primitives.size();
    const size_t begin = total * (size_t)range / (size_t)rangeCount;
    const size_t end = total * (size_t)(range + 1) / (size_t)rangeCount;
    const RasterVertex* verts = m_vertices.data();
    for (size_t i = begin; i < end; ++i) {
        const RecordedPrimitive& p = m_primitives[i];
        const DrawState& st = m_states[p.state];
        const int n = p.kind == PRIM_TRIANGLE ? 3 : p.kind == PRIM_LINE ? 2 : 1;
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
    uint32_t localSlot = UINT32_MAX;
    bool empty = true;
    for (int r = 0; r < rangeCount; ++r) {
        for (uint32_t i : m_bins[(size_t)r * bandCount + band]) {
            const RecordedPrimitive& p = m_primitives[i];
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

void TileFrame::Execute(int threads)
{
    if (m_primitives.empty()) {
        Reset();
        return;
    }
    int rows = 1;
    for (const DrawState& st : m_states)
        rows = std::max(rows, st.clipY1);
    const int bandCount = (rows + TILE_ROWS - 1) / TILE_ROWS;
    const int rangeCount =
        (int)std::min<size_t>((m_primitives.size() + BIN_STRETCH - 1) / BIN_STRETCH, (size_t)std::max(1, threads) * 4);
    if (m_bins.size() < (size_t)rangeCount * bandCount) m_bins.resize((size_t)rangeCount * bandCount);
    RunOnWorkers(threads, rangeCount, [&](int range) { Bin(range, rangeCount, bandCount); });
    RunOnWorkers(threads, bandCount, [&](int band) { DrawBand(band, rangeCount, bandCount); });
    Reset();
}

} // namespace vxd3d8

// Tiles of the software rasteriser: a device records the primitives of its
// draws (each draw's state and vertices copied, so nothing a draw points to
// can change under it), then bins them into bands of rows and rasterises the
// bands on the worker threads. Each band draws its primitives in submission
// order and a span never crosses a band, so every pixel sees the same writes
// in the same order as on one thread: the picture does not depend on the
// number of threads.
//
// Recording, binning and the bands: Direct3D8_TileBinning.cpp. The worker
// threads: Direct3D8_TileWorkers.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/Direct3D8/Direct3D8_Raster.h"

namespace vxd3d8 {

enum { TILE_ROWS = 16 }; // rows of one band

enum PrimitiveKind : uint8_t { PRIM_TRIANGLE, PRIM_LINE, PRIM_POINT, PRIM_CLEAR };

// One primitive of the frame: slots into the frame's vertices and states.
struct RecordedPrimitive {
    uint32_t v[3];     // triangles use three, lines two, points one
    uint32_t flat;     // triangles: the vertex whose colours flat shading takes
    uint32_t state;    // clears: the slot of the clear
    uint8_t kind;      // PrimitiveKind
    uint8_t drawLast;  // lines: the last pixel is drawn
};

// A Clear, recorded with the draws so that each band clears its rows just before it draws them: the
// rectangles (cut to the viewport and the targets) and the values it writes.
struct RecordedClear {
    uint8_t* target;        // null: the colour is kept
    int targetPitch, targetBpp;
    uint8_t colour[4];      // one pixel in the target's format
    uint16_t* depth;        // null: depth is kept
    int depthPitch;         // in uint16 elements
    int depthWidth, depthHeight;
    uint16_t z;
    uint32_t firstRect, rectCount;
    int rowEnd;             // below every rectangle
};

// Clears rows top .. bottom - 1 of a recorded clear's rectangles.
void ClearRows(const RecordedClear& clear, const D3DRECT* rects, int top, int bottom);

// The threads the rasteriser runs on: the test configuration's count when
// set, else VEXOR_RASTER_THREADS, else the machine's cores.
int RasterThreadCount();

// Runs job(0) .. job(count - 1) on up to `threads` threads (the caller is one
// of them) and returns when every call has returned. The calls must not
// depend on each other's order.
void RunJobOnWorkers(int threads, int count, const std::function<void(int)>& job);

// The same for any callable, held by reference (no copy, no allocation).
template <class Job>
void RunOnWorkers(int threads, int count, Job&& job)
{
    RunJobOnWorkers(threads, count, std::function<void(int)>(std::ref(job)));
}

class TileFrame {
public:
    // Recording. Slots count from the start of the frame.
    uint32_t AddState(const DrawState& state);
    uint32_t AddVertices(const RasterVertex* vertices, size_t count); // the first vertex's slot
    void AddPrimitive(const RecordedPrimitive& primitive) { m_primitives.push_back(primitive); }
    // Records a clear of `count` rectangles (clear.firstRect and rectCount are filled in).
    void AddClear(RecordedClear clear, const D3DRECT* rects, size_t count);
    bool Empty() const { return m_primitives.empty(); }
    size_t PrimitiveCount() const { return m_primitives.size(); }
    size_t VertexCount() const { return m_vertices.size(); }

    // Draws everything recorded on `threads` threads; the frame is empty after (its arrays keep their memory).
    // With `after`, every band 0 .. bands - 1 (at least) is then handed to after(band) by the thread that
    // drew it.
    void Execute(int threads, const std::function<void(int)>& after = nullptr, int bands = 0);

private:
    void Bin(int range, int rangeCount, int bandCount);
    void DrawBand(int band, int rangeCount, int bandCount);
    void Reset();

    std::vector<DrawState> m_states;
    std::vector<RasterVertex> m_vertices;
    std::vector<RecordedPrimitive> m_primitives;
    std::vector<RecordedClear> m_clears;
    std::vector<D3DRECT> m_clear_rects;
    // m_bins[range * bandCount + band]: the primitives of one stretch of the
    // submission that touch one band, in submission order.
    std::vector<std::vector<uint32_t>> m_bins;
    std::vector<int> m_order;     // the bands in the order they are handed out
    std::vector<size_t> m_load;   // primitives binned to each band
};

} // namespace vxd3d8

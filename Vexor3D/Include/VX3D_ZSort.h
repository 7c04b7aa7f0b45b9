// VX3D_ZSort: the translucent depth sorter a device owns.
//
// While a frame is built, every polygon the device wants sorted is copied into
// the sorter with its screen-space fan, texture, material and depth. At the
// translucent flush the sorter bucket-sorts them by depth and draws them back
// to front on the engine's current device. With sorting off a polygon is drawn
// the moment it is added.
//
// Records live in one pool that only grows (geometrically); the sorter refers
// to them by pool offset, so growth needs no pointer fix-up. A record pointer
// returned by AllocPolygon stays valid until the next AllocPolygon.
#pragma once

#include <cstdint>

#include "VX3D_Device.h"

class VX3D_Texture;
class VX3D_TextureMaterial;

// One polygon in the pool; its vertices follow the header.
struct VX3D_ZSortPolygon
{
    float depth;                     // larger is farther
    uint32_t next;                   // pool offset of the next record of the bucket (internal)
    VX3D_TextureMaterial* material;  // device's current material at allocation
    VX3D_Texture* texture;           // device's stage-0 texture at allocation
    uint16_t vertex_count;           // 3..16
    uint8_t specular;                // 1: ScreenVertexSpecular, 0: ScreenVertex
    uint8_t reserved;

    ScreenVertex* GetVertices() { return reinterpret_cast<ScreenVertex*>(this + 1); }
    ScreenVertexSpecular* GetSpecularVertices() { return reinterpret_cast<ScreenVertexSpecular*>(this + 1); }
    const void* GetVertexData() const { return this + 1; }
};
static_assert(sizeof(VX3D_ZSortPolygon) % 8 == 0, "records are kept 8-byte aligned");

constexpr int VX3D_ZSORT_BUCKET_TABLE_SIZE = 16384;
constexpr int VX3D_ZSORT_MAX_POLYGONS = 10922;  // trunc(16384 x 2/3): a full list uses 16383 buckets
constexpr uint32_t VX3D_ZSORT_MAX_VERTICES = 16;
constexpr uint32_t VX3D_ZSORT_INITIAL_POOL = 74000;

// The store behind the sorter.
class VX3D_ZSortBuffer
{
public:
    VX3D_ZSortBuffer();
    ~VX3D_ZSortBuffer();

    // Pool bytes for one record; null when no memory can be had.
    uint8_t* Allocate(uint32_t bytes);
    // Appends the record at this pool offset; false when the list is full.
    bool Append(uint32_t offset, float depth);
    // Distributes the listed records into buckets (descending depth inside each).
    void Sort();
    void Reset();

    VX3D_ZSortPolygon* RecordAt(uint32_t offset) { return reinterpret_cast<VX3D_ZSortPolygon*>(m_pool + offset); }
    uint32_t OffsetOf(const VX3D_ZSortPolygon* record) const
    {
        return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(record) - m_pool);
    }

    bool m_enabled;
    uint32_t m_pool_capacity;  // bytes
    uint8_t* m_pool;           // records back to back
    uint32_t m_pool_used;      // bytes
    float m_scale;             // bucket count / (max depth - min depth)
    float m_min_depth;         // FLT_MAX after a reset
    float m_max_depth;         // FLT_MIN after a reset
    int m_polygon_count;
    uint32_t* m_polygon_list;  // pool offsets, in the order added
    int m_bucket_count;
    uint32_t* m_bucket_heads;  // pool offsets; VX3D_ZSORT_NONE outside a Draw

private:
    VX3D_ZSortBuffer(const VX3D_ZSortBuffer&) = delete;
    VX3D_ZSortBuffer& operator=(const VX3D_ZSortBuffer&) = delete;
};

constexpr uint32_t VX3D_ZSORT_NONE = 0xFFFFFFFFu;

class VX3D_ZSort
{
public:
    VX3D_ZSort();
    ~VX3D_ZSort();

    // Returns the previous value.
    bool SetEnabled(bool on);
    bool IsEnabled() const { return m_pBuffer->m_enabled; }

    // A record for a fan of count (3..16) vertices; the caller writes the
    // vertices and then calls AddPolygon. Null (reported) for a bad count.
    VX3D_ZSortPolygon* AllocPolygon(float depth, uint32_t count, bool specular);
    // The same for a triangle.
    VX3D_ZSortPolygon* AllocPolygon(float depth, bool specular);
    // Stores the record (sorting on) or draws it now (sorting off).
    void AddPolygon(VX3D_ZSortPolygon* record);
    // Sorts and draws everything stored, farthest first, then empties the store.
    void Draw();

    int GetDrawnCount() const { return m_drawn_count; }
    int GetStoredCount() const { return m_pBuffer->m_polygon_count; }
    VX3D_ZSortBuffer* GetBuffer() const { return m_pBuffer; }

    // Debugging check: the triangle's vertices lie inside the current camera's viewport.
    void CheckTriangleInViewport(VX3D_ZSortPolygon* record);

private:
    VX3D_ZSortPolygon* Fill(VX3D_ZSortPolygon* record, float depth, uint32_t count, bool specular);
    static void DrawRecord(VX3D_Device* device, VX3D_ZSortPolygon* record);

    int m_drawn_count;
    VX3D_ZSortBuffer* m_pBuffer;

    VX3D_ZSort(const VX3D_ZSort&) = delete;
    VX3D_ZSort& operator=(const VX3D_ZSort&) = delete;
};

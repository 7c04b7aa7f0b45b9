// The translucent depth sorter: pool, bucket sort and back-to-front drawing.
#include "VX3D_ZSort.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "VX3D_Camera.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"

namespace
{
// One flag for every sorter: the overflow warning is given once per run of drops.
bool s_too_many_warned = false;

// Scratch records for immediate drawing with sorting off (16 vertices of 32 bytes).
struct ScratchRecord
{
    // The vertices follow the header directly, as they do in a pool record. Room for the larger
    // vertex type lets the same storage serve both formats.
    VX3D_ZSortPolygon header;
    ScreenVertexSpecular vertices[VX3D_ZSORT_MAX_VERTICES];
};
// Both scratch records are shared by all sorters, and the next allocation of the same kind
// overwrites them. Having two lets a triangle be built while a fan is still being filled.
ScratchRecord s_fan_scratch;
ScratchRecord s_triangle_scratch;

// Size of a header plus its vertices, rounded up to a multiple of 8: 92 bytes become (92 + 7) & ~7
// = 96, while 96 stays 96.
uint32_t RecordBytes(uint32_t count, bool specular)
{
    const uint32_t bytes = static_cast<uint32_t>(sizeof(VX3D_ZSortPolygon)) +
                           count * (specular ? static_cast<uint32_t>(sizeof(ScreenVertexSpecular))
                                             : static_cast<uint32_t>(sizeof(ScreenVertex)));
    return (bytes + 7u) & ~7u;  // keep the next record's pointers aligned
}

VX3D_Device* DrawDevice()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetCurrentDevice() : nullptr;
}
}  // namespace

// --- VX3D_ZSortBuffer

VX3D_ZSortBuffer::VX3D_ZSortBuffer()
    : m_enabled(true),
      m_pool_capacity(VX3D_ZSORT_INITIAL_POOL),
      m_pool(static_cast<uint8_t*>(std::malloc(VX3D_ZSORT_INITIAL_POOL))),
      m_pool_used(0),
      m_scale(0.0f),
      m_min_depth(FLT_MAX),
      m_max_depth(FLT_MIN),
      m_polygon_count(0),
      m_polygon_list(new (std::nothrow) uint32_t[VX3D_ZSORT_MAX_POLYGONS]),
      m_bucket_count(0),
      m_bucket_heads(new (std::nothrow) uint32_t[VX3D_ZSORT_BUCKET_TABLE_SIZE])
{
    // With capacity 0 the first Allocate takes the growth path, where realloc on a null pointer
    // acts as malloc, so a failed start can still recover.
    if (!m_pool)
        m_pool_capacity = 0;
    // Sort links into these heads without clearing them, so they must be empty beforehand. This
    // loop does it for the first frame, and Draw empties each bucket after walking it.
    if (m_bucket_heads)
        for (int i = 0; i < VX3D_ZSORT_BUCKET_TABLE_SIZE; ++i)
            m_bucket_heads[i] = VX3D_ZSORT_NONE;
    Reset();
}

VX3D_ZSortBuffer::~VX3D_ZSortBuffer()
{
    std::free(m_pool);
    delete[] m_polygon_list;
    delete[] m_bucket_heads;
}

// Hands out the next bytes of the pool. Growth may move the pool, so a record pointer holds only
// until the next Allocate: fill the record and pass it to AddPolygon before asking for another.
uint8_t* VX3D_ZSortBuffer::Allocate(uint32_t bytes)
{
    if (m_pool_used + bytes > m_pool_capacity)
    {
        // Grow geometrically so a frame with many polygons copies the pool a
        // logarithmic number of times. Records are addressed by offset, so
        // nothing needs fixing up after the move.
        uint32_t capacity = m_pool_capacity ? m_pool_capacity : VX3D_ZSORT_INITIAL_POOL;
        // From the initial size P the capacity goes to 2.5P, then 4.75P, until the request fits.
        while (m_pool_used + bytes > capacity)
            capacity += capacity / 2 + VX3D_ZSORT_INITIAL_POOL;
        uint8_t* pool = static_cast<uint8_t*>(std::realloc(m_pool, capacity));
        // The result is held in a local because a failed realloc leaves the old block valid;
        // m_pool and the records in it survive.
        if (!pool)
        {
            VX3D_Error("Out of memory for translucent polygons.\n");
            return nullptr;
        }
        m_pool = pool;
        m_pool_capacity = capacity;
    }
    uint8_t* result = m_pool + m_pool_used;
    m_pool_used += bytes;
    return result;
}

// Queues a record for Sort and widens the depth range. When the list is full or was never
// allocated it returns false and leaves the range untouched.
bool VX3D_ZSortBuffer::Append(uint32_t offset, float depth)
{
    if (!m_polygon_list || m_polygon_count >= VX3D_ZSORT_MAX_POLYGONS)
        return false;
    // Non-finite depths take no part in the depth range; Sort puts them at the ends.
    if (std::isfinite(depth))
    {
        if (depth < m_min_depth)
            m_min_depth = depth;
        if (depth > m_max_depth)
            m_max_depth = depth;
    }
    m_polygon_list[m_polygon_count++] = offset;
    return true;
}

// Spreads the records over buckets by depth, with larger depths in higher buckets, and keeps each
// bucket ordered by insertion. Draw then gets back-to-front order by walking the buckets
// downwards.
void VX3D_ZSortBuffer::Sort()
{
    if (!m_bucket_heads || m_polygon_count <= 0)
    {
        m_bucket_count = 0;
        return;
    }
    // Half again as many buckets as polygons keeps the lists short when depths are spread evenly:
    // 10 polygons get 15 buckets.
    m_bucket_count = static_cast<int>(static_cast<float>(m_polygon_count) * 1.5f);
    if (m_bucket_count < 1)
        m_bucket_count = 1;
    if (m_bucket_count > VX3D_ZSORT_BUCKET_TABLE_SIZE)
        m_bucket_count = VX3D_ZSORT_BUCKET_TABLE_SIZE;
    const float range = m_max_depth - m_min_depth;
    m_scale = static_cast<float>(m_bucket_count) / range;

    for (int i = 0; i < m_polygon_count; ++i)
    {
        const uint32_t offset = m_polygon_list[i];
        VX3D_ZSortPolygon* record = RecordAt(offset);
        const float depth = record->depth;

        // The bucket index stays in float until it is known to be in range,
        // so NaN and infinities never reach an integer conversion.
        int b = 0;
        if (depth == INFINITY)
            b = m_bucket_count - 1;
        else
        {
            // With depths 2 to 12 and 15 buckets the scale is 1.5: depth 7 gives ceil(7.5) = 8,
            // depth 2 gives 0, and depth 12 gives 15, which is clamped to bucket 14.
            const float position = std::ceil((depth - m_min_depth) * m_scale);
            if (!(position > 0.0f))
                b = 0;  // below the range, NaN, or max = min
            else if (position >= static_cast<float>(m_bucket_count))
                b = m_bucket_count - 1;
            else
                b = static_cast<int>(position);
        }

        // Insert before the first record whose depth is <= this one: each
        // bucket runs in descending depth, later equal depths first.
        uint32_t* link = &m_bucket_heads[b];
        // link points at either the bucket head or some record's next field, so inserting at the
        // front, middle or end is the same write. Adding 6 to a bucket of 9, 4 gives 9, 6, 4.
        while (*link != VX3D_ZSORT_NONE && RecordAt(*link)->depth > depth)
            link = &RecordAt(*link)->next;
        record->next = *link;
        *link = offset;
    }
}

// Forgets the records but keeps the pool memory for the next frame. The bucket heads are not
// touched, so a sorted set must be walked by Draw before this runs.
void VX3D_ZSortBuffer::Reset()
{
    m_min_depth = FLT_MAX;
    m_max_depth = FLT_MIN;
    m_polygon_count = 0;
    m_pool_used = 0;
    m_scale = 0.0f;
    m_bucket_count = 0;
}

// --- VX3D_ZSort

VX3D_ZSort::VX3D_ZSort() : m_drawn_count(0), m_pBuffer(new VX3D_ZSortBuffer())
{
    m_pBuffer->m_enabled = true;
}

VX3D_ZSort::~VX3D_ZSort()
{
    delete m_pBuffer;
}

// Returns the old setting so that a caller can restore it. Do not switch between AllocPolygon and
// AddPolygon: a scratch record lies outside the pool and cannot be queued by pool offset.
bool VX3D_ZSort::SetEnabled(bool on)
{
    const bool previous = m_pBuffer->m_enabled;
    m_pBuffer->m_enabled = on;
    return previous;
}

// Captures the material and texture current at allocation, so they must be set before
// AllocPolygon. The vertices are left for the caller to write. Without a device the material is
// null and AddPolygon drops the record.
VX3D_ZSortPolygon* VX3D_ZSort::Fill(VX3D_ZSortPolygon* record, float depth, uint32_t count, bool specular)
{
    record->depth = depth;
    record->next = VX3D_ZSORT_NONE;
    record->specular = specular ? 1 : 0;
    record->reserved = 0;
    record->vertex_count = static_cast<uint16_t>(count);
    VX3D_Device* device = DrawDevice();
    record->material = device ? device->GetCurrentMaterial() : nullptr;
    record->texture = device ? device->GetStage0Texture() : nullptr;
    return record;
}

// The upper limit is also the size of the scratch record. A refusal or a failed allocation gives
// null, which AddPolygon accepts and ignores.
VX3D_ZSortPolygon* VX3D_ZSort::AllocPolygon(float depth, uint32_t count, bool specular)
{
    if (count < 3 || count > VX3D_ZSORT_MAX_VERTICES)
    {
        VX3D_Error("Translucent polygon with %u vertices refused (3 to 16 allowed).\n", count);
        return nullptr;
    }
    if (!m_pBuffer->m_enabled)
        return Fill(&s_fan_scratch.header, depth, count, specular);
    uint8_t* bytes = m_pBuffer->Allocate(RecordBytes(count, specular));
    if (!bytes)
        return nullptr;
    return Fill(reinterpret_cast<VX3D_ZSortPolygon*>(bytes), depth, count, specular);
}

VX3D_ZSortPolygon* VX3D_ZSort::AllocPolygon(float depth, bool specular)
{
    if (!m_pBuffer->m_enabled)
        return Fill(&s_triangle_scratch.header, depth, 3, specular);
    uint8_t* bytes = m_pBuffer->Allocate(RecordBytes(3, specular));
    if (!bytes)
        return nullptr;
    return Fill(reinterpret_cast<VX3D_ZSortPolygon*>(bytes), depth, 3, specular);
}

// Sets the full state per record because neighbours in depth order may differ in texture, material
// or format. The material is used unchecked; AddPolygon lets no record without one through.
void VX3D_ZSort::DrawRecord(VX3D_Device* device, VX3D_ZSortPolygon* record)
{
    device->SetTexture(record->texture, 0);
    record->material->SetRenderState();
    device->SetSpecular(record->specular != 0);
    if (record->specular)
        device->DrawTriangleFanSpecular(record->GetSpecularVertices(), record->vertex_count);
    else
        device->DrawTriangleFan(record->GetVertices(), record->vertex_count);
}

void VX3D_ZSort::AddPolygon(VX3D_ZSortPolygon* record)
{
    if (!record)
        return;
    VX3D_ASSERT_AT(record->material != nullptr, "VX3D_ZSort", 235);
    if (!record->material)
        return;  // nothing to draw it with: dropped

    if (!m_pBuffer->m_enabled)
    {
        VX3D_Device* device = DrawDevice();
        if (!device)
            return;
        const int saved = SetFPURoundingMode(VX3D_ROUND_UP);
        DrawRecord(device, record);
        SetFPURoundingMode(saved);
        return;
    }

    // The offset is stored instead of the pointer because a later Allocate may move the pool.
    if (!m_pBuffer->Append(m_pBuffer->OffsetOf(record), record->depth))
    {
        if (!s_too_many_warned)
            VX3D_Warning("Too many translucent polygons to sort.\n");
        s_too_many_warned = true;
        return;  // dropped; its pool bytes stay used until the reset
    }
    s_too_many_warned = false;
}

// Draws the queued records from farthest to nearest and empties the sorter for the next frame. The
// rounding mode set for the sort and the drawing is restored afterwards.
void VX3D_ZSort::Draw()
{
    m_drawn_count = 0;
    VX3D_Device* device = DrawDevice();
    if (!device)
    {
        // Without a device the queued polygons are discarded rather than carried into a later
        // frame.
        m_pBuffer->Reset();
        return;
    }
    device->SetTexture(nullptr, 0);
    device->SetCurrentMaterial(nullptr);
    device->SetSpecular(false);
    device->SetColourModulate(true);
    const int saved = SetFPURoundingMode(VX3D_ROUND_UP);

    m_pBuffer->Sort();
    uint32_t* heads = m_pBuffer->m_bucket_heads;
    for (int b = m_pBuffer->m_bucket_count - 1; b >= 0; --b)
    {
        for (uint32_t offset = heads[b]; offset != VX3D_ZSORT_NONE;)
        {
            VX3D_ZSortPolygon* record = m_pBuffer->RecordAt(offset);
            offset = record->next;
            DrawRecord(device, record);
            ++m_drawn_count;
        }
        // Leaves the head empty, as the next Sort requires; otherwise its new records would be
        // linked to stale offsets.
        heads[b] = VX3D_ZSORT_NONE;
    }
    SetFPURoundingMode(saved);
    // Must follow the last read of a record, since it hands the pool bytes back for reuse.
    m_pBuffer->Reset();
}

// Checks the first three vertices against the viewport through assertions and changes nothing. The
// viewport is read as left, top, width, height: for 0, 0, 640, 480, x may run from -0.001 to
// 640.001.
void VX3D_ZSort::CheckTriangleInViewport(VX3D_ZSortPolygon* record)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr;
    if (!record || !camera)
        return;
    const float* vp = camera->GetViewport();
    const float tolerance = 0.001f;
    for (int i = 0; i < 3; ++i)
    {
        float x, y;
        if (record->specular)
        {
            x = record->GetSpecularVertices()[i].x;
            y = record->GetSpecularVertices()[i].y;
        }
        else
        {
            x = record->GetVertices()[i].x;
            y = record->GetVertices()[i].y;
        }
        // The number passed to the assertion tells the vertex format and, by its offset of 0 to 3,
        // which side was crossed.
        const int line = record->specular ? 336 : 350;
        VX3D_ASSERT_AT(x >= vp[0] - tolerance, "VX3D_ZSort", line);
        VX3D_ASSERT_AT(x <= vp[0] + vp[2] + tolerance, "VX3D_ZSort", line + 1);
        VX3D_ASSERT_AT(y >= vp[1] - tolerance, "VX3D_ZSort", line + 2);
        VX3D_ASSERT_AT(y <= vp[1] + vp[3] + tolerance, "VX3D_ZSort", line + 3);
    }
}

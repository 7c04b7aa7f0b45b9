// VX3D_Workspace: scratch memory and output stage of the software mesh path.
//
// A mesh that does not draw from its own vertex buffer reserves the workspace
// for its face and vertex counts, transforms its vertices into the per-vertex
// arrays, culls and classifies faces into the per-face arrays, lights the
// vertices into the colour arrays and emits screen-space triangles into one
// batch: a locked range of a dynamic vertex buffer and of a 16-bit index
// buffer, drawn once per material pass. When the device sorts translucent
// polygons, the faces go to its depth sorter instead.
//
// Each device owns one workspace (VX3D_WorkspaceDirectX8 on the Direct3D 8
// device). Calling order per mesh: Reserve; per group: SetLighting,
// BeginBatch, the group's faces, UnlockBuffers, one Flush per pass.
//
// Every write into the batch goes through HasRoom first: a batch never holds
// more vertices or indices than it locked, and its 16-bit indices never reach
// the "not yet written" marker 0xFFFF.
#pragma once

#include <cstdint>

#include "Math/Colour.h"
#include "Math/Math3D.h"

class VX3D_LightingMaterial;
struct GroupFace;

class VX3D_Workspace
{
public:
    explicit VX3D_Workspace(uint32_t alwaysFlush);
    /* 0 */ virtual ~VX3D_Workspace();
    // true when the per-face arrays were reallocated.
    /* 1 */ virtual bool Reserve(uint32_t faces, uint32_t vertices);
    /* 2 */ virtual void UnlockBuffers() = 0;
    /* 3 */ virtual void LockVertexBuffer(bool specular, uint32_t count, void** out) = 0;
    /* 4 */ virtual void LockIndexBuffer(uint32_t count, void** out) = 0;
    /* 5 */ virtual void ResetRings() = 0;
    /* 6 */ virtual void Flush() = 0;
    /* 7 */ virtual void ReleaseBuffers() = 0;
    /* 8 */ virtual void CreateBuffers() = 0;

    // 0 when both ranges are locked, 1 otherwise.
    int BeginBatch(bool specular);
    // Draws what the batch holds so far once per pass of the current group and
    // starts a new batch, for groups whose faces do not fit one batch (they
    // then take several batches of the same state). true when a batch is open again.
    bool RestartBatch();

    // One face through the clipper into the batch or the sorter.
    void AddClippedTriangle(const GroupFace* face, uint32_t clipUnion, const Vector2* uvOffset,
                            const Vector2* uvs);
    void AddClippedTriangleSpecular(const GroupFace* face, uint32_t clipUnion, const Vector2* uvOffset,
                                    const Vector2* uvs);

    void SetLighting(const VX3D_LightingMaterial* material);

    // Room for vertices and indices more in the open batch.
    bool HasRoom(uint32_t vertices, uint32_t indices) const
    {
        return m_vertex_base != nullptr && m_index_base != nullptr &&
               m_batch_vertex_counter + vertices <= m_batch_size &&
               m_batch_vertex_counter + vertices < 0xFFFFu &&
               uint32_t(m_index_write - m_index_base) + indices <= m_batch_size;
    }
    uint32_t GetBatchIndexCount() const { return m_index_base ? uint32_t(m_index_write - m_index_base) : 0; }
    uint32_t GetBatchVertexCount() const { return m_batch_vertex_counter; }
    bool IsBatchSpecular() const { return m_batch_specular; }

    // The group that draws now installs its pass drawing so that RestartBatch
    // can draw a full batch with the group's passes (null: one plain Flush).
    typedef void (*PassFlushFunction)(void* context);
    void SetPassFlush(PassFlushFunction function, void* context)
    {
        m_pass_flush = function;
        m_pass_flush_context = context;
    }

    uint32_t GetFaceCapacity() const { return m_face_capacity; }
    uint32_t GetIndexCapacity() const { return m_index_capacity; }
    uint32_t GetVertexCapacity() const { return m_vertex_capacity; }
    uint32_t GetBatchSize() const { return m_batch_size; }
    uint32_t GetReservedVertexCount() const { return m_reserved_vertices; }

public:
    // The per-vertex and per-face arrays are open to the mesh, group and
    // lighting code that fills them on the hot path.
    uint8_t* m_vertex_base;          // start of the locked vertex range; null when no lock
    float* m_vertex_factors;         // per vertex, filled by the engine's mesh hook
    float m_sort_depth;              // depth of the next polygon sent to the sorter
    uint32_t m_face_capacity;        // multiple of 1500
    uint32_t m_index_capacity;       // 3 x face capacity; also vertices per dynamic buffer
    uint32_t m_vertex_capacity;      // multiple of 3000
    Vector4* m_clip_positions;       // per vertex: clip-space x, y, z, w
    Vector4* m_screen_positions;     // per vertex: x, y, z, rhw
    uint32_t* m_clip_codes;          // per vertex: 6-bit outcodes
    uint32_t* m_reference_counts;    // per vertex: marked faces using it this frame
    uint16_t* m_index_write;         // next free entry of the locked index range
    uint8_t* m_vertex_write;         // next free vertex of the locked vertex range
    Vector3* m_face_centres;         // per face of the current group: view-space centre
    uint32_t m_batch_vertex_counter; // vertices in the batch; index of the next one
    uint16_t* m_batch_indices;       // per vertex: index in the batch, 0xFFFF = not written
    uint16_t* m_index_base;          // start of the locked index range; null when no lock
    VX3D_Colour* m_diffuse_sums;     // per vertex diffuse light
    VX3D_Colour* m_specular_sums;    // per vertex specular light
    Vector2* m_uvs;                  // per vertex generated texture coordinates
    uint32_t* m_packed_diffuse;      // per vertex 0xAARRGGBB
    uint32_t* m_packed_specular;     // per vertex 0x00RRGGBB
    VX3D_Colour m_ambient;           // lighting colours of the current group
    VX3D_Colour m_diffuse;
    VX3D_Colour m_specular;
    float m_specular_power;
    uint32_t* m_visibility;       // per face slot: nonzero when drawn this frame
    uint32_t* m_clip_unions;      // per face slot: union of the vertex clip codes
    uint32_t* m_inside_masks;     // per face slot: 63 when it may be drawn clipped
    uint32_t m_reserved_vertices; // vertex count of the last Reserve
    uint32_t m_batch_size;        // vertices and indices a batch locks
    uint32_t m_always_flush;      // bit 0: every batch locks the whole capacity

protected:
    void FreeFaceArrays();
    void FreeVertexArrays();

    bool m_batch_specular; // the open batch holds 32-byte vertices
    PassFlushFunction m_pass_flush;
    void* m_pass_flush_context;

private:
    VX3D_Workspace(const VX3D_Workspace&) = delete;
    VX3D_Workspace& operator=(const VX3D_Workspace&) = delete;
};

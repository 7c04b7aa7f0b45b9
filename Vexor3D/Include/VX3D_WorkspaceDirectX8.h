// VX3D_WorkspaceDirectX8: the render workspace over Direct3D 8 dynamic buffers.
//
// Three buffers of the engine's current device, used as rings: a 28-byte and a
// 32-byte pre-transformed vertex buffer and a 16-bit index buffer, each
// created dynamic and write-only in the default pool. A batch is written after
// the previous one with no-overwrite locks; a buffer is discarded and restarted
// at its beginning when the next batch does not fit. The device creates it in
// its Startup and deletes it in its Shutdown.
#pragma once

#include <cstdint>

#include "VX3D_Workspace.h"

struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

class VX3D_WorkspaceDirectX8 : public VX3D_Workspace
{
public:
    // Null when allocation fails.
    static VX3D_WorkspaceDirectX8* Create(uint32_t alwaysFlush);

    explicit VX3D_WorkspaceDirectX8(uint32_t alwaysFlush);
    ~VX3D_WorkspaceDirectX8() override;

    bool Reserve(uint32_t faces, uint32_t vertices) override;
    void UnlockBuffers() override;
    void LockVertexBuffer(bool specular, uint32_t count, void** out) override;
    void LockIndexBuffer(uint32_t count, void** out) override;
    void ResetRings() override;
    void Flush() override;
    void ReleaseBuffers() override;
    void CreateBuffers() override;

    uint32_t GetVertexFormat() const { return m_vertex_format; }
    uint32_t GetVertexStride() const { return m_vertex_stride; }
    uint32_t GetSpecularRing() const { return m_specular_ring; }
    uint32_t GetPlainRing() const { return m_plain_ring; }
    uint32_t GetIndexRing() const { return m_index_ring; }
    uint32_t GetBatchBaseVertex() const { return m_batch_base_vertex; }
    uint32_t GetBatchStartIndex() const { return m_batch_start_index; }
    bool HasBuffers() const { return m_pPlainBuffer && m_pSpecularBuffer && m_index_buffer_d3d; }

private:
    IDirect3DDevice8* GetNativeDevice() const;

    uint32_t m_vertex_format;                  // 0x1C4 specular or 0x144 plain
    uint32_t m_vertex_stride;                  // 32 or 28
    IDirect3DVertexBuffer8* m_pSpecularBuffer; // index capacity x 32 bytes
    uint32_t m_specular_ring;                  // next free vertex
    IDirect3DVertexBuffer8* m_pPlainBuffer;    // index capacity x 28 bytes
    uint32_t m_plain_ring;
    IDirect3DIndexBuffer8* m_index_buffer_d3d; // index capacity x 2 bytes
    uint32_t m_index_ring;                     // next free index
    uint32_t m_batch_base_vertex;              // ring offset of the batch's first vertex
    uint32_t m_batch_start_index;              // ring offset of the batch's first index
    uint32_t m_batch_written;                  // vertices written into the last batch
    IDirect3DVertexBuffer8* m_current_vertex_buffer;
    IDirect3DDevice8* m_pCreatedOn; // native device of the buffers; not owned, only compared
};

// VX3D_Batch2D: collects pre-transformed 2D fans with the state changes
// between them and draws them together from one dynamic vertex buffer.
// Filled only when cfgVX3D_BATCH_2D_FANS is nonzero; flushed at EndScene,
// SetCamera and the software cursor's drawing (an empty batch does nothing).
#pragma once

#include <cstdint>

#include "Utilities/DynArray.h"
#include "VX3D_Device.h"
#include "VX3D_RenderStateCache.h"

class VX3D_DeviceDirectX8;
struct IDirect3DVertexBuffer8;

// 0 draws 2D fans at once; nonzero collects them in the batch.
extern int cfgVX3D_BATCH_2D_FANS;

class VX3D_Batch2D
{
public:
    VX3D_Batch2D();
    ~VX3D_Batch2D();

    // Creates the dynamic vertex buffer of n vertices on the device.
    void Create(VX3D_DeviceDirectX8* device, uint32_t vertices);
    void ReleaseBuffer();
    // Room for count vertices (1..16); null when the fan cannot be queued.
    ScreenVertex* AddFan(uint32_t count);
    void Flush();
    void RecordStateChanges();
    // Replays the command group at index; returns the index after it.
    uint32_t ReplayStateChanges(uint32_t index);

    uint32_t GetQueuedVertexCount() const { return static_cast<uint32_t>(m_vertices.GetCount()); }
    uint32_t GetQueuedFanCount() const { return static_cast<uint32_t>(m_fan_sizes.GetCount()); }
    bool HasBuffer() const { return m_pVertexBuffer != nullptr; }

    VX3D_RenderStateCache m_shadow;  // state recorded so far
    DynArray<uint32_t> m_commands;   // one group per fan
    IDirect3DVertexBuffer8* m_pVertexBuffer;
    DynArray<ScreenVertex> m_vertices;
    DynArray<uint8_t> m_fan_sizes;
    VX3D_DeviceDirectX8* m_pDevice;
    uint32_t m_capacity;             // vertices the buffer holds

private:
    VX3D_Batch2D(const VX3D_Batch2D&) = delete;
    VX3D_Batch2D& operator=(const VX3D_Batch2D&) = delete;
};

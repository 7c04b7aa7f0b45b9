// VX3D_WorkspaceDirectX8: the workspace's batches in Direct3D 8 dynamic
// buffers used as rings (no-overwrite appends, discard when a batch does not fit).
#include "VX3D_WorkspaceDirectX8.h"

#include <new>

#include "Platform/Direct3D8/Direct3D8.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_Device.h"
#include "VX3D_DrawingState.h"
#include "VX3D_Util.h"

namespace
{

// Places each batch in a shared dynamic vertex and index buffer and draws it with Direct3D 8. A
// lock reserves the largest size the batch may need, while UnlockBuffers measures what was
// written, records where it starts and moves the rings on by that amount. Flush then draws from
// those records, so the order is lock, write, unlock, flush. All three buffers are sized by the
// index capacity of the base class and are rebuilt together when it grows.
constexpr DWORD kUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_DONOTCLIP | D3DUSAGE_WRITEONLY; // 0x228
// A vertex of this format takes 28 bytes: 16 for the position with rhw, 4 for the colour and 8 for
// one texture coordinate pair. The specular format adds 4, giving 32.
constexpr uint32_t kPlainFormat = 0x144;    // XYZRHW | DIFFUSE | TEX1
constexpr uint32_t kSpecularFormat = 0x1C4; // XYZRHW | DIFFUSE | SPECULAR | TEX1
const char* const kFile = "VX3D_Workspace";

template <class T> void ReleaseInterface(T*& p)
{
    if (p)
    {
        p->Release();
        p = nullptr;
    }
}

} // namespace

VX3D_WorkspaceDirectX8* VX3D_WorkspaceDirectX8::Create(uint32_t alwaysFlush)
{
    return new (std::nothrow) VX3D_WorkspaceDirectX8(alwaysFlush);
}

VX3D_WorkspaceDirectX8::VX3D_WorkspaceDirectX8(uint32_t alwaysFlush)
    : VX3D_Workspace(alwaysFlush), m_vertex_format(0), m_vertex_stride(0), m_pSpecularBuffer(nullptr),
      m_specular_ring(0), m_pPlainBuffer(nullptr), m_plain_ring(0), m_index_buffer_d3d(nullptr),
      m_index_ring(0), m_batch_base_vertex(0), m_batch_start_index(0), m_batch_written(0),
      m_current_vertex_buffer(nullptr), m_pCreatedOn(nullptr)
{
}

VX3D_WorkspaceDirectX8::~VX3D_WorkspaceDirectX8()
{
    // The base destructor frees only the scratch arrays, so the interfaces have to be released
    // here.
    ReleaseBuffers();
}

// Null means that nothing can be drawn or created now; the callers then return without touching a
// buffer.
IDirect3DDevice8* VX3D_WorkspaceDirectX8::GetNativeDevice() const
{
    VX3D_Device* device = DrawingDevice();
    if (!device)
        return nullptr;
    void* native = nullptr;
    if (device->GetNativeHandle(VX3D_NATIVE_DEVICE, &native) != VX3D_NATIVE_FOUND)
        return nullptr;
    return static_cast<IDirect3DDevice8*>(native);
}

bool VX3D_WorkspaceDirectX8::Reserve(uint32_t faces, uint32_t vertices)
{
    const bool grew = VX3D_Workspace::Reserve(faces, vertices);
    // Only face growth matters, since the buffers are sized from the index capacity. After a
    // failed allocation that capacity is 0, so the old buffers go and no new ones are made.
    if (grew)
    {
        ReleaseBuffers();
        CreateBuffers();
    }
    return grew;
}

void VX3D_WorkspaceDirectX8::LockVertexBuffer(bool specular, uint32_t count, void** out)
{
    *out = nullptr;
    // Creation is retried here when a device was not available earlier. CreateBuffers replaces all
    // three buffers and sets the rings to 0, so it has to run before a buffer or ring is picked.
    if (!m_pPlainBuffer || !m_pSpecularBuffer)
        CreateBuffers();
    uint32_t* ring;
    if (specular)
    {
        m_current_vertex_buffer = m_pSpecularBuffer;
        m_vertex_format = kSpecularFormat;
        m_vertex_stride = 32;
        ring = &m_specular_ring;
    }
    else
    {
        m_current_vertex_buffer = m_pPlainBuffer;
        m_vertex_format = kPlainFormat;
        m_vertex_stride = 28;
        ring = &m_plain_ring;
    }
    if (!m_current_vertex_buffer || count == 0)
        return;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // The vertex buffers hold as many vertices as the index capacity. With 4500, a ring at 4400
    // and a request of 321, the sum 4721 does not fit: the lock restarts at 0 with discard, which
    // gives fresh memory while the device may still read the old.
    if (count + *ring > m_index_capacity)
    {
        *ring = 0;
        flags = D3DLOCK_DISCARD;
    }
    BYTE* data = nullptr;
    // Lock takes its offset and size in bytes, while the ring counts vertices.
    HRESULT hr =
        m_current_vertex_buffer->Lock(*ring * m_vertex_stride, count * m_vertex_stride, &data, flags);
    if (FAILED(hr))
    {
        ReportD3DError("m_current_vertex_buffer->Lock", hr, kFile, 687);
        return;
    }
    *out = data;
}

void VX3D_WorkspaceDirectX8::LockIndexBuffer(uint32_t count, void** out)
{
    *out = nullptr;
    // A device that cannot draw now (a Reset pending) has no buffers to give.
    if (!m_index_buffer_d3d && !GetNativeDevice())
        return;
    VX3D_ASSERT_AT(m_index_buffer_d3d != nullptr, kFile, 695);
    if (!m_index_buffer_d3d || count == 0)
        return;
    DWORD flags = D3DLOCK_NOOVERWRITE;
    // The index ring wraps by itself, as a batch may use different numbers of vertices and
    // indices.
    if (count + m_index_ring > m_index_capacity)
    {
        m_index_ring = 0;
        flags = D3DLOCK_DISCARD;
    }
    BYTE* data = nullptr;
    HRESULT hr = m_index_buffer_d3d->Lock(m_index_ring * 2, count * 2, &data, flags);
    if (FAILED(hr))
    {
        ReportD3DError("m_index_buffer_d3d->Lock", hr, kFile, 704);
        return;
    }
    *out = data;
}

void VX3D_WorkspaceDirectX8::UnlockBuffers()
{
    // A null base means that the lock failed or was never made, so there is nothing to unlock.
    if (m_current_vertex_buffer && m_vertex_base)
    {
        HRESULT hr = m_current_vertex_buffer->Unlock();
        if (FAILED(hr))
            ReportD3DError("m_current_vertex_buffer->Unlock", hr, kFile, 541);
    }
    if (m_index_buffer_d3d && m_index_base)
    {
        HRESULT hr = m_index_buffer_d3d->Unlock();
        if (FAILED(hr))
            ReportD3DError("m_index_buffer_d3d->Unlock", hr, kFile, 542);
    }
    VX3D_Device* device = DrawingDevice();
    // The buffers are created with D3DUSAGE_DONOTCLIP, and Direct3D expects clipping to be off
    // when drawing from such buffers.
    if (device)
        device->SetClipping(false);

    // The bases stay set because Flush counts triangles from them. Call this once per batch, as a
    // second call would advance the rings again.
    m_batch_written =
        (m_vertex_base && m_vertex_stride) ? uint32_t(m_vertex_write - m_vertex_base) / m_vertex_stride : 0;
    m_batch_start_index = m_index_ring;
    const uint32_t indices = m_index_base ? uint32_t(m_index_write - m_index_base) : 0;
    // Moves on by whole triangles actually written, not by the reserved size, so the next batch
    // can append directly behind.
    m_index_ring += (indices / 3) * 3;
    uint32_t& ring = (m_current_vertex_buffer == m_pSpecularBuffer) ? m_specular_ring : m_plain_ring;
    // The start is recorded before the ring advances: a ring at 300 with 40 vertices written gives
    // base 300 and leaves the ring at 340.
    m_batch_base_vertex = ring;
    ring += m_batch_written;
}

void VX3D_WorkspaceDirectX8::Flush()
{
    // An empty batch returns before any device call.
    const uint32_t triangles = m_index_base ? uint32_t(m_index_write - m_index_base) / 3 : 0;
    if (triangles < 1 || !m_current_vertex_buffer || !m_index_buffer_d3d)
        return;
    IDirect3DDevice8* d3d = GetNativeDevice();
    if (!d3d)
        return;
    HRESULT hr = d3d->SetStreamSource(0, m_current_vertex_buffer, m_vertex_stride);
    if (FAILED(hr))
        ReportD3DError("pD3DDevice->SetStreamSource", hr, kFile, 728);
    // In Direct3D 8 the base vertex is given here and added to each index, which is why batch
    // indices can start at 0 wherever the batch lies in the buffer.
    hr = d3d->SetIndices(m_index_buffer_d3d, m_batch_base_vertex);
    if (FAILED(hr))
        ReportD3DError("pD3DDevice->SetIndices", hr, kFile, 729);
    hr = d3d->SetVertexShader(m_vertex_format);
    if (FAILED(hr))
        ReportD3DError("pD3DDevice->SetVertexShader", hr, kFile, 730);
    hr = d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_batch_written, m_batch_start_index, triangles);
    if (FAILED(hr))
        ReportD3DError("pD3DDevice->DrawIndexedPrimitive", hr, kFile, 731);
    VX3D_Device* device = DrawingDevice();
    if (device)
        device->AddPolygonCount(int(triangles));
}

// A full ring makes the next non-empty lock of each buffer wrap to 0 and discard, instead of
// appending to earlier contents.
void VX3D_WorkspaceDirectX8::ResetRings()
{
    m_specular_ring = m_index_capacity;
    m_plain_ring = m_index_capacity;
    m_index_ring = m_index_capacity;
}

void VX3D_WorkspaceDirectX8::ReleaseBuffers()
{
    // The native device keeps the buffers of the last draw bound (and so
    // alive): unbind them first, on the device they were made on.
    if (m_pPlainBuffer || m_pSpecularBuffer || m_index_buffer_d3d)
    {
        IDirect3DDevice8* d3d = GetNativeDevice();
        // Unbinding goes only to the device that made the buffers; a different current device is
        // left alone.
        if (d3d && d3d == m_pCreatedOn)
        {
            d3d->SetStreamSource(0, nullptr, 0);
            d3d->SetIndices(nullptr, 0);
        }
    }
    m_pCreatedOn = nullptr;
    ReleaseInterface(m_pPlainBuffer);
    ReleaseInterface(m_pSpecularBuffer);
    ReleaseInterface(m_index_buffer_d3d);
    // This pointer holds no reference of its own and would otherwise point at a released buffer.
    m_current_vertex_buffer = nullptr;
}

void VX3D_WorkspaceDirectX8::CreateBuffers()
{
    if (m_index_capacity == 0)
        return;
    IDirect3DDevice8* d3d = GetNativeDevice();
    if (!d3d)
        return;
    // A buffer left from an earlier, partly failed creation is released rather
    // than lost, so that all three match the current capacity.
    ReleaseBuffers();
    // Kept for comparison in ReleaseBuffers and set after that call, which clears it.
    m_pCreatedOn = d3d;
    HRESULT hr = d3d->CreateVertexBuffer(m_index_capacity * 28, kUsage, kPlainFormat, D3DPOOL_DEFAULT,
                                         &m_pPlainBuffer);
    if (FAILED(hr))
    {
        ReportD3DError("CreateVertexBuffer NoSpecular", hr, kFile, 605);
        // A failed creation leaves null, so later locks hand out no memory and the other buffers
        // are still attempted.
        m_pPlainBuffer = nullptr;
    }
    hr = d3d->CreateVertexBuffer(m_index_capacity * 32, kUsage, kSpecularFormat, D3DPOOL_DEFAULT,
                                 &m_pSpecularBuffer);
    if (FAILED(hr))
    {
        ReportD3DError("CreateVertexBuffer Specular", hr, kFile, 618);
        m_pSpecularBuffer = nullptr;
    }
    hr = d3d->CreateIndexBuffer(m_index_capacity * 2, kUsage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                &m_index_buffer_d3d);
    if (FAILED(hr))
    {
        ReportD3DError("CreateIndexBuffer", hr, kFile, 629);
        m_index_buffer_d3d = nullptr;
    }
    m_specular_ring = 0;
    m_plain_ring = 0;
    m_index_ring = 0;
}

// VX3D_GraphicsEngine: the device resource registries.
//
// Vertex buffers, index buffers and vertex shaders are registered once under
// device-independent handles (buffers with a system-memory copy); each device
// slot creates its own object on first use and releases it when the device
// resets or goes, and the next request creates it again from the record.
#include <cstdlib>
#include <new>

#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"

namespace
{
// Must stay 256 as long as the bucket is picked with handle & 255.
constexpr int kBuckets = 256;

// One registered vertex buffer. The record and its copy outlive the device objects, which can be
// rebuilt from size, format and copy at any time until the buffer is unregistered.
struct VertexBufferRecord
{
    u32 handle;
    u32 size;
    u32 format;
    void* copy;          // owned, size bytes
    void* object[2];     // per slot, null = none
    VertexBufferRecord* next;
};

struct IndexBufferRecord
{
    u32 handle;
    u32 size;
    void* copy;
    void* object[2];
    IndexBufferRecord* next;
};

// Unlike the buffers, a shader cannot use a zero handle to mean "none", so two flags for each slot
// carry that state. The shader value has meaning only while both flags are set.
struct VertexShaderRecord
{
    u32 handle;
    const u32* function;     // not owned
    const u32* declaration;  // not owned
    u32 shader[2];
    u8 created[2];           // the slot was asked (a device handle of 0 is valid)
    u8 valid[2];             // the slot's creation succeeded
    VertexShaderRecord* next;
};

VertexBufferRecord* s_vertex_buffers[kBuckets];
IndexBufferRecord* s_index_buffers[kBuckets];
VertexShaderRecord* s_vertex_shaders[kBuckets];
// With one counter for both kinds, a number is found in one of the two buffer tables at most: a
// vertex buffer may get 0 and the next index buffer 1.
u32 s_next_buffer_handle = 0;  // shared by vertex and index buffers
u32 s_next_shader_handle = 0;

// Handles 1 and 257 fall in the same bucket, so the whole handle is compared along the chain.
// Returns null when the handle is not registered.
template <class Record>
Record* Find(Record* const* table, u32 handle)
{
    for (Record* r = table[handle & 255u]; r; r = r->next)
        if (r->handle == handle)
            return r;
    return nullptr;
}

// Walks the addresses of the links rather than the records, so the head of a bucket is taken out
// in the same way as a later record. The caller becomes the owner of the returned record and must
// free it.
template <class Record>
Record* Unlink(Record** table, u32 handle)
{
    for (Record** link = &table[handle & 255u]; *link; link = &(*link)->next)
    {
        if ((*link)->handle == handle)
        {
            Record* r = *link;
            *link = r->next;
            return r;
        }
    }
    return nullptr;
}

VX3D_Device* SlotDevice(int slot)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetDevice(slot) : nullptr;
}
}  // namespace

// The buffer handle counter is not reset, so registration goes on from the next number. The shader
// table is not touched.
void VX3D_GraphicsEngine::ResetBufferRegistries()
{
    for (int i = 0; i < kBuckets; ++i)
    {
        s_vertex_buffers[i] = nullptr;
        s_index_buffers[i] = nullptr;
    }
}

// The pointer handed out through copy is the registry's own memory: the caller may fill it but
// must not free it. Its contents are uninitialised and are read when a device object is created,
// so they have to be written before GetDeviceVertexBuffer is first called. On failure the result
// is 0xFFFFFFFF and the copy pointer is null.
u32 VX3D_GraphicsEngine::RegisterVertexBuffer(u32 size, u32 format, void** copy)
{
    VertexBufferRecord* r = new (std::nothrow) VertexBufferRecord{};
    // A size of 0 still asks for one byte, since malloc(0) may return null and would then be taken
    // for lack of memory.
    void* data = r ? std::malloc(size ? size : 1) : nullptr;
    if (!r || !data)
    {
        delete r;
        std::free(data);
        VX3D_Error("RegisterVertexBuffer(): out of memory for %u bytes.\n", size);
        if (copy)
            *copy = nullptr;
        return 0xFFFFFFFFu;
    }
    r->handle = s_next_buffer_handle++;
    r->size = size;
    r->format = format;
    r->copy = data;
    r->next = s_vertex_buffers[r->handle & 255u];
    s_vertex_buffers[r->handle & 255u] = r;
    if (copy)
        *copy = data;
    return r->handle;
}

// Follows the same rules as RegisterVertexBuffer for the ownership of the copy and the failure
// value, but links the record into the index table.
u32 VX3D_GraphicsEngine::RegisterIndexBuffer(u32 size, void** copy)
{
    IndexBufferRecord* r = new (std::nothrow) IndexBufferRecord{};
    void* data = r ? std::malloc(size ? size : 1) : nullptr;
    if (!r || !data)
    {
        delete r;
        std::free(data);
        VX3D_Error("RegisterIndexBuffer(): out of memory for %u bytes.\n", size);
        if (copy)
            *copy = nullptr;
        return 0xFFFFFFFFu;
    }
    r->handle = s_next_buffer_handle++;
    r->size = size;
    r->copy = data;
    r->next = s_index_buffers[r->handle & 255u];
    s_index_buffers[r->handle & 255u] = r;
    if (copy)
        *copy = data;
    return r->handle;
}

// Only the two pointers are stored. The arrays behind them must stay alive until the shader is
// unregistered, because they are read again whenever a slot creates its shader anew.
u32 VX3D_GraphicsEngine::RegisterVertexShader(const u32* function, const u32* declaration)
{
    VertexShaderRecord* r = new (std::nothrow) VertexShaderRecord{};
    if (!r)
    {
        VX3D_Error("RegisterVertexShader(): out of memory.\n");
        return 0xFFFFFFFFu;
    }
    r->handle = s_next_shader_handle++;
    r->function = function;
    r->declaration = declaration;
    r->next = s_vertex_shaders[r->handle & 255u];
    s_vertex_shaders[r->handle & 255u] = r;
    return r->handle;
}

// Works for the current device slot only and creates the object on demand. A creation that returns
// null leaves the entry empty, so the next call tries again, unlike GetDeviceVertexShader, which
// remembers a failure.
void* VX3D_GraphicsEngine::GetDeviceVertexBuffer(u32 handle)
{
    VertexBufferRecord* r = Find(s_vertex_buffers, handle);
    const int slot = m_current_device_slot;
    VX3D_Device* device = m_pDevices[slot];
    if (!r || !device)
        return nullptr;  // a slot without a device yields no resource
    if (!r->object[slot])
        r->object[slot] = device->CreateVertexBuffer(r->size, r->format, r->copy);
    return r->object[slot];
}

void* VX3D_GraphicsEngine::GetDeviceIndexBuffer(u32 handle)
{
    IndexBufferRecord* r = Find(s_index_buffers, handle);
    const int slot = m_current_device_slot;
    VX3D_Device* device = m_pDevices[slot];
    if (!r || !device)
        return nullptr;
    if (!r->object[slot])
        r->object[slot] = device->CreateIndexBuffer(r->size, r->copy);
    return r->object[slot];
}

u32 VX3D_GraphicsEngine::GetDeviceVertexShader(u32 handle, bool* valid)
{
    // Cleared first so that the early return for an unknown handle or an absent device also
    // reports an invalid shader.
    if (valid)
        *valid = false;
    VertexShaderRecord* r = Find(s_vertex_shaders, handle);
    const int slot = m_current_device_slot;
    VX3D_Device* device = m_pDevices[slot];
    if (!r || !device)
        return 0;
    if (!r->created[slot])
    {
        // A failed creation is remembered too, so the device is not asked again
        // until the next release; it is never reported as a valid shader.
        device->m_vertex_shader_failed = false;
        r->shader[slot] = device->CreateVertexShader(r->function, r->declaration);
        r->valid[slot] = device->m_vertex_shader_failed ? 0 : 1;
        r->created[slot] = 1;
    }
    if (valid)
        *valid = r->valid[slot] != 0;
    return r->shader[slot];
}

// Removes the buffer for good, in both slots, whichever one is current. The copy pointer given out
// at registration is dangling afterwards.
void VX3D_GraphicsEngine::UnregisterVertexBuffer(u32 handle)
{
    VertexBufferRecord* r = Unlink(s_vertex_buffers, handle);
    VX3D_ASSERT_AT(r != nullptr, "VX3D_GraphicsEngine", 652);
    if (!r)
        return;
    for (int slot = 0; slot < 2; ++slot)
        if (VX3D_Device* device = SlotDevice(slot))
            device->ReleaseVertexBuffer(r->object[slot]);
    std::free(r->copy);
    delete r;
}

void VX3D_GraphicsEngine::UnregisterIndexBuffer(u32 handle)
{
    IndexBufferRecord* r = Unlink(s_index_buffers, handle);
    VX3D_ASSERT_AT(r != nullptr, "VX3D_GraphicsEngine", 765);
    if (!r)
        return;
    for (int slot = 0; slot < 2; ++slot)
        if (VX3D_Device* device = SlotDevice(slot))
            device->ReleaseIndexBuffer(r->object[slot]);
    std::free(r->copy);
    delete r;
}

// The stored handle cannot show whether there is something to delete, so the created and valid
// flags decide. The function and declaration arrays are left to their owner.
void VX3D_GraphicsEngine::UnregisterVertexShader(u32 handle)
{
    VertexShaderRecord* r = Unlink(s_vertex_shaders, handle);
    VX3D_ASSERT_AT(r != nullptr, "VX3D_GraphicsEngine", 684);
    if (!r)
        return;
    for (int slot = 0; slot < 2; ++slot)
        if (VX3D_Device* device = SlotDevice(slot))
            if (r->created[slot] && r->valid[slot])
                device->DeleteVertexShader(r->shader[slot]);
    delete r;
}

// Gives up one slot's objects but keeps all records, copies and handles, so callers go on using
// the same handles and the GetDevice methods build new objects on the next request.
void VX3D_GraphicsEngine::ReleaseDeviceResources(int slot)
{
    if (slot != 0 && slot != 1)
        return;
    VX3D_Device* device = m_pDevices[slot];
    for (int b = 0; b < kBuckets; ++b)
    {
        for (VertexBufferRecord* r = s_vertex_buffers[b]; r; r = r->next)
        {
            if (r->object[slot])
            {
                if (device)
                    device->ReleaseVertexBuffer(r->object[slot]);
                // Cleared even when the device is already gone; otherwise GetDeviceVertexBuffer
                // would go on returning the old pointer instead of creating a new object.
                r->object[slot] = nullptr;
            }
        }
    }
    for (int b = 0; b < kBuckets; ++b)
    {
        for (IndexBufferRecord* r = s_index_buffers[b]; r; r = r->next)
        {
            if (r->object[slot])
            {
                if (device)
                    device->ReleaseIndexBuffer(r->object[slot]);
                r->object[slot] = nullptr;
            }
        }
    }
    for (int b = 0; b < kBuckets; ++b)
    {
        for (VertexShaderRecord* r = s_vertex_shaders[b]; r; r = r->next)
        {
            if (r->created[slot])
            {
                if (device && r->valid[slot])
                    device->DeleteVertexShader(r->shader[slot]);
                // Also clears the memory of a failed creation, so a shader that failed before is
                // tried again after the release.
                r->created[slot] = 0;
                r->valid[slot] = 0;
                r->shader[slot] = 0;
            }
        }
    }
}

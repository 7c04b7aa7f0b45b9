// ID3DXBuffer: a reference-counted block of bytes.
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "Platform/D3DX8/D3DX8.h"

const IID IID_ID3DXBuffer = {0x56583344u, 0x3038, 0x0100, {0x80, 0x56, 0x65, 0x78, 0x6F, 0x72, 0x33, 0x44}};

namespace {

class Buffer final : public ID3DXBuffer {
public:
    // Size 0 still allocates one zeroed byte, while m_size keeps the 0 that was asked for.
    explicit Buffer(DWORD size) : m_bytes(size ? size : 1, 0), m_size(size) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override
    {
        if (!ppvObj) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3DXBuffer) {
            AddRef();
            *ppvObj = static_cast<ID3DXBuffer*>(this);
            return S_OK;
        }
        *ppvObj = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_ref; }
    ULONG Release() override
    {
        ULONG n = --m_ref;
        // The destructor is private, so this is the one place where the object is destroyed. The
        // caller's pointer is dead once 0 is returned.
        if (n == 0) delete this;
        return n;
    }
    void* GetBufferPointer() override { return m_bytes.data(); }
    DWORD GetBufferSize() override { return m_size; }

private:
    ~Buffer() override = default;
    std::vector<uint8_t> m_bytes; // never empty, so the pointer is never null
    DWORD m_size;
    // Starts at 1, the creator's own reference, so D3DXCreateBuffer needs no AddRef and one
    // Release frees the buffer.
    std::atomic<ULONG> m_ref{1};
};

} // namespace

HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer)
{
    if (!ppBuffer) return D3DERR_INVALIDCALL;
    *ppBuffer = nullptr;
    // Refuses requests above 64 MiB (67108864 bytes), with the output already null.
    if (NumBytes > (64u << 20)) return E_OUTOFMEMORY;
    *ppBuffer = new (std::nothrow) Buffer(NumBytes);
    return *ppBuffer ? S_OK : E_OUTOFMEMORY;
}

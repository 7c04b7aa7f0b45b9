// VX3D_MemoryStream: a read-only stream over a buffer that the caller owns.
// Nothing in the engine makes one; tools use it to parse bytes in place.
#pragma once

#include "Utilities/BaseTypes.h"

class VX3D_MemoryStream
{
public:
    int Open(const void* buffer, unsigned size);
    // Both copy count bytes and advance; false when the bytes are not all
    // there (what is there is copied, the rest zeroed, reported once).
    bool Read(void* destination, unsigned count);
    bool ReadChecked(void* destination, unsigned count);
    bool HasData() const;
    void Write(const void*, unsigned) {}
    void Close() {}

private:
    const u8* m_pStart = nullptr;
    const u8* m_pPosition = nullptr;
    unsigned m_size = 0;
    bool m_reported = false; // one report per buffer
};

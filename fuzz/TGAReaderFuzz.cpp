// Fuzzes the TGA level reader: header parsing (memory and stream forms) and row
// conversion of whatever the header describes into every destination format.
#include "VX3D_BinaryFileStream.h"
#include "VX3D_PixelFormat.h"
#include "VX3D_Texture_Loader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VX3D_TGAInfo info;
    if (VX3D_ParseTGAHeader(data, size, &info) == 0)
    {
        const size_t pixels = static_cast<size_t>(info.width) * static_cast<size_t>(info.height);
        const int bpp = VX3D_BytesPerPixel(info.format);
        const size_t available = size - info.pixelOffset;
        // Only images whose pixels could be there get a destination; the reader
        // must refuse the others by itself.
        const size_t cap = pixels <= available ? pixels : 0;
        std::vector<uint8_t> level(cap * 4 + 4, 0);
        for (int format = 0; format <= 9; ++format)
        {
            VX3D_ConvertTGAImage(data + info.pixelOffset, available, info.format,
                                 static_cast<VX3D_PixelFormat>(format), cap ? info.width : 0,
                                 cap ? info.height : 0, info.width * 4, level.data(), info.bottomUp);
        }
        (void)bpp;
    }

    VX3D_BinaryFileStream stream;
    if (stream.OpenMemory(data, static_cast<unsigned>(size), "fuzz.tga") == 0)
    {
        VX3D_PixelFormat format = VX3D_PIXELFORMAT_INVALID;
        int width = 0;
        int height = 0;
        bool bottomUp = true;
        if (VX3D_ReadTGAHeader(stream, &format, &width, &height, &bottomUp) == 0)
        {
            const unsigned rowBytes =
                static_cast<unsigned>(width) * (format == VX3D_PIXELFORMAT_R8G8B8 ? 3u : 4u);
            if (rowBytes > 0)
                stream.ReadInPlace(rowBytes);
        }
        stream.Close();
    }
    return 0;
}

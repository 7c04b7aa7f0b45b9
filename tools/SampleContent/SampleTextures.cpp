// Sample textures: TGA writing, mip chains and a few procedural images.
#include "SampleContent.h"

#include <cstdio>

#include "VX3D_FileWriter.h"

namespace SampleContent
{
// Returns false for a size the two-byte header fields cannot hold, without printing a message;
// failures to write are reported by WriteWholeFile.
bool WriteTGA(const std::string& path, const Image& image, bool alpha)
{
    if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535)
        return false;
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2; // uncompressed true colour
    // Width and height are stored low byte first: 300 becomes 44, then 1.
    bytes[12] = uint8_t(image.width & 0xFF);
    bytes[13] = uint8_t(image.width >> 8);
    bytes[14] = uint8_t(image.height & 0xFF);
    bytes[15] = uint8_t(image.height >> 8);
    bytes[16] = alpha ? 32 : 24;
    bytes[17] = alpha ? 8 : 0; // alpha bits; rows bottom-up
    // The last row goes out first because the header declares a bottom-up image, so row 0 of the
    // Image is the top of the picture.
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint32_t p = image.At(x, y);
            // Pixels are packed as 0xAARRGGBB, so taking bytes from the low end gives the blue,
            // green, red order that TGA expects.
            bytes.push_back(uint8_t(p));
            bytes.push_back(uint8_t(p >> 8));
            bytes.push_back(uint8_t(p >> 16));
            if (alpha)
                bytes.push_back(uint8_t(p >> 24));
        }
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

bool WriteWholeFile(const std::string& path, const void* bytes, size_t size)
{
    // An earlier file of that name is replaced only by a complete one.
    VX3D_FileWriter file;
    if (!file.Open(path.c_str()))
    {
        std::fprintf(stderr, "make-sample-content: cannot write %s\n", path.c_str());
        return false;
    }
    file.Write(bytes, size);
    if (!file.Commit())
    {
        std::fprintf(stderr, "make-sample-content: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

namespace
{
// Averages each 2 x 2 block into one pixel, channel by channel. A side of 1 stays 1, while an odd
// larger side loses its last column or row: 5 x 1 becomes 2 x 1.
Image Halve(const Image& in)
{
    Image out(in.width > 1 ? in.width / 2 : 1, in.height > 1 ? in.height / 2 : 1, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            unsigned sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const int sx = x * 2 + dx, sy = y * 2 + dy;
                    // Reached when a side is only 1 pixel long; the average then covers the pixels
                    // that exist, and n counts them.
                    if (sx >= in.width || sy >= in.height)
                        continue;
                    const uint32_t p = in.At(sx, sy);
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (p >> (8 * c)) & 0xFF;
                    ++n;
                }
            uint32_t p = 0;
            // Adding half of n rounds to nearest: 10, 11, 11 and 11 sum to 43, and (43 + 2) / 4
            // gives 11.
            for (int c = 0; c < 4; ++c)
                p |= uint32_t((sum[c] + unsigned(n) / 2) / unsigned(n)) << (8 * c);
            out.At(x, y) = p;
        }
    return out;
}
} // namespace

// Returns the number of files that could not be written, 0 on success; a failed level does not
// stop the later ones.
int WriteMipChain(const std::string& folder, const std::string& name, const Image& image, bool alpha)
{
    int failures = WriteTGA(folder + "/" + name + ".tga", image, alpha) ? 0 : 1;
    Image level = image;
    // Level 0 has no suffix and at most nine smaller levels follow. A 512 x 512 image reaches 1 x
    // 1 at level 9, while a 1024 x 1024 one ends at 2 x 2.
    for (int i = 1; i <= 9 && (level.width > 1 || level.height > 1); ++i)
    {
        level = Halve(level);
        failures += WriteTGA(folder + "/" + name + "_" + std::to_string(i) + ".tga", level, alpha) ? 0 : 1;
    }
    return failures;
}

// Each level is drawn afresh in its own colour instead of being reduced from the one above, so the
// level in use can be told by its colour. Returns the count of failed files.
int WriteColouredMipChain(const std::string& folder, const std::string& name, int size)
{
    static const uint32_t colours[10] = {0xFFFFFFFF, 0xFFFF4040, 0xFF40FF40, 0xFF4040FF, 0xFFFFFF40,
                                         0xFF40FFFF, 0xFFFF40FF, 0xFFFF8000, 0xFF8000FF, 0xFF808080};
    int failures = 0;
    int level = 0;
    // The limit of 9 also keeps the index inside the ten colours.
    for (int s = size; s >= 1 && level <= 9; s /= 2, ++level)
    {
        // Below 8 pixels a single cell covers the image, leaving the plain level colour.
        Image image = CheckerImage(s, colours[level], 0xFF202020, s >= 8 ? 8 : 1);
        const std::string file =
            folder + "/" + name + (level ? "_" + std::to_string(level) : std::string()) + ".tga";
        failures += WriteTGA(file, image, false) ? 0 : 1;
    }
    return failures;
}

Image CheckerImage(int size, uint32_t a, uint32_t b, int cells)
{
    Image image(size, size, a);
    // A step of at least 1 avoids dividing by zero when there are more cells than pixels. With
    // cells at 0 or below, the whole image is colour a.
    const int step = cells > 0 ? (size / cells > 0 ? size / cells : 1) : size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.At(x, y) = (((x / step) + (y / step)) & 1) ? b : a;
    return image;
}

// The same size and seed give the same picture; seed 0 is treated as 1.
Image StarsImage(int size, unsigned seed)
{
    Image image(size, size, 0xFF000008);
    unsigned state = seed ? seed : 1u;
    auto next = [&state]()
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // the remainders are taken.
        return state >> 8;
    };
    // One star is drawn per 64 pixels, 1024 for a size of 256, though fewer may show since two can
    // fall on the same pixel.
    for (int i = 0; i < size * size / 64; ++i)
    {
        const int x = int(next() % unsigned(size));
        const int y = int(next() % unsigned(size));
        // Grey brightness from 120 to 255, so it fits one byte and stands out from the background.
        const uint32_t v = 120 + next() % 136;
        image.At(x, y) = 0xFF000000u | (v << 16) | (v << 8) | v;
    }
    return image;
}
} // namespace SampleContent

// The sample-content generator: writes every file the viewer reads (sprite tables,
// glyph pages, textures with mip chains, scene files) into a folder, in the
// engine's own formats, scene files through the engine's own VXM writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VX3D_Database;
class VX3D_LightingMaterial;
class VX3D_Node;
struct VX3D_Colour;

namespace SampleContent
{
// An image of width x height 0xAARRGGBB pixels, top row first.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    Image() = default;
    Image(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Writes everything into folder (created when missing). 0 on success, else the
// number of files that could not be written (each reported on stderr).
int WriteAll(const std::string& folder);

// --- pieces (SampleTextures.cpp)
// The whole file through the engine's file writer; false (reported on stderr)
// when it could not be written.
bool WriteWholeFile(const std::string& path, const void* bytes, size_t size);
// An uncompressed TGA, 24-bit, or 32-bit when alpha is set; false on a write error.
bool WriteTGA(const std::string& path, const Image& image, bool alpha);
// Level 0 as name.tga, then halved levels name_1.tga .. down to 1 x 1 (at most 9).
int WriteMipChain(const std::string& folder, const std::string& name, const Image& image, bool alpha);
Image CheckerImage(int size, uint32_t a, uint32_t b, int cells);
Image StarsImage(int size, unsigned seed);
// Levels that show which mip level is drawn: each level its own colour.
int WriteColouredMipChain(const std::string& folder, const std::string& name, int size);

// --- glyph pages (SampleGlyphs.cpp)
struct GlyphPage
{
    Image image;              // white glyphs, alpha = coverage
    std::vector<int> advance; // pixels, one per code from 32
    int cell = 32;            // cell size in pixels
    int columns = 16;
};
// Codes 32..127 drawn from a font of Debian's packages when FreeType is built in,
// else simple block glyphs.
GlyphPage MakeGlyphPage();

// --- sprite tables (SampleSprites.cpp)
std::string SpritesTable();
std::string EmitterTable();
std::string FontTable(const GlyphPage& page);

// --- scene files (SampleScenes.cpp); need an engine (WriteAll makes one)
int WriteScenes(const std::string& folder);
// A lighting material of the samples: the mode and diffuse colour, ambient 0.15,
// white specular of power 20.
VX3D_LightingMaterial* Material(VX3D_Database* database, const char* name, int mode,
                                const VX3D_Colour& diffuse);
// Makes root the database's root, writes it as folder/VXM/name and deletes the
// database: 0, or 1 when it could not be written (reported on stderr).
int WriteModel(VX3D_Database* database, VX3D_Node* root, const std::string& folder, const char* name);
// The 3D font "font.vxm": one flat mesh per printable code, built from the
// glyph page's cells (4 x 4 texel blocks become squares).
int WriteFont3D(const std::string& folder, const GlyphPage& page);
// The dot3 model "dot3model.vxm" with its base texture and height map, and the vertex-buffer
// model "vbmodel.vxm" (SampleDot3.cpp).
int WriteDot3Model(const std::string& folder);
int WriteVertexBufferModel(const std::string& folder);
} // namespace SampleContent

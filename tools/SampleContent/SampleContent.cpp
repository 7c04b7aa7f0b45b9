// WriteAll: the folders, textures, sprite tables and scene files of the sample content.
#include "SampleContent.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"

#include "SampleShaders.h"

namespace SampleContent
{
namespace
{
bool WriteText(const std::string& path, const std::string& text)
{
    return WriteWholeFile(path, text.data(), text.size());
}

// A soft round glow of radius r centred in the square at (x0, y0).
void Glow(Image& image, int x0, int y0, int size, uint32_t rgb)
{
    const float r = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = (float(x) + 0.5f - r) / r, dy = (float(y) + 0.5f - r) / r;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float a = d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d);
            const uint32_t alpha = uint32_t(a * 255.0f + 0.5f);
            // Colour premultiplied by the alpha: the glows are drawn additively.
            uint32_t premultiplied = 0;
            for (int c = 0; c < 3; ++c)
                premultiplied |= ((((rgb >> (8 * c)) & 0xFFu) * alpha + 127u) / 255u) << (8 * c);
            image.At(x0 + x, y0 + y) = (alpha << 24) | premultiplied;
        }
}

// An arrow cursor on black, the texture loader's key colour: black texels
// become transparent, so the outline is a very dark grey instead.
Image CursorImage()
{
    Image image(256, 256, 0xFF000000u);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x <= y * 2 / 3 && x < 16; ++x)
            image.At(x, y) = (x == 0 || x == y * 2 / 3 || y == 23) ? 0xFF181818u : 0xFFFFFFFFu;
    return image;
}

int WriteTextures(const std::string& rgb, const GlyphPage& page)
{
    int failures = 0;
    Image sprites(256, 256, 0x00000000u);
    Glow(sprites, 0, 0, 64, 0x00A0C0FFu);
    Glow(sprites, 64, 0, 32, 0x00FFB060u);
    failures += WriteTGA(rgb + "/sprites.tga", sprites, true) ? 0 : 1;
    failures += WriteTGA(rgb + "/cursor.tga", CursorImage(), false) ? 0 : 1;
    failures += WriteTGA(rgb + "/font16.tga", page.image, true) ? 0 : 1;
    // The 3D font's glyph meshes carry this plain texture.
    failures += WriteTGA(rgb + "/glyph.tga", Image(8, 8, 0xFFFFFFFFu), false) ? 0 : 1;
    failures += WriteMipChain(rgb, "stars", StarsImage(256, 7u), false);
    failures += WriteMipChain(rgb, "logo", CheckerImage(64, 0xFFFFFFFFu, 0xFFC0C0C0u, 4), false);
    failures += WriteMipChain(rgb, "checker", CheckerImage(256, 0xFFE0E0E0u, 0xFF3060C0u, 8), false);
    failures += WriteMipChain(rgb, "glass", CheckerImage(64, 0x80C0E0FFu, 0x4060A0E0u, 4), true);
    failures += WriteColouredMipChain(rgb, "mipcolours", 256);
    return failures;
}
} // namespace

int WriteAll(const std::string& folder)
{
    std::error_code ec;
    for (const char* sub : {"VXM", "addon", "Sprites", "Textures/RGB", "shaders"})
    {
        std::filesystem::create_directories(std::filesystem::path(folder) / sub, ec);
        if (ec)
        {
            std::fprintf(stderr, "make-sample-content: cannot create %s/%s\n", folder.c_str(), sub);
            return 1;
        }
    }
    const GlyphPage page = MakeGlyphPage();
    int failures = WriteTextures(folder + "/Textures/RGB", page);
    failures += WriteText(folder + "/shaders/dot3_directional.nvv", kDot3DirectionalShader) ? 0 : 1;
    failures += WriteText(folder + "/Sprites/sprites.spr", SpritesTable()) ? 0 : 1;
    failures += WriteText(folder + "/Sprites/emitter.spr", EmitterTable()) ? 0 : 1;
    failures += WriteText(folder + "/Sprites/FontFinal4_16.spr", FontTable(page)) ? 0 : 1;
    // Two pages; the end of the file ends the second (an "@cls" there would
    // add an empty third page).
    failures += WriteText(folder + "/viewer.txt",
                          "@colour (1,0.8,0.2)\r\n@scale (1,1,1)\r\n@hold 2\r\nVexor3D\r\n@cls\r\n"
                          "@colour (0.4,0.8,1)\r\nSample content\r\n")
                    ? 0
                    : 1;

    // The scene writer needs an engine (databases register with it).
    const bool ownEngine = GetGraphicsEngine() == nullptr;
    VX3D_StartupOptions options;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (ownEngine)
    {
        engine = new VX3D_GraphicsEngine("make-sample-content", &options);
        g_GraphicsEngine = engine;
        // The scene writer's progress messages are not wanted here.
        engine->SetMessageHandler([](const char*) {});
        if (engine->Initialise(nullptr, nullptr) != 0)
        {
            std::fprintf(stderr, "make-sample-content: the engine did not start\n");
            delete engine;
            g_GraphicsEngine = nullptr;
            return failures + 1;
        }
    }
    failures += WriteScenes(folder);
    failures += WriteFont3D(folder, page);
    failures += WriteDot3Model(folder);
    failures += WriteVertexBufferModel(folder);
    if (ownEngine)
    {
        delete engine;
        g_GraphicsEngine = nullptr;
    }
    return failures;
}
} // namespace SampleContent

// VX3D_Font3D: 3D text whose glyphs are the meshes of a VXM model, one mesh per
// character code, named by the decimal code ("65" for 'A'). Lines are centred on
// the transform's origin and the block is centred vertically. Text sequences
// draw their pages with it; it can also hand its glyphs to the debris manager.
// Formatting uses the engine's shared format buffer. Main thread only.
#pragma once

#include <cstdarg>

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_Util.h"

class VX3D_Database;
class VX3D_LightingMaterial;
class VX3D_Mesh;
class VX3D_Node;
class VX3D_TextureMaterial;

constexpr int VX3D_FONT3D_GLYPHS = 255; // codes 0 to 254

// Modes of DrawText.
enum : int
{
    VX3D_FONT3D_DRAW = 0,
    VX3D_FONT3D_CHUNKS = 1,
};

class VX3D_Font3D
{
public:
    // Loads the model (as an add-on, else from "VXM", never the "DEFAULT"
    // stand-in) at scale 0.8; without a model the font stays empty and draws nothing.
    explicit VX3D_Font3D(const char* model);
    ~VX3D_Font3D() = default;

    VX3D_Font3D(const VX3D_Font3D&) = delete;
    VX3D_Font3D& operator=(const VX3D_Font3D&) = delete;

    void Printf(const Matrix34& transform, const VX3D_Colour& colour, int mode, const char* format, ...)
        VX3D_PRINTF_LIKE(5, 6);
    void DrawText(const Matrix34& transform, const VX3D_Colour& colour, int mode, const char* format,
                  va_list args);
    // Width and character count of the line up to '\n' or the end.
    float MeasureLine(const char* text, int* count);
    // Widest line and line count.
    float MeasureText(const char* text, int* lines);
    void DrawGlyph(int code, const Matrix34& matrix);
    void AddGlyphChunk(int code, const Matrix34& matrix);
    float GetGlyphWidth(int code);
    float GetGlyphHeight(int code);
    float GetGlyphDepth(int code);

    bool IsEmpty() const { return m_pDatabase == nullptr; }
    VX3D_Node* GetGlyph(int code) const;
    float GetSpacing() const { return m_spacing; }
    const Vector3& GetLastExtent() const { return m_last_extent; }
    VX3D_LightingMaterial* GetLightingMaterial() const { return m_pLightingMaterial; }
    VX3D_TextureMaterial* GetTextureMaterial() const { return m_pTextureMaterial; }

private:
    // The glyph's mesh, or null for codes without one (and code 255).
    VX3D_Mesh* GlyphMesh(int code) const;
    float Extent(int code, int axis);

    VX3D_LightingMaterial* m_pLightingMaterial = nullptr;
    VX3D_TextureMaterial* m_pTextureMaterial = nullptr;
    Vector3 m_last_extent{0.0f, 0.0f, 0.0f};
    VX3D_Database* m_pDatabase = nullptr;
    float m_spacing = 0.0f;
    VX3D_Node* m_glyphs[VX3D_FONT3D_GLYPHS] = {};
};

// 3D fonts: glyph meshes of a model, measured by their boxes, laid out in
// centred lines and drawn or handed to the debris manager.
#include "VX3D_Font3D.h"

#include <algorithm>
#include <cstdio>

#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_VertexLighting_Group.h"
#include "VX3D_ChunkManager.h"

// Draws text with the glyph meshes of a model, or turns those meshes into debris chunks. The
// constructor loads the model, finds the glyph nodes by character code and gives the meshes the
// font's materials. Printf() forwards to DrawText(), which formats the string, measures it with
// MeasureText() and MeasureLine(), then places each glyph in centred lines. Measuring and drawing
// share the same widths and spacing, which keeps the lines centred.
VX3D_Font3D::VX3D_Font3D(const char* model)
{
    m_pDatabase = VX3D_GraphicsEngine::LoadAddonDatabase(model, 0.8f);
    // Straight from "VXM", without the "DEFAULT" stand-in: the font gives the
    // model's meshes its own materials, which must not land on a shared model.
    if (!m_pDatabase)
        m_pDatabase = VX3D_GraphicsEngine::LoadDatabaseFile(model, VX3D_VXM_FOLDER, 0.8f);
    if (!m_pDatabase)
        return;
    for (int code = 0; code < VX3D_FONT3D_GLYPHS; ++code)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "%d", code);
        // Nodes are named by decimal character code: the glyph for 'A' is the node "65". A missing
        // node leaves null in the table, which the lookups allow for.
        auto* node = static_cast<VX3D_Node*>(m_pDatabase->FindElement(name, VX3D_LIST_NODES));
        m_glyphs[code] = node;
        if (node && node->GetType() == VX3D_TYPE_MESH)
        {
            node->SetMatrix(IDENTITY_MATRIX);
            static_cast<VX3D_Mesh*>(node)->OffsetGlyph(true, false);
        }
    }
    m_pLightingMaterial = new VX3D_LightingMaterial(
        m_pDatabase, "team_font3d", 1, VX3D_Colour(0.0f, 0.0f, 0.0f), COLOUR_WHITE, COLOUR_WHITE, 50.0f, 0);
    m_pTextureMaterial = new VX3D_TextureMaterial(m_pDatabase, "font3d", 3, 0.0f, 2, 3, 5, 6, 0, 0);
    for (VX3D_DatabaseElement* e = m_pDatabase->GetFirstNode(); e; e = e->GetNextNode())
    {
        auto* node = static_cast<VX3D_Node*>(e);
        if (node->GetType() != VX3D_TYPE_MESH)
            continue;
        auto* mesh = static_cast<VX3D_Mesh*>(node);
        mesh->SetMaterial(m_pTextureMaterial);
        if (mesh->GetGroupCount() > 0)
            mesh->GetGroup(0)->SetMaterial(m_pLightingMaterial);
    }
    // Comes after the table is filled, since the width is read from the mesh of 'T'. Without such
    // a mesh the spacing is 0.
    m_spacing = GetGlyphWidth('T') * 0.33333334f;
}

VX3D_Node* VX3D_Font3D::GetGlyph(int code) const
{
    return (code >= 0 && code < VX3D_FONT3D_GLYPHS) ? m_glyphs[code] : nullptr;
}

// Null covers a code out of range, a missing node and a node that is not a mesh, so callers need
// one test only.
VX3D_Mesh* VX3D_Font3D::GlyphMesh(int code) const
{
    VX3D_Node* node = GetGlyph(code);
    return (node && node->GetType() == VX3D_TYPE_MESH) ? static_cast<VX3D_Mesh*>(node) : nullptr;
}

float VX3D_Font3D::Extent(int code, int axis)
{
    VX3D_Mesh* mesh = GlyphMesh(code);
    if (!mesh)
        return 0.0f;
    const Vector3& lo = mesh->GetBoxMin();
    const Vector3& hi = mesh->GetBoxMax();
    float extent = hi[axis] - lo[axis];
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // The engine's scale enters the measurements, so the layout follows the size while scaling is
    // on.
    if (engine && engine->m_scale_flag)
        extent *= engine->m_scale[axis];
    return extent;
}

float VX3D_Font3D::GetGlyphWidth(int code)
{
    // A space borrows the width of 'T', so it advances the line even if the model has no mesh for
    // it.
    return Extent(code == ' ' ? 'T' : code, 0);
}

float VX3D_Font3D::GetGlyphHeight(int code)
{
    return Extent(code == ' ' ? '(' : code, 1);
}

float VX3D_Font3D::GetGlyphDepth(int code)
{
    return Extent(code == ' ' ? 'T' : code, 2);
}

// Stops at a newline or the end, and takes null as empty. Spacing follows every glyph, the last
// included: three glyphs 2 wide with spacing 1 measure 9.
float VX3D_Font3D::MeasureLine(const char* text, int* count)
{
    float width = 0.0f;
    int n = 0;
    for (const char* p = text ? text : ""; *p && *p != '\n'; ++p, ++n)
        width += GetGlyphWidth(static_cast<unsigned char>(*p)) + m_spacing;
    if (count)
        *count = n;
    return width;
}

float VX3D_Font3D::MeasureText(const char* text, int* lines)
{
    float widest = 0.0f;
    int n = 0;
    const char* p = text ? text : "";
    // Counts newlines plus one: an empty string is 1 line, and "A\n" is 2, the second of width 0.
    for (;;)
    {
        widest = std::max(widest, MeasureLine(p, nullptr));
        ++n;
        while (*p && *p != '\n')
            ++p;
        if (!*p)
            break;
        ++p;
    }
    if (lines)
        *lines = n;
    return widest;
}

void VX3D_Font3D::DrawGlyph(int code, const Matrix34& matrix)
{
    if (VX3D_Mesh* mesh = GlyphMesh(code))
        mesh->RenderWithMatrix(matrix);
}

void VX3D_Font3D::AddGlyphChunk(int code, const Matrix34& matrix)
{
    VX3D_Mesh* mesh = GlyphMesh(code);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_ChunkManager* chunks = engine ? engine->GetChunkManager() : nullptr;
    if (!mesh || !chunks)
        return;
    // The chunks trail no particles.
    const VX3D_Colour team = m_pLightingMaterial ? m_pLightingMaterial->m_diffuse : COLOUR_WHITE;
    chunks->AddNodeChunks(team, mesh, nullptr, static_cast<int>(mesh->GetFaceCount()), matrix,
                          Vector3(0.0f, 0.0f, 0.0f), 0);
}

void VX3D_Font3D::Printf(const Matrix34& transform, const VX3D_Colour& colour, int mode, const char* format,
                         ...)
{
    va_list args;
    va_start(args, format);
    DrawText(transform, colour, mode, format, args);
    va_end(args);
}

void VX3D_Font3D::DrawText(const Matrix34& transform, const VX3D_Colour& colour, int mode, const char* format,
                           va_list args)
{
    VX3D_ASSERT_AT(m_pDatabase != nullptr, "VX3D_Font3D", 156);
    if (!m_pDatabase || !format)
        return;
    if (m_pLightingMaterial)
        m_pLightingMaterial->m_diffuse = colour;
    const char* text = VX3D_FormatString(0, format, args);
    if (!text)
        return;
    // The glyphs' material is a team material, lit in the engine's team colour
    // while team colouring is on: the text's colour is the team colour for the
    // text, and the caller's (an instance's tint) comes back afterwards.
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // Saved only after the early returns, so no path leaves with the engine's colour changed.
    const VX3D_Colour savedTeam = engine ? engine->m_team_colour : colour;
    if (engine)
        engine->m_team_colour = colour;

    const float lineHeight = GetGlyphHeight('(') + m_spacing;
    int lines = 0;
    const float maxW = MeasureText(text, &lines);
    float lineW = MeasureLine(text, nullptr);
    // Centres the lines about the origin: two lines of height 10 sit at y = 5 and y = -5.
    float y = static_cast<float>(lines - 1) * lineHeight * 0.5f;
    float advance = 0.0f;
    float offset = (maxW - lineW) * 0.5f;
    for (const char* p = text; *p; ++p)
    {
        if (*p == '\n')
        {
            y -= lineHeight;
            advance = 0.0f;
            lineW = MeasureLine(p + 1, nullptr);
            offset = (maxW - lineW) * 0.5f;
            continue;
        }
        // Through unsigned char, characters above 127 give codes from 128 to 255; a negative code
        // would find no glyph.
        const int code = static_cast<unsigned char>(*p);
        const float lx = advance + offset - maxW * 0.5f;
        Matrix34 m = transform;
        // Moves along the transform's own axes, so the text turns and scales with it.
        m.T = transform.T + transform.X * lx + transform.Y * y;
        // Any other mode draws nothing but still runs the layout and sets m_last_extent.
        if (mode == VX3D_FONT3D_DRAW)
            DrawGlyph(code, m);
        else if (mode == VX3D_FONT3D_CHUNKS)
            AddGlyphChunk(code, m);
        advance += GetGlyphWidth(code) + m_spacing;
    }
    m_last_extent = Vector3(maxW, lineHeight - y, 0.0f);
    if (engine)
        engine->m_team_colour = savedTeam;
}

// The sample scene files, built in code and written through the engine's VXM
// writer: the shared materials, the star background, the logo, the default model
// and a few models that show lighting, alpha and mip levels.
#include "SampleContent.h"
#include "SampleShapes.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_SpriteNode.h"
#include "VX3D_VertexLighting_Group.h"

namespace SampleContent
{
namespace
{
VX3D_Mesh* MakeMesh(VX3D_Database* database, VX3D_Node* parent, const char* name, const Shape& shape,
                    VX3D_LightingMaterial* material, const char* texture, const char* textureMaterial)
{
    VX3D_Mesh* mesh = BuildMesh(database, parent, name, shape, material);
    if (texture)
        mesh->SetTextureByName(texture, 0);
    if (textureMaterial)
        mesh->SetMaterial(textureMaterial);
    mesh->Prepare(VX3D_PREPARE_ALL);
    return mesh;
}

} // namespace

int WriteModel(VX3D_Database* database, VX3D_Node* root, const std::string& folder, const char* name)
{
    database->SetRoot(root);
    database->CalculateBounds();
    const std::string path = folder + "/VXM/" + name;
    VX3D_BinaryFileStream out;
    int failures = 0;
    if (out.OpenWrite(path.c_str()) != 0 || out.WriteDatabase(database, nullptr) != 0)
    {
        std::fprintf(stderr, "make-sample-content: cannot write %s\n", path.c_str());
        failures = 1;
    }
    out.Close();
    delete database;
    return failures;
}

VX3D_LightingMaterial* Material(VX3D_Database* database, const char* name, int mode,
                                const VX3D_Colour& diffuse)
{
    return new VX3D_LightingMaterial(database, name, mode, VX3D_Colour(0.15f, 0.15f, 0.15f), diffuse,
                                     VX3D_Colour(1.0f, 1.0f, 1.0f), 20.0f, 0);
}

int WriteScenes(const std::string& folder)
{
    int failures = 0;

    // Shared lighting materials, kept in "Global" by the viewer.
    {
        auto* db = new VX3D_Database("material");
        Material(db, "matte", 1, COLOUR_WHITE);
        Material(db, "shiny", 2, COLOUR_WHITE);
        Material(db, "flat", 0, COLOUR_WHITE);
        failures += WriteModel(db, new VX3D_Node(db, nullptr, "materials", false), folder, "material.vxm");
    }
    // The star background: a large sphere seen from inside, unlit.
    {
        auto* db = new VX3D_Database("mbgstars");
        VX3D_LightingMaterial* flat = Material(db, "stars_flat", 0, COLOUR_WHITE);
        failures += WriteModel(
            db, MakeMesh(db, nullptr, "stars", Sphere(4000.0f, 16, 10, true), flat, "stars", nullptr), folder,
            "mbgstars.vxm");
    }
    // The logo: a ring in the team colour around the model's place, seen from both sides.
    {
        auto* db = new VX3D_Database("vexlogo");
        VX3D_LightingMaterial* team = Material(db, "teamlogo", 1, COLOUR_WHITE);
        failures +=
            WriteModel(db, MakeMesh(db, nullptr, "logo", Ring(34.0f, 40.0f, 48), team, "logo", nullptr),
                       folder, "vexlogo.vxm");
    }
    // The default model: a lit, textured sphere with a mip chain.
    {
        auto* db = new VX3D_Database("testmodel");
        VX3D_LightingMaterial* lit = Material(db, "testmodel_lit", 1, COLOUR_WHITE);
        failures += WriteModel(
            db, MakeMesh(db, nullptr, "sphere", Sphere(20.0f, 24, 16, false), lit, "checker", nullptr),
            folder, "testmodel.vxm");
    }
    // A dense torus (40,000 lit, textured triangles) for measuring the frame.
    {
        auto* db = new VX3D_Database("torus");
        VX3D_LightingMaterial* lit = Material(db, "torus_lit", 1, COLOUR_WHITE);
        failures += WriteModel(
            db, MakeMesh(db, nullptr, "torus", Torus(20.0f, 8.0f, 200, 100), lit, "checker", nullptr), folder,
            "torus.vxm");
    }
    // The fallback for models that do not load.
    {
        auto* db = new VX3D_Database("DEFAULT");
        VX3D_LightingMaterial* lit = Material(db, "default_lit", 1, VX3D_Colour(0.8f, 0.8f, 0.8f));
        failures +=
            WriteModel(db, MakeMesh(db, nullptr, "box", Box(10.0f, 10.0f, 10.0f), lit, "checker", nullptr),
                       folder, "DEFAULT.VXM");
    }
    // Lighting: a shiny box on a matte floor, grouped under a plain root node.
    {
        auto* db = new VX3D_Database("lightmodel");
        VX3D_LightingMaterial* shiny = Material(db, "lightmodel_shiny", 2, VX3D_Colour(0.9f, 0.6f, 0.3f));
        VX3D_LightingMaterial* matte = Material(db, "lightmodel_matte", 1, VX3D_Colour(0.6f, 0.6f, 0.7f));
        VX3D_Node* root = new VX3D_Node(db, nullptr, "root", false);
        MakeMesh(db, root, "block", Box(8.0f, 8.0f, 8.0f), shiny, "checker", nullptr);
        MakeMesh(db, root, "floor", Floor(40.0f, 40.0f, -8.0f, 4.0f), matte, "checker", nullptr);
        failures += WriteModel(db, root, folder, "lightmodel.vxm");
    }
    // Alpha: a translucent box around an opaque core.
    {
        auto* db = new VX3D_Database("alphamodel");
        VX3D_LightingMaterial* lit = Material(db, "alphamodel_lit", 1, COLOUR_WHITE);
        VX3D_Node* root = new VX3D_Node(db, nullptr, "root", false);
        MakeMesh(db, root, "core", Box(5.0f, 5.0f, 5.0f), lit, "checker", nullptr);
        MakeMesh(db, root, "shell", Box(12.0f, 12.0f, 12.0f), lit, "glass", "translucent");
        failures += WriteModel(db, root, folder, "alphamodel.vxm");
    }
    // Mip levels: a long floor whose levels each have their own colour.
    {
        auto* db = new VX3D_Database("mipmodel");
        VX3D_LightingMaterial* flat = Material(db, "mipmodel_flat", 0, COLOUR_WHITE);
        failures += WriteModel(
            db,
            MakeMesh(db, nullptr, "floor", Floor(60.0f, 400.0f, -10.0f, 40.0f), flat, "mipcolours", nullptr),
            folder, "mipmodel.vxm");
    }
    // Sprite nodes: glows around a box, each showing the definition "spark"
    // (a node's name up to its first underscore) of the emitter table.
    {
        auto* db = new VX3D_Database("spritemodel");
        VX3D_LightingMaterial* lit = Material(db, "spritemodel_lit", 1, COLOUR_WHITE);
        VX3D_Node* root = new VX3D_Node(db, nullptr, "root", false);
        MakeMesh(db, root, "core", Box(4.0f, 4.0f, 4.0f), lit, "checker", nullptr);
        const Vector3 places[4] = {Vector3(10, 0, 0), Vector3(-10, 0, 0), Vector3(0, 10, 0),
                                   Vector3(0, -10, 0)};
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "spark_" + std::to_string(i + 1);
            auto* node = new VX3D_SpriteNode(db, root, name.c_str());
            Matrix34 m = IDENTITY_MATRIX;
            m.T = places[i];
            node->SetLocalMatrix(m);
        }
        failures += WriteModel(db, root, folder, "spritemodel.vxm");
    }
    return failures;
}

int WriteFont3D(const std::string& folder, const GlyphPage& page)
{
    auto* db = new VX3D_Database("font");
    VX3D_LightingMaterial* lit = Material(db, "font_lit", 1, COLOUR_WHITE);
    VX3D_Node* root = new VX3D_Node(db, nullptr, "glyphs", false);
    const int block = 4;
    const int blocks = page.cell / block;
    for (int i = 0; i < int(page.advance.size()); ++i)
    {
        const int code = 32 + i;
        const int cx = (i % page.columns) * page.cell, cy = (i / page.columns) * page.cell;
        Shape s;
        for (int by = 0; by < blocks; ++by)
            for (int bx = 0; bx < blocks; ++bx)
            {
                unsigned coverage = 0;
                for (int y = 0; y < block; ++y)
                    for (int x = 0; x < block; ++x)
                        coverage += page.image.At(cx + bx * block + x, cy + by * block + y) >> 24;
                if (coverage < unsigned(block * block) * 96u)
                    continue;
                // Glyph models stand 70 units up (87.5 before the font's load
                // scale of 0.8); the font moves them down to the baseline.
                const float x0 = float(bx), y0 = float(blocks - 1 - by) + 87.5f;
                const uint16_t base = uint16_t(s.positions.size());
                s.positions.push_back(Vector3(x0, y0, 0.0f));
                s.positions.push_back(Vector3(x0 + 1.0f, y0, 0.0f));
                s.positions.push_back(Vector3(x0 + 1.0f, y0 + 1.0f, 0.0f));
                s.positions.push_back(Vector3(x0, y0 + 1.0f, 0.0f));
                for (int k = 0; k < 4; ++k)
                    s.uvs.push_back(Vector2(0.0f, 0.0f));
                // Seen from the camera's side (-z).
                s.AddFace(base, uint16_t(base + 1), uint16_t(base + 2), Vector3(0.0f, 0.0f, -1.0f));
                s.AddFace(base, uint16_t(base + 2), uint16_t(base + 3), Vector3(0.0f, 0.0f, -1.0f));
            }
        if (s.faces.empty())
            continue; // the space and codes without ink have no glyph
        // Every mesh the engine draws has a texture entry, also where the
        // texture is plain.
        MakeMesh(db, root, std::to_string(code).c_str(), s, lit, "glyph", nullptr);
    }
    return WriteModel(db, root, folder, "font.vxm");
}
} // namespace SampleContent

// The models of the hardware paths: "dot3model.vxm", a sphere with render
// flag 2 (drawn by the dot3 vertex-buffer path where the card has it), its
// base texture in slot 0 and a height map in slot 1 that the texture loader
// turns into a normal map; and "vbmodel.vxm", a checker sphere with render
// flag 1 (the standard vertex-buffer path).
#include "SampleContent.h"
#include "SampleShapes.h"

#include <cmath>
#include <vector>

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_Database.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Texture.h"
#include "VX3D_VertexLighting_Group.h"

namespace SampleContent
{
namespace
{
// Warm tiles with darker grout.
Image Dot3BaseImage(int size)
{
    Image image(size, size, 0xFFC08050u);
    const int tile = size / 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool grout = (x % tile) < 2 || (y % tile) < 2;
            const uint32_t shade = uint32_t(((x / tile + y / tile) & 1) ? 0 : 24);
            image.At(x, y) = grout ? 0xFF605040u : (0xFFC08050u + (shade << 16) + (shade << 8));
        }
    return image;
}

// Heights: a round bump in every tile, grout lowest; grey levels (intensity = height).
Image Dot3HeightImage(int size)
{
    Image image(size, size, 0xFF000000u);
    const int tile = size / 8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float cx = float(x % tile) - float(tile) * 0.5f, cy = float(y % tile) - float(tile) * 0.5f;
            const float d = std::sqrt(cx * cx + cy * cy) / (float(tile) * 0.5f);
            const float h = d >= 1.0f ? 0.0f : std::cos(d * 1.5707963f);
            const uint32_t g = uint32_t(h * 200.0f + 0.5f);
            image.At(x, y) = 0xFF000000u | (g << 16) | (g << 8) | g;
        }
    return image;
}

// A sphere of radius 20, seen from outside.
VX3D_Mesh* SphereMesh(VX3D_Database* db, const char* name, VX3D_LightingMaterial* material)
{
    return BuildMesh(db, nullptr, name, Sphere(20.0f, 32, 16, false), material);
}
} // namespace

int WriteDot3Model(const std::string& folder)
{
    int failures = 0;
    failures += WriteTGA(folder + "/Textures/RGB/dot3base.tga", Dot3BaseImage(128), false) ? 0 : 1;
    failures += WriteTGA(folder + "/Textures/RGB/dot3bump.tga", Dot3HeightImage(128), false) ? 0 : 1;

    auto* db = new VX3D_Database("dot3model");
    VX3D_LightingMaterial* material = Material(db, "dot3model_lit", 1, COLOUR_WHITE);
    VX3D_Mesh* mesh = SphereMesh(db, "dot3 sphere", material);
    mesh->SetTextureByName("dot3base", 0);
    mesh->SetTexture(VX3D_Texture::FindOrCreate(nullptr, "dot3bump", VX3D_TEXTURE_NORMAL_MAP), 1);
    mesh->Prepare(VX3D_PREPARE_ALL);
    // Set after preparing: the file carries the flag, the generator builds no vertex buffers.
    mesh->SetRenderFlags(2);
    return failures + WriteModel(db, mesh, folder, "dot3model.vxm");
}

int WriteVertexBufferModel(const std::string& folder)
{
    // The checker sphere of "testmodel.vxm" with render flag 1: drawn from vertex buffers by
    // Direct3D's transform and lighting where the device has them, through the workspace elsewhere.
    auto* db = new VX3D_Database("vbmodel");
    VX3D_LightingMaterial* material = Material(db, "vbmodel_lit", 1, COLOUR_WHITE);
    VX3D_Mesh* mesh = SphereMesh(db, "vb sphere", material);
    mesh->SetTextureByName("checker", 0);
    mesh->Prepare(VX3D_PREPARE_ALL);
    mesh->SetRenderFlags(1);
    return WriteModel(db, mesh, folder, "vbmodel.vxm");
}
} // namespace SampleContent

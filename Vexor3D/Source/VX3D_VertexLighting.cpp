// VX3D_VertexLighting: lighting modes 0 (flat), 1 (ambient + diffuse) and
// 2 (ambient + diffuse + specular) of the software mesh path.
#include "VX3D_VertexLighting.h"

#include <cmath>

#include "VX3D_Device.h"
#include "VX3D_DrawingState.h"
#include "VX3D_FrameRecords.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting_Group.h"
#include "VX3D_Workspace.h"

// Software vertex lighting works out packed colours for a mesh's vertices and sets the drawing
// device to use them. GetLightVerticesRoutine picks a routine by mode; mode 0 packs one flat
// colour, while modes 1 and 2 share a path that seeds the workspace sums with ambient, adds the
// frame lights in object space, then clamps and packs. The workspace is the one VX3D_Light
// currently targets, so it must be set before a routine runs. Without a workspace, group, mesh or
// use flags no vertex is lit, but the device states are still set.
Matrix34 g_InverseWorldMatrix = IDENTITY_MATRIX;
Matrix34 g_ObjectSpaceCamera = IDENTITY_MATRIX;
Vector3 g_ObjectSpaceEye{0.0f, 0.0f, 0.0f};

void InverseAffine(Matrix34* out, const Matrix34& m)
{
    // Rows X, Y, Z form the 3x3 matrix A (row vectors: p' = p A + T); the
    // inverse is A^-1 with translation -T A^-1.
    const float a = m.X.x, b = m.X.y, c = m.X.z;
    const float d = m.Y.x, e = m.Y.y, f = m.Y.z;
    const float g = m.Z.x, h = m.Z.y, i = m.Z.z;
    const float c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const float det = a * c00 + b * c01 + c * c02;
    // A matrix that is nearly singular, or has a NaN determinant, would make 1 / det useless, so
    // it takes the rigid inverse instead, which this test reaches through its negated form.
    if (!(std::fabs(det) > 1e-30f))
    {
        Matrix34::InverseRigid(out, m);
        return;
    }
    const float s = 1.0f / det;
    // Built in a local so that m is read completely before out is written. For a scale of 2 with
    // translation (10, 0, 0), det is 8, each diagonal entry becomes 4 / 8 = 0.5, and the
    // translation becomes (-5, 0, 0).
    Matrix34 r;
    r.X = Vector3(c00 * s, (c * h - b * i) * s, (b * f - c * e) * s);
    r.Y = Vector3(c01 * s, (a * i - c * g) * s, (c * d - a * f) * s);
    r.Z = Vector3(c02 * s, (b * g - a * h) * s, (a * e - b * d) * s);
    const Vector3 t = TransformDirection(m.T, r);
    r.T = Vector3(-t.x, -t.y, -t.z);
    *out = r;
}

// Works in place on each channel separately, so an overbright colour can shift in hue: (1.5, -0.2,
// 0.4) becomes (1, 0, 0.4).
void ClampColour(VX3D_Colour* colour)
{
    colour->r = colour->r < 0.0f ? 0.0f : (colour->r > 1.0f ? 1.0f : colour->r);
    colour->g = colour->g < 0.0f ? 0.0f : (colour->g > 1.0f ? 1.0f : colour->g);
    colour->b = colour->b < 0.0f ? 0.0f : (colour->b > 1.0f ? 1.0f : colour->b);
    // A NaN channel (which fails both tests) is treated as black.
    if (colour->r != colour->r)
        colour->r = 0.0f;
    if (colour->g != colour->g)
        colour->g = 0.0f;
    if (colour->b != colour->b)
        colour->b = 0.0f;
}

uint32_t OpacityToAlpha(float opacity)
{
    // The limits are applied after the conversion, so opacities outside 0 to 1 cannot spill into
    // other bits: 2.0 gives 510, is cut to 255 and returns 0xFF000000.
    int a = FloatToInt(255.0f * opacity);
    if (a < 0)
        a = 0;
    if (a > 255)
        a = 255;
    return uint32_t(a) << 24;
}

VX3D_Colour AmbientBase(const VX3D_Workspace& ws, const VX3D_GraphicsEngine* engine)
{
    // The sum is not clamped here and may exceed 1; the caller clamps once the lights have been
    // added.
    VX3D_Colour base = ws.m_ambient;
    if (engine)
    {
        base.r += engine->m_ambient_colour.r;
        base.g += engine->m_ambient_colour.g;
        base.b += engine->m_ambient_colour.b;
    }
    return base;
}

void AddFrameLights(VX3D_GraphicsEngine* engine, const Matrix34& toWorld, const Matrix34& toObject,
                    const Vector3* point, const float* sphere, const VX3D_LitVertices& v)
{
    if (!engine)
        return;
    VX3D_List<LightRecord>& lights = engine->GetLightList();
    for (VX3D_ListEntry* e = lights.GetHeadEntry(); e; e = e->m_pNext)
    {
        LightRecord* record = VX3D_List<LightRecord>::GetItem(e);
        if (!record || !record->light)
            continue;
        VX3D_Light* light = record->light;
        Matrix34 frame;
        // Takes the light's recorded frame into the object space of the mesh, so positions and
        // normals can be used untransformed. The frame must be set before the reach tests below,
        // which need the light's place relative to this object.
        Matrix34::Multiply(&frame, record->frame, toObject);
        light->SetFrame(frame);
        light->SetObjectToWorld(toWorld);
        // A non-null point selects the point test and sphere is then not read; with a null point,
        // sphere must be valid.
        if (point ? !light->AffectsPoint(*point) : !light->AffectsSphere(sphere))
            continue;
        light->SetColour(record->colour);
        if (v.two_sided)
        {
            if (v.specular)
                light->LightVerticesTwoSidedSpecular(v.positions, v.normals, v.count, v.use);
            else
                light->LightVerticesTwoSided(v.positions, v.normals, v.count, v.use);
        }
        else if (v.specular)
            light->LightVerticesSpecular(v.positions, v.normals, v.count, v.use);
        else
            light->LightVertices(v.positions, v.normals, v.count, v.use);
    }
}

namespace
{

struct LightingContext
{
    VX3D_Workspace* ws = nullptr;
    VX3D_Device* device = nullptr;
    VX3D_GraphicsEngine* engine = nullptr;
    const uint8_t* use = nullptr;
    uint32_t count = 0;
    uint32_t alpha = 0xFF000000u;
    float opacity = 1.0f;
    bool hook = false;
};

// Gathers what the lighting loops need. When it returns false, count and use keep their defaults
// and must not be relied on; callers then set only the device states.
bool Begin(LightingContext* c, VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh)
{
    c->ws = VX3D_Light::GetTargetWorkspace();
    c->device = DrawingDevice();
    c->engine = GetGraphicsEngine();
    if (!c->ws || !group || !mesh || !group->GetVertexUseFlags())
        return false;
    c->use = group->GetVertexUseFlags();
    c->count = mesh->GetVertexCount();
    // The workspace arrays hold m_vertex_capacity entries, so vertices beyond that are left unlit
    // rather than written past the end.
    if (c->count > c->ws->m_vertex_capacity)
        c->count = c->ws->m_vertex_capacity;
    c->opacity = c->device ? c->device->GetCurrentOpacity() : 1.0f;
    c->alpha = OpacityToAlpha(c->opacity);
    c->hook = c->engine && c->engine->GetMeshVBHook() != nullptr;
    return true;
}

// The alpha byte of vertex i: the opacity form, or with the mesh hook the
// truncated 255 x opacity x the vertex's factor.
inline uint32_t AlphaOf(const LightingContext& c, uint32_t i)
{
    if (!c.hook)
        return c.alpha;
    // With opacity 0.5 and a factor of 1 this is 127.5, which truncates to 127 and gives
    // 0x7F000000. The negated test below also turns NaN into 0, so the cast always gets a value
    // from 0 to 255.
    float f = 255.0f * c.opacity * c.ws->m_vertex_factors[i];
    if (!(f > 0.0f))
        f = 0.0f;
    if (f > 255.0f)
        f = 255.0f;
    return uint32_t(f) << 24;
}

inline bool Lit(const LightingContext& c, uint32_t i)
{
    // Vertices that fail either test are skipped in the seeding and packing loops alike, so their
    // packed colours keep whatever they held before.
    return c.use[i] != 0 && c.ws->m_reference_counts[i] != 0;
}

void SetDeviceStates(VX3D_Device* device, bool specular)
{
    if (!device)
        return;
    device->SetSpecular(specular);
    device->SetColourModulate(true);
}

// Modes 1 and 2: base colour, every frame light that reaches the mesh, clamp, pack.
void LightWithFrameLights(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh, bool specular)
{
    LightingContext c;
    if (!Begin(&c, group, mesh))
    {
        SetDeviceStates(DrawingDevice(), specular);
        return;
    }
    InverseAffine(&g_InverseWorldMatrix, VX3D_Node::m_current_world_matrix);

    const VX3D_Colour base = AmbientBase(*c.ws, c.engine);
    VX3D_Colour* diffuse = c.ws->m_diffuse_sums;
    VX3D_Colour* spec = c.ws->m_specular_sums;
    for (uint32_t i = 0; i < c.count; ++i)
    {
        if (!Lit(c, i))
            continue;
        // The sums are overwritten, not added to, so nothing is carried over from the previous
        // mesh. This has to happen before AddFrameLights.
        diffuse[i] = base;
        if (specular)
            spec[i] = VX3D_Colour(0.0f, 0.0f, 0.0f);
    }

    AddFrameLights(
        c.engine, VX3D_Node::m_current_world_matrix, g_InverseWorldMatrix, nullptr, mesh->GetSphere(),
        VX3D_LitVertices{mesh->GetPositions(), mesh->GetNormals(), int(c.count), c.use, false, specular});

    uint32_t* packedDiffuse = c.ws->m_packed_diffuse;
    uint32_t* packedSpecular = c.ws->m_packed_specular;
    for (uint32_t i = 0; i < c.count; ++i)
    {
        if (!Lit(c, i))
            continue;
        // Clamping waits until all lights are in, so the order of the lights does not change where
        // the colour saturates. The mask then clears the top byte to make room for the vertex's
        // alpha.
        ClampColour(&diffuse[i]);
        packedDiffuse[i] = (diffuse[i].ToRGB() & 0x00FFFFFFu) | AlphaOf(c, i);
        if (specular)
        {
            ClampColour(&spec[i]);
            packedSpecular[i] = spec[i].ToRGB() & 0x00FFFFFFu;
        }
    }
    SetDeviceStates(c.device, specular);
}

} // namespace

void LightVerticesMode0(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh)
{
    LightingContext c;
    if (!Begin(&c, group, mesh))
    {
        SetDeviceStates(DrawingDevice(), false);
        return;
    }
    // Only the workspace's diffuse colour is used, without ambient or frame lights, so the RGB
    // part is packed once; the alpha may still differ per vertex.
    VX3D_Colour colour = c.ws->m_diffuse;
    ClampColour(&colour);
    const uint32_t rgb = colour.ToRGB() & 0x00FFFFFFu;
    uint32_t* packed = c.ws->m_packed_diffuse;
    for (uint32_t i = 0; i < c.count; ++i)
    {
        if (Lit(c, i))
            packed[i] = rgb | AlphaOf(c, i);
    }
    SetDeviceStates(c.device, false);
}

void LightVerticesMode1(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh)
{
    LightWithFrameLights(group, mesh, false);
}

void LightVerticesMode2(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh)
{
    LightWithFrameLights(group, mesh, true);
}

VX3D_LightVerticesRoutine GetLightVerticesRoutine(int mode)
{
    switch (mode)
    {
    case 0:
        return LightVerticesMode0;
    case 1:
        return LightVerticesMode1;
    case 2:
        return LightVerticesMode2;
    default:
        break;
    }
    // Old files can carry other modes: reported once per mode change, lit as mode 1.
    static int s_reported_mode = 1;
    // Starting at 1 means that the first unknown mode is reported. Modes 7, 7, 9, 7 warn three
    // times, while 7, 0, 7 warns once, because the known modes return before reaching this test.
    if (mode != s_reported_mode)
    {
        VX3D_Warning("Lighting mode %d is not 0, 1 or 2; lit as mode 1.", mode);
        s_reported_mode = mode;
    }
    return LightVerticesMode1;
}

// VX3D_Light and its three kinds: the light arithmetic of the software
// lighting path and the VXM light payload.
//
// Conventions: F is the light's frame in the lit object's space (P its
// translation, D its Z row); a light adds to a vertex when the normal points
// away from the light (the faces that culling mode 1 keeps have normals that
// point away from the viewer).
#include "VX3D_Light.h"

#include <cmath>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Camera.h"
#include "VX3D_DrawingState.h"
#include "VX3D_Node.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"

VX3D_Workspace* VX3D_Light::s_target_workspace = nullptr;

namespace
{

// Vertex i takes part when its use flag and its reference count are both nonzero.
inline bool TakesPart(const uint8_t* useFlags, const uint32_t* references, int i)
{
    return useFlags[i] != 0 && references[i] != 0;
}

inline void AddScaled(VX3D_Colour* acc, float x, const VX3D_Colour& light, const VX3D_Colour& material)
{
    acc->r += x * light.r * material.r;
    acc->g += x * light.g * material.g;
    acc->b += x * light.b * material.b;
}

// The length of direction v once taken through m (a scaled object's world matrix,
// or the inverse-transpose that takes its normals into the world).
inline float LengthThrough(const Vector3& v, const Matrix34& m)
{
    const Vector3 w = TransformDirection(v, m);
    return std::sqrt(Dot(w, w));
}

} // namespace

VX3D_Workspace* VX3D_Light::GetTargetWorkspace()
{
    return s_target_workspace ? s_target_workspace : DrawingWorkspace();
}

VX3D_Light::VX3D_Light(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Node(database, parent, name, true), m_frame(IDENTITY_MATRIX), m_kind(0), m_colour(COLOUR_WHITE),
      m_range(0.0f), m_falloff(0.0f)
{
}

VX3D_Light::~VX3D_Light() = default;

int VX3D_Light::Load(VX3D_BinaryFileStream* stream)
{
    m_colour.r = stream->ReadFloat();
    m_colour.g = stream->ReadFloat();
    m_colour.b = stream->ReadFloat();
    m_range = stream->ReadFloat();
    m_falloff = stream->ReadFloat();
    // A NaN colour or an infinite reach would poison every vertex it lights.
    const float values[5] = {m_colour.r, m_colour.g, m_colour.b, m_range, m_falloff};
    for (float v : values)
    {
        if (!std::isfinite(v))
        {
            const char* file = stream->GetFileName();
            VX3D_Error("'%s': light '%s' has an invalid colour, range or falloff", file ? file : "", GetName());
            return 1;
        }
    }
    return 0;
}

void VX3D_Light::Save(VX3D_BinaryFileStream* stream)
{
    stream->WriteU8(uint8_t(m_kind & 0xFF));
    stream->WriteFloat(m_colour.r);
    stream->WriteFloat(m_colour.g);
    stream->WriteFloat(m_colour.b);
    stream->WriteFloat(m_range);
    stream->WriteFloat(m_falloff);
}

void VX3D_Light::DrawLightNode()
{
    VX3D_Camera* camera = DrawingCamera();
    if (!camera)
        return;
    const Vector3& p = VX3D_Node::m_current_world_matrix.T;
    const float inner[4] = {p.x, p.y, p.z, m_range};
    const float outer[4] = {p.x, p.y, p.z, m_range + m_falloff};
    camera->DrawSphere(inner, 20, m_colour);
    camera->DrawSphere(outer, 20, VX3D_Colour(m_colour.r * 0.5f, m_colour.g * 0.5f, m_colour.b * 0.5f));
    VX3D_Node::DrawAxes(VX3D_Node::m_current_world_matrix);
}

void VX3D_Light::SetObjectToWorld(const Matrix34& toWorld)
{
    m_to_world = toWorld;
    const float xx = Dot(toWorld.X, toWorld.X), yy = Dot(toWorld.Y, toWorld.Y),
                zz = Dot(toWorld.Z, toWorld.Z);
    const float big = std::fmax(xx, std::fmax(yy, zz));
    const float eps = 1e-5f * big;
    const bool square = std::fabs(Dot(toWorld.X, toWorld.Y)) <= eps &&
                        std::fabs(Dot(toWorld.X, toWorld.Z)) <= eps &&
                        std::fabs(Dot(toWorld.Y, toWorld.Z)) <= eps;
    const bool even = std::fabs(xx - yy) <= eps && std::fabs(xx - zz) <= eps && std::fabs(yy - zz) <= eps;
    if (square && even && std::fabs(big - 1.0f) <= 1e-5f)
    {
        // Rigid: the object's units are the world's.
        m_object_scale = ObjectScale::None;
        m_stretch = 1.0f;
        return;
    }
    InverseAffine(&m_from_world, toWorld);
    const Matrix34& inv = m_from_world;
    m_normal_to_world = IDENTITY_MATRIX;
    m_normal_to_world.X = Vector3(inv.X.x, inv.Y.x, inv.Z.x);
    m_normal_to_world.Y = Vector3(inv.X.y, inv.Y.y, inv.Z.y);
    m_normal_to_world.Z = Vector3(inv.X.z, inv.Y.z, inv.Z.z);
    if (square && even)
    {
        m_object_scale = ObjectScale::Uniform;
        m_stretch = std::sqrt(big);
    }
    else
    {
        // The largest stretch of the 3x3 part is at most its Frobenius norm.
        m_object_scale = ObjectScale::PerAxis;
        m_stretch = std::sqrt(xx + yy + zz);
    }
}

// --- point light

VX3D_Point_Light::VX3D_Point_Light(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Light(database, parent, name)
{
    m_kind = VX3D_LIGHT_POINT;
}

bool VX3D_Point_Light::IsVisible(const Matrix34& lightToWorld)
{
    VX3D_Camera* camera = DrawingCamera();
    if (!camera)
        return false;
    const Vector3 centre = TransformPoint(lightToWorld.T, *camera->GetViewMatrix());
    return camera->ClassifySphere(centre, m_range + m_falloff) != VX3D_SPHERE_OUTSIDE;
}

void VX3D_Point_Light::LightPoint(const Vector3* positions, const Vector3* normals, int count,
                                  const uint8_t* useFlags, Form form)
{
    VX3D_Workspace* ws = GetTargetWorkspace();
    if (!ws || count <= 0)
        return;
    // Under a scale the arithmetic is in world units: the offset to the light
    // through the world matrix, the normal through its inverse-transpose.
    const bool scaled = m_object_scale != ObjectScale::None;
    const Vector3 P = m_frame.T;
    const float R = m_range + m_falloff;
    const float R2 = R * R;
    const VX3D_Colour md = ws->m_diffuse;
    const uint32_t* refs = ws->m_reference_counts;
    VX3D_Colour* acc = ws->m_diffuse_sums;
    for (int i = 0; i < count; ++i)
    {
        if (!TakesPart(useFlags, refs, i))
            continue;
        const Vector3 d = positions[i] - P;
        const Vector3 dw = scaled ? TransformDirection(d, m_to_world) : d;
        const float s = Dot(dw, dw);
        // Strictly inside the reach only; a vertex at the light itself (s = 0)
        // has no direction and gets nothing.
        if (!(s < R2) || !(s > 0.0f))
            continue;
        const float dist = std::sqrt(s);
        float x = 0.0f;
        if (!scaled)
        {
            // Attenuated: the cosine divided by the distance.
            x = Dot(d, normals[i]) / (form == Form::Attenuated ? s : dist);
        }
        else
        {
            const float nlen = LengthThrough(normals[i], m_normal_to_world);
            if (!(nlen > 0.0f))
                continue;
            // d . n = dw . nw: the world cosine without turning d and n into the world.
            x = Dot(d, normals[i]) / (dist * nlen);
            if (form == Form::Attenuated)
                x /= dist;
        }
        AddPointTerm(&acc[i], x, dist, form, md);
    }
}

// One vertex's share from its cosine term `x` (already over the distance when
// attenuated): the facing side only unless two-sided, either side alike when it is.
void VX3D_Point_Light::AddPointTerm(VX3D_Colour* acc, float x, float dist, Form form,
                                    const VX3D_Colour& material) const
{
    if (form == Form::TwoSided)
        x = std::fabs(x);
    else if (!(x > 0.0f))
        return;
    // Beyond the range (only possible with a falloff band) the light fades
    // linearly to 0; with falloff 0 such a vertex was already excluded.
    if (dist >= m_range && m_falloff > 0.0f)
        x *= 1.0f - (dist - m_range) / m_falloff;
    AddScaled(acc, x, m_colour, material);
}

void VX3D_Point_Light::LightVertices(const Vector3* positions, const Vector3* normals, int count,
                                     const uint8_t* useFlags)
{
    LightPoint(positions, normals, count, useFlags, Form::Attenuated);
}

void VX3D_Point_Light::LightVerticesSpecular(const Vector3* positions, const Vector3* normals, int count,
                                             const uint8_t* useFlags)
{
    LightPoint(positions, normals, count, useFlags, Form::Plain);
}

void VX3D_Point_Light::LightVerticesTwoSided(const Vector3*, const Vector3*, int, const uint8_t*) {}

void VX3D_Point_Light::LightVerticesTwoSidedSpecular(const Vector3* positions, const Vector3* normals,
                                                     int count, const uint8_t* useFlags)
{
    LightPoint(positions, normals, count, useFlags, Form::TwoSided);
}

bool VX3D_Point_Light::AffectsPoint(const Vector3& point)
{
    const Vector3 d = point - m_frame.T;
    const float reach = m_range + m_falloff + 5.0f;
    return Dot(d, d) < reach * reach;
}

bool VX3D_Point_Light::AffectsSphere(const float sphere[4])
{
    Vector3 d = Vector3(sphere[0], sphere[1], sphere[2]) - m_frame.T;
    float radius = sphere[3];
    // Reach is measured in world units, as the light's visibility is.
    if (m_object_scale != ObjectScale::None)
    {
        d = TransformDirection(d, m_to_world);
        radius *= m_stretch;
    }
    const float reach = m_range + m_falloff + radius;
    return Dot(d, d) < reach * reach;
}

// --- directional light

VX3D_Directional_Light::VX3D_Directional_Light(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Light(database, parent, name)
{
    m_kind = VX3D_LIGHT_DIRECTIONAL;
}

bool VX3D_Directional_Light::IsVisible(const Matrix34&)
{
    return true;
}

namespace
{

// The light's direction as a unit vector: the frame's Z row is scaled when the
// lit object is (its frame is the record's times the object's inverse world).
inline Vector3 UnitDirection(const Vector3& z)
{
    const float len2 = Dot(z, z);
    if (len2 > 0.0f && std::fabs(len2 - 1.0f) > 1e-4f)
        return z / std::sqrt(len2);
    return z;
}

// A directional light's diffuse term into the workspace sums: the facing side
// only, or (two-sided) either side alike.
// Stretched objects (normalToWorld given): n . D over the world length of the
// normal, with D the world's unit direction brought into object space.
template <bool TwoSided>
void AddDirectionalDiffuse(const Vector3& z, const VX3D_Colour& colour, const Vector3* normals, int count,
                           const uint8_t* useFlags, const Matrix34* toWorld, const Matrix34* normalToWorld)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws || count <= 0)
        return;
    Vector3 D = UnitDirection(z);
    if (normalToWorld)
    {
        const float len = LengthThrough(z, *toWorld);
        D = len > 0.0f ? z / len : z;
    }
    const VX3D_Colour md = ws->m_diffuse;
    const uint32_t* refs = ws->m_reference_counts;
    VX3D_Colour* acc = ws->m_diffuse_sums;
    for (int i = 0; i < count; ++i)
    {
        if (!TakesPart(useFlags, refs, i))
            continue;
        float x = Dot(normals[i], D);
        if (normalToWorld)
        {
            const float nlen = LengthThrough(normals[i], *normalToWorld);
            x = nlen > 0.0f ? x / nlen : 0.0f;
        }
        if constexpr (TwoSided)
            AddScaled(&acc[i], std::fabs(x), colour, md);
        else if (x > 0.0f)
            AddScaled(&acc[i], x, colour, md);
    }
}

} // namespace

void VX3D_Directional_Light::LightVertices(const Vector3*, const Vector3* normals, int count,
                                           const uint8_t* useFlags)
{
    const bool stretched = m_object_scale == ObjectScale::PerAxis;
    AddDirectionalDiffuse<false>(m_frame.Z, m_colour, normals, count, useFlags, &m_to_world,
                                 stretched ? &m_normal_to_world : nullptr);
}

void VX3D_Directional_Light::LightVerticesTwoSided(const Vector3*, const Vector3* normals, int count,
                                                   const uint8_t* useFlags)
{
    const bool stretched = m_object_scale == ObjectScale::PerAxis;
    AddDirectionalDiffuse<true>(m_frame.Z, m_colour, normals, count, useFlags, &m_to_world,
                                stretched ? &m_normal_to_world : nullptr);
}

void VX3D_Directional_Light::LightSpecular(const Vector3*, const Vector3* normals, int count,
                                           const uint8_t* useFlags, bool twoSided)
{
    VX3D_Workspace* ws = GetTargetWorkspace();
    if (!ws || count <= 0)
        return;
    // The view direction in object space: Z row of the inverse world-view
    // matrix, stored as the object-space camera frame as face culling does.
    Matrix34 inverse;
    InverseAffine(&inverse, VX3D_Node::m_current_world_view_matrix);
    g_ObjectSpaceCamera = inverse;
    g_ObjectSpaceEye = inverse.T;
    Vector3 D = UnitDirection(m_frame.Z);
    Vector3 sum = D + UnitDirection(inverse.Z);
    const bool stretched = m_object_scale == ObjectScale::PerAxis;
    if (stretched)
    {
        // Light and view directions summed in the world, then the half-vector
        // and the light's direction brought back into object space: their dot
        // with a normal over the normal's world length is the world cosine.
        const Vector3 light = UnitDirection(TransformDirection(m_frame.Z, m_to_world));
        const Vector3 view = UnitDirection(TransformDirection(inverse.Z, m_to_world));
        sum = light + view;
        const float half = std::sqrt(Dot(sum, sum));
        if (half > 0.0f)
            sum = TransformDirection(sum / half, m_from_world);
        D = TransformDirection(light, m_from_world);
    }
    const float len = std::sqrt(Dot(sum, sum));
    // A zero half-vector (light exactly against the view) adds no specular term.
    const bool haveHalf = len > 0.0f;
    const Vector3 H = haveHalf ? (stretched ? sum : sum / len) : Vector3(0.0f, 0.0f, 0.0f);
    const VX3D_Colour md = ws->m_diffuse;
    const VX3D_Colour ms = ws->m_specular;
    const float k = ws->m_specular_power;
    const uint32_t* refs = ws->m_reference_counts;
    VX3D_Colour* acc = ws->m_diffuse_sums;
    VX3D_Colour* spec = ws->m_specular_sums;
    for (int i = 0; i < count; ++i)
    {
        if (!TakesPart(useFlags, refs, i))
            continue;
        float scale = 1.0f;
        if (stretched)
        {
            const float nlen = LengthThrough(normals[i], m_normal_to_world);
            scale = nlen > 0.0f ? 1.0f / nlen : 0.0f;
        }
        float x = Dot(normals[i], D) * scale;
        if (twoSided)
            x = std::fabs(x);
        if (x > 0.0f)
            AddScaled(&acc[i], x, m_colour, md);
        if (!haveHalf)
            continue;
        float y = Dot(normals[i], H) * scale;
        if (twoSided)
            y = std::fabs(y);
        if (y > 0.0f)
        {
            const float denom = k - k * y + y;
            if (denom > 0.0f)
                AddScaled(&spec[i], y / denom, m_colour, ms);
        }
    }
}

void VX3D_Directional_Light::LightVerticesSpecular(const Vector3* positions, const Vector3* normals,
                                                   int count, const uint8_t* useFlags)
{
    LightSpecular(positions, normals, count, useFlags, false);
}

void VX3D_Directional_Light::LightVerticesTwoSidedSpecular(const Vector3* positions, const Vector3* normals,
                                                           int count, const uint8_t* useFlags)
{
    LightSpecular(positions, normals, count, useFlags, true);
}

bool VX3D_Directional_Light::AffectsPoint(const Vector3&)
{
    return true;
}

bool VX3D_Directional_Light::AffectsSphere(const float*)
{
    return true;
}

// --- spot light: loads and saves, never lights

VX3D_Spot_Light::VX3D_Spot_Light(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Light(database, parent, name)
{
    m_kind = VX3D_LIGHT_SPOT;
}

bool VX3D_Spot_Light::IsVisible(const Matrix34&)
{
    return false;
}

void VX3D_Spot_Light::LightVertices(const Vector3*, const Vector3*, int, const uint8_t*) {}
void VX3D_Spot_Light::LightVerticesSpecular(const Vector3*, const Vector3*, int, const uint8_t*) {}
void VX3D_Spot_Light::LightVerticesTwoSided(const Vector3*, const Vector3*, int, const uint8_t*) {}
void VX3D_Spot_Light::LightVerticesTwoSidedSpecular(const Vector3*, const Vector3*, int, const uint8_t*) {}

bool VX3D_Spot_Light::AffectsPoint(const Vector3&)
{
    return true;
}

bool VX3D_Spot_Light::AffectsSphere(const float*)
{
    return true;
}

// VX3D_Instance: placement, visibility, detail level, surface sampling and
// drawing as the engine's current instance.
#include "VX3D_Instance.h"

#include <cmath>
#include <new>

#include "Utilities/SRandom.h"
#include "VX3D_AnimationChannel.h"
#include "VX3D_Camera.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_Particle.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting_Group.h"

#include "VX3D_TextSequence.h"

namespace
{

const char* const kSource = "VX3D_Instance";
// Bound for the position asserts. A NaN coordinate trips them as well, because a comparison with
// NaN is false.
constexpr float kHuge = 1e20f;

inline float RowLength(const Vector3& r)
{
    return std::sqrt(Dot(r, r));
}

} // namespace

VX3D_Instance::VX3D_Instance(float startTime)
    : m_play_mode(3), m_frame(-1), m_detail_level(-1), m_start_time(startTime), m_animation_time(startTime),
      m_pMaterialOverride(nullptr), m_render_mode(3), m_scale(1.0f, 1.0f, 1.0f),
      m_scaling(false), m_sphere{0.0f, 0.0f, 0.0f, 0.0f}, m_sprite_time_offset(0.0f),
      m_transform(IDENTITY_MATRIX), m_reserved(false), m_visible(true), m_animating(true), m_faded(false),
      m_fade(1.0f), m_pDatabase(nullptr), m_pRenderDatabase(nullptr), m_pTextSequence(nullptr),
      m_pEnginePosition(nullptr)
{
    // The list entry is kept so that the destructor can unlink the instance directly. Without an
    // engine it stays null and the instance is in no list.
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine)
        m_pEnginePosition = engine->GetInstanceList().AddHead(this);
}

VX3D_Instance::~VX3D_Instance()
{
    // The instance owns its particles.
    while (!m_particles.IsEmpty())
    {
        VX3D_ListEntry* entry = m_particles.GetHeadEntry();
        VX3D_Particle* particle = VX3D_List<VX3D_Particle>::GetItem(entry);
        // Unlinked before the delete, so the list never holds a pointer to a freed particle.
        m_particles.Remove(entry);
        delete particle;
    }
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine && m_pEnginePosition)
        engine->GetInstanceList().Remove(m_pEnginePosition);
    m_pEnginePosition = nullptr;
    VX3D_GraphicsEngine* current = GetGraphicsEngine();
    // Keeps the engine from holding a pointer to this instance after it is gone.
    if (current && current->GetCurrentInstance() == this)
        current->SetCurrentInstance(nullptr);
}

void VX3D_Instance::SetPosition(const Vector3& position)
{
    VX3D_ASSERT_AT(std::fabs(position.x) < kHuge, kSource, 39);
    VX3D_ASSERT_AT(std::fabs(position.y) < kHuge, kSource, 40);
    VX3D_ASSERT_AT(std::fabs(position.z) < kHuge, kSource, 41);
    m_transform.T = position;
}

void VX3D_Instance::SetTransform(const Matrix34& transform)
{
    VX3D_ASSERT_AT(std::fabs(transform.T.x) < kHuge, kSource, 165);
    VX3D_ASSERT_AT(std::fabs(transform.T.y) < kHuge, kSource, 166);
    VX3D_ASSERT_AT(std::fabs(transform.T.z) < kHuge, kSource, 167);
    m_transform = transform;
}

// Turns the Z row to the direction and rebuilds the other two around it, with the old Y as the up
// hint. From the identity, direction (1,0,0) gives Z = (1,0,0), X = (0,0,-1) and Y = (0,1,0). The
// direction must be neither zero nor parallel to the old Y, or the cross product has no length to
// normalise.
void VX3D_Instance::SetDirection(const Vector3& direction)
{
    const Vector3 z = Normalise(direction);
    const Vector3 x = Normalise(Cross(m_transform.Y, z));
    m_transform.Z = z;
    m_transform.X = x;
    m_transform.Y = Cross(z, x);
}

// The scale is kept apart from the transform, whose rows stay unscaled; drawing, visibility and
// the bounding box each apply it themselves. The flag stays on afterwards, even for a scale of 1.
void VX3D_Instance::SetScale(float x, float y, float z)
{
    m_scale = Vector3(x, y, z);
    m_scaling = true;
}

// Changes the main database, used for boxes and surface sampling, but not the one that is drawn.
// The bounding sphere is copied, so later changes to the database's bounds do not reach it.
void VX3D_Instance::SetDatabase(VX3D_Database* database)
{
    m_pDatabase = database;
    UpdateBoundingSphere();
}

// Drawing, animation and detail level use the add-on database where there is one and the main
// database otherwise, in which case both pointers are the same.
void VX3D_Instance::SetModel(const char* name)
{
    m_pRenderDatabase = VX3D_GraphicsEngine::LoadAddonDatabase(name, 1.0f);
    SetDatabase(VX3D_GraphicsEngine::LoadDatabase(name, 1.0f));
    if (!m_pRenderDatabase)
        m_pRenderDatabase = m_pDatabase;
}

void VX3D_Instance::UpdateBoundingSphere()
{
    if (!m_pDatabase)
    {
        m_sphere[0] = m_sphere[1] = m_sphere[2] = m_sphere[3] = 0.0f;
        return;
    }
    m_sphere[0] = m_pDatabase->m_bounding_centre.x;
    m_sphere[1] = m_pDatabase->m_bounding_centre.y;
    m_sphere[2] = m_pDatabase->m_bounding_centre.z;
    m_sphere[3] = m_pDatabase->m_bounding_radius;
}

void VX3D_Instance::GetDatabaseBox(float box[6]) const
{
    if (!m_pDatabase)
    {
        for (int i = 0; i < 6; ++i)
            box[i] = 0.0f;
        return;
    }
    const VX3D_BoundingBox& b = m_pDatabase->m_bounding_box;
    box[0] = b.m_min.x;
    box[1] = b.m_min.y;
    box[2] = b.m_min.z;
    box[3] = b.m_max.x;
    box[4] = b.m_max.y;
    box[5] = b.m_max.z;
}

// Scaled but not placed: the transform is not applied, so the box stays in model space. A box from
// x = -1 to 2 under a scale of 3 becomes -3 to 6. The result is the caller's own array.
float* VX3D_Instance::GetBoundingBox(float box[6])
{
    GetDatabaseBox(box);
    if (m_scaling)
    {
        box[0] *= m_scale.x;
        box[3] *= m_scale.x;
        box[1] *= m_scale.y;
        box[4] *= m_scale.y;
        box[2] *= m_scale.z;
        box[5] *= m_scale.z;
    }
    return box;
}

// False tells Render to keep its fade of 1, and the pointer is not written.
bool VX3D_Instance::GetFade(float*)
{
    return false;
}

bool VX3D_Instance::IsVisible(VX3D_Camera* camera)
{
    if (!m_visible || !camera)
        return false;
    Vector3 centre;
    float radius;
    // The bounds must belong to the database that is drawn; the copied sphere, which comes from
    // the main one, serves when there is none.
    if (m_pRenderDatabase)
    {
        centre = m_pRenderDatabase->m_bounding_centre;
        radius = m_pRenderDatabase->m_bounding_radius;
    }
    else
    {
        centre = Vector3(m_sphere[0], m_sphere[1], m_sphere[2]);
        radius = m_sphere[3];
    }
    // The bounds are in the root's own frame; the database pass places them
    // as the root's matrix, then the instance's scale, then the transform.
    Matrix34 toWorld = m_transform;
    if (m_scaling)
    {
        toWorld.X = toWorld.X * m_scale.x;
        toWorld.Y = toWorld.Y * m_scale.y;
        toWorld.Z = toWorld.Z * m_scale.z;
        // The radius grows by the largest scale in absolute value, so that the sphere still
        // encloses the model: scale (1, -3, 2) turns radius 2 into 6.
        float s = std::fabs(m_scale.x);
        if (std::fabs(m_scale.y) > s)
            s = std::fabs(m_scale.y);
        if (std::fabs(m_scale.z) > s)
            s = std::fabs(m_scale.z);
        radius *= s;
    }
    VX3D_Node* root = m_pRenderDatabase ? m_pRenderDatabase->GetRoot() : nullptr;
    if (root)
    {
        const Matrix34 rootMatrix = *root->GetLocalMatrix();
        // Multiply writes to toWorld, so its old value is passed as a copy and is not overwritten
        // while it is being read.
        const Matrix34 scaled = toWorld;
        Matrix34::Multiply(&toWorld, rootMatrix, scaled);
        // A scale held in the root's matrix enlarges the radius too, by its longest row.
        float s = RowLength(rootMatrix.X);
        if (RowLength(rootMatrix.Y) > s)
            s = RowLength(rootMatrix.Y);
        if (RowLength(rootMatrix.Z) > s)
            s = RowLength(rootMatrix.Z);
        radius *= s;
    }
    // The test runs in view space. A sphere that is partly inside counts as visible.
    Matrix34 toView;
    Matrix34::Multiply(&toView, toWorld, *camera->GetViewMatrix());
    return camera->ClassifySphere(TransformPoint(centre, toView), radius) != VX3D_SPHERE_OUTSIDE;
}

bool VX3D_Instance::RenderIfVisible(VX3D_Camera* camera)
{
    if (!IsVisible(camera))
        return false;
    Render(camera);
    return true;
}

// Render mode and scale travel to the drawing code through fields of the engine. Both are reset at
// the end, mode 3 and flag 0, so that the next instance does not inherit them.
void VX3D_Instance::Render(VX3D_Camera*)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    engine->m_render_mode = m_render_mode;
    if (m_pTextSequence)
        m_pTextSequence->Render(m_transform);
    // Worked out afresh at each draw: a fade of 0.4 marks the instance as faded, while 1 or more
    // does not.
    m_fade = 1.0f;
    m_faded = false;
    float fade = 1.0f;
    if (engine->IsFadeEnabled() && GetFade(&fade))
    {
        m_fade = fade;
        m_faded = fade < 1.0f;
    }
    if (m_scaling)
    {
        engine->m_scale = m_scale;
        engine->m_scale_flag = 1;
    }
    DrawDatabase(m_transform);
    engine->m_scale_flag = 0;
    engine->m_render_mode = 3;
}

// The channel clock is set through static calls and so is shared between instances; an animating
// instance must set its own time before its channels are evaluated.
void VX3D_Instance::UpdateAnimation()
{
    if (!m_pRenderDatabase)
        return;
    if (m_animating)
        VX3D_AnimationChannel::SetTime(m_animation_time);
    else
        VX3D_AnimationChannel::ResetDelta();
    for (VX3D_DatabaseElement* e = m_pRenderDatabase->GetFirstAnimationChannel(); e;
         e = e->GetNextAnimationChannel())
    {
        static_cast<VX3D_AnimationChannel*>(e)->Evaluate(nullptr);
    }
    VX3D_AnimationChannel::SetTime(m_animation_time);
}

// Particles are updated and drawn even without a model. The engine's current instance is set for
// the length of the pass and cleared on both ways out.
void VX3D_Instance::DrawDatabase(const Matrix34& transform)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    engine->SetCurrentInstance(this);
    engine->UpdateParticles(m_particles);
    VX3D_GraphicsEngine::DrawParticles(m_particles);
    if (!m_pRenderDatabase)
    {
        engine->SetCurrentInstance(nullptr);
        return;
    }
    // Has to come before the render call, so that the channels have run by the time the nodes are
    // drawn.
    UpdateAnimation();
    // The face limit counts from the start of each database pass.
    VX3D_VertexLighting_Group::ResetFaceLimit();
    m_pRenderDatabase->Render(transform);
    engine->SetCurrentInstance(nullptr);
}

// Restarts from the engine's present time, not from zero, and leaves the start time alone. Without
// an engine the time is 0.
void VX3D_Instance::StartAnimation()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const float now = engine ? engine->GetTime() : 0.0f;
    VX3D_ASSERT_AT(now >= 0.0f, kSource, 345);
    VX3D_ASSERT_AT(now >= m_start_time, kSource, 346);
    m_animation_time = now;
    m_animating = true;
}

// An engine override other than -1 replaces the caller's level. The result is the root's count for
// that level, or 0 without a model.
int VX3D_Instance::SetModelDetailLevel(int level)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine && engine->m_detail_level_override != -1)
        level = engine->m_detail_level_override;
    VX3D_ASSERT_AT(level >= 0, kSource, 479);
    VX3D_Node* root = m_pRenderDatabase ? m_pRenderDatabase->GetRoot() : nullptr;
    return root ? root->SetSubtreeDetailLevel(level) : 0;
}

void VX3D_Instance::GetNodeWorldMatrix(Matrix34* out, VX3D_Node* node) const
{
    VX3D_ASSERT_AT(node != nullptr, kSource, 207);
    if (!node)
    {
        *out = m_transform; // a missing node stands at the instance's own place
        return;
    }
    Matrix34 world;
    node->GetWorldMatrix(&world);
    // The node's place within the model comes first, then the instance's transform; the separate
    // scale is not included.
    Matrix34::Multiply(out, world, m_transform);
}

// Walks the tree depth first, taking each visible mesh's face count off k until k falls inside
// one. With meshes of 10, 5 and 8 faces, k = 12 becomes 2 and the second mesh is returned, so k is
// then a face index within that mesh. If nothing is found, k is left reduced.
VX3D_Mesh* VX3D_Instance::FindMeshByFace(VX3D_Node* node, int* k, int level)
{
    if (!node)
        return nullptr;
    node->SetDetailLevel(level);
    if (!(node->GetFlags() & VX3D_NODE_HIDDEN) && node->IsMesh())
    {
        VX3D_Mesh* mesh = static_cast<VX3D_Mesh*>(node);
        if (*k < int(mesh->GetFaceCount()))
            return mesh;
        *k -= int(mesh->GetFaceCount());
    }
    // A hidden mesh is passed over, but its children are still searched unless the node forbids
    // descent.
    if (!(node->GetFlags() & VX3D_NODE_NO_DESCENT))
    {
        for (VX3D_Node* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        {
            VX3D_Mesh* found = FindMeshByFace(child, k, level);
            if (found)
                return found;
        }
    }
    return nullptr;
}

// Picks a random face, then one of its corners, and returns the point in model space. A negative
// face count asks for the faces to be counted here; callers that sample often can pass a known
// count and save that walk.
void VX3D_Instance::GetVertexPosition(Vector3* out, int faceCount)
{
    // One tree for both the count and the search: the main database's.
    if (faceCount < 0)
    {
        VX3D_Node* root = m_pDatabase ? m_pDatabase->GetRoot() : nullptr;
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        int level = 0;
        if (engine && engine->m_detail_level_override != -1)
            level = engine->m_detail_level_override;
        faceCount = root ? root->SetSubtreeDetailLevel(level) : 0;
    }
    // With nothing to sample, a random unit vector stands in for a surface point.
    if (faceCount <= 0)
    {
        *out = SRandom::RandomUnitVector();
        return;
    }
    int k = int(SRandom::Random(faceCount));
    VX3D_Mesh* mesh = FindMeshByFace(m_pDatabase ? m_pDatabase->GetRoot() : nullptr, &k, 0);
    VX3D_VertexLighting_Group* group = nullptr;
    // The index is by now local to the mesh. A missing mesh and a missing face share the fallback
    // below.
    GroupFace* face = mesh ? mesh->GetFace(k, &group) : nullptr;
    if (!face)
    {
        VX3D_Warning(">>>>>>>>>FIXME NULL MESH %s<<<<<<<<<<<<",
                     (m_pDatabase && m_pDatabase->GetName()) ? m_pDatabase->GetName() : "");
        *out = SRandom::RandomUnitVector();
        return;
    }
    const uint32_t corner = SRandom::Random(3);
    Matrix34 world;
    mesh->GetWorldMatrix(&world);
    *out = TransformPoint(mesh->GetPositions()[face->vertex[corner < 3 ? corner : 0]], world);
}

void VX3D_Instance::GetWorldVertexPosition(Vector3* out, int faceCount)
{
    // The fallback unit vector goes through the transform as well, so even then the point lies
    // near the instance. The separate scale is not applied.
    Vector3 p;
    GetVertexPosition(&p, faceCount);
    *out = TransformPoint(p, m_transform);
}

void VX3D_Instance::PassToChunkManager(const VX3D_Colour& teamColour, const Vector3& extra, int emitterFlag,
                                       int faceBudget, const Vector3* vector)
{
    // Hidden first, so the instance disappears even when there is no model or chunk manager to
    // take over.
    m_visible = false;
    if (!m_pRenderDatabase)
        return;
    // Brings the channels up to date before the nodes are handed over, so that the chunks start
    // from the current pose.
    UpdateAnimation();
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_ChunkManager* chunks = engine ? engine->GetChunkManager() : nullptr;
    if (!chunks)
        return;
    chunks->AddNodeChunks(teamColour, m_pRenderDatabase->GetRoot(), vector, faceBudget, m_transform, extra,
                          emitterFlag);
}


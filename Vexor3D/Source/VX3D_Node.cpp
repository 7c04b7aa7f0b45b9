// VX3D_Node: tree links, local and world matrices, bounds and the VXM node
// record writer shared by every node kind.
#include "VX3D_Node.h"

#include <cmath>
#include <new>

#include "Utilities/DynArray.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Util.h"
#include "Misc/CalculateBoundingSphere.h"
#include "VX3D_Camera.h"
#include "VX3D_Device.h"
#include "VX3D_LODControlNode.h"

// Nodes form a tree through parent, first-child and next-sibling links, and the subtree operations
// recurse over those links. A node's local matrix is relative to its parent, and an identity flag
// beside it lets GetWorldMatrix skip multiplications, so code that changes the matrix has to keep
// the flag in step. Products put the child's matrix on the left and the parent's on the right.
// RenderWithMatrix fills these three static matrices and then calls Render, so drawing code and
// GetProjectedScale read them as the state of the node being drawn.
Matrix34 VX3D_Node::m_current_world_matrix = IDENTITY_MATRIX;
Matrix34 VX3D_Node::m_current_inverse_scaled_world_matrix = IDENTITY_MATRIX;
Matrix34 VX3D_Node::m_current_world_view_matrix = IDENTITY_MATRIX;

namespace
{
constexpr float IDENTITY_TOLERANCE = 0.001f;

// Scales the three axis rows but copies T unchanged, so a node's scale resizes its contents
// without moving its origin.
void ScaleRows(Matrix34* out, const Matrix34& m, float s)
{
    out->X = m.X * s;
    out->Y = m.Y * s;
    out->Z = m.Z * s;
    out->T = m.T;
}
} // namespace

VX3D_Node::VX3D_Node(VX3D_Database* database, VX3D_Node* parent, const char* name, bool worldCache)
    : VX3D_DatabaseElement(database, name)
{
    m_local_matrix = IDENTITY_MATRIX;
    m_scaled_matrix = IDENTITY_MATRIX;
    m_inverse_scaled_matrix = IDENTITY_MATRIX;
    m_reserved = 0;
    // Has to come before CreateWorldCache, which ORs its own bit into m_flags. Assigning
    // afterwards would wipe that bit, and GetWorldMatrix would ignore the cache.
    m_flags = VX3D_NODE_IDENTITY;
    if (worldCache)
        CreateWorldCache();
    // Without a database argument the node is registered with the engine's global one, or with
    // none when there is no engine either.
    if (!database) {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        database = engine ? engine->GetGlobalDatabase() : nullptr;
    }
    if (database)
        database->AddNode(this);
    if (parent)
        parent->AddChild(this);
}

VX3D_Node::~VX3D_Node()
{
    delete m_pWorldCache;
    m_pWorldCache = nullptr;
    VX3D_ASSERT_AT(GetDatabase() != nullptr, "VX3D_Node", 98);
    if (GetDatabase())
        GetDatabase()->RemoveElement(this);
}

int VX3D_Node::Prepare(int /*flags*/) { return 0; }
int VX3D_Node::Reserved3() { return 0; }
void VX3D_Node::SetDetailLevel(int /*level*/) {}

// Clears the identity flag without looking at m. An identity matrix stored this way only costs
// extra multiplications, while a flag left set on any other matrix would make GetWorldMatrix skip
// it. SetLocalMatrix does the test.
void VX3D_Node::SetMatrix(const Matrix34& m)
{
    m_flags &= ~VX3D_NODE_IDENTITY;
    m_local_matrix = m;
}

void VX3D_Node::Scale(float, float, float) {}
// The default adds no points, so a kind with no extent of its own leaves the result of
// ComputeBounds to its children.
void VX3D_Node::GetBoundingPoints(DynArray<Vector3>&, const Matrix34&) {}
int VX3D_Node::Load(VX3D_BinaryFileStream*) { return 0; }
// The default payload is empty: the node's record then ends with its matrix.
void VX3D_Node::Save(VX3D_BinaryFileStream*) {}

int VX3D_Node::SetSubtreeDetailLevel(int level)
{
    VX3D_ASSERT_AT(level >= 0, "VX3D_Node", 617);
    SetDetailLevel(level);
    // The no-descent flag shields only the children. This node has already taken the new level.
    if ((m_flags & VX3D_NODE_NO_DESCENT) || !m_pFirstChild)
        return 0;
    int sum = 0;
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling)
        sum += child->SetSubtreeDetailLevel(level);
    return sum;
}

void VX3D_Node::Render() {}

// Inserts at the head in constant time, so children are visited in the reverse of the order they
// were added. A child still linked under another parent needs Detach first, because its sibling
// link is overwritten here.
void VX3D_Node::AddChild(VX3D_Node* child)
{
    if (!child)
        return;
    child->m_pParent = this;
    child->m_pNextSibling = m_pFirstChild;
    m_pFirstChild = child;
}

void VX3D_Node::Detach()
{
    if (m_pParent) {
        // Walks the links themselves rather than the nodes, so removing the first child needs no
        // special case. With children A, B, C and this node B, link ends at A's m_pNextSibling,
        // which then receives C.
        VX3D_Node** link = &m_pParent->m_pFirstChild;
        while (*link && *link != this)
            link = &(*link)->m_pNextSibling;
        if (*link)
            *link = m_pNextSibling;
    }
    // Cleared after the unlinking, which still needs both pointers. The node keeps its own
    // children, so a whole subtree moves as one.
    m_pParent = nullptr;
    m_pNextSibling = nullptr;
}

VX3D_Node* VX3D_Node::FindChild(const char* name) const
{
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        if (child->IsNamed(name))
            return child;
    }
    return nullptr;
}

// Searches depth first and tests this node before its children, so the result can be the node
// itself. FindChild looks one level down only.
VX3D_Node* VX3D_Node::FindDescendant(const char* name)
{
    if (IsNamed(name))
        return this;
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        if (VX3D_Node* found = child->FindDescendant(name))
            return found;
    }
    return nullptr;
}

// Climbs from this node towards the root. The climb starts at the node itself, so a node counts as
// its own descendant.
bool VX3D_Node::IsDescendantOf(const VX3D_Node* node) const
{
    VX3D_ASSERT_AT(node != nullptr, "VX3D_Node", 135);
    if (!node)
        return false;
    for (const VX3D_Node* n = this; n; n = n->m_pParent) {
        if (n == node)
            return true;
    }
    return false;
}

bool VX3D_Node::IsMesh() const
{
    VX3D_ElementType type = GetType();
    return type == VX3D_TYPE_MESH || type == VX3D_TYPE_MESH_MRM;
}

void VX3D_Node::ScaleMeshes(float x, float y, float z)
{
    if (IsMesh())
        Scale(x, y, z);
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->ScaleMeshes(x, y, z);
}

int VX3D_Node::FixupLODNodes()
{
    // The type value is what makes the static_cast valid, so a class returning this type must
    // derive from VX3D_LODControlNode.
    if (GetType() == VX3D_TYPE_LOD_CONTROL_NODE)
        static_cast<VX3D_LODControlNode*>(this)->CollectLODs();
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->FixupLODNodes();
    return 0;
}

void VX3D_Node::RotateSubtree(float a, float b, float c)
{
    if (IsMesh()) {
        Matrix34 rotation;
        Matrix34::FromEuler(&rotation, a, b, c, 0.0f, 0.0f, 0.0f);
        Matrix34 product;
        // With the rotation on the left, the mesh turns about its own origin before its placement
        // applies. Only the axis rows are copied back, so its position stays the same.
        Matrix34::Multiply(&product, rotation, m_local_matrix);
        m_local_matrix.X = product.X;
        m_local_matrix.Y = product.Y;
        m_local_matrix.Z = product.Z;
        m_flags &= ~VX3D_NODE_IDENTITY;
    }
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->RotateSubtree(a, b, c);
}

int VX3D_Node::CountSubtree() const
{
    int count = 1;
    for (const VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling)
        count += child->CountSubtree();
    return count;
}

// Writes one record as type, name, parent name, local matrix and the kind's own payload, then the
// children's records. A parent therefore precedes its descendants in the stream. Returns 0 on
// success and 1 for a null stream or a failed write.
int VX3D_Node::WriteNode(VX3D_BinaryFileStream* stream)
{
    if (!stream)
        return 1;
    VX3D_Message("Writing node: %s\n", GetName() ? GetName() : "");
    // Kinds the reader does not take are written as the kind it makes them from:
    // a template as an emitter, a multi-resolution mesh as a mesh.
    int type = GetType();
    if (type == VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE)
        type = VX3D_TYPE_PARTICLE_EMITTER;
    else if (type == VX3D_TYPE_MESH_MRM)
        type = VX3D_TYPE_MESH;
    stream->WriteU16(static_cast<u16>(type));
    stream->WriteString(GetName());
    stream->WriteString(m_pParent ? m_pParent->GetName() : nullptr);
    stream->WriteMatrix(m_local_matrix);
    Save(stream);
    int result = stream->HasFailed() ? 1 : 0;
    // The results are ORed, so one failure anywhere below is reported at the top. The remaining
    // children are still visited after it.
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling)
        result |= child->WriteNode(stream);
    return result;
}

void VX3D_Node::SetLocalMatrix(const Matrix34& m)
{
    m_local_matrix = m;
    const float* a = m.Data();
    const float* b = IDENTITY_MATRIX.Data();
    bool identity = true;
    for (int i = 0; i < 12; ++i) {
        // Compares the 12 floats one by one within the tolerance. An element of 0.9995 against 1
        // passes, since 1.0005 reaches 1, while 0.998 fails, since 0.999 does not. A NaN makes
        // both comparisons false, and the negated test then counts it as not identity.
        if (!(a[i] - IDENTITY_TOLERANCE <= b[i] && a[i] + IDENTITY_TOLERANCE >= b[i])) {
            identity = false;
            break;
        }
    }
    if (identity)
        m_flags |= VX3D_NODE_IDENTITY;
    else
        m_flags &= ~VX3D_NODE_IDENTITY;
}

// The caller can write anything through the pointer, so the identity flag is dropped in advance.
Matrix34* VX3D_Node::GetMatrixForWrite()
{
    m_flags &= ~VX3D_NODE_IDENTITY;
    return &m_local_matrix;
}

// Returns a pointer into the node, not a copy. At a scale other than 1 it points to
// m_scaled_matrix, which the next call rebuilds, so writes to it do not reach the local matrix.
const Matrix34* VX3D_Node::GetLocalMatrix()
{
    if (m_scale == 1.0f)
        return &m_local_matrix;
    ScaleRows(&m_scaled_matrix, m_local_matrix, m_scale);
    return &m_scaled_matrix;
}

const Matrix34* VX3D_Node::GetInverseScaledMatrix()
{
    if (m_scale == 1.0f)
        return &m_local_matrix;
    // Uses the reciprocal of the scale: at a scale of 2 the axis rows are halved. The scale must
    // not be zero.
    ScaleRows(&m_inverse_scaled_matrix, m_local_matrix, 1.0f / m_scale);
    return &m_inverse_scaled_matrix;
}

void VX3D_Node::CreateWorldCache()
{
    if (m_flags & VX3D_NODE_HAS_CACHE)
        return;
    VX3D_ASSERT_AT(m_pWorldCache == nullptr, "VX3D_Node", 245);
    delete m_pWorldCache;
    m_pWorldCache = new (std::nothrow) Matrix34(IDENTITY_MATRIX);
    // Without memory the cache flag stays clear, and GetWorldMatrix simply walks the full parent
    // chain each time.
    if (!m_pWorldCache)
        return;
    m_flags |= VX3D_NODE_HAS_CACHE;
    m_flags &= ~VX3D_NODE_CACHE_VALID;
}

// Multiplies the local matrices from this node up to the root. The cache stops one step short of
// the root: for N under B under R, the first call stores N*B and returns N*B*R. Later calls skip
// B, load N*B and multiply by the current R, so moving the root needs no refresh of the cache. A
// node without a parent just returns its local matrix.
Matrix34* VX3D_Node::GetWorldMatrix(Matrix34* out)
{
    Matrix34 acc = *GetLocalMatrix();
    bool ident = (m_flags & VX3D_NODE_IDENTITY) != 0;
    const bool has_cache = (m_flags & VX3D_NODE_HAS_CACHE) && m_pWorldCache;
    for (VX3D_Node* p = m_pParent; p; p = p->m_pParent) {
        const bool top = p->m_pParent == nullptr;
        if (has_cache && (m_flags & VX3D_NODE_CACHE_VALID)) {
            // The cache holds everything below the top ancestor.
            if (!top)
                continue;
            acc = *m_pWorldCache;
            ident = (m_flags & VX3D_NODE_CACHE_IDENTITY) != 0;
        } else if (has_cache && top) {
            *m_pWorldCache = acc;
            // The identity state is stored with the matrix, so a later call can take the same
            // shortcut at the root.
            if (ident)
                m_flags |= VX3D_NODE_CACHE_IDENTITY;
            else
                m_flags &= ~VX3D_NODE_CACHE_IDENTITY;
            m_flags |= VX3D_NODE_CACHE_VALID;
        }
        if (!(p->m_flags & VX3D_NODE_IDENTITY)) {
            // While everything so far is identity, the parent's matrix is the product itself and
            // can be copied.
            if (ident) {
                acc = *p->GetLocalMatrix();
            } else {
                Matrix34 product;
                Matrix34::Multiply(&product, acc, *p->GetLocalMatrix());
                acc = product;
            }
            ident = false;
        }
    }
    *out = acc;
    return out;
}

Vector3* VX3D_Node::GetWorldPosition(Vector3* out)
{
    Matrix34 world;
    GetWorldMatrix(&world);
    *out = world.T;
    return out;
}

// Sets up the shared matrices before Render, which takes no matrix argument. Emitters and the
// particles they create read their place from here.
void VX3D_Node::RenderWithMatrix(const Matrix34& world)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    m_current_world_matrix = world;
    if (engine && engine->m_scale_flag) {
        // Each axis row has its own factor, and the inverse-scaled matrix uses the reciprocals, so
        // no component of s may be zero.
        const Vector3& s = engine->m_scale;
        m_current_world_matrix.X = world.X * s.x;
        m_current_world_matrix.Y = world.Y * s.y;
        m_current_world_matrix.Z = world.Z * s.z;
        m_current_inverse_scaled_world_matrix = world;
        m_current_inverse_scaled_world_matrix.X = world.X * (1.0f / s.x);
        m_current_inverse_scaled_world_matrix.Y = world.Y * (1.0f / s.y);
        m_current_inverse_scaled_world_matrix.Z = world.Z * (1.0f / s.z);
    }
    // This copy is what remains when there is no camera: world and world-view are then equal.
    m_current_world_view_matrix = m_current_world_matrix;
    if (engine && engine->GetCamera())
        Matrix34::Multiply(&m_current_world_view_matrix, m_current_world_matrix, *engine->GetCamera()->GetViewMatrix());
    Render();
}

// Gives the projected size of radius at the current node's depth, as a fraction of half the render
// width. It depends on the world-view matrix left by RenderWithMatrix. Returns 0 without an
// engine, camera or device, or for a width of zero.
float VX3D_Node::GetProjectedScale(float radius)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine || !engine->GetCamera() || !engine->GetCurrentDevice())
        return 0.0f;
    float half_width = engine->GetCurrentDevice()->GetRenderWidth() * 0.5f;
    if (half_width <= 0.0f)
        return 0.0f;
    float z = m_current_world_view_matrix.T.z;
    float a[4];
    float b[4];
    // Both points lie at the node's depth and differ only in x, so the node's sideways offset has
    // no effect. First components of 480 and 320 with a half width of 320 give 160 / 320 = 0.5.
    engine->GetCamera()->ProjectViewPoint(a, Vector3(radius, 0.0f, z));
    engine->GetCamera()->ProjectViewPoint(b, Vector3(0.0f, 0.0f, z));
    return (a[0] - b[0]) / half_width;
}

void VX3D_Node::DrawAxes(const Matrix34& m)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // Axes are a debugging aid: without a camera there is nowhere to draw them.
    if (!engine || !engine->GetCamera())
        return;
    VX3D_Camera* camera = engine->GetCamera();
    VX3D_TextureMaterial* material = engine->GetDefaultTextureMaterial();
    camera->DrawLine3D(m.T, m.T + m.Y * 50.0f, COLOUR_YELLOW, material);
    camera->DrawLine3D(m.T, m.T + m.Z * 100.0f, COLOUR_GREEN, material);
    camera->DrawLine3D(m.T, m.T + m.X * 50.0f, COLOUR_BLUE, material);
}

// Carries the product down the tree so that every point lands in the space of the starting node.
// It begins with the children; ComputeBounds adds the starting node's own points.
void VX3D_Node::CollectBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot)
{
    for (VX3D_Node* child = m_pFirstChild; child; child = child->m_pNextSibling) {
        Matrix34 m;
        Matrix34::Multiply(&m, *child->GetLocalMatrix(), toRoot);
        child->GetBoundingPoints(points, m);
        child->CollectBoundingPoints(points, m);
    }
}

// Bounds are in this node's own space: the walk starts from identity, so the node's own local
// matrix and its parents play no part. Either output may be null.
void VX3D_Node::ComputeBounds(BoundingSphere* outSphere, VX3D_BoundingBox* outBox)
{
    if (outSphere) {
        outSphere->centre = Vector3(0.0f, 0.0f, 0.0f);
        outSphere->radius = 0.0f;
    }
    if (outBox) {
        outBox->m_min = Vector3(0.0f, 0.0f, 0.0f);
        outBox->m_max = Vector3(0.0f, 0.0f, 0.0f);
    }
    DynArray<Vector3> points;
    points.SetCapacity(500);
    GetBoundingPoints(points, IDENTITY_MATRIX);
    CollectBoundingPoints(points, IDENTITY_MATRIX);
    if (outSphere)
        CalculateBoundingSphere(outSphere, points.GetData(), points.GetCount());
    if (outBox && points.GetCount() > 0) {
        // Starts from a real point rather than zero, which would wrongly pull the origin into the
        // box. With no points the box keeps the zeros set above.
        Vector3 lo = points[0];
        Vector3 hi = points[0];
        for (const Vector3& p : points) {
            for (int i = 0; i < 3; ++i) {
                if (p[i] < lo[i])
                    lo[i] = p[i];
                if (p[i] > hi[i])
                    hi[i] = p[i];
            }
        }
        outBox->m_min = lo;
        outBox->m_max = hi;
    }
}

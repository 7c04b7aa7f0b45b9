// VX3D_SpriteNode: resolving the definition by name, bounds and drawing.
#include "VX3D_SpriteNode.h"

#include <cstring>

#include "Math/Matrix44.h"
#include "Utilities/DynArray.h"
#include "VX3D_Camera.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Sprite.h"
#include "VX3D_Sprite3D.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_Util.h"

namespace
{
// Places a shared sprite definition in the scene: the node's name selects the definition, and the
// node's matrices say where it is drawn. Load must run before the other methods have anything to
// work with, since an unresolved node adds no bounds and draws nothing. GetBoundingPoints and
// Render both split on billboard or fixed quad and must agree on the size of each. Bounding points
// are appended one at a time, and a point is dropped if the array cannot grow.
void AppendPoint(DynArray<Vector3>& points, const Vector3& p)
{
    const int n = points.GetCount();
    if (points.SetSize(n + 1))
        points[n] = p;
}
} // namespace

VX3D_SpriteNode::VX3D_SpriteNode(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Node(database, parent, name, true)
{
}

// Skips leading underscores and copies up to the next one, so "_flare_01" and "flare_02" both give
// "flare". A name of underscores alone gives an empty string and false. Given a usable buffer, the
// output is terminated even on failure, which Load relies on for its warning.
bool VX3D_SpriteNode::DefinitionName(const char* name, char* out, int outSize)
{
    if (!out || outSize <= 0)
        return false;
    out[0] = '\0';
    if (!name)
        return false;
    while (*name == '_')
        ++name;
    int n = 0;
    while (name[n] && name[n] != '_' && n < outSize - 1)
    {
        out[n] = name[n];
        ++n;
    }
    out[n] = '\0';
    return n > 0;
}

VX3D_SpriteNodeData* VX3D_SpriteNode::FindDefinition(const char* nodeName)
{
    char name[256];
    if (!DefinitionName(nodeName, name, sizeof(name)))
        return nullptr;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Database* global = engine ? engine->GetGlobalDatabase() : nullptr;
    if (!global)
        return nullptr;
    return static_cast<VX3D_SpriteNodeData*>(global->FindElement(name, VX3D_LIST_SPRITE_NODE_DATA));
}

// Returns 0 whether or not the definition was found; a missing one only causes a warning.
int VX3D_SpriteNode::Load(VX3D_BinaryFileStream*)
{
    m_pDefinition = FindDefinition(GetName());
    if (!m_pDefinition)
    {
        char name[256];
        DefinitionName(GetName(), name, sizeof(name));
        const char* database = GetDatabase() && GetDatabase()->GetName() ? GetDatabase()->GetName() : "";
        VX3D_Warning("Unresolved sprite node '%s' in vxm '%s'.", name, database);
    }
    return 0;
}

void VX3D_SpriteNode::Save(VX3D_BinaryFileStream*) {}

void VX3D_SpriteNode::GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot)
{
    if (!m_pDefinition)
        return;
    if (!m_pDefinition->IsBillboard())
    {
        const Vector3* corners = m_pDefinition->GetCorners();
        if (!corners)
            return;
        for (int i = 0; i < 4; ++i)
            AppendPoint(points, TransformPoint(corners[i], toRoot));
        return;
    }
    // Size is added on both sides of the centre, as DrawBillboard3D does, so a size of 5 spans 10
    // units. Only the translation of toRoot is used; its rotation has no effect on these points.
    const Vector3& t = toRoot.T;
    const Vector2& s = m_pDefinition->GetSize();
    AppendPoint(points, Vector3(t.x - s.x, t.y - s.y, t.z));
    AppendPoint(points, Vector3(t.x + s.x, t.y - s.y, t.z));
    AppendPoint(points, Vector3(t.x + s.x, t.y + s.y, t.z));
    AppendPoint(points, Vector3(t.x - s.x, t.y + s.y, t.z));
}

void VX3D_SpriteNode::Render()
{
    if (!m_pDefinition || !m_pDefinition->GetSprite())
        return;
    // Update has to run before the visibility test, because a channel may switch the definition
    // back on; tested first, a hidden sprite could never reappear.
    m_pDefinition->Update();
    if (!m_pDefinition->IsVisible())
        return;
    VX3D_Sprite* sprite = m_pDefinition->GetSprite();
    // The definition's colour is written into the sprite on each draw, replacing whatever colour
    // the sprite had.
    sprite->SetColour(m_pDefinition->GetColour());
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr;
    if (!camera)
        return;
    if (m_pDefinition->IsBillboard())
    {
        VX3D_Sprite3D::DrawBillboard3D(sprite, camera, m_current_world_matrix.T, m_pDefinition->GetSize());
        return;
    }
    const Vector3* corners = m_pDefinition->GetCorners();
    VX3D_ASSERT_AT(corners != nullptr, "VX3D_SpriteNode", 75);
    if (!corners)
        return;
    Matrix44 transform;
    // The corners are in the node's own space, so the matrix has to carry them through world and
    // view to clip space in one step. Sorting depth is the view-space Z of the node's origin.
    Matrix44::Multiply(&transform, *camera->GetProjection(), m_current_world_view_matrix);
    VX3D_Sprite3D::ClipAndRender3D(sprite, transform, corners, m_current_world_view_matrix.T.z);
}

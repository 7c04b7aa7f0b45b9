// VX3D_SpriteNodeData: sprite-node definitions and their animation update.
#include "VX3D_SpriteNodeData.h"

#include <new>

#include "VX3D_AnimationChannel.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Util.h"

// Holds what sprite nodes of one name share: sprite, size, colour, visibility and animation
// channels. A new definition starts as a white billboard of size 5 by 5 and joins the given
// database or else the global one. SpriteNode calls Update before each draw, and the channels then
// write visibility and colour into this record for the node to read.
VX3D_SpriteNodeData::VX3D_SpriteNodeData(VX3D_Database* database, const char* name)
    : VX3D_DatabaseElement(database, name), m_size(5.0f, 5.0f), m_colour(COLOUR_WHITE)
{
    SetSize(Vector2(5.0f, 5.0f), true);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Database* owner = database ? database : (engine ? engine->GetGlobalDatabase() : nullptr);
    if (owner)
        owner->AddSpriteNodeData(this);
    else
        VX3D_Error("VX3D_SpriteNodeData '%s': no database to join", name ? name : "");
}

// Frees the corners but not the animation channels, which are only referred to here.
VX3D_SpriteNodeData::~VX3D_SpriteNodeData()
{
    delete[] m_pCorners;
    m_pCorners = nullptr;
    VX3D_ASSERT_AT(GetDatabase() != nullptr, "VX3D_SpriteNode", 200);
    if (GetDatabase())
        LeaveList(VX3D_LIST_SPRITE_NODE_DATA);
}

void VX3D_SpriteNodeData::SetSize(const Vector2& size, bool billboard)
{
    m_size = size;
    m_billboard = billboard ? 1 : 0;
    if (billboard)
        return;
    // The corner array is made on the first switch to a fixed quad and kept for reuse. If
    // allocation fails, the billboard flag is already off and the corners are null, so users must
    // test the pointer.
    if (!m_pCorners)
    {
        m_pCorners = new (std::nothrow) Vector3[4];
        if (!m_pCorners)
        {
            VX3D_Error("VX3D_SpriteNodeData '%s': out of memory for its corners", GetName() ? GetName() : "");
            return;
        }
    }
    // Here size is the full width and height, unlike a billboard's: 10 by 4 puts the corners at 5
    // and 2 units from the centre. The first edge runs along Y, so the texture's U does too.
    const float hw = size.x * 0.5f;
    const float hh = size.y * 0.5f;
    m_pCorners[0] = Vector3(hw, -hh, 0.0f);
    m_pCorners[1] = Vector3(hw, hh, 0.0f);
    m_pCorners[2] = Vector3(-hw, hh, 0.0f);
    m_pCorners[3] = Vector3(-hw, -hh, 0.0f);
}

// Adds to the list rather than replacing what is there, so a channel passed twice is evaluated
// twice per update.
void VX3D_SpriteNodeData::SetAnimation(VX3D_AnimationChannel* channel)
{
    VX3D_ASSERT_AT(channel != nullptr, "VX3D_SpriteNode", 206);
    if (channel)
        m_animations.push_back(channel);
}

VX3D_AnimationChannel* VX3D_SpriteNodeData::GetAnimation(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_animations.size()))
        return nullptr;
    return m_animations[static_cast<size_t>(i)];
}

void VX3D_SpriteNodeData::Update()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Instance* instance = engine ? engine->GetCurrentInstance() : nullptr;
    const float time_offset = instance ? instance->GetSpriteTimeOffset() : 0.0f;
    for (VX3D_AnimationChannel* channel : m_animations)
    {
        // Set again on each update, because one definition can be drawn for several instances,
        // each with its own time offset.
        channel->m_time_offset = time_offset;
        // The sprite tables leave "draw" and "colour" channels unbound: they
        // write the field of whatever they are evaluated onto. Hand each the
        // field of its kind; channels of other kinds only run when bound to a
        // target of their own, never into this record.
        if (channel->m_target)
        {
            channel->Evaluate(nullptr);
        }
        else if (channel->m_target_field == 0 && channel->m_value_type == VX3D_ANIM_BOOL)
        {
            // Evaluate is given a real bool to write to, since m_visible is stored as a number.
            // Starting from the current value keeps the visibility unchanged if the channel writes
            // nothing.
            bool visible = m_visible != 0;
            channel->Evaluate(&visible);
            m_visible = visible ? 1 : 0;
        }
        else if (channel->m_target_field == 0 && channel->m_value_type == VX3D_ANIM_COLOUR)
        {
            channel->Evaluate(&m_colour);
        }
    }
}

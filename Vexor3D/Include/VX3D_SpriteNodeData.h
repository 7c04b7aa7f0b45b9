// VX3D_SpriteNodeData: how a sprite is shown in 3D (size, colour, billboard or
// oriented quad, visibility, animation). Definitions come from sprite tables
// and sit in list 6 of a database; sprite nodes (VX3D_SpriteNode) and particle
// emitters find them by name and never own them.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_DatabaseElement.h"

#include <vector>

class VX3D_AnimationChannel;
class VX3D_Database;
class VX3D_Sprite;

class VX3D_SpriteNodeData : public VX3D_DatabaseElement
{
public:
    // Joins list 6 of database, or of "Global" when null. Billboard of half
    // size (5, 5), white, visible.
    VX3D_SpriteNodeData(VX3D_Database* database, const char* name);
    ~VX3D_SpriteNodeData() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_SPRITE_NODE_DATA; }

    // A billboard's size is its half width and half height; an oriented quad's
    // its full size, whose corners are built here (once; kept when switching
    // back to a billboard).
    void SetSize(const Vector2& size, bool billboard);
    void SetColour(const VX3D_Colour& colour) { m_colour = colour; }
    void SetSprite(VX3D_Sprite* sprite) { m_pSprite = sprite; }
    void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
    // Appends a channel (not owned). "draw" channels (bool) drive the visible
    // flag, "colour" channels the colour; other channels drive nothing here
    // unless they are bound to a target of their own.
    void SetAnimation(VX3D_AnimationChannel* channel);
    // Evaluates every channel at the current animation clock, each with the
    // current instance's sprite time offset.
    void Update();

    const Vector2& GetSize() const { return m_size; }
    const VX3D_Colour& GetColour() const { return m_colour; }
    VX3D_Sprite* GetSprite() const { return m_pSprite; }
    bool IsBillboard() const { return m_billboard != 0; }
    bool IsVisible() const { return m_visible != 0; }
    // The oriented quad in node space; null until SetSize made one.
    const Vector3* GetCorners() const { return m_pCorners; }
    int GetAnimationCount() const { return static_cast<int>(m_animations.size()); }
    VX3D_AnimationChannel* GetAnimation(int i) const;

private:
    Vector2 m_size;
    VX3D_Colour m_colour;
    VX3D_Sprite* m_pSprite = nullptr; // not owned
    u8 m_billboard = 1;
    u8 m_visible = 1;
    Vector3* m_pCorners = nullptr;                    // owned, four corners
    std::vector<VX3D_AnimationChannel*> m_animations; // not owned
};

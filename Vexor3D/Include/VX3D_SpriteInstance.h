// VX3D_SpriteInstance: a sprite paired with its own animation time; drawing
// forwards to the sprite (the time is not applied to it). The sprite is not
// owned.
#pragma once

#include "Math/Math3D.h"

class VX3D_Camera;
class VX3D_Sprite;

class VX3D_SpriteInstance
{
public:
    explicit VX3D_SpriteInstance(VX3D_Sprite* sprite) : m_pSprite(sprite) {}
    VX3D_SpriteInstance(const VX3D_SpriteInstance&) = default;
    VX3D_SpriteInstance& operator=(const VX3D_SpriteInstance&) = default;
    virtual ~VX3D_SpriteInstance() = default;

    virtual void Advance(float dt) { m_time += dt; }

    // Each asserts a sprite first and draws nothing without one. The 2D forms
    // and the oriented form return true when a sprite was there to draw.
    bool Draw2D(int x, int y, float z);
    bool DrawTriangleFan2D(int x, int y, int w, int h, int n, const Vector2* points, float z);
    bool Draw2D(float x, float y, float w, float h, float fu, float fv);
    bool Draw2D(float x, float y, float w, float h, float z);
    void DrawBillboard3D(VX3D_Camera* camera, const Vector3& position, const Vector2& size);
    void DrawBillboard3D(VX3D_Camera* camera, const Vector3& position, float size);
    bool DrawOriented3D(VX3D_Camera* camera, const Vector3* corners);

    VX3D_Sprite* GetSprite() const { return m_pSprite; }
    float GetTime() const { return m_time; }

private:
    VX3D_Sprite* m_pSprite; // not owned
    float m_time = 0.0f;
};

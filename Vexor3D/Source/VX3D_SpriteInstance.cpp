// VX3D_SpriteInstance: drawing forwarded to the sprite.
#include "VX3D_SpriteInstance.h"

#include "VX3D_Sprite.h"
#include "VX3D_Sprite3D.h"
#include "VX3D_Util.h"

// Forwards each drawing call to the sprite this instance refers to, with 2D calls going to
// VX3D_Sprite and 3D calls to VX3D_Sprite3D. Without a sprite the methods assert and draw nothing.
// Where a bool is returned, true means that a sprite was there to call, not that anything reached
// the screen.
bool VX3D_SpriteInstance::Draw2D(int x, int y, float z)
{
    VX3D_ASSERT_AT(m_pSprite != nullptr, "VX3D_SpriteInstance", 68);
    if (!m_pSprite)
        return false;
    m_pSprite->Draw2D(x, y, z);
    return true;
}

bool VX3D_SpriteInstance::DrawTriangleFan2D(int x, int y, int w, int h, int n, const Vector2* points, float z)
{
    VX3D_ASSERT_AT(m_pSprite != nullptr, "VX3D_SpriteInstance", 83);
    if (!m_pSprite)
        return false;
    m_pSprite->DrawTriangleFan2D(x, y, w, h, n, points, z);
    return true;
}

// Six floats select the version with UV fractions, drawn at depth 0.
bool VX3D_SpriteInstance::Draw2D(float x, float y, float w, float h, float fu, float fv)
{
    VX3D_ASSERT_AT(m_pSprite != nullptr, "VX3D_SpriteInstance", 95);
    if (!m_pSprite)
        return false;
    m_pSprite->Draw2D(x, y, w, h, fu, fv, 0.0f);
    return true;
}

// Five floats make the last one the depth and use the whole UV window. Leaving an argument off the
// six-float call would silently pick this one.
bool VX3D_SpriteInstance::Draw2D(float x, float y, float w, float h, float z)
{
    VX3D_ASSERT_AT(m_pSprite != nullptr, "VX3D_SpriteInstance", 106);
    if (!m_pSprite)
        return false;
    m_pSprite->Draw2D(Vector3(x, y, z), w, h);
    return true;
}

void VX3D_SpriteInstance::DrawBillboard3D(VX3D_Camera* camera, const Vector3& position, const Vector2& size)
{
    VX3D_ASSERT_AT(m_pSprite != nullptr, "VX3D_SpriteInstance", 117);
    if (m_pSprite)
        VX3D_Sprite3D::DrawBillboard3D(m_pSprite, camera, position, size);
}

void VX3D_SpriteInstance::DrawBillboard3D(VX3D_Camera* camera, const Vector3& position, float size)
{
    VX3D_ASSERT_AT(m_pSprite != nullptr, "VX3D_SpriteInstance", 128);
    if (m_pSprite)
        VX3D_Sprite3D::DrawBillboard3D(m_pSprite, camera, position, size);
}

bool VX3D_SpriteInstance::DrawOriented3D(VX3D_Camera* camera, const Vector3* corners)
{
    VX3D_ASSERT_AT(m_pSprite != nullptr, "VX3D_SpriteInstance", 138);
    if (!m_pSprite)
        return false;
    VX3D_Sprite3D::DrawOriented3D(m_pSprite, camera, corners);
    return true;
}

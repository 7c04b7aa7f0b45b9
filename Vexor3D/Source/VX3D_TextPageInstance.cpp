// VX3D_TextPageInstance: the fade-in, hold and fly-away of a shown page, and
// drawing it with the 3D font.
#include "VX3D_TextPageInstance.h"

#include "VX3D_GraphicsEngine.h"
#include "VX3D_TextPage.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Font3D.h"

// Carries one shown page through its life: alpha climbs during the fade-in, stays full for the
// page's hold time, then the text flies along z and fades out near the end. Update returns true
// once the flight is over, which tells the owner to delete the instance. Draw uses the alpha and
// position the last Update left.
VX3D_TextPageInstance::VX3D_TextPageInstance(VX3D_TextPage* page, float startTime, const Matrix34& placement)
    : m_pPage(page), m_matrix(placement), m_start_position(placement.T), m_start_time(startTime)
{
}

bool VX3D_TextPageInstance::Update()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return Update(engine ? engine->GetTime() : 0.0f);
}

bool VX3D_TextPageInstance::Update(float now)
{
    const float t = now - m_start_time;
    const float hold = m_pPage ? m_pPage->m_hold_time : 0.0f;
    const float d = t - (VX3D_TEXT_FADE_IN + hold);
    if (d > VX3D_TEXT_FLY_TIME)
        return true;
    if (d <= 0.0f)
    {
        m_alpha = t / VX3D_TEXT_FADE_IN;
        if (m_alpha > 1.0f)
            m_alpha = 1.0f;
        return false;
    }
    // The position is rebuilt from the start position and the elapsed time, so the flight does not
    // depend on the frame rate.
    m_matrix.T = m_start_position;
    m_matrix.T.z += VX3D_TEXT_FLY_SPEED * d;
    const float fade = d - (VX3D_TEXT_FLY_TIME - VX3D_TEXT_FADE_OUT);
    if (fade > 0.0f)
    {
        m_alpha = 1.0f - fade / VX3D_TEXT_FADE_OUT;
        if (m_alpha < 0.0f)
            m_alpha = 0.0f;
    }
    return false;
}

void VX3D_TextPageInstance::Draw()
{
    if (!m_pPage || !m_pPage->m_pFont)
        return;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    VX3D_Font3D* font = m_pPage->m_pFont;
    // The opacity belongs to the font's material, not to the page, so it is set again before each
    // print.
    if (VX3D_TextureMaterial* material = font->GetTextureMaterial())
        material->m_opacity = m_alpha;
    engine->m_scale = m_pPage->m_scale;
    engine->m_scale_flag = 1;
    // Literally: a '%' in the page is text, not a format.
    if (m_pPage->m_pText)
        font->Printf(m_matrix, m_pPage->m_colour, 0, "%s", m_pPage->m_pText);
    engine->m_scale_flag = 0;
}

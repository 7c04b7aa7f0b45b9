// VX3D_TextPage: a page's settings and its own copy of the text.
#include "VX3D_TextPage.h"

#include "VX3D_Util.h"

VX3D_TextPage::VX3D_TextPage(const char* text, VX3D_Font3D* font, const VX3D_Colour& colour,
                             const Vector3& scale, float holdTime)
    : m_hold_time(holdTime), m_colour(colour), m_scale(scale), m_pFont(font),
      m_pText(text ? DuplicateString(text) : nullptr)
{
    VX3D_ASSERT_AT(font != nullptr, "VX3D_TextSequence", 256);
}

VX3D_TextPage::~VX3D_TextPage()
{
    delete[] m_pText;
    m_pText = nullptr;
}

// VX3D_TextPage: one page of a text-message file with the settings in force
// when it ended (hold time, colour, scale) and the font that draws it. Owned
// by its VX3D_TextSequence.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"

class VX3D_Font3D;

class VX3D_TextPage
{
public:
    // Copies the text (null stays null); asserts the font.
    VX3D_TextPage(const char* text, VX3D_Font3D* font, const VX3D_Colour& colour, const Vector3& scale,
                  float holdTime);
    ~VX3D_TextPage();

    VX3D_TextPage(const VX3D_TextPage&) = delete;
    VX3D_TextPage& operator=(const VX3D_TextPage&) = delete;

    float m_hold_time; // seconds between fade-in and fly-away
    VX3D_Colour m_colour;
    Vector3 m_scale;      // the engine's non-uniform scale while it draws
    VX3D_Font3D* m_pFont; // not owned
    char* m_pText;        // owned copy; may be null
};

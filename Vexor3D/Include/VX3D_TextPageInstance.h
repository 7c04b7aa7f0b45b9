// VX3D_TextPageInstance: a text page on screen. It fades in for a second,
// holds for the page's hold time, then flies away along world z at 150 units
// per second for three seconds, fading out over the last one.
#pragma once

#include "Math/Math3D.h"

class VX3D_TextPage;

constexpr float VX3D_TEXT_FADE_IN = 1.0f;     // seconds
constexpr float VX3D_TEXT_FLY_TIME = 3.0f;    // seconds
constexpr float VX3D_TEXT_FADE_OUT = 1.0f;    // the last part of the flight
constexpr float VX3D_TEXT_FLY_SPEED = 150.0f; // units per second along world z

class VX3D_TextPageInstance
{
public:
    VX3D_TextPageInstance(VX3D_TextPage* page, float startTime, const Matrix34& placement);

    // Advances to the engine's time; true once the page has finished.
    bool Update();
    bool Update(float now);
    // Draws the page text with its font at the current alpha.
    void Draw();

    VX3D_TextPage* m_pPage; // not owned
    Matrix34 m_matrix;      // placement; translation moves while flying away
    Vector3 m_start_position;
    float m_start_time; // engine seconds
    float m_alpha = 1.0f;
};

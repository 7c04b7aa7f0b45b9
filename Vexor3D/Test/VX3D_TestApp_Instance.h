// VX3D_TestApp_Instance: an engine instance with the viewer's controls (spin,
// damage toggle, tint, frame-count animation). VX3D_Timed_Instance: an instance
// that leaves the viewer's timed list once its lifetime is over.
#pragma once

#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_Instance.h"

// Smallest scale factor the F and V keys leave on an instance.
constexpr float VX3D_VIEWER_MIN_SCALE = 0.01f;

class VX3D_TestApp_Instance : public VX3D_Instance
{
public:
    explicit VX3D_TestApp_Instance(float startTime);
    ~VX3D_TestApp_Instance() override;

    /* 10 */ virtual void UpdateAndRender();
    void StartFrameAnimation();
    // Adds the movement vector and the move keys (times scale) to the
    // translation; F and V grow and shrink the scale.
    void ApplyMoveKeys(float scale, const Vector3& movement, const Vector3& keys, bool grow, bool shrink);

    Vector3 m_spin_angles{0.0f, 0.0f, 0.0f};
    u8 m_spin = 0;
    u8 m_damage = 0;
    i32 m_tint_index = 0;
    float m_frame_rate = 0.0f;
    float m_end_frame = 0.0f;
    float m_animation_start = 0.0f;
};

class VX3D_Timed_Instance : public VX3D_Instance
{
public:
    // Appends an owned entry for itself to the application's timed list.
    explicit VX3D_Timed_Instance(float startTime);
    ~VX3D_Timed_Instance() override;

    float m_lifetime = 0.0f; // seconds from the start time
};

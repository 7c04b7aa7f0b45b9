// The viewer's instances: per-instance controls and drawing, the application's
// instance list with its current entry, and the timed instances.
#include "VX3D_TestApp_Instance.h"

#include <algorithm>

#include "Math/Colour.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Node.h"
#include "VX3D_TestApplication.h"

// UpdateAndRender() clamps its index to 0..11, so that range has to change along with the table's
// size.
VX3D_Colour g_tint_table[12] = {
    COLOUR_GREEN, COLOUR_RED,   COLOUR_YELLOW,    COLOUR_BLUE, COLOUR_PURPLE, COLOUR_MAGENTA,
    COLOUR_CYAN,  COLOUR_WHITE, COLOUR_DARK_BLUE, COLOUR_GREY, COLOUR_OLIVE,  VX3D_Colour(0.0f, 0.0f, 0.0f)};

VX3D_TestApp_Instance::VX3D_TestApp_Instance(float startTime) : VX3D_Instance(startTime) {}

VX3D_TestApp_Instance::~VX3D_TestApp_Instance() = default;

// Plays the model's frames over ten seconds. The value from SetModelDetailLevel() is both the end
// frame and, divided by 10, the rate: 50 gives 5 frames a second, and frame 50 falls due at 10
// seconds.
void VX3D_TestApp_Instance::StartFrameAnimation()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    m_animation_start = engine ? engine->GetTime() : 0.0f;
    SetFrame(0);
    SetDetailLevel(3);
    const int n = SetModelDetailLevel(3);
    m_end_frame = static_cast<float>(n);
    m_frame_rate = static_cast<float>(n) / 10.0f;
    SetRenderMode(0);
}

void VX3D_TestApp_Instance::UpdateAndRender()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    const float elapsed = engine->GetTime() - m_animation_start;
    VX3D_Database* render = GetRenderDatabase();
    VX3D_Node* lights = render ? render->GetLightsNode() : nullptr;

    const int tint = std::clamp(m_tint_index, 0, 11);
    // Set on the engine before each draw, since the colour is shared by all instances and would
    // otherwise be the one the last instance left.
    engine->m_team_colour = g_tint_table[tint];

    // Frame -1 means that no animation is running.
    if (GetFrame() != -1)
    {
        // The frame follows from elapsed time, not from a count of draws, so slow drawing skips
        // frames. At 5 frames a second, 2.5 seconds gives 12.5, cut to frame 12.
        SetFrame(static_cast<int>(elapsed * m_frame_rate));
        if (lights)
            lights->SetFlags(VX3D_NODE_NO_DESCENT);
        // With an end frame of 0 this already holds on the first update, and the animation ends at
        // once.
        if (static_cast<float>(GetFrame()) >= m_end_frame)
        {
            SetFrame(-1);
            SetRenderMode(3);
        }
    }

    // Set or cleared on every draw, because the flag sits on a node of the render database and is
    // not restored afterwards, unlike that of the lights.
    if (VX3D_Node* damage = render ? render->GetDamageNode() : nullptr)
    {
        if (m_damage)
            damage->ClearFlags(VX3D_NODE_NO_DESCENT);
        else
            damage->SetFlags(VX3D_NODE_NO_DESCENT);
    }

    if (m_spin)
    {
        m_spin_angles = Vector3(0.0f, 0.0f, 0.0f);
        const float rate = engine->GetFrameRate();
        if (rate > 0.0f)
        {
            // The step is the inverse of the frame rate, so the turn adds up to about 1 per second
            // at any speed: 0.02 a frame at 50 frames a second. A rate of 0 skips the turn and
            // leaves the angles at zero.
            const float a = 1.0f / rate;
            m_spin_angles.y = a;
            Matrix34 turn = IDENTITY_MATRIX;
            Matrix34::FromEuler(&turn, 0.0f, a, 0.0f);
            Matrix34 transform;
            Matrix34::Multiply(&transform, turn, GetTransform());
            // The product also affects the position; putting the old one back makes the instance
            // spin in place.
            transform.T = GetTransform().T;
            SetTransform(transform);
        }
    }

    RenderIfVisible(engine->GetCamera());
    // Undoes the flag set for the animation, so the lights are left out of this draw only.
    if (lights)
        lights->ClearFlags(VX3D_NODE_NO_DESCENT);
}

// Both vectors are added and multiplied by scale: with scale 0.5, movement.x 2 and keys.x 4, x
// grows by 3.
void VX3D_TestApp_Instance::ApplyMoveKeys(float scale, const Vector3& movement, const Vector3& keys,
                                          bool grow, bool shrink)
{
    Matrix34 transform = GetTransform();
    transform.T.x += movement.x * scale + keys.x * scale;
    transform.T.y += movement.y * scale + keys.y * scale;
    transform.T.z += movement.z * scale + keys.z * scale;
    SetTransform(transform);
    if (grow || shrink)
    {
        // Growing and shrinking together cancel out. The step is a fixed 0.01 per call and does
        // not depend on the scale argument.
        const float step = (grow ? 0.01f : 0.0f) - (shrink ? 0.01f : 0.0f);
        const Vector3& s = GetScale();
        // The scale never reaches 0 or below: a flat or mirrored model would
        // break its bounds and lighting.
        SetScaling(true);
        SetScale(std::max(VX3D_VIEWER_MIN_SCALE, s.x + step), std::max(VX3D_VIEWER_MIN_SCALE, s.y + step),
                 std::max(VX3D_VIEWER_MIN_SCALE, s.z + step));
    }
}

VX3D_Timed_Instance::VX3D_Timed_Instance(float startTime) : VX3D_Instance(startTime)
{
    // The cast is unchecked, so a running application must be a VX3D_Test_Application. Without one
    // the instance is simply not listed.
    if (auto* app = static_cast<VX3D_Test_Application*>(VX3D_Windows_Application::GetApplication()))
        app->GetTimedInstances().push_back(VX3D_TimedEntry{true, this});
}

VX3D_Timed_Instance::~VX3D_Timed_Instance() = default;

VX3D_TestApp_Instance* VX3D_Test_Application::AddInstance(const char* name)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    auto* instance = new VX3D_TestApp_Instance(engine ? engine->GetTime() : 0.0f);
    // Without a name the instance is not put in the list, so RemoveCurrentInstance() never deletes
    // it and the caller has to.
    if (!name)
        return instance;
    instance->SetModel(name);
    Matrix34 transform = instance->GetTransform();
    // Moved along z by three times the fourth value of the bounding sphere, so 2 gives z = 6. The
    // model must be set first, as the sphere depends on it.
    transform.T = Vector3(0.0f, 0.0f, 3.0f * instance->GetBoundingSphere()[3]);
    instance->SetTransform(transform);
    m_instances.push_back(instance);
    m_current = 0;
    return instance;
}

// Deletes the instance as well, so pointers to it obtained earlier become invalid. Without a valid
// current entry nothing happens.
void VX3D_Test_Application::RemoveCurrentInstance()
{
    if (m_instances.empty() || m_current < 0 || m_current >= static_cast<int>(m_instances.size()))
        return;
    VX3D_TestApp_Instance* instance = m_instances[static_cast<size_t>(m_current)];
    m_instances.erase(m_instances.begin() + m_current);
    delete instance;
    // The first remaining entry becomes current; -1 marks an empty list and makes
    // GetCurrentInstance() return null.
    m_current = m_instances.empty() ? -1 : 0;
}

VX3D_TestApp_Instance* VX3D_Test_Application::GetCurrentInstance() const
{
    if (m_current < 0 || m_current >= static_cast<int>(m_instances.size()))
        return nullptr;
    return m_instances[static_cast<size_t>(m_current)];
}

// An index outside the list gives null, so a caller can count up from 0 until it gets null.
VX3D_TestApp_Instance* VX3D_Test_Application::GetInstance(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_instances.size()))
        return nullptr;
    return m_instances[static_cast<size_t>(i)];
}

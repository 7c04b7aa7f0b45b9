// VX3D_GraphicsEngine: the frame clock, the frame-rate counter, the frame
// lights, the engine's particles, debug lines, the current camera and the
// mesh vertex-buffer hook.
#include <new>

#include "Platform/Win32/Win32.h"
#include "VX3D_Camera.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Light.h"
#include "VX3D_Node.h"
#include "VX3D_Particle.h"
#include "VX3D_Workspace.h"

namespace
{
// Nothing in the engine changes it; 2 or more draws the ranges of every frame light.
int s_debug_level = 1;
}  // namespace

// Starts a frame at the given time. Returns 1 while the engine is inactive, before any per-frame
// work is done, and 0 otherwise.
int VX3D_GraphicsEngine::BeginFrame(float time)
{
    // The previous time moves on only after an active frame. With an active frame at 1.0, inactive
    // ones at 1.1 and 1.2 and an active one at 1.3, it stays at 1.0, so the delta of the last is
    // 0.3 and covers the whole pause.
    if (m_previous_active)
        m_previous_frame_time = m_frame_time;
    m_frame_time = time;
    const bool active = IsActive();
    m_previous_active = active;
    if (!active)
        return 1;

    VX3D_Device* main = m_pDevices[0];
    if (main && main->IsFullscreen())
    {
        if (!SetForegroundWindow(main->GetWindowHandle()))
            VX3D_Warning("Fullscreen app is active, but not in foreground.");
    }
    m_polygon_count = 0;
    UpdateFrameRate();
    // -1 means that no earlier frame time exists. The first frame has nothing to measure from, so
    // particles and chunks are left alone.
    if (m_previous_frame_time == -1.0f)
        return 0;
    UpdateParticles(m_free_particles);
    if (m_pChunkManager)
        m_pChunkManager->Update(GetFrameDelta());
    return 0;
}

float VX3D_GraphicsEngine::GetFrameDelta() const
{
    if (m_frame_time == -1.0f || m_previous_frame_time == -1.0f)
        return 0.0f;
    const float delta = m_frame_time - m_previous_frame_time;
    // A clock that steps back gives no negative step: 2.0 after 2.5 yields 0.
    return delta > 0.0f ? delta : 0.0f;
}

void VX3D_GraphicsEngine::UpdateFrameRate()
{
    // Milliseconds are carried in 64 bits across the 32-bit wrap of timeGetTime
    // (every 49.7 days) and turned into double seconds, so the rate stays exact
    // after hours of running.
    const u32 tick = timeGetTime();
    // The first call seeds the clock with the system tick while the interval start is still 0. On
    // a machine up for more than a second this closes an interval of 0 frames at once, giving a
    // rate of 0, and real counting starts from there.
    if (!m_rate_clock_started)
    {
        m_rate_clock_ms = tick;
        m_rate_clock_started = true;
    }
    else
        m_rate_clock_ms += static_cast<u32>(tick - m_rate_clock_last);
    // Stored on each call for the next unsigned difference, which survives the wrap: a tick of 4
    // after 4294967290 counts as 10 ms.
    m_rate_clock_last = tick;

    const double now = static_cast<double>(m_rate_clock_ms) * 0.001;
    const double elapsed = now - m_interval_start;
    if (elapsed < 1.0)
    {
        ++m_interval_frames;
        return;
    }
    m_frame_rate = static_cast<float>(static_cast<double>(m_interval_frames) / elapsed);
    m_interval_frames = 0;
    m_interval_start = now;
}

void VX3D_GraphicsEngine::ResetFrameTiming()
{
    m_frame_rate = 0.0f;
    m_interval_frames = 0;
    m_interval_start = 0.0;
    m_frame_time = -1.0f;
    m_previous_frame_time = -1.0f;
}

// --- frame lights

LightRecord* VX3D_GraphicsEngine::MakeLightRecord(VX3D_Light* light, const VX3D_Colour& colour, const Matrix34& frame)
{
    LightRecord* record = new (std::nothrow) LightRecord;
    if (!record)
        return nullptr;
    record->light = light;
    record->colour = colour;
    record->frame = frame;
    // The record starts out as the caller's. AddLight sets the flag to 1 to hand it to the engine,
    // and ClearLights deletes only records marked that way.
    record->owned = 0;
    return record;
}

void VX3D_GraphicsEngine::AddLightRecord(LightRecord* record)
{
    if (!record)
        return;
    // AddLight has already tested the visibility of owned records. Others are tested here, and one
    // that fails stays out of the list and remains with its caller.
    if (!record->owned && !(record->light && record->light->IsVisible(record->frame)))
        return;
    if (s_debug_level >= 2 && record->light)
        record->light->DrawLightNode();
    m_frame_lights.AddTail(record);
}

void VX3D_GraphicsEngine::AddLight(VX3D_Light* light, const VX3D_Colour& colour, const Matrix34& frame)
{
    if (!light || !light->IsVisible(frame))
        return;
    LightRecord* record = MakeLightRecord(light, colour, frame);
    if (!record)
        return;
    record->owned = 1;
    AddLightRecord(record);
}

void VX3D_GraphicsEngine::RemoveLight(LightRecord* record)
{
    // Unlinks the first match without deleting the record. ClearLights no longer sees it
    // afterwards, so it will not free it either.
    for (VX3D_ListEntry* e = m_frame_lights.GetHeadEntry(); e; e = e->m_pNext)
    {
        if (e->m_pItem == record)
        {
            m_frame_lights.Remove(e);
            return;
        }
    }
}

void VX3D_GraphicsEngine::ClearLights()
{
    while (!m_frame_lights.IsEmpty())
    {
        VX3D_ListEntry* entry = m_frame_lights.GetHeadEntry();
        LightRecord* record = VX3D_List<LightRecord>::GetItem(entry);
        m_frame_lights.Remove(entry);
        if (record && record->owned)
            delete record;
    }
}

namespace
{
// Walks the tree depth first and adds each light that is not hidden, children before their parent.
// The result says whether such a light was found, even if AddLight then dropped it as not visible.
bool CollectNodeLights(VX3D_GraphicsEngine* engine, VX3D_Node* node, const Matrix34& parentWorld,
                       const Vector3& viewpoint, int depth)
{
    // The walk is bounded so that a damaged tree cannot recurse without end.
    if (!node || depth > 256)
        return false;
    VX3D_Node* children = (node->GetFlags() & VX3D_NODE_NO_DESCENT) ? nullptr : node->GetFirstChild();
    // Hiding a light excludes only the light itself; its children are still walked.
    const bool isLight = node->GetType() == VX3D_TYPE_LIGHT && !(node->GetFlags() & VX3D_NODE_HIDDEN);
    if (!children && !isLight)
        return false;
    Matrix34 world;
    // Done after the early return, so a leaf that is no light costs no matrix product. The result
    // is the parent matrix for the children.
    Matrix34::Multiply(&world, *node->GetLocalMatrix(), parentWorld);
    bool found = false;
    // The recursive call stands to the left of ||, so the remaining siblings are still visited
    // once a light has been found.
    for (VX3D_Node* child = children; child; child = child->GetNextSibling())
        found = CollectNodeLights(engine, child, world, viewpoint, depth + 1) || found;
    if (isLight)
    {
        VX3D_Light* light = static_cast<VX3D_Light*>(node);
        // Points from the light to the viewpoint, so the frame given to AddLight faces it.
        const Vector3 direction(viewpoint.x - world.T.x, viewpoint.y - world.T.y, viewpoint.z - world.T.z);
        Matrix34 frame;
        Matrix34::FromPositionDirection(&frame, world.T, direction);
        engine->AddLight(light, light->GetColour(), frame);
        found = true;
    }
    return found;
}
}  // namespace

bool VX3D_GraphicsEngine::CollectLights(VX3D_Instance* instance)
{
    if (!instance)
        return false;
    VX3D_Database* database = instance->GetRenderDatabase();
    VX3D_Node* root = database ? database->GetRoot() : nullptr;
    if (!root)
        return false;
    const Matrix34& transform = instance->GetTransform();
    // The instance's own position serves as the viewpoint, so its lights are oriented towards its
    // origin and not towards the camera.
    return CollectNodeLights(this, root, transform, transform.T, 0);
}

// --- particles

void VX3D_GraphicsEngine::UpdateParticles(VX3D_List<VX3D_Particle>& particles)
{
    const float dt = GetFrameDelta();
    VX3D_ListEntry* entry = particles.GetHeadEntry();
    while (entry)
    {
        // Take the next entry first: a retired particle's entry goes now.
        VX3D_ListEntry* next = entry->m_pNext;
        VX3D_Particle* particle = VX3D_List<VX3D_Particle>::GetItem(entry);
        // Update returns false when a particle is finished. The list owns its particles, so the
        // object is deleted along with its entry.
        if (!particle || !particle->Update(dt))
        {
            particles.Remove(entry);
            delete particle;
        }
        entry = next;
    }
}

void VX3D_GraphicsEngine::DrawParticles(VX3D_List<VX3D_Particle>& particles)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!device)
        return;
    for (VX3D_ListEntry* e = particles.GetHeadEntry(); e; e = e->m_pNext)
        device->DrawParticle(VX3D_List<VX3D_Particle>::GetItem(e));
}

// --- debug lines

int VX3D_GraphicsEngine::AddDebugLine(const Vector3& start, const Vector3& end, float r, float g, float b)
{
    // If the allocation fails the line is dropped, and the count returned is simply unchanged.
    VX3D_DebugLine* line = new (std::nothrow) VX3D_DebugLine;
    if (line)
    {
        line->start = start;
        line->end = end;
        line->colour = {r, g, b};
        m_debug_lines.AddTail(line);
    }
    return m_debug_lines.GetCount();
}

int VX3D_GraphicsEngine::AddDebugBox(const Vector3& min, const Vector3& max, float r, float g, float b)
{
    const Vector3 a(min.x, min.y, max.z);
    const Vector3 c(max.x, min.y, max.z);
    const Vector3 d(max.x, min.y, min.z);
    AddDebugLine(min, a, r, g, b);
    AddDebugLine(a, c, r, g, b);
    AddDebugLine(c, d, r, g, b);
    return AddDebugLine(d, min, r, g, b);
}

void VX3D_GraphicsEngine::DrawDebugLines()
{
    // The queue is emptied even without a camera, so lines last for one call and must be added
    // again for the next. Taking them from the tail draws the newest first.
    while (!m_debug_lines.IsEmpty())
    {
        VX3D_ListEntry* entry = m_debug_lines.GetTailEntry();
        VX3D_DebugLine* line = VX3D_List<VX3D_DebugLine>::GetItem(entry);
        m_debug_lines.Remove(entry);
        if (line && m_pCamera)
            m_pCamera->DrawLine3D(line->start, line->end, line->colour, m_pDefaultTextureMaterial);
        delete line;
    }
}

// --- camera, workspace and hook

VX3D_Camera* VX3D_GraphicsEngine::SetCamera(VX3D_Camera* camera)
{
    VX3D_Camera* previous = m_pCamera;
    m_pCamera = camera;
    if (camera)
        camera->SetViewport(camera->GetViewport());
    // Both slots get the camera, not just the current one; null is passed on as well.
    for (VX3D_Device* device : m_pDevices)
        if (device)
            device->SetCamera(camera);
    return previous;
}

VX3D_Workspace* VX3D_GraphicsEngine::GetWorkspace() const
{
    VX3D_Device* device = GetCurrentDevice();
    return device ? device->GetWorkspace() : nullptr;
}

int VX3D_GraphicsEngine::CreateMeshVB(VX3D_Mesh* mesh)
{
    // Without a hook the answer is 0. With one, its result is passed through, and the vertex
    // factors it receives are null when there is no current device or workspace.
    if (!m_mesh_vb_hook)
        return 0;
    VX3D_Workspace* workspace = GetWorkspace();
    return m_mesh_vb_hook(mesh, workspace ? workspace->m_vertex_factors : nullptr, m_mesh_vb_hook_context);
}

void VX3D_GraphicsEngine::ClearChunks()
{
    // The manager is null once DeleteDatabases has run; the textures of both devices are released
    // either way.
    if (m_pChunkManager)
        m_pChunkManager->RemoveAll();
    ReleaseDeviceTextures(1, true);
}

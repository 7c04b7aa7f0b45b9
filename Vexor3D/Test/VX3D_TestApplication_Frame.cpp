// The viewer's frame on one device: camera and viewport, clear, lights, star
// background, status overlay, moves, instances with the selection box, the SPACE
// effect, the frame rate, timed instances, translucent flush and present.
#include "VX3D_TestApplication.h"

#include <algorithm>

#include "Math/Colour.h"
#include "Math/Rect.h"
#include "VX3D_Camera.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_Font.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_Node.h"
#include "VX3D_Sprite.h"
#include "VX3D_Sprite3D.h"
#include "VX3D_TestApp_Instance.h"
#include "VX3D_ZSort.h"

// Draws one device slot's frame and, in the middle of it, applies the input that moves things.
// RenderWorkspace makes the slot's device current first, because UpdateBorder and DrawBackground
// ask the engine for the current device instead of taking it as a parameter. The camera is shared
// by the steps: its viewport and far plane are changed on the way, so the order of the calls
// matters. The two counters below belong to the class, so they carry over from frame to frame and
// from slot to slot.
u32 VX3D_Test_Application::s_triangle_count = 0;
u32 VX3D_Test_Application::s_node_move_count = 0;

namespace
{
bool KeyHeld(int key)
{
    // Any nonzero result counts: the high bit means the key is down now, the low bit that it was
    // pressed since an earlier query. A short tap between two frames can therefore still act.
    return GetAsyncKeyState(key) != 0;
}

const char* NodeTypeText(VX3D_ElementType type)
{
    switch (type)
    {
    case VX3D_TYPE_NODE:
        return "Node type=null";
    case VX3D_TYPE_MESH:
        return "Node type=mesh";
    case VX3D_TYPE_SPRITE_NODE:
        return "Node type=sprite";
    case VX3D_TYPE_LOD_CONTROL_NODE:
        return "Node type=lod";
    case VX3D_TYPE_PARTICLE_EMITTER:
        return "Node type=emitter";
    default:
        return "Node type=unknown";
    }
}
} // namespace

Vector3 ReadMoveKeys()
{
    // Opposite keys cancel out, and different axes combine: UP with A gives (0, 0.6, 1.2). The
    // steps are per call and are not scaled by elapsed time.
    Vector3 keys(0.0f, 0.0f, 0.0f);
    if (KeyHeld(VK_LEFT))
        keys.x -= 0.6f;
    if (KeyHeld(VK_RIGHT))
        keys.x += 0.6f;
    if (KeyHeld(VK_UP))
        keys.y += 0.6f;
    if (KeyHeld(VK_DOWN))
        keys.y -= 0.6f;
    if (KeyHeld('A'))
        keys.z += 1.2f;
    if (KeyHeld('Z'))
        keys.z -= 1.2f;
    return keys;
}

void VX3D_Test_Application::MoveSelectedNode(VX3D_Node* node, const Vector3& keys)
{
    if (!node)
        return;
    VX3D_Windows_Application* app = GetApplication();
    // The function is static, so the mouse's movement comes from the application object; without
    // one, the keys alone move the node.
    const Vector3 movement = app ? app->m_movement : Vector3(0.0f, 0.0f, 0.0f);
    Matrix34* m = node->GetMatrixForWrite();
    if (!m)
        return;
    // Only the translation changes, so the node keeps its rotation and scale. A movement of 0.5
    // and a key step of 0.6 on x shift it by 1.1.
    m->T.x += movement.x + keys.x;
    m->T.y += movement.y + keys.y;
    m->T.z += movement.z + keys.z;
}

void VX3D_Test_Application::RenderWorkspace(int slot)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine || !m_pCamera)
        return;
    VX3D_Device* device = engine->SetCurrentDevice(slot);
    if (!device)
        return;
    // Polled keys and the mouse's movement act once per idle pass: on the first
    // slot drawn in it.
    const bool firstOfPass = slot == 0 || !engine->IsDeviceReady(0);

    const float width = device->GetRenderWidth();
    const float height = device->GetRenderHeight();
    const float rect[4] = {0.0f, 0.0f, width, height};
    // The holder's transform replaces the camera's matrix in every frame, so a matrix set directly
    // on the camera does not last while there is a holder.
    if (m_pCameraHolder)
        m_pCamera->SetMatrix(m_pCameraHolder->GetTransform());
    m_pCamera->SetViewport(rect);

    VX3D_Rect clearRect;
    clearRect.x = 0.0f;
    clearRect.y = 0.0f;
    clearRect.width = width;
    clearRect.height = height;
    const VX3D_Colour black(0.0f, 0.0f, 0.0f);
    // The clear covers the whole surface and comes before UpdateBorder narrows the viewport, so
    // the margin outside a border is blanked too.
    device->Clear(&clearRect, &black);
    device->ClearZBuffer(&clearRect);
    device->BeginScene(m_pCamera);

    UpdateBorder(m_pCamera, firstOfPass);

    // CollectLights is asked for the current instance alone. If it reports no light, or nothing is
    // selected, the default light is added with the light holder's transform, which key S turns.
    bool lit = false;
    VX3D_TestApp_Instance* current = GetCurrentInstance();
    for (VX3D_TestApp_Instance* instance : m_instances)
        if (instance == current && engine->CollectLights(instance))
            lit = true;
    if (!lit && m_pLight)
        engine->AddLight(m_pLight, COLOUR_WHITE,
                         m_pLightHolder ? m_pLightHolder->GetTransform() : IDENTITY_MATRIX);

    DrawBackground(m_pCamera);

    if (m_pFont)
    {
        VX3D_DisplayDevice* display = device->GetDisplayDevice();
        // The adapter name is text, never a format.
        m_pFont->Printf(Vector2(5.0f, 5.0f), "%.200s", display ? display->GetName() : "");
        m_pFont->Printf(Vector2(150.0f, 35.0f), "Num Objects=%d", GetInstanceCount());
        // This is the count of the frame drawn before, since the new one is read after EndScene.
        // With two slots in use it can be the other slot's.
        m_pFont->Printf(Vector2(350.0f, 35.0f), "Triangles=%u", s_triangle_count);
        if (m_detail_level == -1)
            m_pFont->Printf(Vector2(650.0f, 35.0f), "LOD=AUTO");
        else
            m_pFont->Printf(Vector2(650.0f, 35.0f), "LOD=%d", m_detail_level);
        if (m_mode == 0)
        {
            m_pFont->Printf(Vector2(5.0f, 65.0f), "Mode=Object select");
            if (current && current->GetDatabase() && current->GetDatabase()->GetName())
                m_pFont->Printf(Vector2(5.0f, 95.0f), "Selected=%.200s", current->GetDatabase()->GetName());
        }
        else
        {
            m_pFont->Printf(Vector2(5.0f, 65.0f), "Mode=Node select");
            // The field is read directly, so drawing the text selects nothing. A first selection
            // is made by GetSelectedNode in the move step below and shows from the next frame
            // drawn.
            if (VX3D_Node* node = m_pSelectedNode)
            {
                m_pFont->Printf(Vector2(5.0f, 95.0f), "Selected=%.200s",
                                node->GetName() ? node->GetName() : "");
                if (VX3D_Node* parent = node->GetParent())
                    m_pFont->Printf(Vector2(5.0f, 125.0f), "Parent node=%.200s",
                                    parent->GetName() ? parent->GetName() : "");
                else
                    m_pFont->Printf(Vector2(5.0f, 125.0f), "Root node");
                m_pFont->Printf(Vector2(5.0f, 155.0f), "%s", NodeTypeText(node->GetType()));
            }
        }
    }

    if (firstOfPass)
    {
        // Moves are applied before the instances are drawn, so they show in this same frame.
        const Vector3 keys = ReadMoveKeys();
        if (m_mode == 0)
        {
            if (current)
                current->ApplyMoveKeys(1.0f, m_movement, keys, KeyHeld('F'), KeyHeld('V'));
        }
        else if (VX3D_Node* node = GetSelectedNode())
        {
            ++s_node_move_count;
            MoveSelectedNode(node, keys);
            // The bounds are recomputed on counts 50, 100, 150 and so on, so they can lag behind
            // the node by up to 49 passes. The counter also advances while no key is held.
            if (s_node_move_count % 50 == 0 && current && current->GetDatabase())
                current->GetDatabase()->CalculateBounds();
        }
    }

    for (VX3D_TestApp_Instance* instance : m_instances)
    {
        // The level is viewer-wide and handed over before each draw, so an instance added later
        // follows it too.
        instance->SetDetailLevel(m_detail_level);
        instance->UpdateAndRender();
        if (instance == current)
        {
            float box[6];
            instance->GetBoundingBox(box);
            m_pCamera->DrawBox3D(box[0], box[1], box[2], box[3], box[4], box[5], instance->GetTransform(),
                                 COLOUR_RED);
        }
    }

    // This stays outside the loop above because it removes an element of m_instances. The pointer
    // in current must not be used after it.
    if (firstOfPass && KeyHeld(VK_SPACE) && !m_instances.empty())
        DestroyInstanceEffect(GetCurrentInstance());

    DrawFPS(m_pFont);

    for (size_t i = 0; i < m_timed.size();)
    {
        // A copy, because the erase below would invalidate a reference into the vector. With start
        // time 10 and lifetime 2, the instance still gets its render call in the frame that
        // reaches 12 and then leaves; i stays put, as the next entry has moved into its place.
        VX3D_TimedEntry entry = m_timed[i];
        entry.instance->RenderIfVisible(engine->GetCamera());
        if (engine->GetTime() - entry.instance->GetStartTime() >= entry.instance->m_lifetime)
        {
            m_timed.erase(m_timed.begin() + static_cast<std::ptrdiff_t>(i));
            if (entry.owned)
                delete entry.instance;
            continue;
        }
        ++i;
    }

    device->FlushTranslucent(true);
    device->EndScene();
    s_triangle_count = static_cast<u32>(device->GetPolygonCount());
    device->Present();
}

void VX3D_Test_Application::UpdateBorder(VX3D_Camera* camera, bool pollKeys)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!device || !camera)
        return;
    const float width = device->GetRenderWidth();
    const float height = device->GetRenderHeight();
    if (pollKeys)
    {
        if (KeyHeld('X'))
            m_border = std::min(m_border + 1.0f, height * 0.5f);
        if (KeyHeld('S'))
            m_border = std::max(m_border - 1.0f, 0.0f);
    }
    // With a border of 10 on an 800 by 600 device this gives {10, 10, 789, 589}.
    const float viewport[4] = {m_border, m_border, width - 1.0f - m_border, height - 1.0f - m_border};
    camera->SetViewport(viewport);
    if (m_border > 0.0f)
    {
        const float* v = camera->GetViewport();
        device->DrawRectOutline2D(v[0], v[1], v[2], v[3], 0.0f, &COLOUR_GREEN);
    }
}

void VX3D_Test_Application::DrawBackground(VX3D_Camera* camera)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!device || !camera)
        return;
    camera->SetFarPlane(80000.0f);
    VX3D_ZSort* sorter = device->GetZSort();
    if (sorter)
        sorter->SetEnabled(false);
    device->SetZWrite(false);
    Matrix34 transform = m_background.GetTransform();
    // Centring the model on the camera keeps it from coming nearer as the camera moves. With depth
    // writes off, it also leaves nothing in the depth buffer to hide the instances drawn later.
    transform.T = *camera->GetPosition();
    m_background.SetTransform(transform);
    m_background.RenderIfVisible(camera);
    // The far plane returns to g_far_plane, not to the value found on entry, so code that changes
    // the camera's far plane has to change g_far_plane as well.
    camera->SetFarPlane(g_far_plane);
    device->SetZWrite(true);
    if (sorter)
        sorter->SetEnabled(true);
}

void VX3D_Test_Application::DestroyInstanceEffect(VX3D_TestApp_Instance* instance)
{
    if (!instance)
        return;
    const Vector3 p = instance->GetTransform().T;
    // Without the sprite the beams are left out, but the break-up and the removal still happen.
    if (m_pBeamSprite)
    {
        VX3D_Sprite3D::DrawBeam3D(m_pBeamSprite, Vector3(-5.0f, -20.0f, -5.0f), p, 3.0f, 2.0f);
        VX3D_Sprite3D::DrawBeam3D(m_pBeamSprite, Vector3(5.0f, -20.0f, -5.0f), p, 3.0f, 2.0f);
    }
    // The model breaks into debris in its tint; its animation frame is the face
    // budget (-1, all faces, while no frame animation runs).
    const int tint = instance->m_tint_index >= 0 && instance->m_tint_index < 12 ? instance->m_tint_index : 0;
    instance->PassToChunkManager(g_tint_table[tint], ZERO_VECTOR, 1, instance->GetFrame(), nullptr);
    // This removes the current instance, whatever was passed in, so callers must pass the current
    // one. It comes last because the lines above still use the instance.
    RemoveCurrentInstance();
}

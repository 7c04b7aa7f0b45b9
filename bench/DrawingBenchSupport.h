// Shared pieces of the drawing benchmarks: a device that draws nothing and a
// workspace whose batches live in memory and whose flushes only count, so
// that the measured work is the engine's own (mark, transform, clip, light,
// batch), not the rasteriser's.
#pragma once

#include <vector>

#include "Math/Math3D.h"
#include "VX3D_Camera.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"

namespace drawbench
{

class CountingWorkspace : public VX3D_Workspace
{
public:
    CountingWorkspace() : VX3D_Workspace(0) {}
    bool Reserve(uint32_t faces, uint32_t vertices) override
    {
        const bool grew = VX3D_Workspace::Reserve(faces, vertices);
        if (m_vertices.size() < size_t(m_index_capacity) * 32)
            m_vertices.resize(size_t(m_index_capacity) * 32);
        if (m_indices.size() < m_index_capacity)
            m_indices.resize(m_index_capacity);
        return grew;
    }
    void UnlockBuffers() override {}
    void LockVertexBuffer(bool, uint32_t count, void** out) override
    {
        *out = count ? m_vertices.data() : nullptr;
    }
    void LockIndexBuffer(uint32_t count, void** out) override { *out = count ? m_indices.data() : nullptr; }
    void ResetRings() override {}
    void Flush() override { m_triangles += m_index_base ? uint64_t(m_index_write - m_index_base) / 3 : 0; }
    void ReleaseBuffers() override {}
    void CreateBuffers() override {}
    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
    uint64_t m_triangles = 0;
};

class NullDevice : public VX3D_Device
{
public:
    NullDevice() : VX3D_Device(0)
    {
        m_light_vertices[0] = LightVerticesMode0;
        m_light_vertices[1] = LightVerticesMode1;
        m_light_vertices[2] = LightVerticesMode2;
        m_render_width = 800.0f;
        m_render_height = 600.0f;
    }
    ~NullDevice() override { m_pWorkspace = nullptr; }
    int Startup() override { return 0; }
    int InitialiseRenderState() override { return 0; }
    bool IsOpen() override { return true; }
    void CopyRenderTargetToTexture(VX3D_Texture*, const VX3D_Rect*) override {}
    void CopyTextureToOffscreen(void*, void*) override {}
    void FillRect2D(const VX3D_Rect*, float, const VX3D_Colour*, VX3D_TextureMaterial*) override {}
    void Clear(const VX3D_Rect*, const VX3D_Colour*) override {}
    void Reserved9(int, int, int, int, int) override {}
    bool ChooseTextureFormats() override { return false; }
    void ClearZBuffer(const VX3D_Rect*) override {}
    void ReleaseTextures(int, bool) override {}
    void* CreateVertexBuffer(uint32_t, uint32_t, const void*) override { return nullptr; }
    void* CreateIndexBuffer(uint32_t, const void*) override { return nullptr; }
    uint32_t CreateVertexShader(const uint32_t*, const uint32_t*) override { return 0; }
    void ReleaseVertexBuffer(void*) override {}
    void ReleaseIndexBuffer(void*) override {}
    void DeleteVertexShader(uint32_t) override {}
    VX3D_Sprite* SetCursor(VX3D_Sprite*, bool) override { return nullptr; }
    int DrawCursor() override { return 0; }
    void SetGamma(float) override {}
    void SetTexture(VX3D_Texture*, int) override {}
    void Present() override {}
    void FlipToGDISurface() override {}
    void ReleaseDevice() override {}
    bool NeedsZSort() override { return false; }
    bool Reserved29() override { return true; }
    bool Reserved30() override { return true; }
    void DrawTriangleFan(const ScreenVertex*, uint32_t) override {}
    void DrawTriangleFanSpecular(const ScreenVertexSpecular*, uint32_t) override {}
    uint32_t PackColour(const VX3D_Colour* c) override { return c->ToRGB(); }
    void DrawLineStrip(const Vector4*, const VX3D_Colour*, uint32_t) override {}
    void SetBlendMode(int, int, bool, bool) override {}
    void SetTextureFilter(int) override {}
    void SetMipFilter(int) override {}
    void SetFillMode(int) override {}
    void SetSpecular(bool on) override { m_specular = on; }
    void SetColourModulate(bool) override {}
    void SetZWrite(bool) override {}
    void SetZFunc(int) override {}
    void SetTextureWrap(uint32_t) override {}
    void SetClipping(bool) override {}
    void SetCullMode(int) override {}
    void SetWorldTransform(const Matrix34&) override {}
    int GetNativeHandle(int, void** out) override
    {
        *out = nullptr;
        return VX3D_NATIVE_NOT_AVAILABLE;
    }
    void DrawSprite2D(VX3D_Sprite*, const Vector3*, const Vector2*, float, float, float, float) override {}
    void DrawParticle(VX3D_Particle*) override {}
    void SetCamera(VX3D_Camera*) override {}
    HWND GetWindowHandle() override { return nullptr; }
    void SetCursorPosition(int, int) override {}
    void SetSoftwareCursor(bool) override {}
    int GetDeviceType() override { return 1; }
    double GetFreeTextureMemory() override { return 0.0; }
    void Reserved57() override {}
    VX3D_DeviceTexture* CreateTexture(VX3D_Device*, int, int, int, int, uint32_t) override { return nullptr; }
};

// Reaches the engine's device slots to install the null device.
struct SlotsTag
{
    using type = VX3D_Device* (VX3D_GraphicsEngine::*)[2];
    friend type Slots(SlotsTag);
};
template <class Tag, typename Tag::type Member> struct SlotsAccess
{
    friend typename Tag::type Slots(Tag) { return Member; }
};
template struct SlotsAccess<SlotsTag, &VX3D_GraphicsEngine::m_pDevices>;

inline void Quiet(const char*) {}

// An engine with the null device and the counting workspace, and a camera.
struct Scene
{
    Scene()
    {
        engine = new VX3D_GraphicsEngine("bench", &options);
        engine->m_error_handler = Quiet;
        engine->m_warning_handler = Quiet;
        engine->m_message_handler = Quiet;
        engine->Initialise(nullptr, nullptr);
        device.m_pWorkspace = &workspace;
        (engine->*Slots(SlotsTag{}))[0] = &device;
        engine->SetCurrentDevice(0);
        camera = new VX3D_Camera(nullptr, nullptr, "bench camera");
        engine->SetCamera(camera);
        const float rect[4] = {0.0f, 0.0f, 800.0f, 600.0f};
        camera->SetViewport(rect);
        device.SetCurrentOpacity(1.0f);
    }
    ~Scene()
    {
        engine->ClearLights();
        (engine->*Slots(SlotsTag{}))[0] = nullptr;
        delete engine;
    }
    void SetWorld(const Matrix34& world)
    {
        VX3D_Node::m_current_world_matrix = world;
        Matrix34::Multiply(&VX3D_Node::m_current_world_view_matrix, world, *camera->GetViewMatrix());
    }

    VX3D_StartupOptions options;
    VX3D_GraphicsEngine* engine = nullptr;
    NullDevice device;
    CountingWorkspace workspace;
    VX3D_Camera* camera = nullptr;
};

inline Matrix34 MakeWorld(float x, float y, float z)
{
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(x, y, z);
    return m;
}

// A grid of cells x cells quads (2 faces each) in the plane z = 0, spanning
// -1..1, facing the camera, with shared vertices.
inline VX3D_Mesh* MakeGrid(int cells, VX3D_LightingMaterial* material)
{
    const int side = cells + 1;
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "grid");
    mesh->Allocate(1, side * side, side * side);
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const int i = y * side + x;
            mesh->GetPositions()[i] =
                Vector3(2.0f * float(x) / float(cells) - 1.0f, 2.0f * float(y) / float(cells) - 1.0f, 0.0f);
            mesh->GetUVs()[i] = Vector2(float(x) / float(cells), float(y) / float(cells));
        }
    }
    VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
    group->Allocate(uint32_t(cells * cells * 2), material);
    uint32_t f = 0;
    for (int y = 0; y < cells; ++y)
    {
        for (int x = 0; x < cells; ++x)
        {
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side + 1),
                           d = uint16_t(a + side);
            group->SetFace(f++, a, b, c);
            group->SetFace(f++, a, c, d);
        }
    }
    mesh->SetTexture(nullptr, 0);
    mesh->Prepare(VX3D_PREPARE_ALL);
    return mesh;
}

} // namespace drawbench

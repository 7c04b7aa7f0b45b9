// Test helpers for particles, sprite nodes and 3D sprites: a recording device
// that keeps the fans it is given and the particles it is asked to draw, and
// an initialised engine with that device in slot 0 and a camera at the origin
// looking along +z over a 64 x 48 viewport.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "VX3D_Camera.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_List.h"
#include "VX3D_Node.h"
#include "VX3D_Particle.h"
#include "VX3D_StartupOptions.h"
#include "DrawingTestSupport.h"

namespace extras
{

// Deletes every particle of a list and empties it.
inline void DeleteParticles(VX3D_List<VX3D_Particle>& list)
{
    while (VX3D_ListEntry* e = list.GetHeadEntry())
    {
        VX3D_Particle* particle = VX3D_List<VX3D_Particle>::GetItem(e);
        list.Remove(e);
        delete particle;
    }
}

class FanDevice : public drawing::RecordingDevice
{
public:
    void DrawTriangleFan(const ScreenVertex* v, uint32_t count) override
    {
        m_fans.emplace_back(v, v + count);
        drawing::RecordingDevice::DrawTriangleFan(v, count);
    }
    void DrawParticle(VX3D_Particle* particle) override { m_particles.push_back(particle); }

    std::vector<std::vector<ScreenVertex>> m_fans;
    std::vector<VX3D_Particle*> m_particles;
};

class ExtrasFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drawing::DrawReports::Clear();
        m_engine = new VX3D_GraphicsEngine("extras test", &m_options);
        m_engine->SetErrorHandler(drawing::DrawReports::OnError);
        m_engine->SetWarningHandler(drawing::DrawReports::OnWarning);
        m_engine->SetMessageHandler(drawing::DrawReports::OnMessage);
        m_engine->Initialise(nullptr, nullptr);
        m_device = new FanDevice();
        m_device->m_pWorkspace = &m_workspace;
        drawing::InstallDevice(m_engine, 0, m_device);
        m_engine->SetCurrentDevice(0);
        m_camera = new VX3D_Camera(nullptr, nullptr, "test camera");
        m_engine->SetCamera(m_camera);
        const float rect[4] = {0.0f, 0.0f, 64.0f, 48.0f};
        m_camera->SetViewport(rect);
        VX3D_Node::m_current_world_matrix = IDENTITY_MATRIX;
        VX3D_Node::m_current_world_view_matrix = IDENTITY_MATRIX;
    }
    void TearDown() override
    {
        m_engine->SetCurrentInstance(nullptr);
        DeleteParticles(m_engine->GetFreeParticles());
        drawing::InstallDevice(m_engine, 0, nullptr);
        delete m_device;
        delete m_engine;
    }
    VX3D_Database* Global() const { return m_engine->GetGlobalDatabase(); }
    const std::vector<std::string>& Errors() const { return drawing::DrawReports::Errors(); }
    const std::vector<std::string>& Warnings() const { return drawing::DrawReports::Warnings(); }

    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
    FanDevice* m_device = nullptr;
    drawing::MemoryWorkspace m_workspace;
    VX3D_Camera* m_camera = nullptr;
};

inline Matrix34 Translated(float x, float y, float z)
{
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(x, y, z);
    return m;
}

} // namespace extras

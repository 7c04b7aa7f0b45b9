// Test helpers for sprites, sprite tables and fonts: a device that records the
// 2D sprite quads it is asked to draw, an initialised engine with that device
// in slot 0 and a camera whose viewport sets the sprite screen scale, and a
// scratch working folder for sprite tables and textures.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DrawingTestSupport.h"
#include "TestFiles.h"
#include "VX3D_Camera.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Sprite.h"
#include "VX3D_StartupOptions.h"

namespace spritetest
{

struct DrawnSprite
{
    VX3D_Sprite* sprite;
    float x, y, z, w, h, u, v, du, dv;
};

class SpriteDevice : public drawing::RecordingDevice
{
public:
    void DrawSprite2D(VX3D_Sprite* sprite, const Vector3* p, const Vector2* s, float u, float v, float du,
                      float dv) override
    {
        m_sprites.push_back({sprite, p->x, p->y, p->z, s->x, s->y, u, v, du, dv});
    }
    std::vector<DrawnSprite> m_sprites;
};

// Writes a file, making its folders.
using vx3dtest::WriteFile;

// An uncompressed 32-bit TGA of one colour.
inline void WriteTGA(const std::string& path, int width, int height)
{
    vx3dtest::WriteWhiteTGA(path, width, height);
}

class SpriteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Made());
        drawing::DrawReports::Clear();
        m_engine = vx3dtest::NewEngine("sprite test", &m_options, drawing::DrawReports::OnError,
                                       drawing::DrawReports::OnWarning, drawing::DrawReports::OnMessage);
        ASSERT_EQ(m_engine->Initialise(nullptr, nullptr), 0);
        m_device = new SpriteDevice();
        m_device->m_pWorkspace = &m_workspace;
        drawing::InstallDevice(m_engine, 0, m_device);
        m_engine->SetCurrentDevice(0);
        m_camera = new VX3D_Camera(nullptr, nullptr, "sprite camera");
        m_engine->SetCamera(m_camera);
        SetViewport(0.0f, 0.0f, 800.0f, 600.0f);
    }

    void TearDown() override
    {
        drawing::InstallDevice(m_engine, 0, nullptr);
        delete m_device;
        delete m_engine;
        g_GraphicsEngine = nullptr;
    }

    // Also sets the sprite screen scale (viewport / 1600 x 1200) and offset.
    void SetViewport(float x, float y, float w, float h)
    {
        const float rect[4] = {x, y, w, h};
        m_camera->SetViewport(rect);
    }

    VX3D_Database* Global() const { return m_engine->GetGlobalDatabase(); }
    const std::vector<std::string>& Errors() const { return drawing::DrawReports::Errors(); }
    const std::vector<std::string>& Warnings() const { return drawing::DrawReports::Warnings(); }
    bool WarnedAbout(const std::string& text) const
    {
        for (const std::string& w : Warnings())
            if (w.find(text) != std::string::npos)
                return true;
        return false;
    }

    testsupport::ScratchFolder m_folder{"vx3d_sprites"}; // the working folder
    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
    SpriteDevice* m_device = nullptr;
    drawing::MemoryWorkspace m_workspace;
    VX3D_Camera* m_camera = nullptr;
};

} // namespace spritetest

// The peer the viewer's torus frame is held against: Irrlicht's Burning's
// Video software renderer (one thread) drawing the sample content's torus
// (40,000 triangles, 200 x 100 quads, its axis tipped 60 degrees toward the
// viewer), textured with the 256 x 256 checker and its mip levels, lit per
// vertex by one directional light and an ambient term, at 800 x 600 and
// 1600 x 1200 (range(0): the width). Built only where CMake finds Irrlicht.
//
// A frame is the clear of colour and depth and the scene's draw. Irrlicht's
// console device would hand the finished picture to the terminal as text,
// so no frame is presented: the peer's figure leaves that out, where the
// viewer's frame includes its Present.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include <irrlicht.h>

namespace {

using namespace irr;

// The console device writes terminal control codes when it starts and ends; they stay off the report.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, 1);
            close(m_saved);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int m_saved = -1;
};

core::vector3df Tip(const core::vector3df& p) // the sample content's tip of the axis
{
    const float c = 0.5f, s = 0.8660254f;
    return core::vector3df(p.X, p.Y * c - p.Z * s, p.Y * s + p.Z * c);
}

// The torus of the sample content: major radius 20, minor 8, 200 x 100 quads, coordinates 16 x 4 round.
scene::SMesh* MakeTorus()
{
    auto* buffer = new scene::SMeshBuffer;
    const int segments = 200, rings = 100;
    const float pi = 3.14159265f, major = 20.0f, minor = 8.0f;
    for (int g = 0; g <= segments; ++g) {
        const float phi = (float)g / (float)segments * 2.0f * pi;
        for (int r = 0; r <= rings; ++r) {
            const float theta = (float)r / (float)rings * 2.0f * pi;
            const float reach = major + minor * std::cos(theta);
            const core::vector3df p =
                Tip(core::vector3df(reach * std::cos(phi), minor * std::sin(theta), reach * std::sin(phi)));
            const core::vector3df n = Tip(core::vector3df(std::cos(theta) * std::cos(phi), std::sin(theta),
                                                          std::cos(theta) * std::sin(phi)));
            buffer->Vertices.push_back(video::S3DVertex(
                p, n, video::SColor(255, 255, 255, 255),
                core::vector2df((float)g / (float)segments * 16.0f, (float)r / (float)rings * 4.0f)));
        }
    }
    const int row = rings + 1;
    for (int g = 0; g < segments; ++g)
        for (int r = 0; r < rings; ++r) {
            const u16 p00 = (u16)(g * row + r), p01 = (u16)(g * row + r + 1);
            const u16 p10 = (u16)((g + 1) * row + r), p11 = (u16)((g + 1) * row + r + 1);
            for (u16 i : {p00, p10, p11, p00, p11, p01})
                buffer->Indices.push_back(i);
        }
    buffer->recalculateBoundingBox();
    auto* mesh = new scene::SMesh;
    mesh->addMeshBuffer(buffer);
    mesh->recalculateBoundingBox();
    buffer->drop();
    return mesh;
}

class BurningsTorus {
public:
    explicit BurningsTorus(int width)
    {
        const int height = width * 3 / 4;
        SIrrlichtCreationParameters params;
        params.DriverType = video::EDT_BURNINGSVIDEO;
        params.DeviceType = EIDT_CONSOLE;
        params.WindowSize = core::dimension2du((u32)width, (u32)height);
        params.Bits = 32;
        params.LoggingLevel = ELL_NONE;
        {
            QuietStdout quiet;
            m_device = createDeviceEx(params);
        }
        if (!m_device) return;
        m_driver = m_device->getVideoDriver();
        scene::ISceneManager* scene = m_device->getSceneManager();
        // The checker of the sample content: eight squares a side, a full mip chain.
        video::IImage* image = m_driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(256, 256));
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 256; ++x)
                image->setPixel(x, y, ((x / 32 + y / 32) & 1) ? video::SColor(255, 0x30, 0x60, 0xC0)
                                                              : video::SColor(255, 0xE0, 0xE0, 0xE0));
        m_driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, true);
        video::ITexture* texture = m_driver->addTexture("checker", image);
        image->drop();
        scene::SMesh* mesh = MakeTorus();
        scene::IMeshSceneNode* node = scene->addMeshSceneNode(mesh);
        mesh->drop();
        node->setMaterialTexture(0, texture);
        node->setMaterialFlag(video::EMF_LIGHTING, true);
        node->setMaterialFlag(video::EMF_BILINEAR_FILTER, true);
        node->setMaterialFlag(video::EMF_BACK_FACE_CULLING, true);
        scene::ILightSceneNode* light =
            scene->addLightSceneNode(nullptr, core::vector3df(0, 0, 0), video::SColorf(0.75f, 0.75f, 0.75f));
        light->setLightType(video::ELT_DIRECTIONAL);
        light->setRotation(core::vector3df(200.0f, -15.0f, 0.0f)); // shining on the side the camera sees
        scene->setAmbientLight(video::SColorf(0.25f, 0.25f, 0.25f));
        // About the torus's size on the viewer's screen.
        scene::ICameraSceneNode* camera =
            scene->addCameraSceneNode(nullptr, core::vector3df(0, 0, -61.5f), core::vector3df(0, 0, 0));
        camera->setFOV(60.0f * 3.14159265f / 180.0f);
        camera->setAspectRatio((float)width / (float)height);
        m_scene = scene;
    }
    ~BurningsTorus()
    {
        if (!m_device) return;
        QuietStdout quiet;
        m_device->drop();
    }
    BurningsTorus(const BurningsTorus&) = delete;
    BurningsTorus& operator=(const BurningsTorus&) = delete;
    bool Ok() const { return m_scene != nullptr; }

    void Frame()
    {
        m_driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
        m_scene->drawAll();
    }

private:
    IrrlichtDevice* m_device = nullptr;
    video::IVideoDriver* m_driver = nullptr;
    scene::ISceneManager* m_scene = nullptr;
};

void BM_BurningsVideoTorusFrame(benchmark::State& state)
{
    BurningsTorus torus((int)state.range(0));
    if (!torus.Ok()) return state.SkipWithError("no Burning's Video device");
    torus.Frame();
    for (auto _ : state)
        torus.Frame();
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_BurningsVideoTorusFrame)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

// libFuzzer target: any bytes as a VXM scene file. The reader must reject or
// read them without a crash, a hang or a read outside the data, and must never
// leave a half-read database registered with the engine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_StartupOptions.h"
#include "Vexor3D/Source/tests/support/EngineSetup.h"

namespace
{
VX3D_GraphicsEngine* Engine()
{
    return vx3dtest::ProgramEngine("fuzz");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VX3D_GraphicsEngine* engine = Engine();
    const int before = engine->GetDatabaseCount();
    VX3D_BinaryFileStream stream;
    if (stream.OpenMemory(data, static_cast<unsigned>(size), "fuzz.vxm") != 0)
        return 0;
    VX3D_Database* db = stream.ReadDatabase(1.0f, "fuzz");
    stream.Close();
    if (!db && engine->GetDatabaseCount() != before)
        std::abort();
    delete db;
    // Materials that files share through "Global" would pile up over a run.
    VX3D_Database* global = engine->GetGlobalDatabase();
    while (global->GetCount(VX3D_LIST_LIGHTING_MATERIALS) > 1) {
        VX3D_DatabaseElement* first = global->GetFirstLightingMaterial();
        if (first == static_cast<VX3D_DatabaseElement*>(engine->GetDefaultLightingMaterial()))
            break;
        delete first;
    }
    // Textures named by meshes and old materials, likewise (none are built in).
    while (global->GetCount(VX3D_LIST_TEXTURES) > 0)
        delete global->GetFirstTexture();
    return 0;
}

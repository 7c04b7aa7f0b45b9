// libFuzzer target: any bytes as a text-message file, read into a text
// sequence whose pages are then timed through a few frames.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextSequence.h"
#include "fuzz/FuzzInputFile.h"

namespace
{
// Absolute scratch folder: libFuzzer keeps relative corpus paths, so the
// working folder must not change.
std::string g_folder;

void Setup()
{
    g_folder = fuzzinput::ScratchFolder("/tmp/vx3d_textseq_fuzz_XXXXXX");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (g_folder.empty())
        return 0;
    const std::string path = g_folder + "/message.txt";
    if (!fuzzinput::WriteInput(path, data, size))
        return 0;
    // The name holds a folder separator, so the parser takes it as it is.
    const std::string name = g_folder + "\\message.txt";
    VX3D_TextSequence* sequence = new VX3D_TextSequence(nullptr, nullptr, name.c_str());
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    for (float t : {0.0f, 3.0f, 5.0f, 9.5f, 13.0f})
    {
        engine->BeginFrame(t);
        sequence->Render(IDENTITY_MATRIX);
    }
    delete sequence;
    return 0;
}

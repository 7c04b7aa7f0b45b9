// VX3D_GraphicsEngine: scene files by name from the engine's folders, emitters
// from the templates in "Global", and the names and counts of mip-level files.
#include <cstdio>
#include <cstring>

#include "Platform/Win32/Win32.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Node.h"
#include "VX3D_Texture.h"
#include "VX3D_Util.h"
#include "VX3D_ParticleEmitter.h"

namespace
{
// The index is the level: level 0 has the bare ".tga" and level n has "_n.tga". The longest suffix
// is six characters, so BuildMipFileName keeps seven bytes free for the suffix and its terminator;
// a longer suffix here needs that number raised too.
const char* const MIP_SUFFIXES[VX3D_MIP_FILE_COUNT] = {".tga",   "_1.tga", "_2.tga", "_3.tga", "_4.tga",
                                                       "_5.tga", "_6.tga", "_7.tga", "_8.tga", "_9.tga"};

// Indexed by texture detail 0 to 4. A lower detail gives a higher level: detail 0 gives level 3,
// while details 3 and 4 both give level 0.
const int FIRST_LEVEL_BY_DETAIL[5] = {3, 2, 1, 0, 0};

// Size of the buffer that level-file names are built in.
constexpr int MIP_NAME_SIZE = 64;

// Tests by opening for read, so a file that is there but cannot be opened counts as absent.
bool FileExists(const char* name)
{
    FILE* file = VexorFOpen(name, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}
} // namespace

// A name that holds a backslash is taken as a path of its own and the folder is ignored; any other
// name is put under the folder. Returns null for a null argument, a path that does not fit or a
// file that does not open.
VX3D_Database* VX3D_GraphicsEngine::LoadDatabaseFile(const char* name, const char* folder, float scale)
{
    if (!name || !folder)
        return nullptr;
    char path[VX3D_LOAD_PATH_SIZE];
    int written = std::strchr(name, '\\') ? std::snprintf(path, sizeof(path), "%s", name)
                                          : std::snprintf(path, sizeof(path), "%s\\%s", folder, name);
    // snprintf returns the length it wanted to write, so a result equal to the buffer size or
    // above it means the path was cut short.
    if (written < 0 || written >= static_cast<int>(sizeof(path))) {
        VX3D_Error("VXM path too long: '%.200s...'", name);
        return nullptr;
    }
    if (!std::strchr(path, '.')) {
        // Four characters and the terminator must still fit. In a buffer of N bytes the path may
        // hold at most N - 5 characters before the strcat.
        if (written + 4 >= static_cast<int>(sizeof(path))) {
            VX3D_Error("VXM path too long: '%.200s...'", name);
            return nullptr;
        }
        std::strcat(path, ".VXM");
    }
    VX3D_BinaryFileStream stream;
    // Zero means success here. The stream is closed on the failed path as well as after the read.
    if (stream.OpenRead(path, true) != 0) {
        stream.Close();
        return nullptr;
    }
    VX3D_Database* database = stream.ReadDatabase(scale, name);
    stream.Close();
    return database;
}

// When the named file cannot be loaded, the default database is loaded in its place, so a result
// does not prove that the name was found. An empty name gets null without trying the default.
VX3D_Database* VX3D_GraphicsEngine::LoadDatabase(const char* name, float scale)
{
    if (!name || name[0] == '\0')
        return nullptr;
    VX3D_Database* database = LoadDatabaseFile(name, VX3D_VXM_FOLDER, scale);
    if (!database)
        database = LoadDatabaseFile(VX3D_DEFAULT_DATABASE, VX3D_VXM_FOLDER, scale);
    return database;
}

// Has no default to fall back on: null tells the caller that there is no usable addon file, and
// VX3D_Instance::SetModel relies on that.
VX3D_Database* VX3D_GraphicsEngine::LoadAddonDatabase(const char* name, float scale)
{
    if (!name || name[0] == '\0')
        return nullptr;
    return LoadDatabaseFile(name, VX3D_ADDON_FOLDER, scale);
}

// The template is looked up in the engine's global database, but the clone is made for the
// database and parent passed in. Without an engine, a global database or a matching template it
// warns and returns null.
VX3D_ParticleEmitter* VX3D_GraphicsEngine::CreateParticleEmitter(VX3D_Database* database, VX3D_Node* parent,
                                                                 const char* nodeName, const char* templateName)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Database* global = engine ? engine->GetGlobalDatabase() : nullptr;
    VX3D_Node* found = global ? global->FindNode(templateName, VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE) : nullptr;
    if (!found) {
        VX3D_Warning("Could not find particle emitter definition '%s'", templateName ? templateName : "");
        return nullptr;
    }
    VX3D_ParticleEmitter* emitter = static_cast<VX3D_ParticleEmitter*>(found);
    // Only templates are cloned; a template has no template of its own.
    VX3D_ASSERT_AT(emitter->GetTemplate() == nullptr, "VX3D_GraphicsEngine", 1270);
    return emitter->Clone(database, parent, nodeName);
}

int VX3D_GraphicsEngine::GetTextureDetailMipLevel() const
{
    int detail = m_texture_detail;
    // The options never hold another value; clamp rather than read past the table.
    if (detail < 0)
        detail = 0;
    if (detail > 4)
        detail = 4;
    return FIRST_LEVEL_BY_DETAIL[detail];
}

// Failure shows as an empty string in out, not in the return value, which is out in each case.
// FindTextureMipLevel and CountMipFiles therefore test name[0] before they look for the file.
char* VX3D_GraphicsEngine::BuildMipFileName(char* out, int outSize, const char* base, int level)
{
    if (!out || outSize <= 0)
        return out;
    out[0] = '\0';
    VX3D_ASSERT_AT(level >= 0 && level < VX3D_MIP_FILE_COUNT, "VX3D_GraphicsEngine", 1604);
    if (level < 0 || level >= VX3D_MIP_FILE_COUNT || !base)
        return out;
    size_t length = std::strlen(base);
    VX3D_ASSERT_AT(length <= static_cast<size_t>(outSize) - 7 && outSize >= 7, "VX3D_GraphicsEngine", 1606);
    // The size is tested first because the subtraction is unsigned and would wrap for a buffer
    // under seven bytes. With a 64-byte buffer, a base of up to 57 characters is accepted.
    if (outSize < 7 || length > static_cast<size_t>(outSize) - 7)
        return out;
    std::snprintf(out, static_cast<size_t>(outSize), "%s%s", base, MIP_SUFFIXES[level]);
    return out;
}

// Walks up from level 0 and returns the last level of the unbroken run of files, going no further
// than the detail setting allows. With detail 1 the limit is level 2; if "_1.tga" exists and
// "_2.tga" does not, the result is 1. With the full-detail flag only level 0 is tried.
int VX3D_GraphicsEngine::FindTextureMipLevel(const char* base, u32 textureFlags) const
{
    int last = 0;
    if (!(textureFlags & VX3D_TEXTURE_FLAG_FULL_DETAIL)) {
        last = GetTextureDetailMipLevel();
        VX3D_ASSERT_AT(last >= 0 && last <= 9, "VX3D_GraphicsEngine", 1623);
    }
    int found = -1;
    char name[MIP_NAME_SIZE];
    for (int level = 0; level <= last && level < VX3D_MIP_FILE_COUNT; ++level) {
        BuildMipFileName(name, sizeof(name), base, level);
        if (name[0] == '\0' || !FileExists(name))
            break;
        found = level;
    }
    if (found < 0) {
        // The 0 returned here equals the result for a level 0 that was found; only the warning
        // tells them apart.
        VX3D_Warning("Missing texture %s\n", base ? base : "");
        return 0;
    }
    return found;
}

// Counts the unbroken run from first onwards and stops at the first gap. With first 1, files "_1"
// and "_2" present and "_3" absent, the result is 2, even if "_4" exists.
int VX3D_GraphicsEngine::CountMipFiles(const char* base, int first) const
{
    if (first < 0 || first >= VX3D_MIP_FILE_COUNT)
        return 0;
    char name[MIP_NAME_SIZE];
    int count = 0;
    for (int level = first; level < VX3D_MIP_FILE_COUNT; ++level) {
        BuildMipFileName(name, sizeof(name), base, level);
        if (name[0] == '\0' || !FileExists(name))
            break;
        ++count;
    }
    return count;
}

void VX3D_GraphicsEngine::ReloadTextureHeaders()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    for (VX3D_Database* db = engine->GetFirstDatabase(); db; db = engine->GetNextDatabase(db)) {
        for (VX3D_DatabaseElement* e = db->GetFirstTexture(); e; e = e->GetNextTexture())
            static_cast<VX3D_Texture*>(e)->LoadHeader();
    }
}

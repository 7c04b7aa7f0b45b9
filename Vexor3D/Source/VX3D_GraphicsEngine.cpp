// VX3D_GraphicsEngine: the singleton, its default report handlers, the built-in
// content that Initialise creates in "Global", and the ordered shut-down.
// Devices are VX3D_GraphicsEngine_Display.cpp, the frame state _Frame.cpp, the
// registries _Resources.cpp and file loading _Loading.cpp.
#include "VX3D_GraphicsEngine.h"

#include "Platform/Win32/Win32.h"
#include "VX3D_BuiltInMaterials.h"
#include "VX3D_Database.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_Sprite.h"
#include "VX3D_Dot3_MeshVB.h"

// Holds the global engine pointer and builds and tears down what the engine owns. The constructor
// publishes the pointer as its last step. Initialise then creates the "Global" database before the
// built-in materials, because they are made in it, and ends by listing the display devices. The
// destructor follows a fixed order: chunks and databases go while the devices still exist, then
// the devices, then the display entries they were opened on. The global pointer is cleared at the
// very end, so code run during the teardown can still reach the engine through it.
VX3D_GraphicsEngine* g_GraphicsEngine = nullptr;

namespace
{
void DebugWrite(const char* text)
{
    OutputDebugStringA(text);
}
} // namespace

void DefaultErrorHandler(const char* text)
{
    DebugWrite("// Vexor3D Error : ");
    DebugWrite(text);
    DebugWrite("\n");
}

void DefaultWarningHandler(const char* text)
{
    DebugWrite("// Vexor3D Warning : ");
    DebugWrite(text);
    DebugWrite("\n");
}

void DefaultMessageHandler(const char* text)
{
    DebugWrite(text);
    DebugWrite("\n");
}

// The title is duplicated and freed by the destructor. The options pointer is kept as given and
// not freed here, so the object must live as long as the engine reads it.
VX3D_GraphicsEngine::VX3D_GraphicsEngine(const char* title, VX3D_StartupOptions* options)
    : m_error_handler(DefaultErrorHandler),
      m_warning_handler(DefaultWarningHandler),
      m_message_handler(DefaultMessageHandler),
      m_title(title ? DuplicateString(title) : nullptr),
      m_startup_options(options)
{
    ResetFrameTiming();
    // The singleton is still null here, so these reports are dropped.
    m_mutex_draw_cursor_offscreen = CreateMutexA(nullptr, FALSE, "m_mutex_draw_cursor_offscreen");
    if (!m_mutex_draw_cursor_offscreen)
        VX3D_Error("Could not create mutex");
    m_mutex_draw_cursor_onscreen = CreateMutexA(nullptr, FALSE, "m_mutex_draw_cursor_onscreen");
    if (!m_mutex_draw_cursor_onscreen)
        VX3D_Error("Could not create mutex");
    g_GraphicsEngine = this;
}

int VX3D_GraphicsEngine::Initialise(VX3D_DeviceCreatedCallback deviceCreated, VX3D_DisplayChangedCallback displayChanged)
{
    ResetBufferRegistries();
    m_device_created = deviceCreated;
    m_display_changed = displayChanged;

    m_pGlobalDatabase = new (std::nothrow) VX3D_Database("Global");
    m_pDefaultLightingMaterial = VX3D_CreateDefaultLightingMaterial(m_pGlobalDatabase);

    VX3D_BuiltInMaterialSet kept;
    VX3D_CreateBuiltInMaterials(m_pGlobalDatabase, &kept);
    m_pDefaultTextureMaterial = kept.defaultMaterial;
    m_pAdditiveMaterial = kept.additive;
    m_pTranslucentMaterial = kept.translucent;
    m_pAlphaThresholdMaterial = kept.alphaThreshold;
    m_pCloakedMaterial = kept.cloaked;
    m_pWireframeMaterial = kept.wireframe;

    m_pChunkManager = new (std::nothrow) VX3D_ChunkManager();
    // The enumeration alone decides the return value. No device is opened yet; that happens in
    // CreateDevice.
    return EnumerateDisplayDevices(&m_display_devices);
}

VX3D_GraphicsEngine::~VX3D_GraphicsEngine()
{
    // Comes first because it needs both the chunk manager and the devices, which are gone a few
    // steps later.
    ClearChunks();
    m_active = false;
    delete[] m_title;
    m_title = nullptr;
    delete m_pChunkManager;
    // DeleteDatabases deletes the same pointer again; once it is null, that second delete does
    // nothing.
    m_pChunkManager = nullptr;
    DeleteDatabases();
    m_pGlobalDatabase = nullptr;
    DestroyDevice(1);
    DestroyDevice(0);
    DeleteDisplayDevices();
    if (m_mutex_draw_cursor_onscreen)
        CloseHandle(m_mutex_draw_cursor_onscreen);
    if (m_mutex_draw_cursor_offscreen)
        CloseHandle(m_mutex_draw_cursor_offscreen);
    m_mutex_draw_cursor_onscreen = nullptr;
    m_mutex_draw_cursor_offscreen = nullptr;
    ClearLights();
    VX3D_Sprite::ReleaseScratchBuffer();
    VX3D_Texture::ReleaseFileBuffer();
    ShutdownDirect3D();
    VX3D_Dot3_MeshVB::ReleaseShader();
    // Reports after deletion must be dropped, not sent through a dead engine.
    if (g_GraphicsEngine == this)
        g_GraphicsEngine = nullptr;
}

VX3D_Database* VX3D_GraphicsEngine::GetFirstDatabase() const
{
    return m_databases.GetHead();
}

VX3D_Database* VX3D_GraphicsEngine::GetNextDatabase(const VX3D_Database* database) const
{
    if (!database)
        return nullptr;
    // The database knows its own list position, so no search is needed. A loop that deletes
    // databases must fetch the next one before the delete.
    return VX3D_List<VX3D_Database>::GetNextItem(database->GetEnginePosition());
}

void VX3D_GraphicsEngine::DeleteDatabases()
{
    // The chunk manager cannot outlive its own database "chunk_db".
    delete m_pChunkManager;
    m_pChunkManager = nullptr;
    while (!m_databases.IsEmpty()) {
        // Remembered so that the check after the delete can tell whether the destructor unlinked
        // this entry. If it is still the tail, it is removed by hand and the loop moves on.
        VX3D_ListEntry* last = m_databases.GetTailEntry();
        VX3D_Database* database = VX3D_List<VX3D_Database>::GetItem(last);
        // The built-in materials live in "Global" and go with it.
        if (database == m_pGlobalDatabase) {
            m_pGlobalDatabase = nullptr;
            m_pDefaultLightingMaterial = nullptr;
            m_pDefaultTextureMaterial = nullptr;
            m_pAdditiveMaterial = nullptr;
            m_pTranslucentMaterial = nullptr;
            m_pAlphaThresholdMaterial = nullptr;
            m_pCloakedMaterial = nullptr;
            m_pWireframeMaterial = nullptr;
        }
        delete database;
        // A database leaves the list in its destructor; never spin on one that did not.
        if (m_databases.GetTailEntry() == last)
            m_databases.Remove(last);
    }
}

// Returns the earlier state, so a caller can switch the setting for a while and then put it back.
bool VX3D_GraphicsEngine::SetMRMEnabled(bool on)
{
    bool previous = m_mrm_enabled != 0;
    m_mrm_enabled = on ? 1 : 0;
    return previous;
}

bool VX3D_GraphicsEngine::SetFadeEnabled(bool on)
{
    bool previous = m_fade_enabled != 0;
    m_fade_enabled = on ? 1u : 0u;
    return previous;
}

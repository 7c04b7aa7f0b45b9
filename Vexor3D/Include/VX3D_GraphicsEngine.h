// The engine facade: one object, reached by every unit through the process-wide
// singleton pointer, that owns the device slots, the databases, the per-frame
// state and the three report handlers. The header is laid out in sections, one
// per topic; each topic adds its members in its own section only.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Platform/Win32/Win32Types.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_List.h"
#include "VX3D_Util.h"

struct VX3D_StartupOptions;

class VX3D_Camera;
class VX3D_ChunkManager;
class VX3D_Database;
class VX3D_Device;
class VX3D_GraphicsEngine;
class VX3D_Instance;
class VX3D_LightingMaterial;
class VX3D_Node;
class VX3D_ParticleEmitter;
class VX3D_TextureMaterial;

// Called with the engine and a device the engine has just created.
typedef void (*VX3D_DeviceCreatedCallback)(VX3D_GraphicsEngine* engine, VX3D_Device* device);
// Called with the engine after a display change.
typedef void (*VX3D_DisplayChangedCallback)(VX3D_GraphicsEngine* engine);

// Folders of the scene files, relative to the working folder.
inline constexpr const char* VX3D_VXM_FOLDER = "VXM";
inline constexpr const char* VX3D_ADDON_FOLDER = "addon";
inline constexpr const char* VX3D_DEFAULT_DATABASE = "DEFAULT";
// Path buffer of the loaders, terminator included.
constexpr int VX3D_LOAD_PATH_SIZE = 256;
// Number of mip-level files a texture may have (".tga", "_1.tga" ... "_9.tga").
constexpr int VX3D_MIP_FILE_COUNT = 10;
// Texture flag: the chain always starts at level 0 (the viewer's background).
constexpr u32 VX3D_TEXTURE_FLAG_FULL_DETAIL = 0x20;

// One entry of the built-in texture-material table that Initialise creates in
// "Global" (kind: 0 plain, 1 self-illuminating, 2 dot3).
struct VX3D_BuiltInMaterial
{
    const char* name;
    int fill;
    float transparency;
    int filter;
    int mipFilter;
    int sourceBlend;
    int destinationBlend;
    int alphaTest;
    u8 perspective;
    int kind;
};
constexpr int VX3D_BUILT_IN_MATERIAL_COUNT = 19;
extern const VX3D_BuiltInMaterial BuiltInMaterialTable[VX3D_BUILT_IN_MATERIAL_COUNT];

// The singleton: null until the engine is published (its constructor does so as
// its last step; the creator may store it again) and null again once the engine
// has been deleted. The reporters test it.
extern VX3D_GraphicsEngine* g_GraphicsEngine;

inline VX3D_GraphicsEngine* GetGraphicsEngine()
{
    return g_GraphicsEngine;
}

// The default handlers: "// Vexor3D Error : " / "// Vexor3D Warning : " then the
// text then "\n" as three debugger writes; the message handler writes the text
// and "\n".
void DefaultErrorHandler(const char* text);
void DefaultWarningHandler(const char* text);
void DefaultMessageHandler(const char* text);

class VX3D_GraphicsEngine
{
public:
    // --- Lifetime and reports
    VX3D_GraphicsEngine(const char* title, VX3D_StartupOptions* options);
    ~VX3D_GraphicsEngine();

    VX3D_GraphicsEngine(const VX3D_GraphicsEngine&) = delete;
    VX3D_GraphicsEngine& operator=(const VX3D_GraphicsEngine&) = delete;

    void SetErrorHandler(VX3D_ReportHandler handler) { m_error_handler = handler; }
    void SetWarningHandler(VX3D_ReportHandler handler) { m_warning_handler = handler; }
    void SetMessageHandler(VX3D_ReportHandler handler) { m_message_handler = handler; }
    VX3D_ReportHandler GetErrorHandler() const { return m_error_handler; }
    VX3D_ReportHandler GetWarningHandler() const { return m_warning_handler; }
    VX3D_ReportHandler GetMessageHandler() const { return m_message_handler; }

    const char* GetTitle() const { return m_title; }
    VX3D_StartupOptions* GetStartupOptions() const { return m_startup_options; }

    // Builds "Global" with the built-in materials, the chunk manager and the
    // display-device list; returns the enumeration's result (0).
    int Initialise(VX3D_DeviceCreatedCallback deviceCreated, VX3D_DisplayChangedCallback displayChanged);

    // --- Databases and built-in content
    VX3D_Database* GetFirstDatabase() const;
    VX3D_Database* GetNextDatabase(const VX3D_Database* database) const;
    // Deletes every database, oldest first.
    void DeleteDatabases();
    // The database list (newest first); databases join and leave it themselves.
    VX3D_List<VX3D_Database>& GetDatabaseList() { return m_databases; }
    int GetDatabaseCount() const { return m_databases.GetCount(); }
    VX3D_Database* GetGlobalDatabase() const { return m_pGlobalDatabase; }

    VX3D_LightingMaterial* GetDefaultLightingMaterial() const { return m_pDefaultLightingMaterial; }
    VX3D_TextureMaterial* GetDefaultTextureMaterial() const { return m_pDefaultTextureMaterial; }
    VX3D_TextureMaterial* GetAdditiveMaterial() const { return m_pAdditiveMaterial; }
    VX3D_TextureMaterial* GetTranslucentMaterial() const { return m_pTranslucentMaterial; }
    VX3D_TextureMaterial* GetAlphaThresholdMaterial() const { return m_pAlphaThresholdMaterial; }
    VX3D_TextureMaterial* GetCloakedMaterial() const { return m_pCloakedMaterial; }
    VX3D_TextureMaterial* GetWireframeMaterial() const { return m_pWireframeMaterial; }

    bool SetMRMEnabled(bool on);
    bool IsMRMEnabled() const { return m_mrm_enabled != 0; }
    bool UseGlobalDatabase() const { return true; }
    bool SetFadeEnabled(bool on);
    bool IsFadeEnabled() const { return m_fade_enabled != 0; }

    VX3D_Camera* GetCamera() const { return m_pCamera; }
    void SetCamera(VX3D_Camera* camera) { m_pCamera = camera; }
    VX3D_Instance* GetCurrentInstance() const { return m_pCurrentInstance; }
    void SetCurrentInstance(VX3D_Instance* instance) { m_pCurrentInstance = instance; }
    VX3D_List<VX3D_Instance>& GetInstanceList() { return m_instances; }
    VX3D_ChunkManager* GetChunkManager() const { return m_pChunkManager; }
    VX3D_DeviceCreatedCallback GetDeviceCreatedCallback() const { return m_device_created; }
    VX3D_DisplayChangedCallback GetDisplayChangedCallback() const { return m_display_changed; }

    // Switches and settings that other units read (public as in the original
    // layout: the viewer and the drawing code set several of them directly).
    float m_colour_scale = 1.0f;                 // multiplies sprite colours
    VX3D_Colour m_ambient_colour{0.0f, 0.0f, 0.0f};
    VX3D_Colour m_team_colour{0.0f, 1.0f, 0.0f};
    u8 m_team_colour_enabled = 1;
    void* m_pProgressiveMeshGenerator = nullptr; // nothing sets it
    i32 m_render_mode = 3;                       // 3 = each mesh's own culling
    u32 m_polygon_count = 0;                     // drawn this frame
    VX3D_LightingMaterial* m_pLightingMaterialOverride = nullptr;
    i32 m_detail_level_override = -1;            // -1 = none
    u8 m_scale_flag = 0;                         // the current instance is scaled
    Vector3 m_scale{1.0f, 1.0f, 1.0f};           // its scale per axis
    i32 m_texture_detail = 2;                    // 0..4
    u32 m_texture_load_flags = 0;                // OR-ed into every scene-file texture
    u32 m_fade_enabled = 0;
    u8 m_mrm_enabled = 0;
    float m_lod_factor = 0.5f;
    u8 m_old_format_writer = 0;                  // the scene writer writes version 1.8
    void* m_pMeshRenderHook = nullptr;           // called around each mesh draw

    // Public so that a program can replace a handler by storing another function;
    // never null while the engine exists (a null set through a setter is
    // replaced by the default when reporting).
    VX3D_ReportHandler m_error_handler;
    VX3D_ReportHandler m_warning_handler;
    VX3D_ReportHandler m_message_handler;

    // --- Display devices and device slots

    // --- Frame clock, frame lights, particles and debug lines

    // --- Loading databases, emitters and mip files
    // One VXM file into a new database named name; null when the file does not
    // open or does not read.
    static VX3D_Database* LoadDatabaseFile(const char* name, const char* folder, float scale);
    // From "VXM", falling back to "VXM\DEFAULT".
    static VX3D_Database* LoadDatabase(const char* name, float scale);
    // From "addon", without a fallback.
    static VX3D_Database* LoadAddonDatabase(const char* name, float scale);
    static VX3D_ParticleEmitter* CreateParticleEmitter(VX3D_Database* database, VX3D_Node* parent, const char* nodeName,
                                                       const char* templateName);
    int GetTextureDetailMipLevel() const;
    // out := base + the level's suffix; a level outside 0..9 or a base too long
    // for out is reported and out is left empty.
    static char* BuildMipFileName(char* out, int outSize, const char* base, int level);
    int FindTextureMipLevel(const char* base, u32 textureFlags) const;
    int CountMipFiles(const char* base, int first) const;
    static void ReloadTextureHeaders();

    // --- Device resource registries

private:
    // --- Lifetime and reports (data)
    char* m_title;                           // owned copy (DuplicateString)
    VX3D_StartupOptions* m_startup_options;  // owned by the creator

    // --- Databases and built-in content (data)
    VX3D_LightingMaterial* m_pDefaultLightingMaterial = nullptr;
    VX3D_TextureMaterial* m_pDefaultTextureMaterial = nullptr;
    VX3D_TextureMaterial* m_pAdditiveMaterial = nullptr;
    VX3D_TextureMaterial* m_pTranslucentMaterial = nullptr;
    VX3D_TextureMaterial* m_pAlphaThresholdMaterial = nullptr;
    VX3D_TextureMaterial* m_pCloakedMaterial = nullptr;
    VX3D_TextureMaterial* m_pWireframeMaterial = nullptr;
    VX3D_Database* m_pGlobalDatabase = nullptr;
    VX3D_List<VX3D_Database> m_databases;        // every live database, newest first
    VX3D_List<VX3D_Instance> m_instances;        // every live instance
    HANDLE m_mutex_draw_cursor_offscreen = nullptr; // created, never waited on
    HANDLE m_mutex_draw_cursor_onscreen = nullptr;
    VX3D_Camera* m_pCamera = nullptr;
    VX3D_Instance* m_pCurrentInstance = nullptr;
    VX3D_ChunkManager* m_pChunkManager = nullptr;
    VX3D_DeviceCreatedCallback m_device_created = nullptr;
    VX3D_DisplayChangedCallback m_display_changed = nullptr;
};

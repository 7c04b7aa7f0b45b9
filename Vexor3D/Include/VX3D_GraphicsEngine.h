// The engine facade: one object, reached by every unit through the process-wide
// singleton pointer, that owns the device slots, the databases, the per-frame
// state and the three report handlers. The header is laid out in sections, one
// per topic; each topic adds its members in its own section only.
#pragma once

#include <atomic>
#include <mutex>

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Platform/Win32/Win32Types.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_FrameRecords.h"
#include "VX3D_List.h"
#include "VX3D_Util.h"

struct VX3D_StartupOptions;

class VX3D_Camera;
class VX3D_ChunkManager;
class VX3D_Database;
class VX3D_Device;
class VX3D_DisplayDevice;
class VX3D_DisplayMode;
class VX3D_GraphicsEngine;
class VX3D_Instance;
class VX3D_Light;
class VX3D_LightingMaterial;
class VX3D_Mesh;
class VX3D_Node;
class VX3D_Particle;
class VX3D_ParticleEmitter;
class VX3D_TextureMaterial;
class VX3D_Workspace;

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

// The built-in material table is VX3D_BuiltInMaterials.h.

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
    // Makes the device of a slot (closing the one there); null on failure.
    VX3D_Device* CreateDevice(int slot, int deviceType, int request, VX3D_DisplayDevice* display,
                              VX3D_DisplayMode* mode, bool fullscreen);
    void DestroyDevice(int slot);
    // Makes the slot current and returns its device (null when empty).
    VX3D_Device* SetCurrentDevice(int slot);
    VX3D_Device* GetCurrentDevice() const { return m_pDevices[m_current_device_slot]; }
    int GetCurrentDeviceSlot() const { return m_current_device_slot; }
    VX3D_Device* GetDevice(int slot) const { return (slot == 0 || slot == 1) ? m_pDevices[slot] : nullptr; }
    bool IsDeviceReady(int slot) const;
    // Slot 0's window; warns and gives null without a main device. Safe from
    // the cursor thread (it waits while a device is being changed).
    HWND GetWindowHandle() const;
    void OnActivate(bool active, bool minimised);
    bool IsActive() const { return m_active.load(std::memory_order_acquire); }
    void OnSize(int width, int height, int sizeType);
    // Brings one slot in line with the options; 1 only when no device could be made.
    int ApplyDisplaySettings(int slot, int request, bool force);
    // Both slots, then the texture detail; the first nonzero result, else 0.
    int UpdateDisplay(int request);
    VX3D_DisplayDevice* GetPrimaryDisplayDevice() const;
    VX3D_DisplayDevice* GetSecondaryDisplayDevice() const;
    VX3D_DisplayDevice* GetFullscreenOnlyDisplayDevice() const;
    VX3D_DisplayDevice* GetFirstDisplayDevice() const;
    VX3D_DisplayDevice* GetNextDisplayDevice(const VX3D_DisplayDevice* device) const;
    VX3D_List<VX3D_DisplayDevice>& GetDisplayDeviceList() { return m_display_devices; }
    void DeleteDisplayDevices();
    static bool IsDualDisplayCapable();
    void ReleaseDeviceTextures(int kind, bool release);
    bool ChooseTextureFormats();
    void ApplyGamma();
    void ClearScreens(const VX3D_Colour& colour);
    // The cursor thread's entry: hands the position to both slots while the
    // engine is active, never while a device is being destroyed, re-created or
    // re-moded (those hold the device lock).
    void UpdateCursor(int x, int y);
    // Held by the main thread around every device change and by the cursor
    // thread around its device calls.
    std::recursive_mutex& GetDeviceLock() { return m_device_lock; }
    // Held around the cursor position and the software cursor's drawing.
    std::mutex& GetCursorDrawLock() { return m_cursor_draw_lock; }
    // Puts a device the caller made into a slot (tools and tests) and returns
    // the one that was there, which the caller then owns.
    VX3D_Device* AttachDevice(int slot, VX3D_Device* device);

    // --- Frame clock, frame lights, particles and debug lines
    // 0 when a frame is to be drawn, 1 when the engine is inactive.
    int BeginFrame(float time);
    float GetTime() const { return m_frame_time; }
    float GetFrameDelta() const;
    float GetFrameRate() const { return m_frame_rate; }
    void UpdateFrameRate();
    void ResetFrameTiming();

    static LightRecord* MakeLightRecord(VX3D_Light* light, const VX3D_Colour& colour, const Matrix34& frame);
    void AddLightRecord(LightRecord* record);
    void AddLight(VX3D_Light* light, const VX3D_Colour& colour, const Matrix34& frame);
    void RemoveLight(LightRecord* record);
    void ClearLights();
    bool CollectLights(VX3D_Instance* instance);
    VX3D_List<LightRecord>& GetLightList() { return m_frame_lights; }

    void UpdateParticles(VX3D_List<VX3D_Particle>& particles);
    static void DrawParticles(VX3D_List<VX3D_Particle>& particles);
    VX3D_List<VX3D_Particle>& GetFreeParticles() { return m_free_particles; }

    int AddDebugLine(const Vector3& start, const Vector3& end, float r, float g, float b);
    int AddDebugBox(const Vector3& min, const Vector3& max, float r, float g, float b);
    void DrawDebugLines();
    int GetDebugLineCount() const { return m_debug_lines.GetCount(); }

    // Makes the camera current (re-applying its viewport) and hands it to every
    // device; returns the previous camera.
    VX3D_Camera* SetCamera(VX3D_Camera* camera);
    VX3D_Workspace* GetWorkspace() const;
    typedef int (*MeshVBHook)(VX3D_Mesh* mesh, float* factors, void* context);
    void SetMeshVBHook(MeshVBHook hook, void* context)
    {
        m_mesh_vb_hook = hook;
        m_mesh_vb_hook_context = context;
    }
    MeshVBHook GetMeshVBHook() const { return m_mesh_vb_hook; }
    int CreateMeshVB(VX3D_Mesh* mesh);
    void ClearChunks();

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
    static u32 RegisterVertexBuffer(u32 size, u32 format, void** copy);
    static u32 RegisterIndexBuffer(u32 size, void** copy);
    static u32 RegisterVertexShader(const u32* function, const u32* declaration);
    void* GetDeviceVertexBuffer(u32 handle);
    void* GetDeviceIndexBuffer(u32 handle);
    // valid (optional) is set only when the slot's shader was made successfully.
    u32 GetDeviceVertexShader(u32 handle, bool* valid = nullptr);
    void UnregisterVertexBuffer(u32 handle);
    void UnregisterIndexBuffer(u32 handle);
    void UnregisterVertexShader(u32 handle);
    void ReleaseDeviceResources(int slot);
    // Empties the vertex- and index-buffer tables (Initialise).
    static void ResetBufferRegistries();

private:
    // --- Display devices and device slots (data)
    VX3D_Device* m_pDevices[2] = {nullptr, nullptr};
    i32 m_current_device_slot = 0;
    std::atomic<bool> m_active{false};          // read by the cursor thread
    LONG_PTR m_saved_window_user_data = 0;      // main window's user data across re-creation
    VX3D_List<VX3D_DisplayDevice> m_display_devices;
    mutable std::recursive_mutex m_device_lock; // device changes vs the cursor thread
    std::mutex m_cursor_draw_lock;

    // --- Frame clock, frame lights, particles and debug lines (data)
    float m_frame_rate = 0.0f;
    float m_frame_time = -1.0f;                 // seconds; -1 = unset
    float m_previous_frame_time = -1.0f;
    u32 m_interval_frames = 0;
    double m_interval_start = 0.0;              // seconds of the frame-rate clock
    u32 m_rate_clock_last = 0;                  // last timeGetTime reading
    u64 m_rate_clock_ms = 0;                    // milliseconds, carried across the 32-bit wrap
    bool m_rate_clock_started = false;
    bool m_previous_active = false;             // active state seen by the previous BeginFrame
    VX3D_List<LightRecord> m_frame_lights;
    VX3D_List<VX3D_Particle> m_free_particles;  // owned
    VX3D_OwningList<VX3D_DebugLine> m_debug_lines;  // owned records
    MeshVBHook m_mesh_vb_hook = nullptr;
    void* m_mesh_vb_hook_context = nullptr;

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

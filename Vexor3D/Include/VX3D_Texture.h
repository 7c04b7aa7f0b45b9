// VX3D_Texture: the engine's named image, a database element in list 5 (usually of
// "Global"). A texture made by name costs nothing until a device binds it; then it
// reads the headers of its level files "Textures\RGB\<name>.tga", "<name>_1.tga",
// ... "<name>_9.tga", checks that they form a mip chain, asks the device for a
// device texture of the right format and size and reads every level into it.
// Textures made in code (the screenshot, the cursor image) have a size from the
// start and no files. A texture also writes its level 0 as a BMP file.
#pragma once

#include "Math/Colour.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_DatabaseElement.h"
#include "VX3D_PixelFormat.h"

#include <string>

class VX3D_Database;
class VX3D_DeviceTexture;
class VX3D_Stream;
struct IDirect3DSurface8;

// Texture flags; stored per texture in VXM meshes, so the values never change.
enum : u32
{
    VX3D_TEXTURE_BACKBUFFER_FORMAT = 0x001, // receives copies of the render target
    VX3D_TEXTURE_ALPHA = 0x002,             // level 0 has alpha (set by LoadHeader)
    VX3D_TEXTURE_IMAGE_SURFACE = 0x004,     // one lockable image surface
    VX3D_TEXTURE_ANY_SIZE = 0x010,          // sizes need not be powers of two; full-alpha format
    VX3D_TEXTURE_FULL_DETAIL = 0x020,       // ignore the texture-detail setting
    VX3D_TEXTURE_ROUND_UP = 0x080,          // device rounds the size up to powers of two
    VX3D_TEXTURE_ONE_BIT = 0x100,           // one-bit alpha format
    VX3D_TEXTURE_NORMAL_MAP = 0x200,        // levels are height maps turned into normal maps
    VX3D_TEXTURE_EXPLICIT_FORMAT = 0x400,   // m_explicit_format
};

// Level files of a texture: "Textures\RGB\" + name + suffix, in a 64-byte buffer.
constexpr int VX3D_TEXTURE_LEVEL_NAME_SIZE = 64;
constexpr int VX3D_TEXTURE_MAX_LOADABLE_NAME = 44;
constexpr int VX3D_TEXTURE_DEVICE_SLOTS = 2;

class VX3D_Texture : public VX3D_DatabaseElement
{
public:
    // Loaders pass width, height and mip count -1; code-made textures a size, their
    // flags and 0 or 1 levels. Joins list 5 of database, or of "Global" when null.
    VX3D_Texture(VX3D_Database* database, const char* name, int width, int height, u32 flags, int mipCount);
    ~VX3D_Texture() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_TEXTURE; }

    // The first texture of that name in database (default "Global"), else a new one
    // to be loaded from files. An existing texture keeps its own flags.
    static VX3D_Texture* FindOrCreate(VX3D_Database* database, const char* name, u32 flags);

    // path := "Textures\RGB\" + name (the base for the level suffixes). True when
    // the level-0 file is missing or the name cannot be a file name here (empty,
    // "..", a drive, a leading separator, too long).
    static bool BuildFileName(std::string& path, const char* name);

    // Reads and checks the headers of every level file; 0, or 1. A chain that fails
    // part-way leaves the fields "unknown" so nothing is later loaded from it; a
    // texture without level files (made in code) keeps its size.
    int LoadHeader();
    // The pixel format on the device in slot; VX3D_PIXELFORMAT_INVALID without one.
    VX3D_PixelFormat GetFormat(int slot) const;

    // Makes the slot's device texture exist; 0, or 1 when the headers cannot be
    // read or the slot has no device. A texture whose files failed tries them
    // again at every realise, without repeating the warnings of the first try.
    int Realise(int slot);
    VX3D_DeviceTexture* GetDeviceTexture(int slot);
    IDirect3DSurface8* GetDeviceSurface(int slot);
    void CreateDeviceTexture(int slot);
    void ReleaseDeviceTexture(int slot);
    int LoadLevels(int slot);
    int LoadLevel(VX3D_Stream& stream, VX3D_PixelFormat sourceFormat, int slot, int level, bool bottomUp);
    // Reads one level's rows (header already read) into destBits; 0 or 1 (reported).
    int ReadImage(VX3D_Stream& stream, VX3D_PixelFormat sourceFormat, VX3D_PixelFormat destFormat,
                  int destPitch, void* destBits, int level, bool bottomUp);

    // Pixel access to one locked level at a time.
    void* Lock(int slot, int* pitch, u32 lockFlags, int level);
    void Unlock(int slot);
    void GetPixel(int slot, int x, int y, VX3D_Colour* out);
    void SetPixel(int slot, int x, int y, const VX3D_Colour& colour);
    // Copies a level of source into the same level here, converting formats; only
    // the area both levels hold is copied. 0, or 1 when a level cannot be locked.
    int CopyFrom(VX3D_Texture& source, int level, int slot);

    void SetColourKey(const VX3D_Colour& colour);
    // Drops both device textures; flags become exactly 0x404.
    void SetExplicitFormat(VX3D_PixelFormat format);
    // Level 0 of slot 0 as a BMP file; 0, or 1 for a texture with alpha, a level
    // that cannot be locked, or a file that cannot be created or written.
    int SaveBMP(const char* fileName);
    static void ReleaseFileBuffer();

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetMipCount() const { return m_mip_count; }
    int GetFirstLevel() const { return m_first_level; }
    u32 GetFlags() const { return m_flags; }
    bool HasLoadFailed() const { return m_load_failed != 0; }

    u32 m_flags;
    int m_width; // first loaded level; -1 until the header is read
    int m_height;
    u8* m_bits;  // pixels of the level locked now, or null
    int m_pitch; // bytes per row of the locked level
    u8 m_colour_key_on;
    VX3D_Colour m_colour_key;
    int m_mip_count; // level files loaded from m_first_level on; -1 unknown
    VX3D_DeviceTexture* m_device_texture[VX3D_TEXTURE_DEVICE_SLOTS]; // owned
    int m_first_level;
    VX3D_PixelFormat m_explicit_format;
    int m_address_u; // texture-address modes, 1 = wrap
    int m_address_v;

private:
    int ReadHeaders(bool report); // LoadHeader; warnings only when report is set
    void ResetHeader();
    void MarkMissing();
    bool InLockedLevel(int x, int y) const;
    int m_locked_slot = -1; // slot of the lock in force
    int m_locked_level = -1;
    u8 m_load_failed = 0; // the files did not read; reported once
};

// Textures: lookup and lifetime, mip-chain headers, device textures, level loading,
// pixel access, level copies and the BMP writer.
#include "VX3D_Texture.h"

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceTexture.h"
#include "VX3D_Dot3Util.h"
#include "VX3D_FileWriter.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_PathCheck.h"
#include "VX3D_Texture_Loader.h"
#include "VX3D_Util.h"

#include "Platform/Win32/Win32.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// A texture is found or made by name in a database, takes its size and mip count from TGA files
// under the texture folder, and gets a device texture per slot when first asked for. Realise
// drives this: ReadHeaders runs while the size is still -1, then LoadLevels creates the device
// texture and fills it level by level through Lock, ReadImage and Unlock. Pixel access, CopyFrom
// and SaveBMP reach texels through the same Lock, which records one set of bits, pitch, slot and
// level per texture, so GetPixel and SetPixel must come between Lock and Unlock. The int results
// are 0 on success and 1 on failure.
static const char* const kTextureFile = "VX3D_Texture.cpp";
static const char* const kTextureFolder = "Textures\\RGB\\";

// Class-wide file buffer the engine releases at shut-down; level files are read
// through the stream's own memory copy, so it stays empty.
static std::vector<u8> s_file_buffer;

static VX3D_Device* DeviceInSlot(int slot)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetDevice(slot) : nullptr;
}

static bool IsPowerOfTwo(int v)
{
    // A power of two has a single bit set, so clearing its lowest set bit leaves nothing: 64 & 63
    // is 0, while 96 & 95 is 64. The test for v > 0 comes first because zero would otherwise pass.
    return v > 0 && (v & (v - 1)) == 0;
}

static u32 ReadLittleEndian(const u8* p, int bytes)
{
    // Bytes are joined by shifts, so the result does not depend on the alignment of p or on the
    // byte order of the processor. The bytes 0x34, 0x12 with a count of 2 give 0x1234. The count
    // may be at most 4, the width of the result.
    u32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<u32>(p[i]) << (8 * i);
    return v;
}

static void WriteLittleEndian(u8* p, u32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<u8>(v >> (8 * i));
}

VX3D_Texture::VX3D_Texture(VX3D_Database* database, const char* name, int width, int height, u32 flags,
                           int mipCount)
    : VX3D_DatabaseElement(database, name), m_flags(flags), m_width(width), m_height(height), m_bits(nullptr),
      m_pitch(0), m_colour_key_on(0), m_colour_key(0.0f, 0.0f, 0.0f),
      m_mip_count(mipCount), m_device_texture{nullptr, nullptr}, m_first_level(0),
      m_explicit_format(VX3D_PIXELFORMAT_INVALID), m_address_u(1), m_address_v(1)
{
    // A null database means the engine's global one. When there is no engine either, the texture
    // is still built but joins no list.
    if (database == nullptr)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        database = engine ? engine->GetGlobalDatabase() : nullptr;
    }
    if (database != nullptr)
        database->AddTexture(this);
}

VX3D_Texture::~VX3D_Texture()
{
    for (int slot = 0; slot < VX3D_TEXTURE_DEVICE_SLOTS; ++slot)
    {
        ReleaseDeviceTexture(slot);
        // A device must not keep a binding to a texture that is gone.
        VX3D_Device* device = DeviceInSlot(slot);
        if (device != nullptr && device->m_pStage0Texture == this)
            device->m_pStage0Texture = nullptr;
    }
    VX3D_ASSERT_AT(GetDatabase() != nullptr, kTextureFile, 330);
    if (GetDatabase() != nullptr)
        LeaveList(VX3D_LIST_TEXTURES);
}

// Creates only the entry, without touching a file. When the name is already in the database's
// texture list, the existing texture is returned as it is and the flags argument has no effect on
// it. The result is null for a null name, when no database can be found, or when memory runs out.
VX3D_Texture* VX3D_Texture::FindOrCreate(VX3D_Database* database, const char* name, u32 flags)
{
    if (name == nullptr)
        return nullptr;
    if (database == nullptr)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        database = engine ? engine->GetGlobalDatabase() : nullptr;
        if (database == nullptr)
            return nullptr;
    }
    VX3D_DatabaseElement* found = database->FindElement(name, VX3D_LIST_TEXTURES);
    if (found != nullptr)
        return static_cast<VX3D_Texture*>(found);
    // The -1 width and height mark a texture whose files have not been read yet; the first Realise
    // sees them and calls ReadHeaders.
    return new (std::nothrow) VX3D_Texture(database, name, -1, -1, flags, -1);
}

// Returns true when the file is missing, not when it is found. On a usable name, path comes back
// without its extension, whether or not the file exists: "stone" gives Textures\RGB\stone. A
// refused name leaves path empty, which is how LoadLevels tells the two cases apart.
bool VX3D_Texture::BuildFileName(std::string& path, const char* name)
{
    // Names come from scene files and sprite tables: they must stay inside the
    // texture folder.
    if (!VX3D_IsSafeRelativePath(name))
    {
        VX3D_Warning("Texture name '%s' is not a file name inside %s", name ? name : "", kTextureFolder);
        path.clear();
        return true;
    }
    path = kTextureFolder;
    path += name;
    path += ".tga";
    VX3D_ASSERT_AT(path.size() < 99, kTextureFile, 215);
    const bool missing = !FileExists(path.c_str());
    // Drops the four characters of ".tga" that were needed for the existence test, because
    // BuildMipFileName starts from the bare name.
    path.resize(path.size() - 4);
    return missing;
}

// Puts the texture back to the state of one never read, so the next Realise tries the files again.
// The failure mark makes that retry silent.
void VX3D_Texture::ResetHeader()
{
    m_width = -1;
    m_height = -1;
    m_mip_count = -1;
    m_first_level = 0;
    m_load_failed = 1;
}

void VX3D_Texture::MarkMissing()
{
    // A texture that has a size (made in code, or loaded before) keeps it; one
    // made by name is tried again, quietly, at its next realise.
    if (m_width == -1 || m_height == -1)
        m_load_failed = 1;
}

// Reads with warnings on, even after an earlier failure, unlike the retry in Realise.
int VX3D_Texture::LoadHeader()
{
    return ReadHeaders(true);
}

// Opens the header of each level file in turn and accepts the chain only if all of them fit
// together. Size and mip count are stored as the loop goes, so each failure inside it must pass
// through ResetHeader; otherwise a half-checked size would look like a loaded one to Realise.
int VX3D_Texture::ReadHeaders(bool report)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    std::string base;
    if (engine == nullptr || BuildFileName(base, GetName()))
    {
        MarkMissing();
        return 1;
    }
    if (base.size() + 7 > static_cast<size_t>(VX3D_TEXTURE_LEVEL_NAME_SIZE))
    {
        // Its level-file names would not fit; never open a cut-down name instead.
        if (report)
            VX3D_Warning("Texture name '%s' is too long for its level files", GetName());
        MarkMissing();
        return 1;
    }
    // Level 0 of this texture need not be file level 0. With first = 1 and count = 3, file levels
    // 1, 2 and 3 become texture levels 0, 1 and 2.
    const int first = engine->FindTextureMipLevel(base.c_str(), m_flags);
    const int count = engine->CountMipFiles(base.c_str(), first);
    if (count <= 0)
    {
        MarkMissing();
        return 1;
    }
    m_mip_count = count;

    VX3D_PixelFormat previousFormat = VX3D_PIXELFORMAT_INVALID;
    int previousWidth = 0;
    int previousHeight = 0;
    for (int i = 0; i < count; ++i)
    {
        char file[VX3D_TEXTURE_LEVEL_NAME_SIZE];
        file[0] = '\0';
        VX3D_GraphicsEngine::BuildMipFileName(file, sizeof(file), base.c_str(), first + i);
        VX3D_BinaryFileStream stream;
        if (file[0] == '\0' || stream.OpenRead(file, false) != 0)
        {
            ResetHeader();
            return 1;
        }
        VX3D_PixelFormat format = VX3D_PIXELFORMAT_INVALID;
        int width = 0;
        int height = 0;
        bool bottomUp = true;
        if (VX3D_ReadTGAHeader(stream, &format, &width, &height, &bottomUp) != 0)
        {
            ResetHeader();
            return 1;
        }
        if (i == 0)
        {
            m_width = width;
            m_height = height;
            if (report && (m_flags & VX3D_TEXTURE_ANY_SIZE) == 0)
                VX3D_ASSERT_AT(IsPowerOfTwo(width) && IsPowerOfTwo(height), kTextureFile, 891);
            // The last level must still be at least one texel wide. A width of 8 allows four
            // levels (8, 4, 2, 1), since 8 >> 3 is 1; a fifth gives 8 >> 4 = 0 and the chain is
            // refused.
            if ((width >> (count - 1)) == 0)
            {
                if (report)
                    VX3D_Warning("MIPMAP: '%s' - Too many mipmap levels (width=%d,mipmaps=%d)", file, width,
                                 count);
                ResetHeader();
                return 1;
            }
            if (height <= 0)
            {
                if (report)
                    VX3D_Warning("MIPMAP: '%s' - Inconsistent height (this=%d,last=%d)", file, height, height);
                ResetHeader();
                return 1;
            }
            // Level 0 alone decides this, as later levels must have the same format. The flag
            // matters afterwards: GetFormat uses it to choose the device's alpha format, and
            // SaveBMP refuses textures that carry it.
            if (VX3D_FormatHasAlpha(format))
                m_flags |= VX3D_TEXTURE_ALPHA;
        }
        else
        {
            if (format != previousFormat)
            {
                if (report)
                    VX3D_Warning("MIPMAP: '%s' - Inconsistent texture format", file);
                ResetHeader();
                return 1;
            }
            // Integer halving rounds down, so a level 5 wide must be followed by one 2 wide.
            // Repeated halving gives the same sizes as the shifts of m_width used by LoadLevels,
            // ReadImage and InLockedLevel.
            if (width != previousWidth / 2)
            {
                if (report)
                    VX3D_Warning("MIPMAP: '%s' - Inconsistent width (this=%d,last=%d)", file, width,
                                 previousWidth);
                ResetHeader();
                return 1;
            }
            if (height != previousHeight / 2)
            {
                if (report)
                    VX3D_Warning("MIPMAP: '%s' - Inconsistent height (this=%d,last=%d)", file, height,
                                 previousHeight);
                ResetHeader();
                return 1;
            }
        }
        previousFormat = format;
        previousWidth = width;
        previousHeight = height;
        stream.Close();
    }
    // Stored only once all headers have passed; LoadLevels adds its level index to it to find the
    // same files again.
    m_first_level = first;
    m_load_failed = 0;
    return 0;
}

VX3D_PixelFormat VX3D_Texture::GetFormat(int slot) const
{
    const VX3D_Device* device = DeviceInSlot(slot);
    if (device == nullptr)
        return VX3D_PIXELFORMAT_INVALID;
    // The order of these tests is the precedence when several flags are set: a texture with both
    // the any-size and the alpha flag gets the full-alpha format. Some branches read the device,
    // so one texture can have different formats in different slots, and a slot without a device
    // gives the invalid format even when an explicit one is set.
    int format;
    if (m_flags & VX3D_TEXTURE_EXPLICIT_FORMAT)
        format = m_explicit_format;
    else if (m_flags & VX3D_TEXTURE_ANY_SIZE)
        format = device->m_fullalpha_format;
    else if (m_flags & VX3D_TEXTURE_NORMAL_MAP)
        format = VX3D_PIXELFORMAT_A8R8G8B8;
    else if (m_flags & VX3D_TEXTURE_BACKBUFFER_FORMAT)
        format = device->m_backbuffer_format;
    else if (m_flags & VX3D_TEXTURE_ALPHA)
        format = device->m_alpha_format;
    else if (m_flags & VX3D_TEXTURE_ONE_BIT)
        format = device->m_onebit_format;
    else
        format = device->m_opaque_format;
    return static_cast<VX3D_PixelFormat>(format);
}

// Can be called before each use: once the size is known and the slot is filled, it does no
// loading. The headers are read once for both slots, the levels once for each slot.
int VX3D_Texture::Realise(int slot)
{
    if (slot < 0 || slot >= VX3D_TEXTURE_DEVICE_SLOTS)
        return 1;
    if (m_width == -1 || m_height == -1)
    {
        // Files that failed are tried again (they may have appeared since);
        // their warnings were given the first time.
        if (ReadHeaders(m_load_failed == 0) != 0)
            return 1;
    }
    if (DeviceInSlot(slot) == nullptr)
        return 1;
    if (m_device_texture[slot] == nullptr)
    {
        // The result is not looked at; what counts is whether a device texture now exists. A
        // texture made in code has no mip files, so LoadLevels returns at once and the device
        // texture is created below without image data.
        LoadLevels(slot);
        if (m_device_texture[slot] == nullptr)
            CreateDeviceTexture(slot);
    }
    return 0;
}

VX3D_DeviceTexture* VX3D_Texture::GetDeviceTexture(int slot)
{
    if (Realise(slot) != 0)
        return nullptr;
    return m_device_texture[slot];
}

IDirect3DSurface8* VX3D_Texture::GetDeviceSurface(int slot)
{
    VX3D_DeviceTexture* texture = GetDeviceTexture(slot);
    return texture ? texture->GetSurface() : nullptr;
}

void VX3D_Texture::CreateDeviceTexture(int slot)
{
    if (slot < 0 || slot >= VX3D_TEXTURE_DEVICE_SLOTS)
        return;
    VX3D_ASSERT_AT(m_device_texture[slot] == nullptr, kTextureFile, 228);
    VX3D_Device* device = DeviceInSlot(slot);
    if (device == nullptr)
        return;
    ReleaseDeviceTexture(slot);
    // Needs a known size, because width, height and mip count go to the device as they stand. The
    // format is worked out here for this slot, so changes to the flags affect only device textures
    // created later.
    m_device_texture[slot] =
        device->CreateTexture(device, GetFormat(slot), m_width, m_height, m_mip_count, m_flags);
}

void VX3D_Texture::ReleaseDeviceTexture(int slot)
{
    if (slot < 0 || slot >= VX3D_TEXTURE_DEVICE_SLOTS)
        return;
    // The recorded bits point into the texture about to be deleted. Clearing them first makes
    // GetPixel and SetPixel return early rather than use freed memory. A lock on the other slot is
    // left alone.
    if (m_locked_slot == slot)
    {
        m_bits = nullptr;
        m_locked_slot = -1;
    }
    delete m_device_texture[slot];
    m_device_texture[slot] = nullptr;
}

int VX3D_Texture::LoadLevels(int slot)
{
    if (m_mip_count <= 0)
        return 0; // made in code: no files
    std::string base;
    // The result is ignored because an absent file is noticed when it is opened below; only a
    // refused name, which leaves base empty, has to stop here.
    BuildFileName(base, GetName());
    if (base.empty())
        return 1;
    for (int j = 0; j < m_mip_count; ++j)
    {
        char file[VX3D_TEXTURE_LEVEL_NAME_SIZE];
        file[0] = '\0';
        VX3D_GraphicsEngine::BuildMipFileName(file, sizeof(file), base.c_str(), m_first_level + j);
        VX3D_BinaryFileStream stream;
        if (file[0] == '\0' || stream.OpenRead(file, true) != 0)
        {
            stream.Close();
            return 1;
        }
        VX3D_PixelFormat format = VX3D_PIXELFORMAT_INVALID;
        int width = 0;
        int height = 0;
        bool bottomUp = true;
        if (VX3D_ReadTGAHeader(stream, &format, &width, &height, &bottomUp) != 0)
            return 1;
        // Each file must hold exactly the level it stands for: a file that changed
        // since its header was read is not read past its own size.
        if (j == 0)
        {
            if (width != m_width || height != m_height)
            {
                VX3D_Warning("MIPMAP: '%s' - Inconsistent width (this=%d,last=%d)", file, width, m_width);
                return 1;
            }
            VX3D_ASSERT_AT(m_device_texture[slot] == nullptr, kTextureFile, 967);
            // The device texture is made only after the first file's size has been confirmed, and
            // before its texels are read. With the slot filled, the Lock inside LoadLevel gets
            // this texture from Realise without starting another load.
            CreateDeviceTexture(slot);
        }
        else if (width != (m_width >> j) || height != (m_height >> j))
        {
            VX3D_Warning("MIPMAP: '%s' - Inconsistent width (this=%d,last=%d)", file, width,
                         m_width >> (j - 1));
            return 1;
        }
        LoadLevel(stream, format, slot, j, bottomUp);
        stream.Close();
    }
    return 0;
}

// Fills one locked level from a stream already past its TGA header. The result says only whether
// the level could be locked; read errors are reported by ReadImage.
int VX3D_Texture::LoadLevel(VX3D_Stream& stream, VX3D_PixelFormat sourceFormat, int slot, int level,
                            bool bottomUp)
{
    int pitch = 0;
    u8* bits = static_cast<u8*>(Lock(slot, &pitch, 0, level));
    if (bits == nullptr)
        return 1;
    if ((m_flags & VX3D_TEXTURE_NORMAL_MAP) && GetFormat(slot) != VX3D_PIXELFORMAT_A8R8G8B8)
    {
        // Normal maps are written as 32-bit texels; a level of another layout
        // would be overrun.
        VX3D_Error("Normal map '%s' needs 32-bit texels (format %d)", GetName(),
                   static_cast<int>(GetFormat(slot)));
    }
    else if (m_flags & VX3D_TEXTURE_NORMAL_MAP)
    {
        const int w = m_width >> level;
        const int h = m_height >> level;
        // The height map is read into its own tightly packed buffer, 4 * w bytes a row, because
        // the normals are computed from it and written to the level with the device's own pitch. A
        // level 16 wide uses 64 bytes a row here, whatever the device pitch is.
        u32* heights = (w > 0 && h > 0) ? new (std::nothrow) u32[static_cast<size_t>(w) * h] : nullptr;
        if (heights != nullptr)
        {
            if (ReadImage(stream, sourceFormat, VX3D_PIXELFORMAT_A8R8G8B8, 4 * w, heights, level, bottomUp) ==
                0)
                CreateNormalMapFromHeightMap(heights, w, h, reinterpret_cast<u32*>(bits), pitch);
            delete[] heights;
        }
    }
    else
    {
        ReadImage(stream, sourceFormat, GetFormat(slot), pitch, bits, level, bottomUp);
    }
    Unlock(slot);
    return 0;
}

int VX3D_Texture::ReadImage(VX3D_Stream& stream, VX3D_PixelFormat sourceFormat, VX3D_PixelFormat destFormat,
                            int destPitch, void* destBits, int level, bool bottomUp)
{
    // Shifting a 32-bit int by 32 or more, or by a negative count, is undefined, so the level is
    // limited before m_width and m_height are shifted.
    if (level < 0 || level > 30 || m_width < 0 || m_height < 0)
        return 1;
    const int w = m_width >> level;
    const int h = m_height >> level;
    const int bpp =
        (sourceFormat == VX3D_PIXELFORMAT_R8G8B8) ? 3 : (sourceFormat == VX3D_PIXELFORMAT_A8R8G8B8 ? 4 : 0);
    if (bpp == 0)
    {
        VX3D_Error("TGA source format %d cannot be read.\n", static_cast<int>(sourceFormat));
        return 1;
    }
    // The size is counted in size_t so that the product does not wrap in int. For a 64 x 64
    // texture with 3 bytes per texel, level 0 needs 12288 bytes and level 1 needs 32 * 32 * 3 =
    // 3072. A level with a zero side has nothing to read and counts as success.
    const size_t total = static_cast<size_t>(w) * h * bpp;
    if (total == 0)
        return 0;
    // ReadInPlace takes an unsigned count, so a total too large for it is treated like missing
    // data rather than being cut down by the cast.
    const void* data = total <= 0xFFFFFFFFu ? stream.ReadInPlace(static_cast<unsigned>(total)) : nullptr;
    if (data == nullptr)
    {
        VX3D_Error("TGA pixel data truncated in '%s'.\n", stream.GetFileName() ? stream.GetFileName() : "");
        return 1;
    }
    return VX3D_ConvertTGAImage(static_cast<const u8*>(data), total, sourceFormat, destFormat, w, h,
                                destPitch, destBits, bottomUp);
}

void* VX3D_Texture::Lock(int slot, int* pitch, u32 lockFlags, int level)
{
    (void)lockFlags; // every caller passes 0
    // Goes through Realise, so the first lock of a texture may read files and create the device
    // texture. Each lock overwrites the recorded bits, pitch, slot and level of the one before.
    VX3D_DeviceTexture* texture = GetDeviceTexture(slot);
    if (texture == nullptr)
        return nullptr;
    void* bits = texture->Lock(this, &m_pitch, nullptr, level);
    m_bits = static_cast<u8*>(bits);
    m_locked_slot = bits ? slot : -1;
    m_locked_level = level;
    if (pitch != nullptr)
        *pitch = m_pitch;
    VX3D_ASSERT_AT(bits != nullptr, kTextureFile, 316);
    return bits;
}

void VX3D_Texture::Unlock(int slot)
{
    if (slot >= 0 && slot < VX3D_TEXTURE_DEVICE_SLOTS && m_device_texture[slot] != nullptr)
        m_device_texture[slot]->Unlock();
    // The record is cleared whatever slot was given, after which GetPixel and SetPixel do nothing
    // until the next Lock.
    m_bits = nullptr;
    m_locked_slot = -1;
}

bool VX3D_Texture::InLockedLevel(int x, int y) const
{
    if (m_locked_level < 0 || m_locked_level > 30)
        return false;
    // The limits are those of the locked level, not of the whole texture: with a 64 x 64 texture
    // locked at level 2, x and y may run from 0 to 15.
    return x >= 0 && y >= 0 && x < (m_width >> m_locked_level) && y < (m_height >> m_locked_level);
}

void VX3D_Texture::GetPixel(int slot, int x, int y, VX3D_Colour* out)
{
    VX3D_ASSERT_AT(m_bits != nullptr, kTextureFile, 162);
    // The format comes from the slot argument but the bits from the last Lock, so slot must be the
    // one that was locked. When a check fails, out keeps its old value.
    const VX3D_PixelFormat format = GetFormat(slot);
    const int bpp = (format >= 1 && format <= 8) ? VX3D_BytesPerPixel(format) : 0;
    if (m_bits == nullptr || out == nullptr || bpp == 0 || !InLockedLevel(x, y))
        return;
    // The offset is in bytes: with a pitch of 256 and 2 bytes per pixel, x = 3, y = 2 lies at 2 *
    // 256 + 3 * 2 = 518. Pitch is used instead of width because rows may be padded.
    const u8* p = m_bits + static_cast<ptrdiff_t>(y) * m_pitch + static_cast<ptrdiff_t>(x) * bpp;
    PixelARGB c;
    VX3D_PixelToColour(&c, ReadLittleEndian(p, bpp), format);
    *out = VX3D_Colour(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

static u8 ColourByte(float v)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0. Values
    // between the limits are truncated: 0.5 becomes 127.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<u8>(v * 255.0f);
}

void VX3D_Texture::SetPixel(int slot, int x, int y, const VX3D_Colour& colour)
{
    VX3D_ASSERT_AT(m_bits != nullptr, kTextureFile, 185);
    const VX3D_PixelFormat format = GetFormat(slot);
    const int bpp = (format >= 1 && format <= 8) ? VX3D_BytesPerPixel(format) : 0;
    if (m_bits == nullptr || bpp == 0 || !InLockedLevel(x, y))
        return;
    const PixelARGB c(255, ColourByte(colour.r), ColourByte(colour.g), ColourByte(colour.b));
    u8* p = m_bits + static_cast<ptrdiff_t>(y) * m_pitch + static_cast<ptrdiff_t>(x) * bpp;
    WriteLittleEndian(p, VX3D_ColourToPixel(c, format), bpp);
}

int VX3D_Texture::CopyFrom(VX3D_Texture& source, int level, int slot)
{
    // A texture cannot be copied to itself, as both locks would share the one lock record of the
    // object.
    if (&source == this || level < 0 || level > 30 || source.m_width < 0 || m_width < 0)
        return 1;
    // Only the area both levels hold.
    const int w = std::min(source.m_width >> level, m_width >> level);
    const int h = std::min(source.m_height >> level, m_height >> level);
    const VX3D_PixelFormat from = source.GetFormat(slot);
    const VX3D_PixelFormat to = GetFormat(slot);
    if (from < 1 || from > 8 || to < 1 || to > 8)
        return 1;
    const int fromBpp = VX3D_BytesPerPixel(from);
    const int toBpp = VX3D_BytesPerPixel(to);

    int sourcePitch = 0;
    int destPitch = 0;
    const u8* src = static_cast<const u8*>(source.Lock(slot, &sourcePitch, 0, level));
    // The destination is locked only if the source lock succeeded, so on failure there is at most
    // the source lock to undo.
    u8* dst = src ? static_cast<u8*>(Lock(slot, &destPitch, 0, level)) : nullptr;
    if (src == nullptr || dst == nullptr)
    {
        if (src != nullptr)
            source.Unlock(slot);
        return 1;
    }
    for (int y = 0; y < h; ++y)
    {
        const u8* s = src + static_cast<ptrdiff_t>(y) * sourcePitch;
        u8* d = dst + static_cast<ptrdiff_t>(y) * destPitch;
        // Equal formats need no conversion, but rows are still copied one at a time and only w
        // pixels long, because the two pitches may differ.
        if (from == to)
        {
            memcpy(d, s, static_cast<size_t>(w) * fromBpp);
            continue;
        }
        for (int x = 0; x < w; ++x, s += fromBpp, d += toBpp)
            WriteLittleEndian(d, VX3D_ConvertPixel(ReadLittleEndian(s, fromBpp), from, to), toBpp);
    }
    source.Unlock(slot);
    Unlock(slot);
    return 0;
}

void VX3D_Texture::SetColourKey(const VX3D_Colour& colour)
{
    m_colour_key_on = 1;
    m_colour_key = colour;
}

void VX3D_Texture::SetExplicitFormat(VX3D_PixelFormat format)
{
    // Device textures in both slots were created with the old format, so they are dropped and will
    // be created again on demand. The flags are then replaced, not added to: earlier ones such as
    // alpha or normal map are lost.
    ReleaseDeviceTexture(0);
    ReleaseDeviceTexture(1);
    m_flags = VX3D_TEXTURE_EXPLICIT_FORMAT | VX3D_TEXTURE_IMAGE_SURFACE;
    m_explicit_format = format;
}

void VX3D_Texture::ReleaseFileBuffer()
{
    // Clearing a vector keeps its capacity; shrink_to_fit is what asks for the memory to be given
    // back.
    s_file_buffer.clear();
    s_file_buffer.shrink_to_fit();
}

static void PutU16(u8* p, u32 v)
{
    WriteLittleEndian(p, v, 2);
}

static void PutU32(u8* p, u32 v)
{
    WriteLittleEndian(p, v, 4);
}

int VX3D_Texture::SaveBMP(const char* fileName)
{
    if (m_flags & VX3D_TEXTURE_ALPHA)
        return 1;
    const VX3D_PixelFormat source = GetFormat(0);
    if (source < 1 || source > 8 || m_width <= 0 || m_height <= 0 || fileName == nullptr)
        return 1;
    // These three layouts can stand in the file as they are; the others are converted pixel by
    // pixel to 24-bit.
    const VX3D_PixelFormat output = (source == VX3D_PIXELFORMAT_X1R5G5B5 ||
                                     source == VX3D_PIXELFORMAT_R8G8B8 || source == VX3D_PIXELFORMAT_X8R8G8B8)
                                        ? source
                                        : VX3D_PIXELFORMAT_R8G8B8;
    const int sourceBpp = VX3D_BytesPerPixel(source);
    const int outputBpp = VX3D_BytesPerPixel(output);
    const u64 rowBytes = static_cast<u64>(m_width) * outputBpp;
    // BMP rows are padded to a multiple of 4 bytes. A 24-bit row 5 pixels wide has 15 bytes and
    // takes 16, so a picture 4 rows high needs 54 + 4 * 16 = 118 bytes. The sums are 64-bit so
    // that the limit below sees the true size, which must fit the header's 32-bit field.
    const u64 paddedRow = (rowBytes + 3) & ~static_cast<u64>(3);
    const u64 fileSize = 54 + paddedRow * static_cast<u64>(m_height);
    if (fileSize > 0xFFFFFFFFu)
        return 1;

    int pitch = 0;
    const u8* bits = static_cast<const u8*>(Lock(0, &pitch, 0, 0));
    if (bits == nullptr)
        return 1;
    // The earlier file of that name is replaced only by a complete picture.
    VX3D_FileWriter file;
    if (!file.Open(fileName))
    {
        VX3D_Error("Cannot create '%s'", fileName);
        Unlock(0);
        return 1;
    }

    // The 54 bytes are the 14-byte file header followed by the 40-byte info header. Fields not set
    // below stay zero, which includes the compression field, meaning plain pixels.
    u8 header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutU32(header + 2, static_cast<u32>(fileSize));
    PutU32(header + 10, 54);
    PutU32(header + 14, 40);
    PutU32(header + 18, static_cast<u32>(m_width));
    PutU32(header + 22, static_cast<u32>(m_height));
    PutU16(header + 26, 1);
    PutU16(header + 28, static_cast<u32>(8 * outputBpp));
    bool ok = file.Write(header, sizeof(header));

    // Starts zeroed, and only the first rowBytes are overwritten for each row, so the padding
    // bytes are written as zeros.
    std::vector<u8> row(static_cast<size_t>(paddedRow), 0);
    // A positive height in the header means that the bottom row comes first, so the rows are taken
    // from last to first.
    for (int y = m_height - 1; ok && y >= 0; --y)
    {
        const u8* s = bits + static_cast<ptrdiff_t>(y) * pitch;
        if (source == output)
            memcpy(row.data(), s, static_cast<size_t>(rowBytes));
        else
        {
            u8* d = row.data();
            for (int x = 0; x < m_width; ++x, s += sourceBpp, d += outputBpp)
                WriteLittleEndian(d, VX3D_ConvertPixel(ReadLittleEndian(s, sourceBpp), source, output),
                                  outputBpp);
        }
        ok = file.Write(row.data(), row.size());
    }
    Unlock(0);
    // Commit reports its own failure.
    if (!file.Commit())
        return 1;
    return 0;
}

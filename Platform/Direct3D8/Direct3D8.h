// Direct3D 8 stand-in: the object, the device, resources, enumerations,
// structures and error codes that the engine's device code calls.
//
// Interfaces are abstract classes in the platform's documented method order
// and signatures (COM-style reference counting), so device code written for
// the documented API compiles unchanged. The one implementation draws with a
// software rasteriser into memory surfaces (Direct3D8_*.cpp in this folder);
// Direct3D8Config.h lets tests shape the emulated card.
//
// Sections: version and result codes; scalar types and enumerations (formats,
// pools, primitive types, transforms, render states, blend, compare, stage
// states and operations, filters, address modes, FVF bits, usage, lock, clear,
// creation and present flags); capability bits; vertex-shader declaration
// tokens; structures; interfaces; Direct3DCreate8.
#pragma once

#include "Platform/Win32/Win32Types.h"

// ---------------------------------------------------------------------------
// Version and result codes
// ---------------------------------------------------------------------------

#define D3D_SDK_VERSION 120

#define D3D_OK S_OK
// Sets the failure bit and facility 0x876, so FAILED sees each of these codes. For example 2156 is
// 0x86C, which makes D3DERR_INVALIDCALL 0x8876086C.
#define VX_D3DERR(code) MAKE_HRESULT(1, 0x876, code)
// From here to 2087 the codes tell why a combination of texture-stage or render states cannot be
// drawn. The numbers have gaps, so a new code must not be derived by counting on.
#define D3DERR_WRONGTEXTUREFORMAT VX_D3DERR(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION VX_D3DERR(2073)
#define D3DERR_UNSUPPORTEDCOLORARG VX_D3DERR(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION VX_D3DERR(2075)
#define D3DERR_UNSUPPORTEDALPHAARG VX_D3DERR(2076)
#define D3DERR_TOOMANYOPERATIONS VX_D3DERR(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER VX_D3DERR(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE VX_D3DERR(2079)
#define D3DERR_CONFLICTINGRENDERSTATE VX_D3DERR(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER VX_D3DERR(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE VX_D3DERR(2086)
#define D3DERR_DRIVERINTERNALERROR VX_D3DERR(2087)
#define D3DERR_NOTFOUND VX_D3DERR(2150)
#define D3DERR_MOREDATA VX_D3DERR(2151)
// Lost and not-reset are two steps of one recovery: while the device is lost the caller waits, and
// once TestCooperativeLevel answers D3DERR_DEVICENOTRESET it may call Reset. 2152 gives
// 0x88760868.
#define D3DERR_DEVICELOST VX_D3DERR(2152)
#define D3DERR_DEVICENOTRESET VX_D3DERR(2153)
#define D3DERR_NOTAVAILABLE VX_D3DERR(2154)
// Out of sequence with its neighbours: 380 is 0x17C, so the full code is 0x8876017C.
#define D3DERR_OUTOFVIDEOMEMORY VX_D3DERR(380)
#define D3DERR_INVALIDDEVICE VX_D3DERR(2155)
// The D3DX helpers also return this when a required pointer is null.
#define D3DERR_INVALIDCALL VX_D3DERR(2156)
#define D3DERR_DRIVERINVALIDCALL VX_D3DERR(2157)
#define D3DERR_WASSTILLDRAWING VX_D3DERR(540)

// ---------------------------------------------------------------------------
// Scalar types and enumerations (documented Direct3D 8 values)
// ---------------------------------------------------------------------------

typedef DWORD D3DCOLOR;

// Packs to 0xAARRGGBB. Channels are masked, not clamped, so 256 becomes 0. D3DCOLOR_ARGB(0xFF,
// 0x12, 0x34, 0x56) gives 0xFF123456.
constexpr D3DCOLOR D3DCOLOR_ARGB(DWORD a, DWORD r, DWORD g, DWORD b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
// Fills alpha with 0xFF, so the colour is opaque.
constexpr D3DCOLOR D3DCOLOR_XRGB(DWORD r, DWORD g, DWORD b) { return D3DCOLOR_ARGB(0xFF, r, g, b); }
// Just the argument order differs; the packed result has the same layout as D3DCOLOR_ARGB.
constexpr D3DCOLOR D3DCOLOR_RGBA(DWORD r, DWORD g, DWORD b, DWORD a) { return D3DCOLOR_ARGB(a, r, g, b); }

// The first character lands in the lowest byte, so 'D', 'X', 'T', '1' gives 0x31545844 and reads
// as "DXT1" in little-endian memory. The casts through BYTE stop a negative char from spreading
// sign bits over the others.
constexpr DWORD VX_MAKEFOURCC(char a, char b, char c, char d)
{
    return (DWORD)(BYTE)a | ((DWORD)(BYTE)b << 8) | ((DWORD)(BYTE)c << 16) | ((DWORD)(BYTE)d << 24);
}

// Packed colour names list channels from the highest bit down. The small numbers are plain codes,
// while compressed and YUV formats use their four-character code as the value.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    // Same bit layout as a D3DCOLOR, so in little-endian memory the bytes run blue, green, red,
    // alpha.
    D3DFMT_A8R8G8B8 = 21,
    // Laid out like A8R8G8B8, but the top byte carries no alpha and its content must not be relied
    // on.
    D3DFMT_X8R8G8B8 = 22,
    // Red fills bits 11 to 15, green 5 to 10 and blue 0 to 4, so pure red is 0xF800, pure green
    // 0x07E0 and pure blue 0x001F.
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    // One alpha bit at the top: 0x8000 is opaque black and 0x0000 is transparent black.
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    // Red sits in the low ten bits here, the reverse of the A, R, G, B order used by the other
    // packed formats.
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35, // not a Direct3D 8 format; known so that it can be refused by name
    D3DFMT_A8P8 = 40,
    // Pixels are palette indices, so the bytes alone do not give a colour.
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    // The formats with V and U hold signed offsets for bump mapping rather than colours.
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_W11V11U10 = 65,
    D3DFMT_A2W10V10U10 = 67,
    D3DFMT_UYVY = VX_MAKEFOURCC('U', 'Y', 'V', 'Y'),
    D3DFMT_YUY2 = VX_MAKEFOURCC('Y', 'U', 'Y', '2'),
    // Stores 4x4 pixel blocks in 8 bytes, so a 256x256 level takes 64 * 64 * 8 = 32768 bytes. Size
    // and pitch must be computed from blocks, not from pixels.
    D3DFMT_DXT1 = VX_MAKEFOURCC('D', 'X', 'T', '1'),
    // DXT2 to DXT5 use 16 bytes a block, twice the size of DXT1. DXT2 and DXT4 hold colour already
    // multiplied by alpha, so they need a different blend from DXT3 and DXT5.
    D3DFMT_DXT2 = VX_MAKEFOURCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = VX_MAKEFOURCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = VX_MAKEFOURCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = VX_MAKEFOURCC('D', 'X', 'T', '5'),
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    // 24 depth bits and 8 stencil bits share a DWORD, so clearing depth while keeping stencil
    // means leaving D3DCLEAR_STENCIL out of the flags.
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_VERTEXDATA = 100,
    // Two bytes an index, reaching vertex 65535 at most; 32-bit indices take four bytes.
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    // The enum already has DWORD as its underlying type, so this value does not change its size.
    // The same holds for the other FORCE_DWORD entries below.
    D3DFMT_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_FORCE_DWORD = 0x7FFFFFFF };

// The pool decides who restores the contents. In Direct3D 8, default-pool resources must be
// released before Reset, while managed and system-memory ones survive it.
enum D3DPOOL : DWORD {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
    D3DPOOL_FORCE_DWORD = 0x7FFFFFFF
};

// GetType returns one of these, which lets a holder of a base interface pick the derived one to
// cast to.
enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
    D3DRTYPE_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_FORCE_DWORD = 0x7FFFFFFF };

// Governs what the back buffer holds after Present. With DISCARD its old contents cannot be relied
// on, so a frame must be redrawn in full.
enum D3DSWAPEFFECT : DWORD {
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
    D3DSWAPEFFECT_COPY_VSYNC = 4,
    D3DSWAPEFFECT_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0, D3DBACKBUFFER_TYPE_FORCE_DWORD = 0x7FFFFFFF };

// Draw calls count primitives, not vertices. For n primitives the types need n, 2n, n + 1, 3n, n +
// 2 and n + 2 vertices in the order below, so two triangles take six vertices as a list but four
// as a strip.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
    D3DPT_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    // Texture matrices are numbered 16 + stage, so a stage number can be added to this value.
    D3DTS_TEXTURE0 = 16,
    D3DTS_TEXTURE1 = 17,
    D3DTS_TEXTURE2 = 18,
    D3DTS_TEXTURE3 = 19,
    D3DTS_TEXTURE4 = 20,
    D3DTS_TEXTURE5 = 21,
    D3DTS_TEXTURE6 = 22,
    D3DTS_TEXTURE7 = 23,
    // World matrices start at 256, clear of the view, projection and texture slots.
    D3DTS_WORLD = 256,
    D3DTS_WORLD1 = 257,
    D3DTS_WORLD2 = 258,
    D3DTS_WORLD3 = 259,
    D3DTS_FORCE_DWORD = 0x7FFFFFFF
};
// Index 0 gives 256, the same as D3DTS_WORLD. The index is not range checked.
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(DWORD index) { return (D3DTRANSFORMSTATETYPE)(index + 256); }

// These select a slot in SetRenderState, whose value is a plain DWORD. The type behind that DWORD
// depends on the state: a flag, an enum below, a packed colour or the bits of a float.
enum D3DRENDERSTATETYPE : DWORD {
    // Takes a D3DZBUFFERTYPE rather than a plain flag, although 0 and 1 behave as off and on.
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_LINEPATTERN = 10,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    // Source and destination factors have an effect just while D3DRS_ALPHABLENDENABLE is on.
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    // An integer from 0 to 255, compared with the pixel's alpha by D3DRS_ALPHAFUNC, and not a
    // fraction from 0 to 1.
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_ZVISIBLE = 30,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    // A float passed by its bit pattern, as are the fog end and density. 1.0f must arrive as
    // 0x3F800000; a numeric cast would pass 1 and mean almost zero.
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_EDGEANTIALIAS = 40,
    D3DRS_ZBIAS = 47,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    // Three outcomes, three operations: the stencil test fails, it passes but depth fails, or both
    // pass.
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    // One packed colour shared by the stages, read through D3DTA_TFACTOR.
    D3DRS_TEXTUREFACTOR = 60,
    // Numbered 128 + texture coordinate set; the value is a combination of the D3DWRAP bits.
    D3DRS_WRAP0 = 128,
    D3DRS_WRAP1 = 129,
    D3DRS_WRAP2 = 130,
    D3DRS_WRAP3 = 131,
    D3DRS_WRAP4 = 132,
    D3DRS_WRAP5 = 133,
    D3DRS_WRAP6 = 134,
    D3DRS_WRAP7 = 135,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    // A bit mask, not a flag: bit n turns on user clip plane n, so 0x5 enables planes 0 and 2.
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_SOFTWAREVERTEXPROCESSING = 153,
    // Point size, its limits and the three scale factors are floats passed as bits, like the fog
    // distances.
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_POINTSCALE_A = 158,
    D3DRS_POINTSCALE_B = 159,
    D3DRS_POINTSCALE_C = 160,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_PATCHEDGESTYLE = 163,
    D3DRS_PATCHSEGMENTS = 164,
    D3DRS_DEBUGMONITORTOKEN = 165,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    // A mask of the D3DCOLORWRITEENABLE bits. 0x7 writes colour and leaves the stored alpha alone.
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_FORCE_DWORD = 0x7FFFFFFF
};

// USEW asks for a buffer that stores w instead of z. It is a third choice, so code that tests for
// D3DZB_TRUE alone would miss it.
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2, D3DZB_FORCE_DWORD = 0x7FFFFFFF };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3, D3DFILL_FORCE_DWORD = 0x7FFFFFFF };
enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3, D3DSHADE_FORCE_DWORD = 0x7FFFFFFF };

// Factors applied to the source and destination colours before D3DBLENDOP joins them. Plain
// transparency uses SRCALPHA and INVSRCALPHA: a source of 200 with alpha 0.25 over 100 gives 50 +
// 75 = 125.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DBLENDOP : DWORD {
    D3DBLENDOP_ADD = 1,
    // Source minus destination; REVSUBTRACT is destination minus source. Swapping the two darkens
    // where the other one lights.
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
    D3DBLENDOP_FORCE_DWORD = 0x7FFFFFFF
};

// Names the winding that is thrown away, not the one that is kept. Numbering starts at 1, so a
// zeroed variable is not a valid mode.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3, D3DCULL_FORCE_DWORD = 0x7FFFFFFF };

// The incoming value stands on the left: LESSEQUAL passes when new <= stored. The matching
// capability bit is 1 << (value - 1), so LESSEQUAL, 4, has bit 0x8.
enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
    D3DCMP_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DFOGMODE : DWORD { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3, D3DFOG_FORCE_DWORD = 0x7FFFFFFF };

enum D3DSTENCILOP : DWORD {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    // REPLACE writes the value of D3DRS_STENCILREF.
    D3DSTENCILOP_REPLACE = 3,
    // The SAT pair stops at the ends of the range, while INCR and DECR wrap. With 8 bits, 255
    // stays 255 under INCRSAT and becomes 0 under INCR.
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
    D3DSTENCILOP_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2, D3DMCS_FORCE_DWORD = 0x7FFFFFFF };

// D3DRS_WRAP0..7 bits.
#define D3DWRAP_U 0x00000001
#define D3DWRAP_V 0x00000002
#define D3DWRAP_W 0x00000004
// The same bits as D3DWRAP_U, V and W under coordinate numbers, with a fourth one added.
#define D3DWRAPCOORD_0 0x00000001
#define D3DWRAPCOORD_1 0x00000002
#define D3DWRAPCOORD_2 0x00000004
#define D3DWRAPCOORD_3 0x00000008

// D3DRS_COLORWRITEENABLE bits.
#define D3DCOLORWRITEENABLE_RED 0x1
#define D3DCOLORWRITEENABLE_GREEN 0x2
#define D3DCOLORWRITEENABLE_BLUE 0x4
#define D3DCOLORWRITEENABLE_ALPHA 0x8

// Slots for SetTextureStageState. Addressing and filtering belong to the stage here, not to the
// texture, so they stay in force when another texture is set.
enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    // The bump matrix, luminance scale and offset are floats passed by their bits.
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    // Two fields in one value: the coordinate set in the low word and a D3DTSS_TCI generation mode
    // in the high word.
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_BORDERCOLOR = 15,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    // Also a float passed by its bits; negative values pick sharper levels.
    D3DTSS_MIPMAPLODBIAS = 19,
    // Index of the largest level that may be used: 0 allows the full size, 1 starts at half size.
    D3DTSS_MAXMIPLEVEL = 20,
    D3DTSS_MAXANISOTROPY = 21,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_ADDRESSW = 25,
    // Third argument, placed after the others in number. It serves the operations with three
    // inputs, such as MULTIPLYADD and LERP.
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    // Chooses between D3DTA_CURRENT and D3DTA_TEMP as the place where the stage writes its result.
    D3DTSS_RESULTARG = 28,
    D3DTSS_FORCE_DWORD = 0x7FFFFFFF
};

// D3DTSS_TEXCOORDINDEX generation flags (high word).
#define D3DTSS_TCI_PASSTHRU 0x00000000
#define D3DTSS_TCI_CAMERASPACENORMAL 0x00010000
// Combined with a set number by OR: 0x00020000 | 1 generates coordinates from the camera-space
// position and keeps index 1 in the low word.
#define D3DTSS_TCI_CAMERASPACEPOSITION 0x00020000
#define D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR 0x00030000

enum D3DTEXTUREOP : DWORD {
    // The first stage with this colour operation ends the chain, so later stages have no effect
    // whatever their states are.
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    // Doubles the product, then clamps: 0.5 * 0.5 gives 0.5 instead of 0.25, which lets a light
    // map brighten as well as darken.
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    // Adds with a bias of -0.5, so an argument of 0.5 leaves the other one unchanged.
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    // Treats both colours as signed vectors, stored as 0 to 1 around 0.5. Two inputs of (0.5, 0.5,
    // 1) give 4 * (0.5 * 0.5) = 1, full light.
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
    D3DTOP_FORCE_DWORD = 0x7FFFFFFF
};

// Texture-stage arguments.
#define D3DTA_SELECTMASK 0x0000000f
// Values 0 to 5 are a number under D3DTA_SELECTMASK, not separate flags, so they must be compared
// after masking.
#define D3DTA_DIFFUSE 0x00000000
#define D3DTA_CURRENT 0x00000001
#define D3DTA_TEXTURE 0x00000002
#define D3DTA_TFACTOR 0x00000003
#define D3DTA_SPECULAR 0x00000004
#define D3DTA_TEMP 0x00000005
// Modifiers sit above the selector and are added by OR: TEXTURE | COMPLEMENT is 0x12 and reads one
// minus the texel.
#define D3DTA_COMPLEMENT 0x00000010
#define D3DTA_ALPHAREPLICATE 0x00000020

enum D3DTEXTUREFILTERTYPE : DWORD {
    // As the mip filter this turns mipmapping off, so the base level is sampled at any distance.
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_FLATCUBIC = 4,
    D3DTEXF_GAUSSIANCUBIC = 5,
    D3DTEXF_FORCE_DWORD = 0x7FFFFFFF
};

// How coordinates outside 0 to 1 are folded back: 1.25 becomes 0.25 with WRAP, 0.75 with MIRROR
// and 1 with CLAMP.
enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
    D3DTADDRESS_FORCE_DWORD = 0x7FFFFFFF
};

enum D3DLIGHTTYPE : DWORD { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3, D3DLIGHT_FORCE_DWORD = 0x7FFFFFFF };

// Flexible vertex format bits.
#define D3DFVF_RESERVED0 0x001
// Bits 1 to 3 form one number, not flags. XYZB1 is 6, which contains the bits of both XYZ and
// XYZRHW, so mask first and then compare for equality.
#define D3DFVF_POSITION_MASK 0x00E
#define D3DFVF_XYZ 0x002
// Positions already in screen space with 1/w as fourth value, so they bypass transform and
// lighting.
#define D3DFVF_XYZRHW 0x004
// The digit counts the blend weights after the position, four bytes each: XYZB1 takes 12 + 4 = 16
// bytes.
#define D3DFVF_XYZB1 0x006
#define D3DFVF_XYZB2 0x008
#define D3DFVF_XYZB3 0x00a
#define D3DFVF_XYZB4 0x00c
#define D3DFVF_XYZB5 0x00e
#define D3DFVF_NORMAL 0x010
#define D3DFVF_PSIZE 0x020
#define D3DFVF_DIFFUSE 0x040
#define D3DFVF_SPECULAR 0x080
// A count, read as (fvf & 0xF00) >> 8. XYZ | NORMAL | TEX1 is 0x112 and, with two floats a
// coordinate set, describes 12 + 12 + 8 = 32 bytes.
#define D3DFVF_TEXCOUNT_MASK 0xf00
#define D3DFVF_TEXCOUNT_SHIFT 8
#define D3DFVF_TEX0 0x000
#define D3DFVF_TEX1 0x100
#define D3DFVF_TEX2 0x200
#define D3DFVF_TEX3 0x300
#define D3DFVF_TEX4 0x400
#define D3DFVF_TEX5 0x500
#define D3DFVF_TEX6 0x600
#define D3DFVF_TEX7 0x700
#define D3DFVF_TEX8 0x800
// Says that the last blend weight holds four byte-sized matrix indices instead of a float.
#define D3DFVF_LASTBETA_UBYTE4 0x1000
#define D3DFVF_RESERVED2 0xE000

// Usage, lock, clear, creation and present flags.
#define D3DUSAGE_RENDERTARGET 0x00000001L
#define D3DUSAGE_DEPTHSTENCIL 0x00000002L
// A promise by the caller not to read the buffer back.
#define D3DUSAGE_WRITEONLY 0x00000008L
#define D3DUSAGE_SOFTWAREPROCESSING 0x00000010L
#define D3DUSAGE_DONOTCLIP 0x00000020L
#define D3DUSAGE_POINTS 0x00000040L
#define D3DUSAGE_RTPATCHES 0x00000080L
#define D3DUSAGE_NPATCHES 0x00000100L
// Meant for buffers refilled often; D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE belong to buffers
// created with it.
#define D3DUSAGE_DYNAMIC 0x00000200L

#define D3DLOCK_READONLY 0x00000010L
#define D3DLOCK_NOSYSLOCK 0x00000800L
// A promise not to touch data that earlier draws still use, which lets the lock return without
// waiting. Breaking it corrupts those draws.
#define D3DLOCK_NOOVERWRITE 0x00001000L
// Gives up the old contents, so the caller must write again whatever it still needs.
#define D3DLOCK_DISCARD 0x00002000L
#define D3DLOCK_NO_DIRTY_UPDATE 0x00008000L

#define D3DCLEAR_TARGET 0x00000001L
// Clear flags combine by OR; asking for depth or stencil requires a depth-stencil surface that has
// that part.
#define D3DCLEAR_ZBUFFER 0x00000002L
#define D3DCLEAR_STENCIL 0x00000004L

#define D3DCREATE_FPU_PRESERVE 0x00000002L
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
// Software, hardware and mixed vertex processing exclude one another: CreateDevice expects one of
// the three, while the flags above them can be added.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L

#define D3DPRESENTFLAG_LOCKABLE_BACKBUFFER 0x00000001
#define D3DPRESENT_RATE_DEFAULT 0x00000000
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000L
#define D3DPRESENT_INTERVAL_ONE 0x00000001L
#define D3DPRESENT_INTERVAL_TWO 0x00000002L
// Presents without waiting for the vertical blank. It uses the top bit, so it must be kept in an
// unsigned type.
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000L

#define D3DSGR_NO_CALIBRATION 0x00000000L
#define D3DSGR_CALIBRATE 0x00000001L
#define D3DCURSOR_IMMEDIATE_UPDATE 0x00000001L
#define D3DENUM_NO_WHQL_LEVEL 0x00000002L
#define D3DADAPTER_DEFAULT 0
// One bit for each plane fits the DWORD of D3DRS_CLIPPLANEENABLE.
#define D3DMAXUSERCLIPPLANES 32

// ---------------------------------------------------------------------------
// Capability bits (D3DCAPS8)
// ---------------------------------------------------------------------------

#define D3DCAPS_READ_SCANLINE 0x00020000L
#define D3DCAPS2_NO2DDURING3DSCENE 0x00000002L
#define D3DCAPS2_FULLSCREENGAMMA 0x00020000L
#define D3DCAPS2_CANRENDERWINDOWED 0x00080000L
#define D3DCAPS2_CANCALIBRATEGAMMA 0x00100000L
#define D3DCAPS2_RESERVED 0x02000000L
#define D3DCAPS2_CANMANAGERESOURCE 0x10000000L
#define D3DCAPS2_DYNAMICTEXTURES 0x20000000L
#define D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD 0x00000020L

#define D3DCURSORCAPS_COLOR 0x00000001L
#define D3DCURSORCAPS_LOWRES 0x00000002L

#define D3DDEVCAPS_EXECUTESYSTEMMEMORY 0x00000010L
#define D3DDEVCAPS_EXECUTEVIDEOMEMORY 0x00000020L
#define D3DDEVCAPS_TLVERTEXSYSTEMMEMORY 0x00000040L
#define D3DDEVCAPS_TLVERTEXVIDEOMEMORY 0x00000080L
#define D3DDEVCAPS_TEXTURESYSTEMMEMORY 0x00000100L
#define D3DDEVCAPS_TEXTUREVIDEOMEMORY 0x00000200L
#define D3DDEVCAPS_DRAWPRIMTLVERTEX 0x00000400L
#define D3DDEVCAPS_CANRENDERAFTERFLIP 0x00000800L
#define D3DDEVCAPS_TEXTURENONLOCALVIDMEM 0x00001000L
#define D3DDEVCAPS_DRAWPRIMITIVES2 0x00002000L
#define D3DDEVCAPS_SEPARATETEXTUREMEMORIES 0x00004000L
#define D3DDEVCAPS_DRAWPRIMITIVES2EX 0x00008000L
#define D3DDEVCAPS_HWTRANSFORMANDLIGHT 0x00010000L
#define D3DDEVCAPS_CANBLTSYSTONONLOCAL 0x00020000L
#define D3DDEVCAPS_HWRASTERIZATION 0x00080000L
#define D3DDEVCAPS_PUREDEVICE 0x00100000L

#define D3DPMISCCAPS_MASKZ 0x00000002L
// Bit 3 + value of the D3DCULL mode, so CCW, 3, is bit 6 or 0x40.
#define D3DPMISCCAPS_CULLNONE 0x00000010L
#define D3DPMISCCAPS_CULLCW 0x00000020L
#define D3DPMISCCAPS_CULLCCW 0x00000040L
#define D3DPMISCCAPS_COLORWRITEENABLE 0x00000080L

#define D3DPRASTERCAPS_DITHER 0x00000001L
#define D3DPRASTERCAPS_ZTEST 0x00000010L
#define D3DPRASTERCAPS_MIPMAPLODBIAS 0x00002000L
#define D3DPRASTERCAPS_WFOG 0x00100000L

// Follows D3DCMPFUNC as 1 << (value - 1). The same bits describe both ZCmpCaps and AlphaCmpCaps.
#define D3DPCMPCAPS_NEVER 0x00000001L
#define D3DPCMPCAPS_LESS 0x00000002L
#define D3DPCMPCAPS_EQUAL 0x00000004L
#define D3DPCMPCAPS_LESSEQUAL 0x00000008L
#define D3DPCMPCAPS_GREATER 0x00000010L
#define D3DPCMPCAPS_NOTEQUAL 0x00000020L
#define D3DPCMPCAPS_GREATEREQUAL 0x00000040L
#define D3DPCMPCAPS_ALWAYS 0x00000080L

// Follows D3DBLEND as 1 << (value - 1): BOTHINVSRCALPHA is 13, so its bit is 0x1000. SrcBlendCaps
// and DestBlendCaps are read with the same bits.
#define D3DPBLENDCAPS_ZERO 0x00000001L
#define D3DPBLENDCAPS_ONE 0x00000002L
#define D3DPBLENDCAPS_SRCCOLOR 0x00000004L
#define D3DPBLENDCAPS_INVSRCCOLOR 0x00000008L
#define D3DPBLENDCAPS_SRCALPHA 0x00000010L
#define D3DPBLENDCAPS_INVSRCALPHA 0x00000020L
#define D3DPBLENDCAPS_DESTALPHA 0x00000040L
#define D3DPBLENDCAPS_INVDESTALPHA 0x00000080L
#define D3DPBLENDCAPS_DESTCOLOR 0x00000100L
#define D3DPBLENDCAPS_INVDESTCOLOR 0x00000200L
#define D3DPBLENDCAPS_SRCALPHASAT 0x00000400L
#define D3DPBLENDCAPS_BOTHSRCALPHA 0x00000800L
#define D3DPBLENDCAPS_BOTHINVSRCALPHA 0x00001000L

#define D3DPSHADECAPS_COLORGOURAUDRGB 0x00000008L
#define D3DPSHADECAPS_SPECULARGOURAUDRGB 0x00000200L
#define D3DPSHADECAPS_ALPHAGOURAUDBLEND 0x00004000L

#define D3DPTEXTURECAPS_PERSPECTIVE 0x00000001L
// A restriction, not an ability: when set, texture sides must be powers of two. SQUAREONLY is a
// restriction as well.
#define D3DPTEXTURECAPS_POW2 0x00000002L
#define D3DPTEXTURECAPS_ALPHA 0x00000004L
#define D3DPTEXTURECAPS_SQUAREONLY 0x00000020L
// Loosens POW2 when both are set: other sizes are then allowed under conditions, such as clamped
// addressing and no mipmaps.
#define D3DPTEXTURECAPS_NONPOW2CONDITIONAL 0x00000100L
#define D3DPTEXTURECAPS_MIPMAP 0x00004000L

// Minification, mip and magnification each have a group of bits, starting at bits 8, 16 and 24
// with the point filter.
#define D3DPTFILTERCAPS_MINFPOINT 0x00000100L
#define D3DPTFILTERCAPS_MINFLINEAR 0x00000200L
#define D3DPTFILTERCAPS_MIPFPOINT 0x00010000L
#define D3DPTFILTERCAPS_MIPFLINEAR 0x00020000L
#define D3DPTFILTERCAPS_MAGFPOINT 0x01000000L
#define D3DPTFILTERCAPS_MAGFLINEAR 0x02000000L

#define D3DPTADDRESSCAPS_WRAP 0x00000001L
#define D3DPTADDRESSCAPS_MIRROR 0x00000002L
#define D3DPTADDRESSCAPS_CLAMP 0x00000004L
#define D3DPTADDRESSCAPS_BORDER 0x00000008L
// Breaks the pattern of the bits above, which follow D3DTEXTUREADDRESS: it says that u and v may
// use different modes.
#define D3DPTADDRESSCAPS_INDEPENDENTUV 0x00000010L

#define D3DLINECAPS_TEXTURE 0x00000001L
#define D3DLINECAPS_ZTEST 0x00000002L
#define D3DLINECAPS_BLEND 0x00000004L
#define D3DLINECAPS_ALPHACMP 0x00000008L

// Follows D3DTEXTUREOP as 1 << (value - 1). DOTPRODUCT3 is 24, so its bit is 0x00800000.
#define D3DTEXOPCAPS_DISABLE 0x00000001L
#define D3DTEXOPCAPS_SELECTARG1 0x00000002L
#define D3DTEXOPCAPS_SELECTARG2 0x00000004L
#define D3DTEXOPCAPS_MODULATE 0x00000008L
#define D3DTEXOPCAPS_MODULATE2X 0x00000010L
#define D3DTEXOPCAPS_MODULATE4X 0x00000020L
#define D3DTEXOPCAPS_ADD 0x00000040L
#define D3DTEXOPCAPS_DOTPRODUCT3 0x00800000L

// Not a flag: the low word of FVFCaps is the number of texture coordinate sets a vertex may carry.
#define D3DFVFCAPS_TEXCOORDCOUNTMASK 0x0000ffffL
#define D3DFVFCAPS_DONOTSTRIPELEMENTS 0x00080000L

#define D3DVTXPCAPS_TEXGEN 0x00000001L
#define D3DVTXPCAPS_MATERIALSOURCE7 0x00000002L
#define D3DVTXPCAPS_DIRECTIONALLIGHTS 0x00000008L
#define D3DVTXPCAPS_POSITIONALLIGHTS 0x00000010L
#define D3DVTXPCAPS_LOCALVIEWER 0x00000020L

// The high word marks a vertex shader. Version 1.1 gives 0xFFFE0101, the first token the assembler
// writes for "vs.1.1".
constexpr DWORD D3DVS_VERSION(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
// Differs from the vertex form in the high word alone: 1.1 gives 0xFFFF0101.
constexpr DWORD D3DPS_VERSION(DWORD major, DWORD minor) { return 0xFFFF0000u | (major << 8) | minor; }

// ---------------------------------------------------------------------------
// Vertex-shader declaration tokens
// ---------------------------------------------------------------------------

enum D3DVSD_TOKENTYPE : DWORD {
    // The token type fills bits 29 to 31 of a declaration token and decides how the lower bits are
    // read.
    D3DVSD_TOKEN_NOP = 0,
    D3DVSD_TOKEN_STREAM = 1,
    D3DVSD_TOKEN_STREAMDATA = 2,
    D3DVSD_TOKEN_TESSELLATOR = 3,
    D3DVSD_TOKEN_CONSTMEM = 4,
    D3DVSD_TOKEN_EXT = 5,
    D3DVSD_TOKEN_END = 7,
    D3DVSD_FORCE_DWORD = 0x7FFFFFFF
};

// For the four float types the size is (type + 1) * 4 bytes, so FLOAT3 takes 12.
#define D3DVSDT_FLOAT1 0x00
#define D3DVSDT_FLOAT2 0x01
#define D3DVSDT_FLOAT3 0x02
#define D3DVSDT_FLOAT4 0x03
// The packed types take 4 bytes, apart from SHORT4, which takes 8.
#define D3DVSDT_D3DCOLOR 0x04
#define D3DVSDT_UBYTE4 0x05
#define D3DVSDT_SHORT2 0x06
#define D3DVSDT_SHORT4 0x07

// Input register numbers by convention: data declared for D3DVSDE_NORMAL is read as v3 in the
// shader.
#define D3DVSDE_POSITION 0
#define D3DVSDE_BLENDWEIGHT 1
#define D3DVSDE_BLENDINDICES 2
#define D3DVSDE_NORMAL 3
#define D3DVSDE_PSIZE 4
#define D3DVSDE_DIFFUSE 5
#define D3DVSDE_SPECULAR 6
#define D3DVSDE_TEXCOORD0 7
#define D3DVSDE_TEXCOORD1 8

// Starts the elements of one stream; the REG and SKIP tokens after it describe that stream's
// vertex in memory order. Stream 0 gives 0x20000000.
constexpr DWORD D3DVSD_STREAM(DWORD stream) { return ((DWORD)D3DVSD_TOKEN_STREAM << 29) | stream; }
// Loads the next element into an input register: register 3 as FLOAT3 gives 0x40020003.
constexpr DWORD D3DVSD_REG(DWORD reg, DWORD type) { return ((DWORD)D3DVSD_TOKEN_STREAMDATA << 29) | (type << 16) | reg; }
// Shares its token type with D3DVSD_REG, and bit 28 tells them apart. The gap is counted in
// DWORDs, so skipping 8 bytes is D3DVSD_SKIP(2) = 0x50020000.
constexpr DWORD D3DVSD_SKIP(DWORD dwords) { return ((DWORD)D3DVSD_TOKEN_STREAMDATA << 29) | 0x10000000u | (dwords << 16); }
// Must be followed by count * 4 values, which a reader has to step over as data. Register 4 with
// count 1 gives 0x80000000 | 0x02000000 | 4 = 0x82000004, as the assembler writes for "def c4".
constexpr DWORD D3DVSD_CONST(DWORD reg, DWORD count) { return ((DWORD)D3DVSD_TOKEN_CONSTMEM << 29) | (count << 25) | reg; }
constexpr DWORD D3DVSD_NOP() { return 0x00000000u; }
// Its top three bits equal D3DVSD_TOKEN_END. A declaration without it has no other mark of its
// length.
constexpr DWORD D3DVSD_END() { return 0xFFFFFFFFu; }

// ---------------------------------------------------------------------------
// Structures
// ---------------------------------------------------------------------------

typedef struct _D3DVECTOR {
    float x;
    float y;
    float z;
} D3DVECTOR;

typedef struct _D3DCOLORVALUE {
    // Floats in r, g, b, a order, unlike the packed D3DCOLOR, whose top byte is alpha.
    float r;
    float g;
    float b;
    float a;
} D3DCOLORVALUE;

typedef struct _D3DRECT {
    LONG x1;
    LONG y1;
    // The second corner lies outside the rectangle, so the width is x2 - x1.
    LONG x2;
    LONG y2;
} D3DRECT;

// Row-major, row vectors: translation in _41.._43.
typedef struct _D3DMATRIX {
    // Two views of the same sixteen floats: _41 is m[3][0], since names count from 1 and indices
    // from 0. Writing through one view changes the other.
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
} D3DMATRIX;
// Fails the build if padding ever creeps in, as callers may handle the matrix as 64 contiguous
// bytes.
static_assert(sizeof(D3DMATRIX) == 64, "D3DMATRIX is sixteen floats");

typedef struct _D3DVIEWPORT8 {
    DWORD X;
    DWORD Y;
    DWORD Width;
    DWORD Height;
    // Depth after projection, 0 to 1, is mapped into this range, so a zeroed structure would
    // flatten everything to depth 0. The usual values are 0 and 1.
    float MinZ;
    float MaxZ;
} D3DVIEWPORT8;

typedef struct _D3DMATERIAL8 {
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Ambient;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Emissive;
    // Specular sharpness: larger values give a smaller, harder highlight.
    float Power;
} D3DMATERIAL8;

typedef struct _D3DLIGHT8 {
    // Decides which members count: a directional light has no position or range, and the cone
    // angles belong to spot lights.
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse;
    D3DCOLORVALUE Specular;
    D3DCOLORVALUE Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range;
    float Falloff;
    // The three terms divide the light by a0 + a1 * d + a2 * d * d. With 0, 1, 0 a point at
    // distance 4 gets a quarter, and all zeros would divide by zero.
    float Attenuation0;
    float Attenuation1;
    float Attenuation2;
    // Full angles of the inner and outer cone in radians, with Theta no larger than Phi.
    float Theta;
    float Phi;
} D3DLIGHT8;

typedef struct _D3DCLIPSTATUS8 {
    DWORD ClipUnion;
    DWORD ClipIntersection;
} D3DCLIPSTATUS8;

typedef struct _D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
} D3DDISPLAYMODE;

typedef struct _D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
} D3DDEVICE_CREATION_PARAMETERS;

typedef struct _D3DPRESENT_PARAMETERS_ {
    // In windowed mode a zero width or height stands for the size of the window's client area.
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    // When set, AutoDepthStencilFormat must name a depth format; otherwise that member is not
    // used.
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
} D3DPRESENT_PARAMETERS;

// 256 entries per channel; 0..65535.
typedef struct _D3DGAMMARAMP {
    // Entries are 16 bits wide, so an identity ramp is i * 257: entry 255 gives 65535.
    WORD red[256];
    WORD green[256];
    WORD blue[256];
} D3DGAMMARAMP;

typedef struct _D3DRASTER_STATUS {
    BOOL InVBlank;
    UINT ScanLine;
} D3DRASTER_STATUS;

#define MAX_DEVICE_IDENTIFIER_STRING 512
typedef struct _D3DADAPTER_IDENTIFIER8 {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    LARGE_INTEGER DriverVersion; // HighPart = product.version, LowPart = sub-version.build
    DWORD VendorId;
    DWORD DeviceId;
    DWORD SubSysId;
    DWORD Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
} D3DADAPTER_IDENTIFIER8;

typedef struct _D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    // Size in bytes, which for compressed formats does not follow from Width * Height.
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
} D3DSURFACE_DESC;

typedef struct _D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    // Zero for buffers whose layout comes from a shader declaration instead of a vertex format.
    DWORD FVF;
} D3DVERTEXBUFFER_DESC;

typedef struct _D3DINDEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
} D3DINDEXBUFFER_DESC;

typedef struct _D3DLOCKED_RECT {
    INT Pitch; // bytes per row
    // Row y starts at pBits + y * Pitch. The pitch can be larger than the visible row, so rows
    // must be copied one at a time, and the pointer ends with the matching unlock.
    void* pBits;
} D3DLOCKED_RECT;

typedef struct _D3DCAPS8 {
    // Bit-mask members are tested with the capability bits defined above, while the members named
    // Max hold limits to compare with.
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps;
    DWORD Caps2;
    DWORD Caps3;
    // A mask of the D3DPRESENT_INTERVAL values, to be tested before asking for one of them.
    DWORD PresentationIntervals;
    DWORD CursorCaps;
    DWORD DevCaps;
    DWORD PrimitiveMiscCaps;
    DWORD RasterCaps;
    DWORD ZCmpCaps;
    DWORD SrcBlendCaps;
    DWORD DestBlendCaps;
    DWORD AlphaCmpCaps;
    DWORD ShadeCaps;
    DWORD TextureCaps;
    DWORD TextureFilterCaps;
    DWORD CubeTextureFilterCaps;
    DWORD VolumeTextureFilterCaps;
    DWORD TextureAddressCaps;
    DWORD VolumeTextureAddressCaps;
    DWORD LineCaps;
    DWORD MaxTextureWidth;
    DWORD MaxTextureHeight;
    DWORD MaxVolumeExtent;
    DWORD MaxTextureRepeat;
    DWORD MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft;
    float GuardBandTop;
    float GuardBandRight;
    float GuardBandBottom;
    float ExtentsAdjust;
    DWORD StencilCaps;
    DWORD FVFCaps;
    DWORD TextureOpCaps;
    // Stages and textures are separate limits: a card may chain more stages than it can sample
    // textures, so check both.
    DWORD MaxTextureBlendStages;
    DWORD MaxSimultaneousTextures;
    DWORD VertexProcessingCaps;
    DWORD MaxActiveLights;
    DWORD MaxUserClipPlanes;
    DWORD MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount;
    DWORD MaxVertexIndex;
    DWORD MaxStreams;
    DWORD MaxStreamStride;
    // Comparable as a number: the high word is the same for vertex shaders, so version >=
    // D3DVS_VERSION(1, 1) tests for support.
    DWORD VertexShaderVersion;
    // Number of four-float constant registers. The assembler's own check stops at 96 whatever is
    // reported here.
    DWORD MaxVertexShaderConst;
    DWORD PixelShaderVersion;
    float MaxPixelShaderValue;
} D3DCAPS8;

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------

struct IDirect3D8;
// Declared ahead because the interfaces name one another, such as CreateDevice returning a device
// that is defined further down.
struct IDirect3DDevice8;
struct IDirect3DResource8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DSurface8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;

// Interface identifiers, for QueryInterface.
extern const IID IID_IUnknown;
// Declared here and defined once elsewhere, so comparisons in QueryInterface see the same values
// in each source file.
extern const IID IID_IDirect3D8;
extern const IID IID_IDirect3DDevice8;
extern const IID IID_IDirect3DResource8;
extern const IID IID_IDirect3DBaseTexture8;
extern const IID IID_IDirect3DTexture8;
extern const IID IID_IDirect3DSurface8;
extern const IID IID_IDirect3DVertexBuffer8;
extern const IID IID_IDirect3DIndexBuffer8;

// The COM root: objects live while their reference count is above zero.
struct IUnknown {
    // Success hands out a counted reference, which the caller must release in addition to the one
    // it already holds.
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObj) = 0;
    virtual ULONG AddRef() = 0;
    // Returns the remaining count. After the caller's last Release its pointer must not be used
    // again.
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and lifetime stays with
    // the reference count.
    virtual ~IUnknown() = default;
};

// Used before a device exists: look up adapters, modes and formats, then create the device. The
// order of the methods is part of the interface, so new ones must not be put in between.
struct IDirect3D8 : IUnknown {
    virtual HRESULT RegisterSoftwareDevice(void* pInitializeFunction) = 0;
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER8* pIdentifier) = 0;
    virtual UINT GetAdapterModeCount(UINT Adapter) = 0;
    // Mode runs from 0 to GetAdapterModeCount - 1 for the same adapter.
    virtual HRESULT EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat,
                                    D3DFORMAT BackBufferFormat, BOOL Windowed) = 0;
    // Asks about one use of a format under a given display format; a yes for textures does not
    // cover render targets or depth surfaces.
    virtual HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                      D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
                                               BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType) = 0;
    // Needed besides CheckDeviceFormat: two formats may each be supported and still not work as a
    // pair.
    virtual HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                           D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT Adapter) = 0;
    // The parameters are passed by a writable pointer, so they must not be taken as unchanged
    // after the call.
    virtual HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                                 D3DPRESENT_PARAMETERS* pPresentationParameters,
                                 IDirect3DDevice8** ppReturnedDeviceInterface) = 0;
};

struct IDirect3DResource8 : IUnknown {
    // By COM convention the returned device carries a new reference, so the caller must release
    // it.
    virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
    virtual DWORD SetPriority(DWORD PriorityNew) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    // Chooses the most detailed level in use, 0 being full size; larger numbers save memory at the
    // cost of detail.
    virtual DWORD SetLOD(DWORD LODNew) = 0;
    virtual DWORD GetLOD() = 0;
    virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) = 0;
    // The level surface is returned with its own reference and needs its own Release, apart from
    // that of the texture.
    virtual HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) = 0;
    // Must be paired with UnlockRect for the same level before the texture is drawn with. A null
    // rectangle means the whole level.
    virtual HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
    virtual HRESULT UnlockRect(UINT Level) = 0;
    virtual HRESULT AddDirtyRect(const RECT* pDirtyRect) = 0;
};

// Surfaces are not resources in Direct3D 8: they belong to a device or a texture.
struct IDirect3DSurface8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** ppDevice) = 0;
    // Leads from a surface back to its owner, a texture or the device, depending on which
    // interface is asked for.
    virtual HRESULT GetContainer(REFIID riid, void** ppContainer) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* pDesc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    // Offset and size are in bytes; 0 for both locks the whole buffer. The pointer is valid until
    // Unlock.
    virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* pDesc) = 0;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
    virtual HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* pDesc) = 0;
};

// The device holds the current state, and draw calls use whatever was set last. A frame sets
// states and sources, draws between BeginScene and EndScene, then calls Present.
struct IDirect3DDevice8 : IUnknown {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT ResourceManagerDiscardBytes(DWORD Bytes) = 0;
    virtual HRESULT GetDirect3D(IDirect3D8** ppD3D8) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* pCaps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) = 0;
    virtual HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface8* pCursorBitmap) = 0;
    virtual void SetCursorPosition(int XScreenSpace, int YScreenSpace, DWORD Flags) = 0;
    virtual BOOL ShowCursor(BOOL bShow) = 0;
    // Restores a lost device or changes the mode. Default-pool resources must be released first,
    // and states have to be set again afterwards.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) = 0;
    virtual HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                            const void* pDirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) = 0;
    virtual HRESULT GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) = 0;
    virtual void SetGammaRamp(DWORD Flags, const D3DGAMMARAMP* pRamp) = 0;
    virtual void GetGammaRamp(D3DGAMMARAMP* pRamp) = 0;
    // Levels 0 asks for the full mip chain down to 1x1, which is 9 levels for 256x256.
    virtual HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DTexture8** ppTexture) = 0;
    // Length is in bytes: 100 vertices of 32 bytes need 3200.
    virtual HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                       IDirect3DVertexBuffer8** ppVertexBuffer) = 0;
    virtual HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                      IDirect3DIndexBuffer8** ppIndexBuffer) = 0;
    virtual HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                       BOOL Lockable, IDirect3DSurface8** ppSurface) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format,
                                              D3DMULTISAMPLE_TYPE MultiSample, IDirect3DSurface8** ppSurface) = 0;
    virtual HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) = 0;
    // Copies without stretching or converting, so both surfaces need the same format. Each source
    // rectangle pairs with the destination point at the same index.
    virtual HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                              IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) = 0;
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture8* pSourceTexture, IDirect3DBaseTexture8* pDestinationTexture) = 0;
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* pDestSurface) = 0;
    // Sets colour and depth surfaces together. The viewport has to be set again afterwards if it
    // should differ from the full target.
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // With Count 0 and null rectangles the whole viewport is cleared. Flags picks which of the
    // colour, depth and stencil values are used.
    virtual HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* pViewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* pViewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* pMaterial) = 0;
    virtual HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) = 0;
    virtual HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) = 0;
    virtual HRESULT LightEnable(DWORD Index, BOOL Enable) = 0;
    virtual HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) = 0;
    // Float states must be passed by bit pattern, for instance through memcpy into a DWORD.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) = 0;
    virtual HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) = 0;
    virtual HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) = 0;
    virtual HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) = 0;
    virtual HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) = 0;
    virtual HRESULT ValidateDevice(DWORD* pNumPasses) = 0;
    // Takes the number of primitives: 12 vertices drawn as a triangle list are 4.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) = 0;
    // MinIndex and NumVertices describe the range of vertices the indices touch, relative to the
    // base index given to SetIndices; too small a range is a caller error.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT MinIndex, UINT NumVertices,
                                         UINT StartIndex, UINT PrimitiveCount) = 0;
    // Draws from caller memory rather than a vertex buffer. It replaces stream 0, so
    // SetStreamSource is needed again before the next buffered draw.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                    const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                           UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                           const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) = 0;
    // pFunction takes the tokens from D3DXAssembleShader. Values from def lines arrive in the
    // separate constants buffer and must be placed in pDeclaration ahead of its end token.
    virtual HRESULT CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle,
                                       DWORD Usage) = 0;
    // One parameter for two things: a vertex format code for fixed-function drawing, or a handle
    // from CreateVertexShader.
    virtual HRESULT SetVertexShader(DWORD Handle) = 0;
    virtual HRESULT GetVertexShader(DWORD* pHandle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD Handle) = 0;
    // Counts registers of four floats, not floats or bytes: a matrix is 4. For "m4x4 oPos, v0, c2"
    // it fills c2 to c5, transposed when the matrix is built for row vectors.
    virtual HRESULT SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) = 0;
    virtual HRESULT GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) = 0;
    // Stride is the distance in bytes between vertices and must agree with the layout set by
    // SetVertexShader.
    virtual HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) = 0;
    virtual HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) = 0;
    // BaseVertexIndex is added to each index before the vertex is fetched: index 5 with base 100
    // reads vertex 105.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) = 0;
};

typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;
typedef IDirect3DResource8* LPDIRECT3DRESOURCE8;
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;
typedef IDirect3DSurface8* LPDIRECT3DSURFACE8;
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;

// Creates the Direct3D object; null unless sdkVersion is D3D_SDK_VERSION.
IDirect3D8* Direct3DCreate8(UINT SDKVersion);

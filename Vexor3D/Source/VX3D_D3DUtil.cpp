// Pixel-format mapping, Direct3D error texts and the two report forms.
#include "VX3D_D3DUtil.h"

#include "VX3D_Util.h"

// Maps pixel formats between Direct3D and the engine, and turns Direct3D result codes into
// readable reports. The two switches mirror each other over the same eight formats, so those
// survive a round trip unchanged. The report functions both take their wording from
// GetD3DErrorText, which searches a constant table, and differ in severity and in whether the
// source position is included.
VX3D_PixelFormat PixelFormatFromD3DFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R3G3B2: return VX3D_PIXELFORMAT_R3G3B2;
    case D3DFMT_R5G6B5: return VX3D_PIXELFORMAT_R5G6B5;
    case D3DFMT_X1R5G5B5: return VX3D_PIXELFORMAT_X1R5G5B5;
    case D3DFMT_R8G8B8: return VX3D_PIXELFORMAT_R8G8B8;
    case D3DFMT_X8R8G8B8: return VX3D_PIXELFORMAT_X8R8G8B8;
    case D3DFMT_A4R4G4B4: return VX3D_PIXELFORMAT_A4R4G4B4;
    case D3DFMT_A1R5G5B5: return VX3D_PIXELFORMAT_A1R5G5B5;
    case D3DFMT_A8R8G8B8: return VX3D_PIXELFORMAT_A8R8G8B8;
    default: return VX3D_PIXELFORMAT_INVALID;
    }
}

// Takes a plain int, so values outside the enum are possible and end in D3DFMT_UNKNOWN, as does
// VX3D_PIXELFORMAT_INVALID. D3DFMT_A8, for example, goes to invalid and comes back as unknown. A
// format added here needs its partner in the switch above.
D3DFORMAT D3DFormatFromPixelFormat(int format)
{
    switch (format)
    {
    case VX3D_PIXELFORMAT_R3G3B2: return D3DFMT_R3G3B2;
    case VX3D_PIXELFORMAT_R5G6B5: return D3DFMT_R5G6B5;
    case VX3D_PIXELFORMAT_X1R5G5B5: return D3DFMT_X1R5G5B5;
    case VX3D_PIXELFORMAT_R8G8B8: return D3DFMT_R8G8B8;
    case VX3D_PIXELFORMAT_X8R8G8B8: return D3DFMT_X8R8G8B8;
    case VX3D_PIXELFORMAT_A4R4G4B4: return D3DFMT_A4R4G4B4;
    case VX3D_PIXELFORMAT_A1R5G5B5: return D3DFMT_A1R5G5B5;
    case VX3D_PIXELFORMAT_A8R8G8B8: return D3DFMT_A8R8G8B8;
    default: return D3DFMT_UNKNOWN;
    }
}

namespace
{
struct ErrorText
{
    // Unsigned, so that failure codes compare as written: 0x80070057 is -2147024809 as a signed
    // HRESULT.
    uint32_t code;
    const char* text;
};

// Searched from the top and not sorted, so a new entry can go anywhere as long as its code is not
// listed yet.
const ErrorText kErrorTexts[] = {
    {0x00000000u, "No error occurred."},
    {0x88760869u, "The device cannot be reset."},
    {0x8876086Au, "This device does not support the queried technique."},
    {0x8876086Bu, "The requested device type is not valid."},
    {0x8876086Cu, "The method call is invalid. For example, a method's parameter may have an invalid value."},
    {0x88760868u, "The device is lost and cannot be restored at the current time, so rendering is not possible."},
    {0x88760822u, "The device does not support the specified texture filter."},
    {0x88760826u,
     "The current textures cannot be used simultaneously. This generally occurs when a multitexture device requires "
     "that all palletized textures simultaneously enabled also share the same palette."},
    {0x88760827u, "Internal driver error."},
    {0x88760866u, "The requested item was not found."},
    {0x88760867u, "There is more data available than the specified buffer size can hold."},
    {0x88760821u, "The currently set render states cannot be used together."},
    {0x88760818u, "The pixel format of the texture surface is not valid."},
    {0x88760819u, "The device does not support a specified texture-blending operation for color values."},
    {0x8876081Au, "The device does not support a specified texture-blending argument for color values."},
    {0x8876081Bu, "The device does not support a specified texture-blending operation for the alpha channel."},
    {0x8876081Cu, "The device does not support a specified texture-blending argument for the alpha channel."},
    {0x8876081Du, "The application is requesting more texture-filtering operations than the device supports."},
    {0x8876081Eu, "The current texture filters cannot be used together."},
    {0x8876081Fu, "The device does not support the specified texture factor value."},
    {0x8876017Cu, "Direct3D does not have enough display memory to perform the operation."},
    {0x80004005u, "An undetermined error occurred inside the Direct3D subsystem."},
    {0x8007000Eu, "Direct3D could not allocate sufficient memory to complete the call."},
    {0x80070057u, "An invalid parameter was passed to the returning function."},
};
}  // namespace

// Never returns null, and the strings are literals that the caller must not free. Only the exact
// code 0 reads as success; another success code such as S_FALSE (1) gets the fallback text.
const char* GetD3DErrorText(HRESULT result)
{
    const uint32_t code = static_cast<uint32_t>(result);
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    return "Unrecognized error value.";
}

// Does not test the result itself: passing 0 still raises an error report, ending in "No error
// occurred.", so callers check for failure first.
void ReportD3DError(const char* call, HRESULT result, const char* file, int line)
{
    VX3D_Error("file: %s, line: %i, method: %s : %s", file, line, call, GetD3DErrorText(result));
}

// Takes no file or line, so the call name is the only hint to where the result came from.
void ReportD3DWarning(const char* call, HRESULT result)
{
    VX3D_Warning("%s : %s", call, GetD3DErrorText(result));
}

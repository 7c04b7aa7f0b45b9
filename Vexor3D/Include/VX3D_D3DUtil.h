// Small pieces shared by every Direct3D 8 unit of the engine: the pixel-format
// mapping, the text of a Direct3D error code and the two report forms used
// after a failed Direct3D call.
#pragma once

#include "Platform/Direct3D8/Direct3D8.h"
#include "VX3D_PixelFormat.h"

// Eight engine formats map both ways; anything else is 255 / D3DFMT_UNKNOWN.
VX3D_PixelFormat PixelFormatFromD3DFormat(D3DFORMAT format);
D3DFORMAT D3DFormatFromPixelFormat(int format);

const char* GetD3DErrorText(HRESULT result);

// Error "file: %s, line: %i, method: %s : %s".
void ReportD3DError(const char* call, HRESULT result, const char* file, int line);
// Warning "%s : %s" (failures that are expected, such as device creation).
void ReportD3DWarning(const char* call, HRESULT result);

// Reports a failed call in the error form and gives back the result.
inline HRESULT CheckD3D(HRESULT result, const char* call, const char* file, int line)
{
    if (FAILED(result))
        ReportD3DError(call, result, file, line);
    return result;
}

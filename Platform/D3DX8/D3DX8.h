// D3DX8 stand-in: the matrix helpers and the vertex-shader assembler that the
// engine's camera and dot3 code call.
//
// D3DXMATRIX shares D3DMATRIX's layout (row-major, row vectors), so the two
// convert freely; the helpers return their output pointer as documented.
#pragma once

#include "Platform/Direct3D8/Direct3D8.h"

struct D3DXVECTOR3 : D3DVECTOR {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(float fx, float fy, float fz)
    {
        x = fx;
        y = fy;
        z = fz;
    }
    D3DXVECTOR3(const D3DVECTOR& v) : D3DVECTOR(v) {}
};

struct D3DXVECTOR4 {
    float x, y, z, w;
    D3DXVECTOR4() = default;
    D3DXVECTOR4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
};

struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() = default;
    D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
    explicit D3DXMATRIX(const float* values)
    {
        for (int i = 0; i < 16; ++i)
            m[i / 4][i % 4] = values[i];
    }
    D3DXMATRIX(float f11, float f12, float f13, float f14, float f21, float f22, float f23, float f24, float f31,
               float f32, float f33, float f34, float f41, float f42, float f43, float f44)
    {
        _11 = f11, _12 = f12, _13 = f13, _14 = f14;
        _21 = f21, _22 = f22, _23 = f23, _24 = f24;
        _31 = f31, _32 = f32, _33 = f33, _34 = f34;
        _41 = f41, _42 = f42, _43 = f43, _44 = f44;
    }
    float& operator()(UINT row, UINT col) { return m[row][col]; }
    float operator()(UINT row, UINT col) const { return m[row][col]; }
    operator float*() { return &_11; }
    operator const float*() const { return &_11; }
    D3DXMATRIX operator*(const D3DXMATRIX& other) const;
    D3DXMATRIX& operator*=(const D3DXMATRIX& other);
    bool operator==(const D3DXMATRIX& other) const;
    bool operator!=(const D3DXMATRIX& other) const { return !(*this == other); }
};
static_assert(sizeof(D3DXMATRIX) == sizeof(D3DMATRIX), "D3DXMATRIX must keep D3DMATRIX's layout");

typedef D3DXMATRIX* LPD3DXMATRIX;

// Out = M1 x M2 (M1 applies first for row vectors). Out may alias either input.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1, const D3DXMATRIX* pM2);
// Out = transpose of M. Out may alias M.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* pOut, const D3DXMATRIX* pM);
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* pOut);
// Left-handed perspective: fovy in radians, aspect = width / height, depth 0 at zn and 1 at zf.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, float fovy, float Aspect, float zn, float zf);
// Left-handed view matrix looking from Eye towards At with the given up direction.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye, const D3DXVECTOR3* pAt,
                               const D3DXVECTOR3* pUp);

// A reference-counted block of bytes (assembled code, constants, error text).
struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
typedef ID3DXBuffer* LPD3DXBUFFER;

extern const IID IID_ID3DXBuffer;

HRESULT D3DXCreateBuffer(DWORD NumBytes, LPD3DXBUFFER* ppBuffer);

#define D3DXASM_DEBUG 1
#define D3DXASM_SKIPVALIDATION 2

#define D3DXERR_INVALIDDATA MAKE_HRESULT(1, 0x876, 2905)

// Assembles a vs.1.1 shader source file into Direct3D 8 function tokens.
// On success *ppCompiledShader holds the tokens (ending with the end token);
// on failure *ppCompilationErrors (when asked for) holds the messages as text.
// The file name is in Windows form and is mapped like every other file name.
HRESULT D3DXAssembleShaderFromFileA(LPCSTR pSrcFile, DWORD Flags, LPD3DXBUFFER* ppConstants,
                                    LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors);
// The same from text in memory.
HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT SrcDataLen, DWORD Flags, LPD3DXBUFFER* ppConstants,
                           LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors);

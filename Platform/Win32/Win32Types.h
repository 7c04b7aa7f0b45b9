// Base types of the Win32 stand-in: integer widths, handles, the small
// geometry records, GUID, LARGE_INTEGER and the HRESULT family.
//
// Every other stand-in header (Win32.h, Direct3D8.h, D3DX8.h, the class
// library) builds on these. Widths follow the Windows ABI the engine was
// written for (LONG and DWORD are 32 bits even on LP64 Linux); the types that
// carry pointers (WPARAM, LPARAM, LRESULT, LONG_PTR) are pointer-wide.
#pragma once

#include <cstddef>
#include <cstdint>

// Calling conventions do not exist on this target.
#define WINAPI
#define CALLBACK
#define APIENTRY
#define STDMETHODCALLTYPE

#ifndef TRUE
// Compare results with FALSE and not with TRUE: BOOL is an int, and GetMessageA for one can also
// return -1.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260

// An int and not a C++ bool, so it can carry values beyond 0 and 1.
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef char CHAR;
typedef unsigned short WORD;
typedef unsigned short USHORT;
typedef short SHORT;
// Fixed at 32 bits through uint32_t; unsigned long would be 64 bits wide on LP64 Linux.
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef int INT;
typedef float FLOAT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
// Despite its name this is as wide as a pointer, which lets the word macros below take handles and
// LPARAM values without a cast that loses bits.
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef WORD ATOM;

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef WORD* LPWORD;

// Wide enough to carry a pointer or handle through a message, as WM_DROPFILES does with its HDROP
// and WM_CREATE with its CREATESTRUCTA.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

// Signed on purpose: the severity is the sign bit, so SUCCEEDED and FAILED only compare with zero.
typedef int32_t HRESULT;

// Handles are distinct pointer types so that mixing them up fails to compile.
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
#define VX_DECLARE_HANDLE(name)                                                                              \
    struct name##__                                                                                          \
    {                                                                                                        \
        int unused;                                                                                          \
    };                                                                                                       \
    typedef struct name##__* name
VX_DECLARE_HANDLE(HWND);
VX_DECLARE_HANDLE(HINSTANCE);
VX_DECLARE_HANDLE(HMONITOR);
VX_DECLARE_HANDLE(HDC);
VX_DECLARE_HANDLE(HICON);
VX_DECLARE_HANDLE(HMENU);
VX_DECLARE_HANDLE(HBRUSH);
VX_DECLARE_HANDLE(HDROP);
VX_DECLARE_HANDLE(HKEY);
VX_DECLARE_HANDLE(HRGN);
VX_DECLARE_HANDLE(HBITMAP);
VX_DECLARE_HANDLE(HFONT);
VX_DECLARE_HANDLE(HPEN);
#undef VX_DECLARE_HANDLE
// Cursors and icons share one type, so either can be passed where the other is expected.
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
// A void pointer, so brushes, fonts and pens convert to it implicitly; going back takes a cast.
typedef void* HGDIOBJ;

// All bits set, which differs from null. Code must test for the value that the particular call
// returns on failure.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

// Right and bottom are exclusive: width is right - left and height is bottom - top.
typedef struct tagRECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;
static_assert(sizeof(RECT) == 16, "RECT is four 32-bit values");

typedef struct tagPOINT
{
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE
{
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

// The field order and sizes leave no padding, which the assertion below pins at 16 bytes.
typedef struct _GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

// Compares field by field, the three integers first and then the eight bytes.
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}

// Both members share the same eight bytes. LowPart matches the low half of QuadPart only on a
// little-endian target.
typedef union _LARGE_INTEGER
{
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;
static_assert(sizeof(LARGE_INTEGER) == 8, "LARGE_INTEGER is 64 bits");

// A 64-bit count in two halves with 4-byte alignment; combine the halves by shifting and don't
// cast the address to a 64-bit pointer.
typedef struct _FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;

typedef struct _SECURITY_ATTRIBUTES
{
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Word and byte helpers.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
// The low byte comes first: MAKEWORD(0x34, 0x12) is 0x1234.
#define MAKEWORD(a, b) ((WORD)(((BYTE)(a)) | (((WORD)((BYTE)(b))) << 8)))
// Both halves are cut to 16 bits before they are joined, so a negative low part can't spill into
// the high one: MAKELONG(-1, 5) is 0x0005FFFF.
#define MAKELONG(a, b) ((LONG)(((WORD)(a)) | (((DWORD)((WORD)(b))) << 16)))
// The detour through DWORD stops sign extension to 64 bits: (0, -1) gives 0xFFFF0000 with the
// upper half clear.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))

// HRESULT: bit 31 severity, bits 16..26 facility, low 16 bits code.
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define FACILITY_NULL 0
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
// MAKE_HRESULT(1, 7, 5) gives 0x80070005, the value of E_ACCESSDENIED below. The code isn't
// masked, so it must fit in 16 bits.
#define MAKE_HRESULT(sev, fac, code)                                                                         \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define HRESULT_CODE(hr) ((hr)&0xFFFF)
#define HRESULT_FACILITY(hr) (((hr) >> 16) & 0x1fff)
#define HRESULT_SEVERITY(hr) (((hr) >> 31) & 0x1)

#define S_OK ((HRESULT)0)
// A success code as well: SUCCEEDED is true for it, so comparing with S_OK is not the same test.
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_NOINTERFACE ((HRESULT)0x80004002u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_ABORT ((HRESULT)0x80004004u)
#define E_FAIL ((HRESULT)0x80004005u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define E_ACCESSDENIED ((HRESULT)0x80070005u)
#define E_HANDLE ((HRESULT)0x80070006u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_INVALIDARG ((HRESULT)0x80070057u)

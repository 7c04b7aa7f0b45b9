// Shared pieces of the benchmarks that draw through the Direct3D 8 stand-in:
// the pre-transformed vertex they draw, a window and device to draw with, and
// the rasteriser's thread count for the length of one benchmark.
#pragma once

#include <stdlib.h>

#include <cstring>
#include <string>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Win32/Win32.h"

namespace standinbench {

struct Vertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

inline LRESULT CALLBACK BenchWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window of the class `name` and a windowed device on it with an X8R8G8B8
// back buffer of width x height, and a D16 depth buffer when `depth` is set.
struct BenchDevice {
    HWND window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;

    BenchDevice(const char* name, int width, int height, bool depth)
    {
        WNDCLASSA wc;
        std::memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = BenchWindowProc;
        wc.lpszClassName = name;
        RegisterClassA(&wc);
        window = CreateWindowExA(0, name, "bench", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr, nullptr,
                                 nullptr, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp;
        std::memset(&pp, 0, sizeof(pp));
        pp.BackBufferWidth = (UINT)width;
        pp.BackBufferHeight = (UINT)height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = depth ? TRUE : FALSE;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        if (d3d && d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device) !=
                       D3D_OK)
            device = nullptr;
    }
    ~BenchDevice()
    {
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
    }
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;
};

// Rasteriser threads for the benchmark's lifetime (VEXOR_RASTER_THREADS): 0 is the machine's cores.
struct RasterThreads {
    explicit RasterThreads(int n)
    {
        if (n > 0)
            setenv("VEXOR_RASTER_THREADS", std::to_string(n).c_str(), 1);
        else
            unsetenv("VEXOR_RASTER_THREADS");
    }
    ~RasterThreads() { unsetenv("VEXOR_RASTER_THREADS"); }
    RasterThreads(const RasterThreads&) = delete;
    RasterThreads& operator=(const RasterThreads&) = delete;
};

} // namespace standinbench

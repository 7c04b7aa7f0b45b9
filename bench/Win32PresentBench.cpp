// The Win32 stand-in's per-frame paths: presenting a finished frame to a
// headless window, and one message-loop pass that finds nothing to do.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Platform/Win32/InputScript.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"

namespace
{

LRESULT CALLBACK BenchProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registers the class and creates the window on the first call only; later calls return the same
// handle, so the benchmarks share one window.
HWND BenchWindow()
{
    static HWND hwnd = []
    {
        // Must come before the window is created. The final 0 keeps a value already set in the
        // environment.
        setenv("VEXOR_WINDOW", "headless", 0);
        VexorClearInputScript(0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = BenchProc;
        wc.lpszClassName = "Present Bench";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "Present Bench", "bench", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                               nullptr, nullptr);
    }();
    return hwnd;
}

void BM_PresentFrame(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    // Frames are 4:3, so 800 gives 600 and 1600 gives 1200, the second being larger than the 800 x
    // 600 window.
    const int height = width * 3 / 4;
    std::vector<uint32_t> frame(static_cast<size_t>(width) * static_cast<size_t>(height), 0x00336699u);
    HWND hwnd = BenchWindow();
    for (auto _ : state)
        benchmark::DoNotOptimize(VexorPresentFrame(hwnd, frame.data(), width, height, width));
    // Four bytes per pixel: 1920000 bytes per frame at width 800. The leading 64-bit cast keeps
    // the product from overflowing int.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 4);
}
BENCHMARK(BM_PresentFrame)->Arg(800)->Arg(1600);

void BM_IdlePeek(benchmark::State& state)
{
    // Called for its side effect, so that creating the window is not timed.
    BenchWindow();
    MSG msg;
    // PM_NOREMOVE leaves any message found in the queue.
    for (auto _ : state)
        benchmark::DoNotOptimize(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}
BENCHMARK(BM_IdlePeek);

void BM_AsyncKeyState(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetAsyncKeyState(VK_LEFT));
}
BENCHMARK(BM_AsyncKeyState);

} // namespace

BENCHMARK_MAIN();

// Frames per second of the viewer on the sample scene: the built program run
// headless with the fixed clock on content written by make-sample-content, the
// default model added and a few hundred frames drawn. Start-up is timed apart
// and taken out of the frame rate.
//
// The torus frame: the viewer showing the sample content's 40,000-triangle
// lit, textured torus at 800 x 600 and, after the display-mode key (F7)
// twice, at 1600 x 1200; on one rasteriser thread and on all. When
// VX3D_BENCH_VIEWER names another build's viewer, each case runs for that one
// too (label "paired"), on the same content in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Goes two levels up from the running executable, so /b/bench/x gives /b; without a readable /proc
// link it falls back to the working folder.
std::string BuildFolder()
{
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().parent_path().string();
}

int Spawn(const std::vector<std::string>& argv, const std::string& folder, const std::string& script,
          int threads = 0)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, 1);
            dup2(null, 2);
        }
        setenv("VEXOR_WINDOW", "headless", 1);
        setenv("VEXOR_CLOCK", "fixed:16", 1);
        setenv("VEXOR_DRIVE_C", folder.c_str(), 1);
        unsetenv("DISPLAY");
        if (!script.empty())
            setenv("VEXOR_INPUT", script.c_str(), 1);
        if (threads > 0)
            setenv("VEXOR_RASTER_THREADS", std::to_string(threads).c_str(), 1);
        else
            unsetenv("VEXOR_RASTER_THREADS");
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Content
{
    std::string folder;
    std::string viewer;
    std::string paired; // another build's viewer, or empty
    bool ready = false;
    Content()
    {
        char pattern[] = "/tmp/vx3d_viewer_bench_XXXXXX";
        if (const char* made = mkdtemp(pattern))
            folder = made;
        const std::string build = BuildFolder();
        viewer = build + "/Vexor3D/vexor3d-test";
        if (const char* other = getenv("VX3D_BENCH_VIEWER"))
            paired = other;
        ready = !folder.empty() && Spawn({build + "/tools/make-sample-content", folder}, folder, "") == 0;
    }
    ~Content()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    // `before` runs after the model is added, ahead of the timed frames.
    double TimeRun(int frames, const std::string& model = "", int threads = 0, const std::string& program = "",
                   const std::string& before = "")
    {
        const std::string script = folder + "/bench.input";
        std::ofstream(script) << "frames 2\nkey ADD\n" << before << "frames " << frames << "\nkey ESCAPE\n";
        std::vector<std::string> argv = {program.empty() ? viewer : program};
        if (!model.empty())
            argv.push_back(model);
        const auto start = std::chrono::steady_clock::now();
        const int status = Spawn(argv, folder, script, threads);
        const auto end = std::chrono::steady_clock::now();
        return status == 0 ? std::chrono::duration<double>(end - start).count() : -1.0;
    }
};

void BM_ViewerFramesPerSecond(benchmark::State& state)
{
    static Content content;
    if (!content.ready)
    {
        state.SkipWithError("make-sample-content or the viewer is missing");
        return;
    }
    const int frames = int(state.range(0));
    double frameSeconds = 0.0;
    for (auto _ : state)
    {
        const double base = content.TimeRun(0);
        const double full = content.TimeRun(frames);
        if (base < 0.0 || full < 0.0)
        {
            state.SkipWithError("the viewer did not end cleanly");
            return;
        }
        frameSeconds += full - base > 1e-6 ? full - base : 1e-6;
        state.SetIterationTime(full);
    }
    state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()) / frameSeconds);
}
BENCHMARK(BM_ViewerFramesPerSecond)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Milliseconds per frame of the viewer on the torus: range(0) the window width
// (800 or 1600), range(1) rasteriser threads (0 for the machine's cores),
// range(2) 1 for the paired viewer.
void BM_ViewerTorusFrame(benchmark::State& state)
{
    static Content content;
    if (!content.ready || !std::filesystem::exists(content.folder + "/VXM/torus.vxm"))
    {
        state.SkipWithError("make-sample-content, its torus or the viewer is missing");
        return;
    }
    const int frames = 200;
    const int threads = int(state.range(1));
    const std::string program = state.range(2) ? content.paired : content.viewer;
    // The display-mode key switches to 1024 x 768, then to 1600 x 1200.
    const std::string before = state.range(0) == 1600 ? "key F7\nframes 1\nkey F7\nframes 1\n" : "";
    state.SetLabel(state.range(2) ? "paired" : "this build");
    for (auto _ : state)
    {
        const double base = content.TimeRun(0, "torus.vxm", threads, program, before);
        const double full = content.TimeRun(frames, "torus.vxm", threads, program, before);
        if (base < 0.0 || full < 0.0)
        {
            state.SkipWithError("the viewer did not end cleanly");
            return;
        }
        state.SetIterationTime((full - base > 1e-6 ? full - base : 1e-6) / frames);
    }
}

void TorusFrameCases(benchmark::internal::Benchmark* b)
{
    const char* other = getenv("VX3D_BENCH_VIEWER");
    const int viewers = other && *other ? 2 : 1;
    for (int width : {800, 1600})
        for (int threads : {1, 0})
            for (int v = 0; v < viewers; ++v)
                b->Args({width, threads, v});
}
// One run of 200 frames an iteration (a run at 1600 x 1200 on one thread takes seconds): medians come
// from --benchmark_repetitions, pairs measured close together from --benchmark_enable_random_interleaving.
BENCHMARK(BM_ViewerTorusFrame)->Apply(TorusFrameCases)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();

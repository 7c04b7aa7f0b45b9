// Frames per second of the viewer on the sample scene: the built program run
// headless with the fixed clock on content written by make-sample-content, the
// default model added and a few hundred frames drawn. Start-up is timed apart
// and taken out of the frame rate.
//
// The torus frame: the viewer (800 x 600) showing the sample content's
// 40,000-triangle lit, textured torus, on one rasteriser thread and on all.
// VX3D_BENCH_VIEWER names another build's viewer to pair against on the same
// content.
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
    bool ready = false;
    Content()
    {
        char pattern[] = "/tmp/vx3d_viewer_bench_XXXXXX";
        if (const char* made = mkdtemp(pattern))
            folder = made;
        const std::string build = BuildFolder();
        const char* other = getenv("VX3D_BENCH_VIEWER");
        viewer = other && *other ? std::string(other) : build + "/Vexor3D/vexor3d-test";
        ready = !folder.empty() && Spawn({build + "/tools/make-sample-content", folder}, folder, "") == 0;
    }
    ~Content()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    double TimeRun(int frames, const std::string& model = "", int threads = 0)
    {
        const std::string script = folder + "/bench.input";
        std::ofstream(script) << "frames 2\nkey ADD\nframes " << frames << "\nkey ESCAPE\n";
        std::vector<std::string> argv = {viewer};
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

// Milliseconds per frame of the viewer on the torus: range(0) rasteriser threads, 0 for the machine's cores.
void BM_ViewerTorusFrame(benchmark::State& state)
{
    static Content content;
    if (!content.ready || !std::filesystem::exists(content.folder + "/VXM/torus.vxm"))
    {
        state.SkipWithError("make-sample-content, its torus or the viewer is missing");
        return;
    }
    const int frames = 200;
    const int threads = int(state.range(0));
    for (auto _ : state)
    {
        const double base = content.TimeRun(0, "torus.vxm", threads);
        const double full = content.TimeRun(frames, "torus.vxm", threads);
        if (base < 0.0 || full < 0.0)
        {
            state.SkipWithError("the viewer did not end cleanly");
            return;
        }
        state.SetIterationTime((full - base > 1e-6 ? full - base : 1e-6) / frames);
    }
}
BENCHMARK(BM_ViewerTorusFrame)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

BENCHMARK_MAIN();

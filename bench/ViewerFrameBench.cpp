// Frames per second of the viewer on the sample scene: the built program run
// headless with the fixed clock on content written by make-sample-content, the
// default model added and a few hundred frames drawn. Start-up is timed apart
// and taken out of the frame rate.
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

// Runs a program to its end in the given folder and returns its exit code, or -1 when the fork
// fails or a signal ended the child. argv[0] must be a path, since execv does not search PATH.
int Spawn(const std::vector<std::string>& argv, const std::string& folder, const std::string& script)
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
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers the child
        // copied from the benchmark process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Owns the scratch folder for the whole run: the constructor makes and fills it, the destructor
// removes it with everything in it.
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
        viewer = build + "/Vexor3D/vexor3d-test";
        // The folder is tested first, so the tool is not started without a place to write.
        ready = !folder.empty() && Spawn({build + "/tools/make-sample-content", folder}, folder, "") == 0;
    }
    ~Content()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    // Wall-clock seconds of one complete viewer run, start-up and exit included, or -1 when it did
    // not exit with 0.
    double TimeRun(int frames)
    {
        const std::string script = folder + "/bench.input";
        // The temporary stream closes at the end of this statement, so the script is on disk
        // before the viewer starts.
        std::ofstream(script) << "frames 2\nkey ADD\nframes " << frames << "\nkey ESCAPE\n";
        const auto start = std::chrono::steady_clock::now();
        const int status = Spawn({viewer}, folder, script);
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
        // The run with no extra frames is subtracted: 0.5 s against 2.0 s leaves 1.5 s for 300
        // frames, 200 per second. The floor keeps the divisor above zero when timing noise makes
        // the difference vanish.
        frameSeconds += full - base > 1e-6 ? full - base : 1e-6;
        // The reported time still includes start-up; only the fps counter leaves it out.
        state.SetIterationTime(full);
    }
    state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()) / frameSeconds);
}
// Manual time, because the work happens in child processes. Each of the three iterations launches
// the viewer twice.
BENCHMARK(BM_ViewerFramesPerSecond)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();

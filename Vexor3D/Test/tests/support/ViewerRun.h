// Runs the built viewer headless on sample content written for the test: a
// scratch folder filled by make-sample-content, an input script, the fixed
// clock, drive C: mapped to the folder. Gives the exit status, the program's
// output and the log; reads the BMP screenshot. RunSession drives the viewer
// step by step in a child of the test instead (support/ViewerSession.h).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Win32/Clock.h"
#include "Platform/Win32/tests/support/ScratchFolder.h"
#include "VX3D_TestApplication.h"
#include "ViewerSession.h"

namespace viewertest
{

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Bitmap
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A client pixel the mouse pointer was moved to.
struct Place
{
    int x, y;
};

// The places a script's "move X Y" lines take the pointer to.
inline std::vector<Place> MovesIn(const std::string& script)
{
    std::vector<Place> places;
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream words(line);
        std::string verb;
        Place p{};
        if (words >> verb && verb == "move" && words >> p.x >> p.y)
            places.push_back(p);
    }
    return places;
}

// Whether the cursor sprite (32 x 32 from its hot spot at the pointer) may
// cover the pixel when drawn at one of the places. The cursor thread takes
// the pointer to the device every 10 ms of real time, apart from the frames:
// a picture may show it at any place the pointer has been.
inline bool UnderCursor(const std::vector<Place>& places, int x, int y)
{
    for (const Place& p : places)
        if (x >= p.x - 2 && x < p.x + 34 && y >= p.y - 2 && y < p.y + 34)
            return true;
    return false;
}

// Pixels (0x00RRGGBB, rows of `width`) that differ below the status lines
// (whose texts name the model and the frame rate) and away from the cursor at
// `cursorPlaces`; -1 when the pictures are not the same size or are empty.
inline int DifferencesBelowStatus(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width,
                                  const std::vector<Place>& cursorPlaces = {})
{
    if (a.size() != b.size() || a.empty() || width <= 0)
        return -1;
    int different = 0;
    for (size_t i = size_t(120) * size_t(width); i < a.size(); ++i)
        different +=
            a[i] != b[i] && !UnderCursor(cursorPlaces, int(i % size_t(width)), int(i / size_t(width))) ? 1
                                                                                                       : 0;
    return different;
}
inline int DifferencesBelowStatus(const Bitmap& a, const Bitmap& b,
                                  const std::vector<Place>& cursorPlaces = {})
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    return DifferencesBelowStatus(a.pixels, b.pixels, a.width, cursorPlaces);
}

// An uncompressed 24- or 32-bit BMP; false for anything else.
inline bool ReadBMP(const std::string& path, Bitmap* out)
{
    const std::string b = ReadFile(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    auto u32 = [&b](size_t o)
    {
        return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 |
               uint32_t(uint8_t(b[o + 2])) << 16 | uint32_t(uint8_t(b[o + 3])) << 24;
    };
    const uint32_t offset = u32(10);
    const int width = int32_t(u32(18));
    const int rawHeight = int32_t(u32(22));
    const int bpp = uint8_t(b[28]) | (uint8_t(b[29]) << 8);
    if (width <= 0 || rawHeight == 0 || (bpp != 24 && bpp != 32))
        return false;
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    const size_t stride = (size_t(width) * size_t(bpp / 8) + 3) & ~size_t(3);
    if (offset + stride * size_t(height) > b.size())
        return false;
    out->width = width;
    out->height = height;
    out->pixels.assign(size_t(width) * size_t(height), 0);
    for (int y = 0; y < height; ++y)
    {
        const int row = rawHeight > 0 ? height - 1 - y : y;
        const size_t base = offset + stride * size_t(row);
        for (int x = 0; x < width; ++x)
        {
            const size_t p = base + size_t(x) * size_t(bpp / 8);
            out->pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(uint8_t(b[p + 2])) << 16 |
                                                                 uint32_t(uint8_t(b[p + 1])) << 8 |
                                                                 uint32_t(uint8_t(b[p]));
        }
    }
    return true;
}

class ViewerRun
{
public:
    // make-sample-content into the folder; true on success.
    bool WriteContent()
    {
        return Spawn({std::string(VX3D_BINARY_DIR) + "/tools/make-sample-content", Folder()}, "") == 0;
    }

    // Runs the viewer with the script; returns its exit status (-1 when it did not exit normally).
    int Run(const std::string& script, const std::vector<std::string>& arguments = {})
    {
        if (!m_scratch.Made())
            return -1;
        const std::string scriptPath = Folder() + "/test.input";
        std::ofstream(scriptPath, std::ios::binary) << script;
        std::vector<std::string> argv = {std::string(VX3D_BINARY_DIR) + "/Vexor3D/vexor3d-test"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return Spawn(argv, scriptPath);
    }

    // Runs the viewer on the script file at scriptPath as it stands (missing or
    // unreadable, say).
    int RunScriptFile(const std::string& scriptPath)
    {
        return Spawn({std::string(VX3D_BINARY_DIR) + "/Vexor3D/vexor3d-test"}, scriptPath);
    }

    // Runs the viewer's entry in a child of this process, after `prepare` has
    // set up the emulated machine there (a second adapter, say).
    template <class Prepare> int RunInProcess(const std::string& script, Prepare prepare)
    {
        if (!m_scratch.Made())
            return -1;
        const std::string scriptPath = Folder() + "/test.input";
        std::ofstream(scriptPath, std::ios::binary) << script;
        return InChild(scriptPath, [&] {
            prepare();
            const int status = RunViewer("");
            std::fflush(nullptr);
            _exit(status);
        });
    }

    // Runs `body`(session, facts) in a child of this process inside the folder;
    // the body drives a ViewerSession and notes what it saw in `facts`, which
    // Facts() gives afterwards. Returns the child's exit status.
    template <class Body> int RunSession(Body body)
    {
        if (!m_scratch.Made())
            return -1;
        const std::string factsPath = Folder() + "/facts.txt";
        std::remove(factsPath.c_str());
        const int status = InChild("", [&] {
            std::vector<std::string> facts;
            {
                ViewerSession session;
                body(session, facts);
            }
            std::ofstream out(factsPath, std::ios::binary);
            for (const std::string& fact : facts)
                out << fact << "\n";
            out.close();
            std::fflush(nullptr);
            _exit(0);
        });
        m_facts.clear();
        std::istringstream in(ReadFile(factsPath));
        for (std::string line; std::getline(in, line);)
            m_facts.push_back(line);
        return status;
    }
    // RunSession with the viewer started first; the body runs only when it starts.
    template <class Body> int RunStartedSession(Body body)
    {
        return RunSession(
            [&](ViewerSession& viewer, std::vector<std::string>& facts)
            {
                if (viewer.Start())
                    body(viewer, facts);
                else
                    facts.push_back("the viewer did not start");
            });
    }
    const std::vector<std::string>& Facts() const { return m_facts; }

    std::string Log() const { return ReadFile(Folder() + "/Vexor3D Test Log.txt"); }
    const std::string& Output() const { return m_output; }
    std::string Path(const std::string& name) const { return Folder() + "/" + name; }
    const std::string& Folder() const { return m_scratch.Path(); }

    // Where a text appears in the log (npos when it does not).
    size_t Find(const std::string& text, size_t from = 0) const { return Log().find(text, from); }

private:
    int Spawn(const std::vector<std::string>& argv, const std::string& script)
    {
        return InChild(script, [&] {
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        });
    }

    // Runs `child` in a forked process inside the folder, headless on the fixed
    // clock, with its output captured; `child` never returns. Returns the exit
    // status (-1 when it did not exit normally or was killed).
    template <class Child> int InChild(const std::string& script, Child child)
    {
        if (!m_scratch.Made())
            return -1;
        const std::string outputPath = Folder() + "/output.txt";
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid < 0)
            return -1;
        if (pid == 0)
        {
            if (chdir(Folder().c_str()) != 0)
                _exit(126);
            const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
            setenv("VEXOR_WINDOW", "headless", 1);
            setenv("VEXOR_CLOCK", "fixed:16", 1);
            setenv("VEXOR_DRIVE_C", Folder().c_str(), 1);
            unsetenv("DISPLAY");
            if (!script.empty())
                setenv("VEXOR_INPUT", script.c_str(), 1);
            else
                unsetenv("VEXOR_INPUT");
            // The clock started in this test's process before the fork (static
            // timers read it): let it read VEXOR_CLOCK again, as a fresh viewer would.
            VexorClockReset();
            child();
            _exit(127);
        }
        // A run that has not ended after two minutes will not: it is killed.
        int status = 0;
        pid_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        m_output = ReadFile(outputPath);
        return done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testsupport::ScratchFolder m_scratch{"vx3d_viewer", testsupport::ScratchFolder::Enter::No};
    std::string m_output;
    std::vector<std::string> m_facts;
};

// Lines of the log, each of which must end in CR LF.
inline std::vector<std::string> LogLines(const std::string& log, bool* allCRLF)
{
    std::vector<std::string> lines;
    *allCRLF = true;
    size_t start = 0;
    while (start < log.size())
    {
        const size_t end = log.find('\n', start);
        if (end == std::string::npos)
        {
            *allCRLF = false;
            lines.push_back(log.substr(start));
            break;
        }
        if (end == start || log[end - 1] != '\r')
            *allCRLF = false;
        lines.push_back(log.substr(start, end > start ? end - start - 1 : 0));
        start = end + 1;
    }
    return lines;
}

inline bool HasSanitizerReport(const std::string& output)
{
    return output.find("AddressSanitizer") != std::string::npos ||
           output.find("runtime error:") != std::string::npos ||
           output.find("LeakSanitizer") != std::string::npos;
}

} // namespace viewertest

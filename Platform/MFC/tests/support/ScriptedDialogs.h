// Test helpers: run the stand-in's dialogs in this process from an input
// script, in a scratch folder, and read back the dialog log.
#pragma once

#include "Platform/MFC/DialogFrontEnd.h"
#include "Platform/Win32/tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace afxtest
{
// A fresh folder that becomes the working folder; the old one comes back at the end.
class ScratchFolder : public testsupport::ScratchFolder
{
public:
    ScratchFolder() : testsupport::ScratchFolder("vx3d-mfc") {}
};

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> ReadLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Points VEXOR_INPUT at a script with these lines and VEXOR_DIALOG_LOG at
// "dialog.log" in the working folder; the next dialog reads them afresh.
inline void UseScript(const std::string& lines)
{
    WriteFile("script.input", lines);
    std::filesystem::remove("dialog.log");
    setenv("VEXOR_INPUT", "script.input", 1);
    setenv("VEXOR_DIALOG_LOG", "dialog.log", 1);
    afx::ResetFrontEnd();
}

inline std::vector<std::string> DialogLogLines()
{
    return ReadLines("dialog.log");
}

inline bool LogHas(const std::string& start)
{
    for (const std::string& line : DialogLogLines())
        if (line.compare(0, start.size(), start) == 0)
            return true;
    return false;
}
} // namespace afxtest

// A scratch folder for one test, shared by the tests of every layer.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport
{

// A fresh folder "<temporary folder>/<name>_XXXXXX", by default the working
// folder while it lives (relative paths resolve there), removed with all it
// holds at the end. Only a folder this object made is ever removed: when none
// can be made (a full disk, say) the test fails, nothing is entered and
// nothing is removed.
class ScratchFolder
{
public:
    enum class Enter
    {
        No,
        Yes
    };

    explicit ScratchFolder(const std::string& name = "vx3d_test", Enter enter = Enter::Yes)
    {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / (name + "_XXXXXX")).string();
        if (ec || !mkdtemp(pattern.data()))
        {
            ADD_FAILURE() << "no scratch folder " << pattern << ": " << std::strerror(errno);
            return;
        }
        m_path = pattern;
        if (enter == Enter::No)
            return;
        const std::filesystem::path previous = std::filesystem::current_path(ec);
        if (!ec)
            std::filesystem::current_path(m_path, ec);
        if (ec)
            ADD_FAILURE() << "cannot work in " << m_path << ": " << ec.message();
        else
            m_previous = previous;
    }
    ~ScratchFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ec;
        if (!m_previous.empty())
            std::filesystem::current_path(m_previous, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // False when no folder could be made; the test has failed then.
    bool Made() const { return !m_path.empty(); }
    // The folder's absolute path, empty when none was made.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::filesystem::path m_previous; // the working folder to go back to; empty when not entered
};

} // namespace testsupport

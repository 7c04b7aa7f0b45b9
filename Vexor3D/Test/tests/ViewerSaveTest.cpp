// F9 over an earlier file: a save that cannot be completed (full disk,
// file-size limit, unwritable folder) keeps the earlier file byte for byte,
// leaves nothing beside it and is reported; a save that can replaces it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Node.h"
#include "support/ViewerRun.h"

using viewertest::ViewerRun;
using viewertest::ViewerSession;

namespace
{
bool WriteProcFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// A tmpfs of this size on the folder, seen only by this process (a mount
// namespace of its own, in a user namespace when not allowed otherwise).
bool MountSmallDisk(const std::string& folder, const char* options)
{
    if (unshare(CLONE_NEWNS) != 0)
    {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, options) == 0;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

enum class Disk
{
    Roomy,     // a tmpfs with room for the model
    Full,      // a tmpfs too small for it
    SizeLimit, // the process may not write files that large
    ReadOnly,  // the folder cannot be written
};

struct Case
{
    const char* name;
    Disk disk;
    bool replaced;         // the save goes through
    const char* report;    // in the program's output; null: none
};

class ViewerSave : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_run.WriteContent()) << m_run.Output(); }
    ViewerRun m_run;
};
} // namespace

TEST_F(ViewerSave, AFailedSaveKeepsTheEarlierFileAndIsReported)
{
    const Case cases[] = {
        {"room enough", Disk::Roomy, true, nullptr},
        {"full disk", Disk::Full, false, "disk\\saved.vxm' (the disk is full)"},
        {"size limit", Disk::SizeLimit, false, "disk\\saved.vxm' (the file is too large)"},
        {"unwritable folder", Disk::ReadOnly, false, "disk\\saved.vxm'"},
    };
    const std::string disk = m_run.Path("disk");
    const std::string earlier = viewertest::ReadFile(m_run.Path("VXM/DEFAULT.VXM"));
    // The default model's file is larger than the room and the limit below.
    ASSERT_GT(std::filesystem::file_size(m_run.Path("VXM/testmodel.vxm")), 16000u);
    ASSERT_LT(earlier.size(), 4000u);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(disk);
        const int status = m_run.RunSession(
            [&](ViewerSession& viewer, std::vector<std::string>& facts)
            {
                if (c.disk != Disk::SizeLimit &&
                    !MountSmallDisk(disk, c.disk == Disk::Full ? "size=12k" : "size=1m"))
                {
                    facts.push_back("no disk");
                    return;
                }
                std::ofstream(disk + "/saved.vxm", std::ios::binary) << earlier;
                if (c.disk == Disk::ReadOnly &&
                    mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                {
                    facts.push_back("no disk");
                    return;
                }
                if (c.disk == Disk::SizeLimit)
                {
                    struct rlimit limit = {8192, 8192};
                    setrlimit(RLIMIT_FSIZE, &limit);
                }
                if (!viewer.Start())
                    return;
                viewer.Frames(2);
                viewer.Key(VK_ADD);
                viewer.Frames(2);
                // The default model is current, then saved over the earlier file.
                viewer.Key(VK_NEXT);
                viewer.Answer("c:\\disk\\saved.vxm");
                viewer.Key(VK_F9);
                viewer.Frames(2);
                const std::string now = viewertest::ReadFile(disk + "/saved.vxm");
                // A whole scene file of the model loads back with its mesh; a stump does not.
                VX3D_Database* back = now == earlier ? nullptr
                                                     : VX3D_GraphicsEngine::LoadDatabaseFile(
                                                           "c:\\disk\\saved.vxm", "VXM", 1.0f);
                const bool whole = back && back->GetRoot() && back->GetRoot()->GetName() &&
                                   std::string(back->GetRoot()->GetName()) == "sphere";
                facts.push_back(now == earlier ? "earlier" : whole ? "model" : "other");
                std::string names;
                for (const std::string& name : Names(disk))
                    names += name + " ";
                facts.push_back(names);
            });
        if (!m_run.Facts().empty() && m_run.Facts()[0] == "no disk")
        {
            std::cout << "[  SKIPPED ] " << c.name << ": no small disk can be mounted here\n";
            continue;
        }
        EXPECT_EQ(status, 0) << m_run.Output();
        ASSERT_EQ(m_run.Facts().size(), 2u) << m_run.Output();
        EXPECT_EQ(m_run.Facts()[0], c.replaced ? "model" : "earlier") << m_run.Output();
        // Nothing beside it: no temporary file, no stump.
        EXPECT_EQ(m_run.Facts()[1], "saved.vxm ");
        if (c.report)
            EXPECT_NE(m_run.Output().find(c.report), std::string::npos) << m_run.Output();
        else
            EXPECT_EQ(m_run.Output().find("// Vexor3D Error"), std::string::npos) << m_run.Output();
        // The log tells of no success either way: it holds the writer's own lines only.
        EXPECT_EQ(m_run.Log().find("Saved"), std::string::npos);
        std::filesystem::remove_all(disk);
    }
}

// -i keeps what the file had: its ACL and extended attributes; a hard link is replaced, as
// sed -i replaces it (the other name keeps the old text).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>

#include "cli_runner.h"

using namespace kawarin::test;

namespace {

// True only when the shell ran the command and it exited with status 0. A tool that is not
// installed makes the shell exit with 127, so it counts as a failure like any other.
bool run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

TEST(InPlaceMetadata, KeepsTheAclAndExtendedAttributes)
{
    TempFolder folder;
    const std::string file = folder / "f.txt";
    writeFile(file, "fox\n");
    writeFile(folder / "s", "fox\n");
    writeFile(folder / "r", "cat\n");
    ::chmod(file.c_str(), 0640);
    // The ACL is set after chmod because, on a file that has one, the group bits of chmod become
    // its mask: 0640 would then limit nobody to reading.
    if (!run("setfacl -m u:nobody:rw '" + file + "' 2>/dev/null") ||
        !run("setfattr -n user.note -v hello '" + file + "' 2>/dev/null"))
        GTEST_SKIP() << "no setfacl/setfattr, or this file system keeps no ACLs or user attributes";
    const std::string acl = output("getfacl -c '" + file + "'");
    // Without this, two empty outputs of getfacl would compare equal below and prove nothing.
    ASSERT_NE(acl.find("user:nobody:rw-"), std::string::npos) << acl;
    ASSERT_EQ(runCli({{"-q", "-s", "s", "-r", "r", "-i", "f.txt"}, "", {"LANG=C"}, folder.path()}).status, 0);
    EXPECT_EQ(readFile(file), "cat\n");
    EXPECT_EQ(output("getfacl -c '" + file + "'"), acl);
    // With --only-values the value comes without a name or a line end, so it can be compared
    // whole.
    EXPECT_EQ(output("getfattr --only-values -n user.note '" + file + "'"), "hello");
}

TEST(InPlaceMetadata, AHardLinkKeepsTheOldText)
{
    TempFolder folder;
    writeFile(folder / "f.txt", "fox\n");
    writeFile(folder / "s", "fox\n");
    writeFile(folder / "r", "cat\n");
    // Both names now lead to one inode. Writing into that inode would change other.txt too, so the
    // last expectation holds only if f.txt becomes a new file.
    ASSERT_EQ(::link((folder / "f.txt").c_str(), (folder / "other.txt").c_str()), 0);
    ASSERT_EQ(runCli({{"-q", "-s", "s", "-r", "r", "-i", "f.txt"}, "", {"LANG=C"}, folder.path()}).status, 0);
    EXPECT_EQ(readFile(folder / "f.txt"), "cat\n");
    EXPECT_EQ(readFile(folder / "other.txt"), "fox\n");
}

}  // namespace

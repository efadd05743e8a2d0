// kawarin-cli -i: files rewritten safely, or left alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "cli_runner.h"

using namespace kawarin::test;
namespace fs = std::filesystem;

namespace {

// GoogleTest makes a new fixture object for each test, so each has a folder of its own, and SetUp
// puts the lists there that turn old into new.
class InPlace : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(folder / "s.txt", "old\n");
        writeFile(folder / "r.txt", "new\n");
    }

    // The lists go before the test's own arguments. The working folder is the test's, so files can
    // be named briefly and the messages repeat those short names.
    CliResult run(std::vector<std::string> args, bool asNobody = false)
    {
        args.insert(args.begin(), {"-s", folder / "s.txt", "-r", folder / "r.txt"});
        CliRun cliRun{args};
        cliRun.folder = folder.path();
        cliRun.asNobody = asNobody;
        return runCli(cliRun);
    }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        // The order of a directory walk is unspecified. Hidden names are listed too, so a leftover
        // temporary file shows whatever its name.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
};

TEST_F(InPlace, RewritesKeepingModeAndLeavesNoTemporaryFile)
{
    writeFile(folder / "a.txt", "old one\r\nold two");
    ::chmod((folder / "a.txt").c_str(), 0640);
    const CliResult result = run({"-i", "a.txt"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(folder / "a.txt"), "new one\r\nnew two");
    // 0640 is neither the 0600 that mkstemp gives nor the usual 0644 of a new file, so it shows
    // that the mode was carried over.
    EXPECT_EQ(fs::status(folder / "a.txt").permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.txt", "r.txt", "s.txt"}));
}

TEST_F(InPlace, KeepsABackupWithTheSuffix)
{
    writeFile(folder / "a.txt", "old\n");
    writeFile(folder / "a.txt.bak", "an older backup\n");
    for (const auto& option : {std::vector<std::string>{"-i.bak"}, {"--in-place=.bak"}}) {
        // The round before left the new text here; without old text the file would count as
        // unchanged and no backup would be made.
        writeFile(folder / "a.txt", "old\n");
        std::vector<std::string> args = option;
        args.push_back("a.txt");
        EXPECT_EQ(run(args).status, 0);
        EXPECT_EQ(readFile(folder / "a.txt"), "new\n");
        EXPECT_EQ(readFile(folder / "a.txt.bak"), "old\n");
    }
}

TEST_F(InPlace, FollowsASymbolicLinkAndKeepsIt)
{
    fs::create_directory(folder / "real");
    writeFile(folder / "real/a.txt", "old\n");
    fs::create_symlink("real/a.txt", folder / "link.txt");
    EXPECT_EQ(run({"-i", "link.txt"}).status, 0);
    // Renaming a new file over the link's own name would leave a regular file here and the target
    // unchanged.
    EXPECT_TRUE(fs::is_symlink(folder / "link.txt"));
    EXPECT_EQ(readFile(folder / "real/a.txt"), "new\n");
}

TEST_F(InPlace, LeavesAnUnchangedFileUntouched)
{
    writeFile(folder / "a.txt", "nothing to do\n");
    // Both times are set far back, so that writing even the same bytes would show as a newer
    // modification time.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (folder / "a.txt").c_str(), past, 0);
    const auto links = fs::hard_link_count(folder / "a.txt");
    struct stat before {};
    ::stat((folder / "a.txt").c_str(), &before);
    EXPECT_EQ(run({"-i.bak", "a.txt"}).status, 0);
    struct stat after {};
    ::stat((folder / "a.txt").c_str(), &after);
    // The same inode means that no new file was renamed into place; the time below means that the
    // old one was not written to.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(fs::hard_link_count(folder / "a.txt"), links);
    EXPECT_FALSE(fs::exists(folder / "a.txt.bak"));
}

TEST_F(InPlace, RefusesWhatItCannotRewriteAndGoesOn)
{
    ::mkfifo((folder / "fifo").c_str(), 0644);
    // The file in here is writable by anyone, but the folder loses write permission once the file
    // is in it. What fails is then the creation of the temporary file beside it, not access to the
    // file itself.
    fs::create_directory(folder / "locked");
    writeFile(folder / "locked/a.txt", "old\n");
    ::chmod((folder / "locked/a.txt").c_str(), 0666);
    ::chmod((folder / "locked").c_str(), 0555);
    writeFile(folder / "b.txt", "old\n");
    ::chmod((folder / "b.txt").c_str(), 0666);
    // Root would pass over the folder's permissions, so the run drops to another user.
    const CliResult result = run({"-i", "fifo", "locked/a.txt", "b.txt"}, true);
    EXPECT_EQ(result.status, 2);
    // Files are worked side by side: their messages come in the order they finish.
    std::vector<std::string> messages;
    for (size_t at = 0, end; (end = result.err.find('\n', at)) != std::string::npos; at = end + 1)
        messages.push_back(result.err.substr(at, end - at));
    std::sort(messages.begin(), messages.end());
    // b.txt was root's: rewritten by another user, it becomes theirs, which they are told.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "kawarin-cli: b.txt: warning: the file's owner and group could not be kept: Operation not permitted",
                            "kawarin-cli: fifo: not a regular file; not edited in place",
                            "kawarin-cli: locked/a.txt: cannot create a temporary file in its folder: Permission denied",
                        }));
    EXPECT_EQ(readFile(folder / "locked/a.txt"), "old\n");
    EXPECT_EQ(readFile(folder / "b.txt"), "new\n");
}

TEST_F(InPlace, DiffChangesNothing)
{
    writeFile(folder / "a.txt", "old\n");
    const CliResult result = run({"-i", "--diff", "a.txt"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "--- a.txt\n+++ a.txt\n@@ -1,1 +1,1 @@\n-old\n+new\n");
    EXPECT_EQ(readFile(folder / "a.txt"), "old\n");
}

// Killed at any moment, the file is wholly old or wholly new, never a mix or a stub.
TEST_F(InPlace, KillNineLeavesTheFileWhole)
{
    std::string old;
    // The text comes to over 16 MB, so that a rewrite lasts long enough for a kill to land in its
    // midst.
    for (int i = 0; i < 400000; ++i)
        old += "an old line with old words, number " + std::to_string(i) + "\n";
    writeFile(folder / "big.txt", old);
    ASSERT_EQ(run({"-q", "-i", "big.txt"}).status, 0);
    const std::string renewed = readFile(folder / "big.txt");
    ASSERT_NE(renewed, old);
    // The delays spread the kill from startup onwards. Where each one lands depends on the
    // machine, so either content is accepted every time.
    for (const int delayMs : {0, 5, 20, 60, 120, 250}) {
        SCOPED_TRACE(delayMs);
        // An earlier round may have finished its rewrite, so the old content is put back.
        writeFile(folder / "big.txt", old);
        const int pid = startCli({"-q", "-j", "2", "-s", "s.txt", "-r", "r.txt", "-i", "big.txt"}, folder.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = readFile(folder / "big.txt");
        // EXPECT_TRUE on the comparison keeps a failure from printing both texts in full.
        EXPECT_TRUE(now == old || now == renewed) << "size " << now.size();
    }
}

}  // namespace

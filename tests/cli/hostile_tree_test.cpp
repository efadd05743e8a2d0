// kawarin-cli -i where the world does not hold still or cannot be trusted: closed standard
// descriptors, its own lists inside the tree, binary files, one file under two names, names
// swapped for links and files written by others while it works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "cli_runner.h"
#include "options.h"
#include "pair_lists.h"
#include "runner.h"

using namespace kawarin::test;
namespace cli = kawarin::cli;
namespace fs = std::filesystem;

namespace {

std::string numbered(const char* prefix, int number)
{
    std::string name = prefix;
    if (number < 10)
        name += '0';
    name += std::to_string(number);
    return name + ".txt";
}

/// Runs kawarin-cli in `folder` with the descriptors in `closed` closed; standard error, unless
/// closed, goes to a file whose text is returned in `err`.
int runWithClosed(const std::vector<int>& closed, const std::vector<std::string>& args, const std::string& folder,
                  std::string& err)
{
    const TempFolder io;
    std::vector<char*> argv = argumentVector(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int errFd = ::open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errFd < 0 || ::dup2(errFd, STDERR_FILENO) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::close(errFd);
        for (const int fd : closed)
            ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    err = readFile(io / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ClosedCase {
    const char* what;
    std::vector<int> closed;
    std::vector<std::string> args;
    int status;
    std::string err;
};

// Whatever is closed, no message ends up in a file being rewritten, and a text that cannot go
// where it should is an error.
TEST(ClosedDescriptors, NeverTakeAFileBeingRewrittenAndFailWhereTheyWereNeeded)
{
    const ClosedCase cases[] = {
        {"standard output and error, many files rewritten", {1, 2}, {"-s", "s", "-r", "r", "-R", "-i", "tree"}, 0, ""},
        {"all three, many files rewritten", {0, 1, 2}, {"-s", "s", "-r", "r", "-R", "-i", "-j", "4", "tree"}, 0, ""},
        {"standard output, which the text was to go to", {1}, {"-s", "s", "-r", "r", "tree/f01.txt"}, 2,
         "kawarin-cli: standard output: write error: Bad file descriptor\n"},
        {"standard input, which the text was to come from", {0}, {"-s", "s", "-r", "r"}, 2,
         "kawarin-cli: -: read error: Bad file descriptor\n"},
    };
    for (const ClosedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        fs::create_directory(folder / "tree");
        writeFile(folder / "s", "stone\n");
        writeFile(folder / "r", "rock\n");
        // A stray byte in each file: each gets a warning, from threads working side by side.
        for (int i = 1; i <= 40; ++i)
            writeFile(folder / ("tree/" + numbered("f", i)), std::string(100, 'x') + "\xFF stone\n");
        std::string err;
        EXPECT_EQ(runWithClosed(c.closed, c.args, folder.path(), err), c.status);
        if (c.closed.back() != 2) {
            EXPECT_TRUE(err.ends_with(c.err)) << err;
        }
        const bool rewritten = c.status == 0;
        for (int i = 1; i <= 40; ++i)
            ASSERT_EQ(readFile(folder / ("tree/" + numbered("f", i))),
                      std::string(100, 'x') + (rewritten ? "\xFF rock\n" : "\xFF stone\n")) << numbered("f", i);
    }
}

struct OwnListCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string text;  ///< what t.txt holds afterwards
};

// The lists a run reads are never what it writes: a walk passes over them, under any name, and
// naming one for rewriting is refused.
TEST(OwnLists, AreLeftOutOfWalksAndRefusedAsTargets)
{
    const OwnListCase cases[] = {
        {"a walk of the current folder", {"-p", "glossary.tsv", "-R", "-i"}, 0,
         "kawarin-cli: ./glossary.tsv: a list file of this run; left as it is\n"
         "kawarin-cli: files: 1 changed, 0 unchanged, 1 skipped, 0 failed", "ユーザー\n"},
        {"a hard link inside the walked folder", {"-p", "../glossary.tsv", "-R", "-i", "."}, 0,
         "kawarin-cli: ./link.tsv: a list file of this run; left as it is\n"
         "kawarin-cli: files: 1 changed, 0 unchanged, 1 skipped, 0 failed", "ユーザー\n"},
        {"named for rewriting", {"-q", "-p", "glossary.tsv", "-i", "./glossary.tsv", "t.txt"}, 2,
         "kawarin-cli: ./glossary.tsv: a list file of this run; not edited in place\n", "ユーザー\n"},
        {"a diff of the walk", {"-q", "-p", "glossary.tsv", "-R", "--diff"}, 0,
         "kawarin-cli: ./glossary.tsv: a list file of this run; left as it is\n", "ユーザ\n"},
    };
    for (const OwnListCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        writeFile(folder / "glossary.tsv", "ユーザ\tユーザー\n");
        writeFile(folder / "t.txt", "ユーザ\n");
        std::string at = folder.path();
        if (c.args[1] == "../glossary.tsv") {
            fs::create_directory(folder / "d");
            fs::create_hard_link(folder / "glossary.tsv", folder / "d/link.tsv");
            fs::rename(folder / "t.txt", folder / "d/t.txt");
            at = folder / "d";
        }
        const CliResult result = runCli({c.args, "", {"LANG=C"}, at});
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
        EXPECT_EQ(readFile(folder / "glossary.tsv"), "ユーザ\tユーザー\n");
        EXPECT_EQ(readFile(at + "/t.txt"), c.text);
    }
}

// A binary file named for rewriting is refused as a walk passes over it, unless bytes were asked for.
TEST(BinaryFiles, NamedForRewritingAreRefusedUnlessWorkedAsBytes)
{
    const TempFolder folder;
    writeFile(folder / "s", "IHDR\n");
    writeFile(folder / "r", "XXXX\n");
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20);
    writeFile(folder / "img.png", png);
    writeFile(folder / "t.txt", "IHDR\n");
    const CliResult refused = runCli({{"-q", "-s", "s", "-r", "r", "-i", "img.png", "t.txt"}, "", {"LANG=C"}, folder.path()});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "kawarin-cli: img.png: looks like a binary file (it holds a NUL byte); not edited in place "
                           "(-e bytes edits it as bytes)\n");
    EXPECT_EQ(readFile(folder / "img.png"), png);
    EXPECT_EQ(readFile(folder / "t.txt"), "XXXX\n");
    const CliResult asBytes = runCli({{"-q", "-s", "s", "-r", "r", "-e", "bytes", "-i", "img.png"}, "", {"LANG=C"}, folder.path()});
    EXPECT_EQ(asBytes.status, 0) << asBytes.err;
    EXPECT_EQ(readFile(folder / "img.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rXXXX\0\0\0\x10", 20));
}

// One file under two names is edited once, at its first naming, however many threads work:
// the name first given holds the text of one run to standard output.
TEST(SameFile, UnderTwoNamesIsEditedOnceWhateverTheThreads)
{
    const TempFolder lists;
    writeFile(lists / "s", "a\n");
    writeFile(lists / "r", "ab\n");
    const CliResult once = runCli({{"-s", lists / "s", "-r", lists / "r"}, "a a a\n"});
    ASSERT_EQ(once.status, 0);
    const std::vector<std::vector<std::string>> namings = {{"f", "f"}, {"f", "./f", "g"}, {"g", "-R", "."}};
    for (const std::string jobs : {"1", "2", "8"}) {
        for (const std::vector<std::string>& names : namings) {
            SCOPED_TRACE("-j " + jobs + ", " + names[0] + " " + names[1]);
            const TempFolder folder;
            fs::create_directory(folder / "d");
            writeFile(folder / "s", "a\n");
            writeFile(folder / "r", "ab\n");
            writeFile(folder / "d/f", "a a a\n");
            fs::create_hard_link(folder / "d/f", folder / "d/g");
            std::vector<std::string> args = {"-q", "-s", "../s", "-r", "../r", "-j", jobs, "-i"};
            args.insert(args.end(), names.begin(), names.end());
            const CliResult result = runCli({args, "", {"LANG=C"}, folder / "d"});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(readFile(folder / ("d/" + names[0])), once.out);
        }
    }
}

struct OwnerCase {
    const char* what;
    uid_t owner;
    gid_t group;
    std::string err;
};

// A rewrite keeps the owner and group where the system lets it, and says what it could not keep.
TEST(Ownership, IsKeptWhereAllowedAndTheUserToldWhereNot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files away";
    const OwnerCase cases[] = {
        {"theirs", 65534, 65534, ""},
        {"root's", 0, 0, "kawarin-cli: m.txt: warning: the file's owner and group could not be kept: Operation not permitted\n"},
    };
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        writeFile(folder / "s", "old\n");
        writeFile(folder / "r", "new\n");
        writeFile(folder / "m.txt", "old\n");
        ASSERT_EQ(::chown((folder / "m.txt").c_str(), c.owner, c.group), 0);
        ::chmod((folder / "m.txt").c_str(), 0666);
        const CliResult result = runCli({{"-s", "s", "-r", "r", "-i", "m.txt"}, "", {"LANG=C"}, folder.path(), true});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(readFile(folder / "m.txt"), "new\n");
    }
}

// In an append-only folder a temporary file could be made but never removed: nothing is made.
TEST(AppendOnlyFolder, IsRefusedBeforeAnythingIsMade)
{
    const TempFolder folder;
    fs::create_directory(folder / "log");
    writeFile(folder / "log/m.txt", "old\n");
    writeFile(folder / "s", "old\n");
    writeFile(folder / "r", "new\n");
    if (std::system(("chattr +a " + folder / "log" + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no chattr, or this file system keeps no append-only flag";
    const CliResult result = runCli({{"-s", "s", "-r", "r", "-i", "log/m.txt"}, "", {"LANG=C"}, folder.path()});
    const auto entries = std::distance(fs::directory_iterator(folder / "log"), fs::directory_iterator());
    EXPECT_EQ(std::system(("chattr -a " + folder / "log").c_str()), 0);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kawarin-cli: log/m.txt: cannot replace the file: Operation not permitted\n");
    EXPECT_EQ(entries, 1) << "a file was left in the folder";
    EXPECT_EQ(readFile(folder / "log/m.txt"), "old\n");
}

/// A run of the program in this process, so that a test can act at a known moment of it.
struct InProcessRun {
    int status = -1;
    std::string err;
};

InProcessRun runHere(std::vector<std::string> args, const cli::RunHooks& hooks)
{
    args.insert(args.begin(), "kawarin-cli");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    const cli::ParsedOptions parsed = cli::parseOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_FALSE(parsed.error);
    auto [searches, replacements] = cli::ListFile::readPairs(parsed.options.pairsFile);
    cli::Runner runner(parsed.options, cli::Voice{}, cli::PairLists(std::move(searches), std::move(replacements), std::nullopt));
    runner.setHooks(hooks);
    testing::internal::CaptureStderr();
    InProcessRun run;
    run.status = runner.run();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

struct SwapCase {
    const char* what;
    std::function<void(const TempFolder&)> swap;
    std::string err;
};

// Names the walk found that become links before they are opened lead nowhere outside the tree.
TEST(ChangedTree, ALinkPutInAfterTheWalkIsNotFollowed)
{
    const SwapCase cases[] = {
        {"a file swapped for a link to a file outside",
         [](const TempFolder& folder) {
             fs::remove(folder / "tree/z.txt");
             fs::create_symlink("../outside/secret.txt", folder / "tree/z.txt");
         },
         "tree/z.txt"},
        {"a folder swapped for a link to a folder outside",
         [](const TempFolder& folder) {
             fs::rename(folder / "tree/sub", folder / "moved");
             fs::create_directory_symlink("../outside", folder / "tree/sub");
         },
         "tree/sub/secret.txt"},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFolder folder;
        for (const char* dir : {"tree/sub", "outside"})
            fs::create_directories(folder / dir);
        writeFile(folder / "p.tsv", "secret\tpublic\n");
        for (const char* file : {"tree/a.txt", "tree/z.txt", "tree/sub/secret.txt", "outside/secret.txt"})
            writeFile(folder / file, "secret\n");
        const InProcessRun run = runHere({"-q", "-p", folder / "p.tsv", "-R", "-i", "-j", "1", folder / "tree"},
                                         {[&] { c.swap(folder); }, {}, {}});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "kawarin-cli: " + (folder / c.err) +
                               ": replaced by a link or another file after its folder was read; left as it is\n");
        EXPECT_EQ(readFile(folder / "outside/secret.txt"), "secret\n");
        EXPECT_EQ(readFile(folder / "tree/a.txt"), "public\n");
    }
}

struct MeanwhileCase {
    const char* what;
    std::function<void(const std::string& path)> change;
    std::string after;  ///< what the file holds in the end ("" for gone)
};

// What another program does to a file between its reading and its commit is kept: the new text
// is not put in, or is taken out again, and the run says so. Both moments: before the original
// is checked, and between that check and the rename.
TEST(ChangedTree, AFileWrittenWhileBeingEditedKeepsTheOtherWritersText)
{
    const MeanwhileCase cases[] = {
        {"a line appended", [](const std::string& path) { writeFile(path, "secret\nappended\n"); }, "secret\nappended\n"},
        {"saved by an editor, by rename",
         [](const std::string& path) {
             writeFile(path + ".new", "edited\n");
             fs::rename(path + ".new", path);
         },
         "edited\n"},
        {"removed", [](const std::string& path) { fs::remove(path); }, ""},
    };
    for (const MeanwhileCase& c : cases) {
        for (const auto& [checked, backup] : {std::pair(false, false), {false, true}, {true, false}, {true, true}}) {
            // Between the check and the rename only writes to the original itself can be put back.
            if (checked && c.after != "secret\nappended\n")
                continue;
            SCOPED_TRACE(std::string(c.what) + (checked ? ", after the check" : ", before the check") +
                         (backup ? ", with a backup" : ""));
            const TempFolder folder;
            writeFile(folder / "p.tsv", "secret\tpublic\n");
            writeFile(folder / "m.txt", "secret\n");
            const std::string target = folder / "m.txt";
            const auto change = [&](const std::string& name) {
                EXPECT_EQ(name, target);
                c.change(target);
            };
            cli::RunHooks hooks;
            (checked ? hooks.beforeRename : hooks.beforeCheck) = change;
            const InProcessRun run = runHere({"-q", "-p", folder / "p.tsv", backup ? "-i.bak" : "-i", target}, hooks);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.err, "kawarin-cli: " + target + ": changed while it was being edited; left as it is\n");
            EXPECT_EQ(fs::exists(target) ? readFile(target) : "", c.after);
            // A backup made before the other program wrote is the original itself, its text included.
            const bool backedUp = backup && checked;
            EXPECT_EQ(fs::exists(target + ".bak") ? readFile(target + ".bak") : "", backedUp ? c.after : "");
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
                      (fs::exists(target) ? 2 : 1) + backedUp)
                << "a temporary file was left";
        }
    }
}

}  // namespace

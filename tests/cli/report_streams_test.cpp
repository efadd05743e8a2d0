// The reports of kawarin-cli (--check, --json, --stats, the summary of -R) when the stream they
// go to cannot take them, and when memory runs out while they are made: exit status 2 with a
// message, never success and never an abort.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "cli_runner.h"

using namespace kawarin::test;

namespace {

// AddressSanitizer maps terabytes of shadow memory at start: no cap on address space fits it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSpaceCapFits = false;
#else
constexpr bool addressSpaceCapFits = true;
#endif

/// How a run ended: the wait status, and the streams that went to files.
struct Ending {
    int waitStatus = 0;
    std::string out, err;
    bool exited(int status) const { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == status; }
};

/// Runs kawarin-cli in `folder` with standard output and error to the given paths (files of
/// the test's own, or a device), under a cap on address space when `memoryCap` is not 0.
Ending run(const std::vector<std::string>& args, const std::string& folder, const std::string& outPath,
           const std::string& errPath, rlim_t memoryCap = 0)
{
    const pid_t pid = startCliWith(args, folder, outPath, errPath,
                                   memoryCap ? std::vector<Limit>{{RLIMIT_AS, memoryCap}} : std::vector<Limit>{});
    Ending ending;
    ::waitpid(pid, &ending.waitStatus, 0);
    const auto captured = [](const std::string& path) { return path.starts_with("/dev/") ? "" : readFile(path); };
    ending.out = captured(outPath);
    ending.err = captured(errPath);
    return ending;
}

const std::string noSpace = "kawarin-cli: standard output: write error: No space left on device\n";

// Each report on a full device: the run fails, whatever the report would have said. On the
// other stream, what went there as ever (the text, the message, the check's own report).
TEST(ReportStreams, AFullDeviceIsAFailure)
{
    TempFolder folder;
    writeFile(folder / "s.txt", "a\nb\n");
    writeFile(folder / "r.txt", "b\nc\n");
    writeFile(folder / "t.txt", "a\n");
    std::filesystem::create_directory(folder / "tree");
    const std::string lists[] = {"-s", "s.txt", "-r", "r.txt"};
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), std::begin(lists), std::end(lists));
        return args;
    };
    const std::string report = "pair 2: 「b」 → 「c」\n"
                               "  The replacement of pair 1, 「b」, holds this search text: what pair 1 inserts is "
                               "replaced again here.\n"
                               "  Suggestion: If what pair 1 inserts should stay, put this pair before it.\n\n"
                               "Findings: 1 (2 pairs checked).\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool fullOut;       // standard output is full; else standard error
        std::string other;  // what the other stream holds
    } cases[] = {
        {"--check", with({"--check"}), true, noSpace},
        {"--check, a text", with({"--check", "t.txt"}), true, noSpace},
        {"--check --json", with({"--check", "--json"}), true, noSpace},
        {"--check --json --stats, a text", with({"--check", "--json", "--stats", "t.txt"}), true, noSpace},
        {"--check --stats, a text", with({"--check", "--stats", "t.txt"}), false, report},
        {"--stats", with({"--stats", "t.txt"}), false, "c\n"},
        {"--stats --json", with({"--stats", "--json", "t.txt"}), false, "c\n"},
        {"the summary of -R", with({"-R", "-i", "tree"}), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder / "tree/u.txt", "a\n");
        const Ending ending = c.fullOut ? run(c.args, folder.path(), "/dev/full", folder / "err")
                                        : run(c.args, folder.path(), folder / "out", "/dev/full");
        EXPECT_TRUE(ending.exited(2)) << ending.waitStatus;
        EXPECT_EQ(c.fullOut ? ending.err : ending.out, c.other);
    }
    EXPECT_EQ(readFile(folder / "tree/u.txt"), "c\n");  // the edit itself was made
}

// A file that cannot be held in memory: the counts leave it out and no pair is called
// "never matched" for it; with --check, the findings that need the texts are left out.
TEST(ReportStreams, StatsOfAFileThatRanOutOfMemory)
{
    if (!addressSpaceCapFits)
        GTEST_SKIP() << "built with AddressSanitizer";
    TempFolder folder;
    writeFile(folder / "s.txt", "old\nnone\n");
    writeFile(folder / "r.txt", "new\nnothing\n");
    writeFile(folder / "long.txt", repeated("old ", 24 << 20) + "\n");  // 96 MiB in one line
    writeFile(folder / "short.txt", "an old word\n");
    const std::string stats = "replacements per pair (2 pairs):\n"
                              "         1  1: old → new\n"
                              "         0  2: none → nothing\n"
                              "pairs that never matched: not known (files failed: 1; the counts above leave them out)\n";
    const std::vector<std::string> lists = {"-j", "1", "-s", "s.txt", "-r", "r.txt"};
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string out, err;
    } cases[] = {
        {"--stats", {"--stats", "long.txt", "short.txt"}, "an new word\n",
         "kawarin-cli: long.txt: out of memory\n" + stats},
        {"--stats --json", {"--stats", "--json", "long.txt", "short.txt"}, "an new word\n",
         "kawarin-cli: long.txt: out of memory\n{\"replacements\": [\n"
         "  {\"pair\": 1, \"search\": \"old\", \"replacement\": \"new\", \"count\": 1},\n"
         "  {\"pair\": 2, \"search\": \"none\", \"replacement\": \"nothing\", \"count\": 0}\n"
         "], \"files\": [\n"
         "  {\"file\": \"short.txt\", \"text\": \"UTF-8\", \"lists\": \"UTF-8\"}\n"
         "], \"failed\": 1}\n"},
        {"--check --stats", {"--check", "--stats", "long.txt", "short.txt"}, "Nothing found (2 pairs checked).\n",
         "kawarin-cli: long.txt: out of memory\n" + stats},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = lists;
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ending ending = run(args, folder.path(), folder / "out", folder / "err", rlim_t{128} << 20);
        EXPECT_TRUE(ending.exited(2)) << ending.waitStatus << ending.err;
        EXPECT_EQ(ending.out, c.out);
        EXPECT_EQ(ending.err.substr(0, c.err.size()), c.err);
    }
}

// A glossary of 100 pairs on a 5 MB text, under caps from too small for the text to enough:
// every run ends with a status (2 with "out of memory" where memory ran out), none with a signal.
TEST(ReportStreams, OutOfMemoryWhileReportingIsAFailureNotAnAbort)
{
    if (!addressSpaceCapFits)
        GTEST_SKIP() << "built with AddressSanitizer";
    TempFolder folder;
    std::string searches, replacements, text;
    for (int pair = 0; pair < 100; ++pair) {
        searches += "word" + std::to_string(pair) + "\n";
        replacements += "WORD" + std::to_string(pair) + "\n";
    }
    for (int line = 0; text.size() < 5'000'000; ++line)
        text += "word" + std::to_string(line % 100) + " and word" + std::to_string(line % 37) + " again\n";
    writeFile(folder / "s.txt", searches);
    writeFile(folder / "r.txt", replacements);
    writeFile(folder / "t.txt", text);
    for (const rlim_t megabytes : {20, 30, 40, 60, 80, 200}) {
        for (const char* report : {"--check", "--stats"}) {
            SCOPED_TRACE(std::string(report) + " under " + std::to_string(megabytes) + " MiB");
            const Ending ending = run({report, "-s", "s.txt", "-r", "r.txt", "t.txt"}, folder.path(), "/dev/null",
                                      folder / "err", megabytes << 20);
            ASSERT_TRUE(WIFEXITED(ending.waitStatus)) << ending.waitStatus << ending.err;
            const int status = WEXITSTATUS(ending.waitStatus);
            EXPECT_TRUE(status == 0 || status == 2 || status == 3) << status;
            if (status == 2)
                EXPECT_NE(ending.err.find(": out of memory\n"), std::string::npos) << ending.err;
            else
                EXPECT_EQ(ending.err.find("out of memory"), std::string::npos) << ending.err;
        }
    }
}

}  // namespace

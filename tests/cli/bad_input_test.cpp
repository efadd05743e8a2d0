// kawarin-cli under bad input and faults: each case gives a clear answer (exit status and one
// message naming the file and the reason, or the correct result) and leaves every input file
// byte for byte as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "cli_runner.h"
#include "../core/reference_rule.h"

using namespace kawarin::test;
namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

/// One bad input: the files of a fresh folder, what to do to it first, the arguments (run in
/// that folder, after "-q"), and what must come of it.
struct BadInput {
    const char* what;
    Files files;
    std::vector<std::string> args;
    // Exit status: the cases here expect 0 when a result was produced, even with a warning, and 2
    // when the input was refused.
    int status;
    std::string err;
    // Without a value, standard output is not compared at all; an empty string instead demands
    // that nothing was written.
    std::optional<std::string> out = std::nullopt;
    // Runs after the files are written and before the snapshot, so the folders and permissions it
    // sets up belong to the starting state.
    std::function<void(const TempFolder&)> prepare = nullptr;
    // Passed on to runCli(). The cases that rest on denied access set it, since permission bits do
    // not hold back the superuser.
    bool asNobody = false;
    Files changed = {};  ///< files that must hold new bytes afterwards; every other stays as it was
};

// GoogleTest calls this to print a parameter, so a failure shows the short description instead of
// the raw contents of the struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.what; }

// Every regular file below `folder`, by path relative to it.
Files snapshot(const std::string& folder)
{
    // Only regular files are recorded, so an empty folder leaves no trace in the map, while a
    // leftover temporary file does.
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
    return files;
}

void makeReadOnly(const std::string& path) { fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); }

std::string lines(const std::string& line, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += line;
    return out;
}

const std::string noSuchFile = "cannot open: No such file or directory";

class BadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, AnswersClearlyAndKeepsEveryFile)
{
    const BadInput& c = GetParam();
    TempFolder folder;
    for (const auto& [name, bytes] : c.files) {
        // Names may contain a folder, as in sub/m.txt, and that folder has to exist before the
        // file can be written.
        fs::create_directories(fs::path(folder / name).parent_path());
        writeFile(folder / name, bytes);
    }
    if (c.prepare)
        c.prepare(folder);
    // Starts from what is on disk and overlays the files that are meant to change. Comparing whole
    // maps afterwards finds altered, vanished and added files in one step.
    Files expected = snapshot(folder.path());
    for (const auto& [name, bytes] : c.changed)
        expected[name] = bytes;

    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The locale is set for the run because the expected messages contain the system's English
    // error texts and are compared in full.
    const CliResult result = runCli({args, "", {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, folder.path(), c.asNobody});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
    if (c.out) {
        EXPECT_EQ(result.out, *c.out);
    }
    EXPECT_EQ(snapshot(folder.path()), expected);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        fs::permissions(entry.path(), fs::perms::all);  // so that the folder can be removed
}

const std::vector<std::string> lists = {"-s", "s.txt", "-r", "r.txt"};

// Puts the options for both lists in front, so withLists({"-i", "sub"}) gives -s s.txt -r r.txt -i
// sub.
std::vector<std::string> withLists(std::vector<std::string> rest)
{
    rest.insert(rest.begin(), lists.begin(), lists.end());
    return rest;
}

const Files abLists = {{"s.txt", "a\n"}, {"r.txt", "b\n"}};

// Works on a copy, so abLists itself stays the same for the other cases. A name that is already
// present is overwritten, which is how a case swaps in its own s.txt or r.txt.
Files with(Files files, const std::string& name, const std::string& bytes)
{
    files[name] = bytes;
    return files;
}

INSTANTIATE_TEST_SUITE_P(Cli, BadInputTest, testing::Values(
    BadInput{"missing main file", abLists, withLists({"none.txt"}), 2,
             "kawarin-cli: none.txt: " + noSuchFile + "\n", ""},
    BadInput{"missing replacement list", {{"s.txt", "a\n"}, {"m.txt", "a\n"}}, withLists({"m.txt"}), 2,
             "kawarin-cli: r.txt: " + noSuchFile + "\n", ""},
    BadInput{"folder given as main file", abLists, withLists({"sub"}), 2,
             "kawarin-cli: sub: cannot open: Is a directory\n", "",
             [](const TempFolder& f) { fs::create_directory(f / "sub"); }},
    BadInput{"folder given as list", {{"r.txt", "b\n"}, {"m.txt", "a\n"}}, withLists({"m.txt"}), 2,
             "kawarin-cli: s.txt: cannot open: Is a directory\n", "",
             [](const TempFolder& f) { fs::create_directory(f / "s.txt"); }},
    BadInput{"folder given in place", abLists, withLists({"-i", "sub"}), 2,
             "kawarin-cli: sub: not a regular file; not edited in place\n", "",
             [](const TempFolder& f) { fs::create_directory(f / "sub"); }},
    BadInput{"unreadable main file", with(abLists, "m.txt", "a\n"), withLists({"m.txt"}), 2,
             "kawarin-cli: m.txt: cannot open: Permission denied\n", "",
             [](const TempFolder& f) { fs::permissions(f / "m.txt", fs::perms::none); }, true},
    BadInput{"unreadable list", with(abLists, "m.txt", "a\n"), withLists({"m.txt"}), 2,
             "kawarin-cli: s.txt: cannot open: Permission denied\n", "",
             [](const TempFolder& f) { fs::permissions(f / "s.txt", fs::perms::none); }, true},
    BadInput{"empty main file", with(abLists, "m.txt", ""), withLists({"m.txt"}), 0, "", ""},
    BadInput{"empty lists: no pairs", {{"s.txt", ""}, {"r.txt", ""}, {"m.txt", "a\r\nb"}}, withLists({"m.txt"}), 0,
             "", "a\r\nb"},
    BadInput{"lists of unequal length: the shorter decides", {{"s.txt", "a\nb\nc\n"}, {"r.txt", "1\n2"}, {"m.txt", "abc\n"}},
             withLists({"m.txt"}), 0, "", "12c\n"},
    BadInput{"empty search line finds nothing", {{"s.txt", "\nb\n"}, {"r.txt", "X\nY\n"}, {"m.txt", "\nab\n"}},
             withLists({"m.txt"}), 0, "", "\naY\n"},
    BadInput{"invalid UTF-8 kept byte for byte", with(abLists, "m.txt", "a\xFF\xC3(\xED\xA0\x80" "a\n"),
             withLists({"-e", "utf-8", "m.txt"}), 0,
             "kawarin-cli: m.txt: warning: byte offset 1 is not UTF-8; such bytes are left as they are\n", "b\xFF\xC3(\xED\xA0\x80" "b\n"},
    BadInput{"invalid UTF-8 in a list", {{"s.txt", "a\xFF\n"}, {"r.txt", "b\n"}, {"m.txt", "a\xFF" "a\n"}},
             withLists({"-e", "bytes", "m.txt"}), 0, "", "ba\n"},
    BadInput{"CP932 cut short after a lead byte", {{"s.txt", "あ\n"}, {"r.txt", "い\n"}, {"m.txt", "\x82\xA0\x82"}},
             withLists({"-e", "cp932", "m.txt"}), 0,
             "kawarin-cli: m.txt: warning: byte offset 2 is not CP932; such bytes are left as they are\n", "\x82\xA2\x82"},
    BadInput{"CP932 lead byte cut by the line break", {{"s.txt", "\\\n"}, {"r.txt", "/\n"}, {"m.txt", "\x83\n\\\x83"}},
             withLists({"-e", "cp932", "m.txt"}), 0,
             "kawarin-cli: m.txt: warning: byte offset 0 is not CP932; such bytes are left as they are\n", "\x83\n/\x83"},
    BadInput{"EUC-JP cut short", {{"s.txt", "あ\n"}, {"r.txt", "い\n"}, {"m.txt", "\xA4\xA2\x8F\xA1"}},
             withLists({"-e", "euc-jp", "m.txt"}), 0,
             "kawarin-cli: m.txt: warning: byte offset 2 is not EUC-JP; such bytes are left as they are\n", "\xA4\xA4\x8F\xA1"},
    BadInput{"UTF-16 with an odd byte count", with(abLists, "m.txt", std::string("\xFF\xFE" "a\0\n\0a", 7)),
             withLists({"m.txt"}), 2,
             "kawarin-cli: m.txt: not valid UTF-16 (unpaired surrogate or odd length); left unchanged\n"},
    BadInput{"UTF-16 with an odd byte count, in place", with(abLists, "m.txt", std::string("\xFF\xFE" "a\0\n\0a", 7)),
             withLists({"-i", "m.txt"}), 2,
             "kawarin-cli: m.txt: not valid UTF-16 (unpaired surrogate or odd length); left unchanged\n", ""},
    BadInput{"NUL bytes in the main text are text", with(abLists, "m.txt", std::string("a\0a\n\0", 5)),
             withLists({"m.txt"}), 0, "", std::string("b\0b\n\0", 5)},
    BadInput{"a NUL ends a list", {{"s.txt", std::string("a\0b\n", 4)}, {"r.txt", "x\ny\n"}, {"m.txt", "ab\n"}},
             withLists({"m.txt"}), 0, "", "xb\n"},
    // A UTF-16 list is refused where a UTF-16 text would be, naming the line.
    BadInput{"a UTF-16 list with an odd byte count", with(abLists, "s.txt", std::string("\xFF\xFE" "a\0\n\0a", 7)),
             withLists({"m.txt"}), 2, "kawarin-cli: s.txt:2: not valid UTF-16LE (unpaired surrogate or odd length)\n", ""},
    BadInput{"a UTF-16 list with an unpaired surrogate", with(abLists, "r.txt", std::string("\xFE\xFF\0b\0\n\xD8\0\0\n", 10)),
             withLists({"m.txt"}), 2, "kawarin-cli: r.txt:2: not valid UTF-16BE (unpaired surrogate or odd length)\n", ""},
    BadInput{"a list named UTF-16 with an odd byte count",
             {{"s.txt", std::string("a\0b", 3)}, {"r.txt", std::string("c\0", 2)}, {"m.txt", "a\n"}},
             withLists({"-E", "utf-16le", "m.txt"}), 2,
             "kawarin-cli: s.txt:1: not valid UTF-16LE (unpaired surrogate or odd length)\n", ""},
    BadInput{"replacement holding its search text later", {{"s.txt", "a\nさん\n"}, {"r.txt", "xa\n山田さん\n"},
             {"m.txt", "aa\n田中さん、佐藤さん\n"}}, withLists({"m.txt"}), 0, "", "xaxa\n田中山田さん、佐藤山田さん\n"},
    BadInput{"in place on a read-only file: replaced whole by rename", with(abLists, "m.txt", "a\n"),
             withLists({"-i", "m.txt"}), 0,
             "kawarin-cli: m.txt: warning: the file's owner and group could not be kept: Operation not permitted\n", "",
             [](const TempFolder& f) { makeReadOnly(f / "m.txt"); }, true,
             {{"m.txt", "b\n"}}},
    BadInput{"in place in a read-only folder", with(abLists, "sub/m.txt", "a\n"), withLists({"-i", "sub/m.txt"}), 2,
             "kawarin-cli: sub/m.txt: cannot create a temporary file in its folder: Permission denied\n", "",
             [](const TempFolder& f) { fs::permissions(f / "sub", fs::perms::owner_read | fs::perms::owner_exec |
                                                                  fs::perms::others_read | fs::perms::others_exec); },
             true},
    BadInput{"in place with a backup in a read-only folder", with(abLists, "sub/m.txt", "a\n"),
             withLists({"-i.bak", "sub/m.txt"}), 2,
             "kawarin-cli: sub/m.txt: cannot create a temporary file in its folder: Permission denied\n", "",
             [](const TempFolder& f) { fs::permissions(f / "sub", fs::perms::owner_read | fs::perms::owner_exec |
                                                                  fs::perms::others_read | fs::perms::others_exec); },
             true}),
    [](const testing::TestParamInfo<BadInput>& param) {
        // Test names may hold only letters, digits and underscores, so "empty lists: no pairs"
        // becomes "empty_lists__no_pairs". Descriptions must therefore differ in more than
        // punctuation, or two cases would get the same name.
        std::string name = param.param.what;
        // The cast matters for descriptions with bytes above 127: isalnum() is undefined for
        // negative values other than EOF, and char may be signed.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

/// How a run started with its standard output on `outFd` ended: the wait status and what it
/// said on standard error.
struct RawResult {
    // The raw value from waitpid(), to be read with WIFEXITED, WIFSIGNALED and the like, since a
    // run may end by a signal instead of an exit status.
    int waitStatus;
    std::string err;
};

RawResult runWithOutput(const std::vector<std::string>& args, const std::string& folder, int outFd,
                        bool ignoreBrokenPipe)
{
    // The list is built before the fork. Its first element is the program to execute, and its path
    // has to be valid from the given folder too, because the child changes there before execv().
    std::vector<char*> argv = argumentVector(args);
    // Standard error goes to a file instead of a pipe, so the parent can simply wait for the end
    // without having to drain anything. The file is removed again after reading and so does not
    // stay among the test's files.
    const std::string errPath = folder + "/stderr.out";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child sets up its descriptors, then the folder, then the SIGPIPE handling, and both
        // an ignored and a default signal stay that way across execv(). It leaves by _exit() on
        // failure so that it does not run the test program's own exit handlers. Status 126 means
        // the setup failed and 127 that the program could not be started; neither equals the 2
        // that the tests expect.
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::signal(SIGPIPE, ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
        ::putenv(const_cast<char*>("LC_ALL=C"));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string err = readFile(errPath);
    fs::remove(errPath);
    return {status, err};
}

// Gives each fault test a folder with the single pair old to new; the main file is written by the
// test itself.
class Faults : public testing::Test {
protected:
    void SetUp() override
    {
        writeFile(folder / "s.txt", "old\n");
        writeFile(folder / "r.txt", "new\n");
    }
    // The name is relative to the test folder, so the command has to be started there, as the
    // callers do.
    std::vector<std::string> inPlace(const std::string& name) const
    {
        return {"-q", "-j", "2", "-s", "s.txt", "-r", "r.txt", "-i", name};
    }
    TempFolder folder;
};

TEST_F(Faults, FullDiskOnStandardOutput)
{
    const std::string text = lines("an old line\n", 100000);
    writeFile(folder / "m.txt", text);
    // Opening this device succeeds, but each write to it fails with the error for a full disk, so
    // the fault needs no disk to be filled.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const RawResult result = runWithOutput({"-q", "-s", "s.txt", "-r", "r.txt", "m.txt"}, folder.path(), full, false);
    ::close(full);
    ASSERT_TRUE(WIFEXITED(result.waitStatus));
    EXPECT_EQ(WEXITSTATUS(result.waitStatus), 2);
    EXPECT_EQ(result.err, "kawarin-cli: standard output: write error: No space left on device\n");
    EXPECT_EQ(readFile(folder / "m.txt"), text);
}

// With SIGPIPE at its default the program ends by it, silently, as Unix filters do; with it
// ignored the write fails and says so. Either way it never reports success.
TEST_F(Faults, ClosedPipeOnStandardOutput)
{
    const std::string text = lines("an old line\n", 100000);
    writeFile(folder / "m.txt", text);
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
        int pipeEnds[2];
        // The read end is closed before the program starts, so its first write already meets a
        // broken pipe and the outcome does not depend on timing.
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);
        const RawResult result =
            runWithOutput({"-q", "-s", "s.txt", "-r", "r.txt", "m.txt"}, folder.path(), pipeEnds[1], ignored);
        ::close(pipeEnds[1]);
        if (ignored) {
            ASSERT_TRUE(WIFEXITED(result.waitStatus));
            EXPECT_EQ(WEXITSTATUS(result.waitStatus), 2);
            EXPECT_EQ(result.err, "kawarin-cli: standard output: write error: Broken pipe\n");
        } else {
            ASSERT_TRUE(WIFSIGNALED(result.waitStatus));
            EXPECT_EQ(WTERMSIG(result.waitStatus), SIGPIPE);
            EXPECT_EQ(result.err, "");
        }
        EXPECT_EQ(readFile(folder / "m.txt"), text);
    }
}

// Killed at random moments of its run, the file is always wholly old or wholly new.
TEST_F(Faults, KillNineAtRandomMomentsLeavesTheFileWhole)
{
    // About 8 MB of text, so that a run lasts long enough to be hit in the middle. Each line has
    // two occurrences of old.
    const std::string old = lines("an old line with old words\n", 300000);
    const std::string renewed = lines("an new line with new words\n", 300000);
    writeFile(folder / "m.txt", old);
    const auto start = std::chrono::steady_clock::now();
    // One undisturbed run comes first. It proves the expected result and gives the running time
    // from which the moments of the kills are drawn.
    ASSERT_EQ(runCli({inPlace("m.txt"), "", {}, folder.path()}).status, 0);
    const auto runTime = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(readFile(folder / "m.txt"), renewed);
    std::mt19937 random(20261216);
    // Reaches a quarter past the measured time: after a run of 80,000 µs the delays go up to
    // 100,000 µs, so kills also fall around and behind the final replacement of the file. The
    // generator has a fixed seed, but the delays still vary with the measured time.
    std::uniform_int_distribution<long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(runTime).count() * 5 / 4);
    for (int round = 0; round < 25; ++round) {
        // An earlier round may have finished its work, so the old text is put back each time;
        // otherwise later rounds would have nothing to replace.
        writeFile(folder / "m.txt", old);
        const long delay = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(delay) + " µs");
        // startCli() hands back the process id without waiting for the end. If the program
        // finishes before the kill, its id stays reserved until waitpid() collects it, so the
        // signal cannot hit another process.
        const int pid = startCli(inPlace("m.txt"), folder.path());
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Only the main file is examined. SIGKILL cannot be caught, so a killed run has no chance
        // to tidy up and may leave a temporary file.
        const std::string now = readFile(folder / "m.txt");
        ASSERT_TRUE(now == old || now == renewed) << "size " << now.size();
    }
}

// Two runs at once on one file: it ends as one run's result, and neither leaves a temporary file
// behind. A run that finds the file replaced by the other's before its own commit leaves it so.
TEST_F(Faults, TwoInPlaceRunsOnOneFileAtOnce)
{
    const std::string old = lines("an old line\n", 200000);
    const std::string renewed = lines("an new line\n", 200000);
    for (int round = 0; round < 5; ++round) {
        writeFile(folder / "m.txt", old);
        const int first = startCli(inPlace("m.txt"), folder.path());
        // Both runs are started before either is waited for, so that they overlap on the same
        // file.
        const int second = startCli(inPlace("m.txt"), folder.path());
        int firstStatus = 0, secondStatus = 0;
        ::waitpid(first, &firstStatus, 0);
        ::waitpid(second, &secondStatus, 0);
        const auto ended = [](int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; };
        // Either run may succeed or may give up with status 2, but no other ending is accepted,
        // and at least one of them has to succeed.
        EXPECT_TRUE(ended(firstStatus, 0) || ended(firstStatus, 2));
        EXPECT_TRUE(ended(secondStatus, 0) || ended(secondStatus, 2));
        EXPECT_TRUE(ended(firstStatus, 0) || ended(secondStatus, 0)) << "neither run committed";
        // The new text contains no old any more, so a run that reads the other's result changes
        // nothing further. The content is therefore the same whichever run came last.
        EXPECT_EQ(readFile(folder / "m.txt"), renewed);
        // The three files are the two lists and the main file.
        EXPECT_EQ(snapshot(folder.path()).size(), 3u) << "a temporary file was left behind";
    }
}

// A glossary of 100,000 pairs gives what the plain rule gives.
// Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::to_string(n).
std::string word(const char* before, int number, const char* after)
{
    std::string text = before;
    text += std::to_string(number);
    text += after;
    return text;
}

TEST(LargeLists, HundredThousandPairs)
{
    std::vector<std::string> searches, replacements;
    std::string searchList, replaceList;
    for (int i = 0; i < 100000; ++i) {
        // 7919 shares no factor with 100,000, so the numbers run through all values from 0 to
        // 99,999 once each, in scattered order: i = 1 gives w7919x and i = 13 gives w2947x. The
        // product stays below 800 million and fits an int.
        searches.push_back(word("w", i * 7919 % 100000, "x"));
        // Every third replacement is empty and deletes its match. The others contain w1x, which is
        // itself a search text: w7919x becomes <1w1x>, and pair 17679, which looks for w1x and has
        // an empty replacement, later reduces that to <1>.
        replacements.push_back(i % 3 == 0 ? "" : word("<", i, "w1x>"));
        searchList += searches.back() + "\n";
        replaceList += replacements.back() + "\n";
    }
    std::vector<std::string> mainLines;
    std::string main;
    for (int i = 0; i < 2000; ++i) {
        mainLines.push_back(word("w", i * 37 % 100000, "x") + word("w", i, "x w1x"));
        main += mainLines.back() + "\n";
    }
    // Works on the lines in place, so the text for the program has to be collected in main
    // beforehand.
    kawarin::reference::substitute(mainLines, searches, replacements);
    std::string expected;
    for (const std::string& line : mainLines)
        expected += line + "\n";

    TempFolder folder;
    writeFile(folder / "s.txt", searchList);
    writeFile(folder / "r.txt", replaceList);
    writeFile(folder / "m.txt", main);
    const CliResult result = runCli({{"-q", "-s", "s.txt", "-r", "r.txt", "m.txt"}, "", {}, folder.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(readFile(folder / "m.txt"), main);
}

// One line of 16 MB that is all occurrences, of pairs whose replacements are search texts: it
// is worked in memory a few times its size, not with records per occurrence (once 1.4 GB).
TEST(LargeLists, ALineOfOccurrencesOnlyStaysWithinMemory)
{
    constexpr size_t size = size_t{16} << 20;
    TempFolder folder;
    writeFile(folder / "s.txt", "a\nb\n");
    writeFile(folder / "r.txt", "b\nc\n");
    // The first pair turns 16,777,216 letters a into b, and the second turns each of those into c,
    // so every byte of the line is matched twice.
    writeFile(folder / "m.txt", std::string(size, 'a') + "\n");
    const CliResult result = runCli({{"-q", "-s", "s.txt", "-r", "r.txt", "m.txt"}, "", {}, folder.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a failure, 16 MB
    // each.
    EXPECT_TRUE(result.out == std::string(size, 'c') + "\n") << "output of " << result.out.size() << " bytes differs";
#if !defined(__SANITIZE_ADDRESS__)  // its shadow memory and quarantine count too
    // The limit is 614,400 kilobytes, that is 600 MB for a line of 16 MB.
    EXPECT_LT(result.peakKilobytes, 600 << 10);
#endif
}

// One line of 500 MB, with matches at both ends and in the middle, worked in about twice its
// size; labelled "large" in CTest.
TEST(Large, FiveHundredMegabyteLine)
{
    constexpr size_t size = size_t{500} << 20;
    TempFolder folder;
    writeFile(folder / "s.txt", "needle\n");
    writeFile(folder / "r.txt", "pin\n");
    std::string main = "needle" + std::string(size, 'h') + "needle\n";
    // Overwrites six letters with six others, so the length stays the same and the middle match
    // sits exactly at size / 2.
    main.replace(size / 2, 6, "needle");
    writeFile(folder / "m.txt", main);
    std::string expected = main;
    // The middle is replaced first, because its offset holds only while nothing before it has
    // become shorter. The last match is counted from the end, six letters and the line break, so
    // the 3 bytes already lost do not matter; the front comes last.
    expected.replace(size / 2, 6, "pin");
    expected.replace(expected.size() - 7, 6, "pin");
    expected.replace(0, 6, "pin");
    const CliResult result = runCli({{"-q", "-s", "s.txt", "-r", "r.txt", "m.txt"}, "", {}, folder.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing strings of 500 MB.
    EXPECT_TRUE(result.out == expected) << "output of " << result.out.size() << " bytes differs";
    EXPECT_TRUE(readFile(folder / "m.txt") == main);
#if !defined(__SANITIZE_ADDRESS__)
    // The line is held as read and once as its new text, never copied on the way (once 3x).
    EXPECT_LT(result.peakKilobytes, size / 1024 * 5 / 2);
#endif
}

}  // namespace

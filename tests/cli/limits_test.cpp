// kawarin-cli at the limits of the machine: memory and threads capped, signals during an edit in
// place, names as long as the system allows, lists too large, and standard output that cannot
// be written. Each case checks the answer (exit status or signal, and the one message) and that
// the files are as they were, with no temporary file left beside them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "cli_runner.h"
#include "file_error.h"
#include "file_io.h"
#include "in_place.h"

using namespace kawarin::test;
namespace cli = kawarin::cli;
namespace fs = std::filesystem;

namespace {

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

/// A rewrite of the file at `path` with a named temporary file, made as the program makes it:
/// in the file's real folder, with the original open as it was read.
struct NamedRewrite {
    NamedRewrite(const std::string& path, const std::string& name)
        : original(path, name), rewrite(cli::placeOfNamed(path), name, original.fd(), original.status(), false)
    {
    }
    cli::InputFile original;
    cli::InPlaceRewrite rewrite;
};

// AddressSanitizer maps terabytes of shadow memory at start: no cap on address space fits it.
// LeakSanitizer's check at exit needs a thread of its own, which a limit on processes denies.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool addressSpaceCapFits = false;
constexpr bool processCapFits = false;
#else
constexpr bool addressSpaceCapFits = true;
constexpr bool processCapFits = true;
#endif

/// How a run ended: the wait status and what it said on standard error.
struct Ending {
    int waitStatus = 0;
    std::string err;
    bool exited(int status) const { return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == status; }
};

/// Starts kawarin-cli in `folder` under `limits`, standard output to `outPath`; returns its id.
/// `uid`, when not 0, is the user it runs as (so that a limit on processes counts only its own).
pid_t start(const std::vector<std::string>& args, const std::string& folder, const std::vector<Limit>& limits,
            const std::string& outPath = "/dev/null", uid_t uid = 0)
{
    return startCliWith(args, folder, outPath, folder + "/../stderr.out", limits, uid);
}

Ending finish(pid_t pid, const std::string& folder)
{
    Ending ending;
    ::waitpid(pid, &ending.waitStatus, 0);
    ending.err = readFile(folder + "/../stderr.out");
    return ending;
}

Ending run(const std::vector<std::string>& args, const std::string& folder, const std::vector<Limit>& limits = {},
           const std::string& outPath = "/dev/null")
{
    return finish(start(args, folder, limits, outPath), folder);
}

/// A folder for the files of one case, inside a folder that also holds what the run said.
class Work : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(files);
        writeFile(files + "/s.txt", "old\n");
        writeFile(files + "/r.txt", "new\n");
    }
    std::string at(const std::string& name) const { return files + "/" + name; }

    TempFolder outer;
    const std::string files = outer / "files";
};

// One line far larger than the memory allowed: the run says so for that file, removes its
// temporary file and still works the next file.
TEST_F(Work, OutOfMemoryNamesTheFileAndWorksTheOthers)
{
    if (!addressSpaceCapFits)
        GTEST_SKIP() << "built with AddressSanitizer";
    const std::string line = repeated("old ", 24 << 20) + "\n";  // 96 MiB
    writeFile(at("long.txt"), line);
    writeFile(at("short.txt"), "an old word\n");
    const std::set<std::string> before = namesIn(files);
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("-j " + jobs);
        const Ending ending = run({"-q", "-j", jobs, "-s", "s.txt", "-r", "r.txt", "-i", "long.txt", "short.txt"},
                                  files, {{RLIMIT_AS, rlim_t{128} << 20}});
        EXPECT_TRUE(ending.exited(2)) << ending.waitStatus << ending.err;
        EXPECT_EQ(ending.err, "kawarin-cli: long.txt: out of memory\n");
        EXPECT_TRUE(readFile(at("long.txt")) == line);
        EXPECT_EQ(readFile(at("short.txt")), "an new word\n");
        EXPECT_EQ(namesIn(files), before);
        writeFile(at("short.txt"), "an old word\n");
    }
}

/// A process that writes `bytes` into the FIFO at `path` again and again, until no one reads.
pid_t endlessWriter(const std::string& path, const std::string& bytes)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        const int fd = ::open(path.c_str(), O_WRONLY);
        while (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) > 0) {
        }
        ::_exit(0);
    }
    return pid;
}

// A list that never ends, under a cap on memory lower than the bound on lists. A list's text
// ends at its first NUL, so a stream of zero bytes is an empty list, read no further.
TEST_F(Work, EndlessListUnderAMemoryCap)
{
    if (!addressSpaceCapFits)
        GTEST_SKIP() << "built with AddressSanitizer";
    writeFile(at("m.txt"), "old\n");
    ASSERT_EQ(::mkfifo(at("endless").c_str(), 0644), 0);
    const struct {
        const char* list;
        int status;
        std::string err;
    } cases[] = {
        {"endless", 2, "kawarin-cli: endless: out of memory\n"},
        {"/dev/zero", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const pid_t writer = endlessWriter(at("endless"), repeated("an endless list\n", 4096));
        const Ending ending = run({"-q", "-s", c.list, "-r", "r.txt", "-i", "m.txt"}, files,
                                  {{RLIMIT_AS, rlim_t{256} << 20}});
        ::kill(writer, SIGKILL);  // still waiting for a reader when the list was /dev/zero
        ::waitpid(writer, nullptr, 0);
        EXPECT_TRUE(ending.exited(c.status)) << ending.waitStatus << ending.err;
        EXPECT_EQ(ending.err, c.err);
        EXPECT_EQ(readFile(at("m.txt")), "old\n");
    }
}

// A FIFO list that no program writes to: the run says that it waits, and goes on once one does.
TEST_F(Work, FifoListWithoutAWriterSaysThatTheRunWaits)
{
    writeFile(at("m.txt"), "old\n");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
    const pid_t pid = start({"-q", "-s", "fifo", "-r", "r.txt", "-i", "m.txt"}, files, {});
    const std::string notice = "kawarin-cli: fifo: waiting for a program to write to this FIFO (Ctrl+C to stop)\n";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFile(outer / "stderr.out") != notice && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The writer the run waits for; opened without waiting, so that a run that is gone fails here.
    const int fifo = ::open(at("fifo").c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_GE(fifo, 0);
    EXPECT_EQ(::write(fifo, "old\n", 4), 4);
    ::close(fifo);
    const Ending ending = finish(pid, files);
    EXPECT_TRUE(ending.exited(0)) << ending.waitStatus;
    EXPECT_EQ(ending.err, notice);
    EXPECT_EQ(readFile(at("m.txt")), "new\n");
}

// Fewer threads than asked for: the run works with those it got, and gives the same text, for
// one text cut among threads and for several files edited in place at once. As root, the run
// takes a user of its own, so that only its own threads count against the limit.
TEST_F(Work, TooFewThreadsWorksWithThoseItGot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a limit on processes counts every process of the user; run as root";
    if (!processCapFits)
        GTEST_SKIP() << "built with AddressSanitizer";
    const std::string text = repeated("an old line\n", 400000), renewed = repeated("an new line\n", 400000);
    const std::vector<std::string> several = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"};
    fs::permissions(files, fs::perms::all);
    for (const std::string& name : several) {
        writeFile(at(name), "an old word\n");
        fs::permissions(at(name), fs::perms::all);
    }
    writeFile(at("m.txt"), text);
    const std::string outPath = outer / "out.txt";
    const uid_t loneUser = 3000000 + static_cast<uid_t>(::getpid() % 100000);
    for (const std::string& name : several)
        ASSERT_EQ(::chown(at(name).c_str(), loneUser, loneUser), 0);  // theirs, so that their rewrite keeps the owner
    for (const rlim_t processes : {1, 2, 3}) {
        SCOPED_TRACE(std::to_string(processes) + " processes");
        const std::vector<Limit> limits = {{RLIMIT_NPROC, processes}};
        // With -j 1 and room for one more thread, the reading one starts and the working one
        // does not: the first thread works.
        for (const char* jobs : {"64", "1"}) {
            Ending ending = finish(start({"-q", "-j", jobs, "-s", "s.txt", "-r", "r.txt", "m.txt"}, files, limits,
                                         outPath, loneUser), files);
            EXPECT_TRUE(ending.exited(0)) << jobs << ": " << ending.waitStatus << ending.err;
            EXPECT_EQ(ending.err, "");
            EXPECT_TRUE(readFile(outPath) == renewed);
            EXPECT_TRUE(readFile(at("m.txt")) == text);
        }

        std::vector<std::string> args = {"-q", "-j", "64", "-s", "s.txt", "-r", "r.txt", "-i"};
        args.insert(args.end(), several.begin(), several.end());
        const Ending ending = finish(start(args, files, limits, "/dev/null", loneUser), files);
        EXPECT_TRUE(ending.exited(0)) << ending.waitStatus << ending.err;
        EXPECT_EQ(ending.err, "");
        for (const std::string& name : several) {
            EXPECT_EQ(readFile(at(name)), "an new word\n") << name;
            writeFile(at(name), "an old word\n");
        }
    }
}

// Waits until the run has written part of its temporary file: a file it holds open for writing
// in `folder` that is not one of `known`, larger than `atLeast` bytes. False if it ended first.
bool waitUntilMidWrite(pid_t pid, const std::string& folder, off_t atLeast)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            std::error_code ignored;
            const std::string target = fs::read_symlink(entry.path(), ignored).string();
            const bool temporary = target.find(".kawarin-") != std::string::npos || target.find("/#") != std::string::npos;
            struct stat status {};
            if (temporary && target.starts_with(folder) && ::stat(entry.path().c_str(), &status) == 0 &&
                status.st_size >= atLeast)
                return true;
        }
        if (error)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Ended by a signal half way through writing, the run leaves the file as it was and nothing
// beside it, and ends by that same signal. With several files rewritten at once, each is
// wholly old or wholly new.
TEST_F(Work, SignalDuringAnEditLeavesNothing)
{
    const std::string text = repeated("an old line with old words\n", 1000000);  // 27 MB
    const std::string renewed = repeated("an new line with new words\n", 1000000);
    const std::vector<std::string> names = {"m.txt", "n.txt", "o.txt"};
    for (const std::string& name : names)
        writeFile(at(name), text);
    const std::set<std::string> before = namesIn(files);
    const std::string folder = fs::canonical(files).string();
    for (const size_t fileCount : {1, 3}) {
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            SCOPED_TRACE(std::to_string(fileCount) + " files, " + strsignal(signalNumber));
            std::vector<std::string> args = {"-q", "-j", "3", "-s", "s.txt", "-r", "r.txt", "-i"};
            args.insert(args.end(), names.begin(), names.begin() + static_cast<long>(fileCount));
            const pid_t pid = start(args, files, {});
            ASSERT_TRUE(waitUntilMidWrite(pid, folder, 1 << 20)) << "the run ended before it could be caught";
            ::kill(pid, signalNumber);
            const Ending ending = finish(pid, files);
            ASSERT_TRUE(WIFSIGNALED(ending.waitStatus)) << ending.waitStatus;
            EXPECT_EQ(WTERMSIG(ending.waitStatus), signalNumber);
            EXPECT_EQ(ending.err, "");
            EXPECT_EQ(namesIn(files), before);
            EXPECT_TRUE(readFile(at("m.txt")) == text || (fileCount > 1 && readFile(at("m.txt")) == renewed));
            for (const std::string& name : names) {
                const std::string now = readFile(at(name));
                EXPECT_TRUE(now == text || now == renewed) << name << " is neither old nor new";
                if (now != text)
                    writeFile(at(name), text);
            }
        }
    }
}

// Where the temporary file has a name all along, an ending signal removes it before the
// program ends by that signal.
TEST(NamedTemporary, RemovedOnEachEndingSignal)
{
    const TempFolder folder;
    writeFile(folder / "m.txt", "old\n");
    const std::set<std::string> before = namesIn(folder.path());
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(signalNumber));
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            NamedRewrite named(folder / "m.txt", "m.txt");
            named.rewrite.write(std::string(1 << 20, 'x'));
            (void)!::write(ready[1], "w", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char written = 0;
        ASSERT_EQ(::read(ready[0], &written, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(namesIn(folder.path()).size(), before.size() + 1) << "the temporary file has no name";
        ::kill(pid, signalNumber);
        int waitStatus = 0;
        ::waitpid(pid, &waitStatus, 0);
        ASSERT_TRUE(WIFSIGNALED(waitStatus));
        EXPECT_EQ(WTERMSIG(waitStatus), signalNumber);
        EXPECT_EQ(namesIn(folder.path()), before);
        EXPECT_EQ(readFile(folder / "m.txt"), "old\n");
    }
}

/// A name of `bytes` bytes ending in ".txt", of `unit` repeated (cut to fit).
std::string nameOf(size_t bytes, const std::string& unit)
{
    const std::string stem = repeated(unit, (bytes - 4) / unit.size());
    return stem + std::string(bytes - 4 - stem.size(), 'n') + ".txt";
}

struct LongName {
    const char* what;
    std::string name;
    std::string suffix;
    int status;
    bool edited;
};

// Names up to the system's limit are edited in place, with and without a backup; a backup
// whose name would pass the limit is refused before anything changes.
TEST_F(Work, NamesAsLongAsTheSystemAllows)
{
    const LongName cases[] = {
        {"255 ASCII bytes", nameOf(255, "a"), "", 0, true},
        {"255 bytes of 3-byte characters", nameOf(255, "名"), "", 0, true},
        {"253 bytes with a 2-byte suffix", nameOf(253, "名"), ".b", 0, true},
        {"255 bytes with a suffix", nameOf(255, "a"), ".b", 2, false},
    };
    for (const LongName& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool unnamedFirst : {true, false}) {
            SCOPED_TRACE(unnamedFirst ? "through the CLI" : "named temporary file");
            writeFile(at(c.name), "an old word\n");
            const std::set<std::string> before = namesIn(files);
            int status = 0;
            std::string err;
            if (unnamedFirst) {
                std::vector<std::string> args = {"-q", "-s", "s.txt", "-r", "r.txt", "-i" + c.suffix, c.name};
                const Ending ending = run(args, files);
                status = WIFEXITED(ending.waitStatus) ? WEXITSTATUS(ending.waitStatus) : -1;
                err = ending.err;
            } else {
                try {
                    NamedRewrite named(at(c.name), c.name);
                    named.rewrite.write("an new word\n");
                    named.rewrite.commit(c.suffix);
                } catch (const cli::FileError& error) {
                    status = 2;
                    err = "kawarin-cli: " + cli::describe(error, cli::Voice{}) + "\n";
                }
            }
            EXPECT_EQ(status, c.status) << err;
            std::set<std::string> after = before;
            if (c.edited && !c.suffix.empty())
                after.insert(c.name + c.suffix);
            EXPECT_EQ(namesIn(files), after);
            EXPECT_EQ(readFile(at(c.name)), c.edited ? "an new word\n" : "an old word\n");
            if (c.edited) {
                EXPECT_EQ(err, "");
            } else {
                const std::string backup = fs::canonical(files).string() + "/" + c.name + c.suffix;
                EXPECT_EQ(err, "kawarin-cli: " + c.name + ": cannot make the backup " + backup + ": File name too long\n");
            }
            for (const std::string& name : namesIn(files))
                if (name != "s.txt" && name != "r.txt")
                    fs::remove(at(name));
        }
    }
}

// A list file past the bound is refused with the bound in the message, before it is read.
TEST_F(Work, ListLargerThanTheBound)
{
    writeFile(at("m.txt"), "old\n");
    const int fd = ::open(at("huge.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(cli::wholeFileLimit) + 1), 0);  // sparse: no disk used
    ::close(fd);
    for (const std::vector<std::string>& lists : {std::vector<std::string>{"-s", "huge.txt", "-r", "r.txt"},
                                                 std::vector<std::string>{"-s", "s.txt", "-r", "huge.txt"}}) {
        std::vector<std::string> args = lists;
        args.insert(args.end(), {"-q", "-i", "m.txt"});
        const Ending ending = run(args, files);
        EXPECT_TRUE(ending.exited(2)) << ending.waitStatus;
        EXPECT_EQ(ending.err, "kawarin-cli: huge.txt: list file too large (the limit is 1 GiB)\n");
        EXPECT_EQ(readFile(at("m.txt")), "old\n");
    }
}

/// A pipe that a thread fills with `bytes` again and again until its reader is gone, opened
/// again by its name in /dev/fd as a list given as `-s <(command)` is.
class EndlessPipe {
public:
    explicit EndlessPipe(const std::string& bytes)
    {
        ::signal(SIGPIPE, SIG_IGN);  // the writer learns from EPIPE that the reader is gone
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("pipe");
        readEnd_ = ends[0];
        writer_ = std::thread([bytes, fd = ends[1]] {
            while (::write(fd, bytes.data(), bytes.size()) > 0) {
            }
            ::close(fd);
        });
    }
    ~EndlessPipe()
    {
        ::close(readEnd_);
        writer_.join();
        ::signal(SIGPIPE, SIG_DFL);
    }
    std::string path() const { return "/dev/fd/" + std::to_string(readEnd_); }

private:
    int readEnd_;
    std::thread writer_;
};

// A stream has no size to check first: it is read up to the bound and no further, or up to
// where its text ends, at its first NUL (in UTF-16 a zero code unit).
TEST(WholeFile, StreamStopsAtTheBoundOrTheEndOfItsText)
{
    const TempFolder folder;
    writeFile(folder / "exact.txt", std::string(4096, 'x'));
    EXPECT_EQ(cli::readWholeFile(folder / "exact.txt", 4096).size(), 4096u);
    const EndlessPipe endless(repeated("x\n", 4096));
    for (const std::string& path : {endless.path(), folder / "exact.txt"}) {
        SCOPED_TRACE(path);
        try {
            cli::readWholeFile(path, path == endless.path() ? size_t{1} << 20 : 4095);
            ADD_FAILURE() << "no error";
        } catch (const cli::FileError& error) {
            EXPECT_EQ(cli::describe(error, cli::Voice{}),
                      path + ": list file too large (the limit is " + (path == endless.path() ? "1 MiB" : "4095 bytes") + ")");
        }
    }
    const struct {
        const char* what;
        std::string bytes, kept;
    } ends[] = {
        {"a NUL in a UTF-16 list", std::string("\xFF\xFE" "a\0\0\0\0\xD8x", 9), std::string("\xFF\xFE" "a\0", 4)},
        {"a NUL at an odd offset, then two more", std::string("a\0\0\0b", 5), std::string("a\0", 2)},
        {"NUL bytes that make no zero code unit", std::string("\0a\0b", 4), std::string("\0a\0b", 4)},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.what);
        writeFile(folder / "list", end.bytes);
        EXPECT_EQ(cli::readWholeFile(folder / "list"), end.kept);
    }
    EXPECT_EQ(cli::readWholeFile("/dev/zero", size_t{1} << 20), "");
}

// Help, version and a run all fail with status 2 when standard output cannot take them.
TEST_F(Work, StandardOutputThatCannotBeWritten)
{
    writeFile(at("m.txt"), "old\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"-q", "-s", "s.txt", "-r", "r.txt", "m.txt"}}) {
        SCOPED_TRACE(args[0]);
        const Ending ending = run(args, files, {}, "/dev/full");
        EXPECT_TRUE(ending.exited(2)) << ending.waitStatus;
        EXPECT_EQ(ending.err, "kawarin-cli: standard output: write error: No space left on device\n");
    }
    EXPECT_EQ(readFile(at("m.txt")), "old\n");
}

}  // namespace

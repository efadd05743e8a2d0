/*
 * Runs the built program as a child process and hands back what it did. The blocking runner forks,
 * points the child's standard streams at files or a pipe, sets environment, folder and user,
 * executes the program, then waits and reads the files back. The starters return at once and leave
 * the waiting to the caller. A step that fails in the child ends it with a status from 124 to 127
 * through _exit, so that it does not go on running the tests as a second copy.
 */
#include "cli_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kawarin::test {

std::vector<char*> argumentVector(const std::vector<std::string>& args)
{
    // Static, so that the pointer to it stays valid after the return.
    static std::string program = KAWARIN_CLI;
    std::vector<char*> argv{program.data()};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

namespace {

void redirect(const std::string& path, int fd, int flags)
{
    const int opened = ::open(path.c_str(), flags, 0644);
    if (opened < 0 || ::dup2(opened, fd) < 0)
        ::_exit(126);
    ::close(opened);
}

/// A pipe that a process of its own fills with `bytes`: the end to read from, and the process.
std::pair<int, pid_t> filledPipe(const std::string& bytes)
{
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("pipe failed");
    // A pipe holds only a limited amount, so writing a large input here before the program reads
    // would block for good.
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(ends[0]);
        for (size_t at = 0; at < bytes.size();) {
            // write may take only part of what it is offered, so `at` moves on by what it took.
            const ssize_t written = ::write(ends[1], bytes.data() + at, bytes.size() - at);
            if (written <= 0)
                ::_exit(1);  // the reader stopped reading
            at += static_cast<size_t>(written);
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    return {ends[0], writer};
}

}  // namespace

CliResult runCli(const CliRun& run)
{
    // A folder apart from the test's, so that these files do not show up among those a test lists
    // or has the program walk.
    const TempFolder io;
    writeFile(io / "in", run.input);
    std::vector<char*> argv = argumentVector(run.args);
    const auto [pipeEnd, writer] = run.inputThroughPipe ? filledPipe(run.input) : std::pair(-1, pid_t{-1});
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (pipeEnd < 0)
            redirect(io / "in", STDIN_FILENO, O_RDONLY);
        else if (::dup2(pipeEnd, STDIN_FILENO) < 0 || ::close(pipeEnd) != 0)
            ::_exit(126);
        // Opened before the folder and the user change, and as files rather than pipes, so that
        // large output cannot block the program while this process only waits.
        redirect(io / "out", STDOUT_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(io / "err", STDERR_FILENO, O_WRONLY | O_CREAT | O_TRUNC);
        for (const std::string& setting : run.environment)
            ::putenv(const_cast<char*>(setting.c_str()));
        if (!run.folder.empty() && ::chdir(run.folder.c_str()) != 0)
            ::_exit(126);
        // The group goes first: once the user is no longer root, setgid would be refused. When the
        // tests do not run as root, the program keeps the user it has.
        if (run.asNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // The reading end is closed before the wait. While it stays open, a writer blocked on a full
    // pipe because the program stopped reading early would never end.
    if (pipeEnd >= 0) {
        ::close(pipeEnd);
        ::waitpid(writer, nullptr, 0);
    }
    // A status of -1 means that the program did not exit by itself but was ended by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(io / "out"), readFile(io / "err"), usage.ru_maxrss};
}

// The caller must wait for the process returned, or it stays behind as a zombie.
int startCli(const std::vector<std::string>& args, const std::string& folder)
{
    std::vector<char*> argv = argumentVector(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        redirect("/dev/null", STDOUT_FILENO, O_WRONLY);
        redirect("/dev/null", STDERR_FILENO, O_WRONLY);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int startCliWith(const std::vector<std::string>& args, const std::string& folder, const std::string& outPath,
                 const std::string& errPath, const std::vector<Limit>& limits, uid_t uid)
{
    std::vector<char*> argv = argumentVector(args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        // An ignored signal stays ignored across execv, so whatever the test process inherited is
        // undone here.
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            ::signal(signalNumber, SIG_DFL);
        // Limits come before the change of user, since raising a hard limit needs root.
        for (const Limit& limit : limits) {
            const struct rlimit value {limit.value, limit.value};
            if (::setrlimit(limit.resource, &value) != 0)
                ::_exit(125);
        }
        if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(124);
        ::putenv(const_cast<char*>("LC_ALL=C"));
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

std::string repeated(const std::string& text, size_t count)
{
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kawarin-cli-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::permissions(path_, std::filesystem::perms::all);  // reachable after dropping root
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace kawarin::test

#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kawarin::test {

/// What one run of kawarin-cli gave.
struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the most memory the program held
};

/// How to run it: the arguments, standard input, extra environment, the working folder,
/// whether to drop root rights (so that permissions apply in tests run as root), and whether
/// standard input is a pipe rather than a file.
struct CliRun {
    std::vector<std::string> args;
    std::string input = {};
    std::vector<std::string> environment = {"LANG=C", "LC_ALL=", "LC_MESSAGES="};
    std::string folder = {};
    bool asNobody = false;
    bool inputThroughPipe = false;  ///< standard input a pipe that a second process fills
};

CliResult runCli(const CliRun& run);

/// kawarin-cli's path and `args`, ready for execv; it points into `args`, which must outlive it.
std::vector<char*> argumentVector(const std::vector<std::string>& args);

/// Starts kawarin-cli in the background with output to /dev/null; returns its process id.
int startCli(const std::vector<std::string>& args, const std::string& folder);

/// A limit on a resource of the program's process, as setrlimit sets it.
struct Limit {
    int resource;
    rlim_t value;
};

/// Starts kawarin-cli in `folder` with standard output and error to the paths given (files or
/// devices), under `limits`, as the user `uid` when not 0 (so that a limit on processes counts
/// only its own), ending signals at their defaults and LC_ALL=C. Returns its process id.
int startCliWith(const std::vector<std::string>& args, const std::string& folder, const std::string& outPath,
                 const std::string& errPath, const std::vector<Limit>& limits = {}, uid_t uid = 0);

/// `text` `count` times over.
std::string repeated(const std::string& text, size_t count);

/// A fresh folder for one test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace kawarin::test

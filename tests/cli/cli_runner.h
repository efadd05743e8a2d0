#pragma once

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

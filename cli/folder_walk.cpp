#include "folder_walk.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace kawarin::cli {
namespace {

bool matchesAny(const std::vector<std::string>& globs, const std::string& name, const std::string& path)
{
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
        return fnmatch(glob.c_str(), name.c_str(), 0) == 0 || fnmatch(glob.c_str(), path.c_str(), 0) == 0;
    });
}

bool isVersionControl(const std::string& name) { return name == ".git" || name == ".hg" || name == ".svn"; }

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Names in byte order, so that the output is the same on every machine.
std::vector<std::string> sortedNames(const std::string& folder, std::vector<FileError>& failures)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        failures.push_back(FileError{Message::CannotOpen, {folder}, errno});
        return {};
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void walk(const std::string& folder, const WalkRules& rules, std::vector<FoundFile>& files,
          std::vector<FileError>& failures)
{
    for (const std::string& name : sortedNames(folder, failures)) {
        const std::string path = joinPath(folder, name);
        if ((!rules.hidden && (name.starts_with('.') || isVersionControl(name))) || matchesAny(rules.exclude, name, path))
            continue;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            failures.push_back(FileError{Message::CannotOpen, {path}, errno});
        } else if (S_ISDIR(status.st_mode)) {
            walk(path, rules, files, failures);
        } else if (S_ISREG(status.st_mode) && (rules.include.empty() || matchesAny(rules.include, name, path))) {
            files.push_back({path, true});
        }
    }
}

}  // namespace

std::vector<FoundFile> findFiles(const std::vector<std::string>& operands, bool recursive, const WalkRules& rules,
                                 std::vector<FileError>& failures)
{
    std::vector<FoundFile> files;
    for (const std::string& operand : operands) {
        struct stat status {};
        if (recursive && operand != "-" && ::stat(operand.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            walk(operand, rules, files, failures);
        else
            files.push_back({operand, false});
    }
    return files;
}

bool looksBinary(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return false;  // UTF-16 text is full of zero bytes
    return bytes.substr(0, 8192).find('\0') != std::string_view::npos;
}

}  // namespace kawarin::cli

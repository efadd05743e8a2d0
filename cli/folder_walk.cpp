#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kawarin::cli {
namespace {

// A glob with a '/' means a place in the tree as seen from the folder walked, as other search
// tools read it; the path as printed, the walked folder in front, still matches as it always did.
bool matches(const std::string& glob, const std::string& name, const std::string& path, const std::string& relative)
{
    const char* beneath = glob.starts_with("./") ? glob.c_str() + 2 : glob.c_str();
    return fnmatch(glob.c_str(), name.c_str(), 0) == 0 || fnmatch(beneath, relative.c_str(), 0) == 0
        || fnmatch(glob.c_str(), path.c_str(), 0) == 0;
}

bool matchesAny(const std::vector<std::string>& globs, const std::string& name, const std::string& path,
                const std::string& relative)
{
    return std::any_of(globs.begin(), globs.end(),
                       [&](const std::string& glob) { return matches(glob, name, path, relative); });
}

bool isVersionControl(const std::string& name) { return name == ".git" || name == ".hg" || name == ".svn"; }

std::string joinPath(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Names in byte order, so that the output is the same on every machine.
std::vector<std::string> sortedNames(int folder, const std::string& path, std::vector<FileError>& failures)
{
    const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);  // closedir closes what fdopendir was given
    DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
    if (!dir) {
        failures.push_back(FileError{Message::CannotOpen, {path}, errno});
        if (own >= 0)
            ::close(own);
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

/// One walk from a top folder: what it keeps and where it puts what it finds.
struct Walk {
    const WalkRules& rules;
    std::vector<FoundFile>& files;
    std::vector<FileError>& failures;
    std::shared_ptr<const Descriptor> top;
    std::string topPath;
    std::vector<bool>& includeUsed;

    void folder(int fd, const std::string& path, const std::string& relative);
    void entry(int folderFd, const std::string& name, const std::string& path, const std::string& relative);
    bool included(const std::string& name, const std::string& path, const std::string& relative);
};

void Walk::folder(int fd, const std::string& path, const std::string& relative)
{
    for (const std::string& name : sortedNames(fd, path, failures)) {
        const std::string entryPath = joinPath(path, name);
        const std::string entryRelative = relative.empty() ? name : relative + "/" + name;
        if ((!rules.hidden && (name.starts_with('.') || isVersionControl(name)))
            || matchesAny(rules.exclude, name, entryPath, entryRelative))
            continue;
        entry(fd, name, entryPath, entryRelative);
    }
}

// Each folder is entered through its parent's descriptor and never through a link, so that a
// name swapped for a link while the walk runs leads nowhere outside the tree.
void Walk::entry(int folderFd, const std::string& name, const std::string& path, const std::string& relative)
{
    struct stat status {};
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        failures.push_back(FileError{Message::CannotOpen, {path}, errno});
    } else if (S_ISDIR(status.st_mode)) {
        const int sub = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            failures.push_back(FileError{Message::CannotOpen, {path}, errno});
            return;
        }
        folder(sub, path, relative);
        ::close(sub);
    } else if (S_ISREG(status.st_mode) && included(name, path, relative)) {
        files.push_back({path, true, top, topPath, relative, identityOf(status)});
    }
}

bool Walk::included(const std::string& name, const std::string& path, const std::string& relative)
{
    bool any = rules.include.empty();
    for (size_t i = 0; i < rules.include.size(); ++i)
        if (matches(rules.include[i], name, path, relative))
            any = includeUsed[i] = true;
    return any;
}

}  // namespace

std::vector<FoundFile> findFiles(const std::vector<std::string>& operands, bool recursive, const WalkRules& rules,
                                 std::vector<FileError>& failures, std::vector<FileError>* warnings)
{
    std::vector<FoundFile> files;
    std::vector<bool> includeUsed(rules.include.size());
    bool walked = false;
    for (const std::string& operand : operands) {
        struct stat status {};
        if (!recursive || operand == "-" || ::stat(operand.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            files.emplace_back().path = operand;
            continue;
        }
        const int top = ::open(operand.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0) {
            failures.push_back(FileError{Message::CannotOpen, {operand}, errno});
            continue;
        }
        Walk walk{rules, files, failures, std::make_shared<const Descriptor>(top), operand, includeUsed};
        walk.folder(top, operand, "");
        walked = true;
    }
    // A glob that took nothing is most often a typing or a path error the user would not see.
    for (size_t i = 0; walked && warnings && i < includeUsed.size(); ++i)
        if (!includeUsed[i])
            warnings->push_back(FileError{Message::IncludeMatchedNothing, {rules.include[i]}});
    return files;
}

FilePlace placeOf(const FoundFile& file)
{
    return file.walked ? placeBeneath(file.top, file.topPath, file.relative, file.path) : placeOfNamed(file.path);
}

bool looksBinary(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
        return false;  // UTF-16 text is full of zero bytes
    return bytes.substr(0, 8192).find('\0') != std::string_view::npos;
}

}  // namespace kawarin::cli

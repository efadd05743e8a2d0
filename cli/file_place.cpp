/*
 * Finds the folder that holds a file, keeps it open, and opens the file relative to it. A named
 * file is resolved through its links once, while a walked file is reached from the walk's root one
 * folder at a time without following links. Either way the result is a FilePlace, from which
 * openRegularAt gives a descriptor after checking what was really opened.
 */
#include "file_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "file_error.h"

namespace kawarin::cli {
namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::shared_ptr<const Descriptor> openFolder(int at, const std::string& path, int extraFlags, Message message,
                                             const std::string& name)
{
    const int fd = ::openat(at, path.c_str(), folderFlags | extraFlags);
    if (fd < 0)
        throwSystemError(message, name);
    return std::make_shared<const Descriptor>(fd);
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// A name a walk found that is now a link, another file or gone: the walk's file was replaced.
[[noreturn]] void throwReplaced(const std::string& name) { throw FileError{Message::ReplacedDuringRun, {name}}; }

}  // namespace

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

FilePlace placeOfNamed(const std::string& name)
{
    char resolved[PATH_MAX];
    if (!::realpath(name.c_str(), resolved))
        throwSystemError(Message::CannotOpen, name);
    const std::string path = resolved;
    const size_t slash = path.rfind('/');
    // A resolved path is absolute, so a slash is always found. "/a.txt" gives the folder "/" and
    // the base "a.txt"; "/home/a.txt" gives "/home".
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    return {openFolder(AT_FDCWD, folder, 0, Message::CannotOpen, name), folder, path.substr(slash + 1)};
}

FilePlace placeBeneath(const std::shared_ptr<const Descriptor>& root, const std::string& rootPath,
                       const std::string& relative, const std::string& name)
{
    FilePlace place{root, rootPath, relative};
    // Each round enters the first folder left in base and cuts it off: "a/b/c.txt" becomes
    // "b/c.txt", then "c.txt", which has no slash and ends the loop.
    for (size_t slash; (slash = place.base.find('/')) != std::string::npos;) {
        const std::string folder = place.base.substr(0, slash);
        const int fd = ::openat(place.folder->get(), folder.c_str(), folderFlags | O_NOFOLLOW);
        if (fd < 0 && (errno == ELOOP || errno == ENOTDIR || errno == ENOENT))
            throwReplaced(name);
        if (fd < 0)
            throwSystemError(Message::CannotOpen, joined(place.folderPath, folder));
        // Replaced only after the child is open, as openat needs the parent; a parent that nobody
        // else shares is closed here.
        place.folder = std::make_shared<const Descriptor>(fd);
        place.folderPath = joined(place.folderPath, folder);
        place.base.erase(0, slash + 1);
    }
    return place;
}

int openRegularAt(const FilePlace& place, const std::string& name, const FileIdentity* expected)
{
    const int fd = ::openat(place.folder->get(), place.base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Without an expected identity no walk saw the file, so a link or a missing name is reported
    // as a plain open error.
    if (fd < 0 && expected && (errno == ELOOP || errno == ENOENT))
        throwReplaced(name);
    if (fd < 0)
        throwSystemError(Message::CannotOpen, name);
    // From here a throw closes the descriptor; release at the end hands it to the caller.
    auto owned = std::make_unique<Descriptor>(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throwSystemError(Message::CannotOpen, name);
    // Compared before the type, so a walked file swapped for a FIFO is reported as replaced, not
    // as the wrong kind of file.
    if (expected && identityOf(status) != *expected)
        throwReplaced(name);
    if (!S_ISREG(status.st_mode))
        throw FileError{Message::NotRegular, {name}};
    // Reads block as usual from here; O_NONBLOCK only kept the open from waiting on a FIFO.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return owned->release();
}

}  // namespace kawarin::cli

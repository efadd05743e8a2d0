#include "in_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "file_error.h"
#include "file_metadata.h"
#include "file_io.h"
#include "vector_writer.h"

namespace kawarin::cli {
namespace {

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The rename is only durable once the folder entry is on disk too.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A copy for file systems without hard links; written to `to`, flushed, with `mode`.
void copyFile(const std::string& from, const std::string& to, mode_t mode, const std::string& name)
{
    const std::string bytes = readWholeFile(from);
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throwSystemError(Message::CannotWrite, name);
    try {
        writeAll(fd, bytes, name);
        if (::fsync(fd) != 0)
            throwSystemError(Message::CannotWrite, name);
    } catch (...) {
        ::close(fd);
        ::unlink(to.c_str());
        throw;
    }
    ::close(fd);
}

}  // namespace

std::string resolveTarget(const std::string& name)
{
    char resolved[PATH_MAX];
    if (!::realpath(name.c_str(), resolved))
        throwSystemError(Message::CannotOpen, name);
    return resolved;
}

void requireRegularFile(const std::string& path, const std::string& name)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        throwSystemError(Message::CannotOpen, name);
    if (!S_ISREG(status.st_mode))
        throw FileError{Message::NotRegular, {name}};
}

InPlaceRewrite::InPlaceRewrite(std::string target, std::string name, const struct stat& original)
    : target_(std::move(target)), name_(std::move(name)), original_(original)
{
    std::string pattern = folderOf(target_) + "/." + baseOf(target_) + ".kawarin-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        throwSystemError(Message::CannotCreateTemporary, name_);
    temporary_ = pattern;
}

InPlaceRewrite::~InPlaceRewrite()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temporary_.c_str());
}

void InPlaceRewrite::write(std::string_view bytes) { writeAll(fd_, bytes, name_); }

void InPlaceRewrite::write(std::span<const iovec> pieces) { writeAllPieces(fd_, pieces, name_); }

void InPlaceRewrite::commit(const std::string& backupSuffix)
{
    // Only root may give a file away; others keep their own ownership, as cp -p does.
    (void)::fchown(fd_, original_.st_uid, original_.st_gid);
    if (::fchmod(fd_, original_.st_mode & 07777) != 0)
        throwSystemError(Message::CannotReplace, name_);
    copyExtendedAttributes(target_, fd_, name_);  // after the mode: an ACL sets the group bits
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        fd_ = -1;
        throwSystemError(Message::CannotWrite, name_);
    }
    fd_ = -1;
    if (!backupSuffix.empty())
        keepBackup(target_ + backupSuffix);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throwSystemError(Message::CannotReplace, name_);
    committed_ = true;
    syncFolder(folderOf(target_));
}

// The backup takes the original's place under the new name in one rename, so an existing
// backup is never missing or half written.
void InPlaceRewrite::keepBackup(const std::string& backup) const
{
    const std::string staging = temporary_ + ".backup";
    if (::link(target_.c_str(), staging.c_str()) != 0) {
        try {
            copyFile(target_, staging, original_.st_mode & 07777, name_);
        } catch (const FileError& error) {
            throw FileError{Message::CannotBackUp, {name_, backup}, error.errorNumber};
        }
    }
    if (::rename(staging.c_str(), backup.c_str()) != 0) {
        const int error = errno;
        ::unlink(staging.c_str());
        throw FileError{Message::CannotBackUp, {name_, backup}, error};
    }
}

}  // namespace kawarin::cli

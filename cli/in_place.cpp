#include "in_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <random>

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

// A hidden name beside `base` ending in `tail`, with `base` cut between two UTF-8 characters
// where the whole would pass the limit on a name's length.
std::string hiddenName(const std::string& base, const std::string& tail)
{
    size_t keep = std::min(base.size(), NAME_MAX - 1 - tail.size());
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
        --keep;
    std::string name = ".";  // appended, not added up: GCC 12 warns falsely (-Wrestrict) on "." + text
    name.append(base, 0, keep);
    return name + tail;
}

std::string randomLetters(size_t count)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += letters[random() % (sizeof letters - 1)];
    return out;
}

/// Makes a new file under a fresh hidden name beside `base`: `create` makes it at the path
/// given, failing with EEXIST where that name is taken. `removal` keeps the name from the
/// moment the file exists. Returns the path, or an empty string with errno set.
std::string createFresh(const std::string& folder, const std::string& base,
                        const std::function<int(const char*)>& create, RemovedOnSignal& removal)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = folder + "/" + hiddenName(base, ".kawarin-" + randomLetters(6));
        if (removal.create(path, create))
            return path;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// The rename is only durable once the folder entry is on disk too.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A copy for file systems without hard links, a buffer at a time, flushed to disk.
void copyInto(int to, const std::string& from, const std::string& name)
{
    const InputFile input(from, name);
    char buffer[65536];
    while (const size_t got = readSome(input.fd(), buffer, sizeof buffer, name))
        writeAll(to, {buffer, got}, name);
    if (::fsync(to) != 0)
        throwSystemError(Message::CannotWrite, name);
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

InPlaceRewrite::InPlaceRewrite(std::string target, std::string name, const struct stat& original,
                               bool preferUnnamed)
    : target_(std::move(target)), name_(std::move(name)), original_(original), folder_(folderOf(target_))
{
    if (preferUnnamed)
        openUnnamed();
    if (fd_ < 0)
        openNamed();
}

InPlaceRewrite::~InPlaceRewrite()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

// An unnamed file is only worth having when it can be named at the end, through /proc.
void InPlaceRewrite::openUnnamed()
{
    if (::access("/proc/self/fd", X_OK) == 0)
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

void InPlaceRewrite::openNamed()
{
    temporary_ = createFresh(folder_, baseOf(target_), [&](const char* path) {
        fd_ = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd_ < 0 ? -1 : 0;
    }, removal_);
    if (temporary_.empty())
        throwSystemError(Message::CannotCreateTemporary, name_);
}

// Links the unnamed file into the folder under a temporary name, so that a rename can put it
// in the original's place in one step.
void InPlaceRewrite::giveName()
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    temporary_ = createFresh(folder_, baseOf(target_), [&](const char* path) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
    }, removal_);
    if (temporary_.empty())
        throwSystemError(Message::CannotReplace, name_);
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
    if (::fsync(fd_) != 0)
        throwSystemError(Message::CannotWrite, name_);
    if (temporary_.empty())
        giveName();
    const int closing = fd_;
    fd_ = -1;
    if (::close(closing) != 0)
        throwSystemError(Message::CannotWrite, name_);
    if (!backupSuffix.empty())
        keepBackup(target_ + backupSuffix);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throwSystemError(Message::CannotReplace, name_);
    committed_ = true;
    removal_.forget();
    syncFolder(folder_);
}

// The backup takes the original's place under the new name in one rename, so an existing
// backup is never missing or half written.
void InPlaceRewrite::keepBackup(const std::string& backup) const
{
    RemovedOnSignal removal;
    std::string staging = createFresh(folder_, baseOf(target_), [&](const char* path) {
        return ::link(target_.c_str(), path);
    }, removal);
    try {
        if (staging.empty() && errno != EEXIST)
            staging = stageCopy(removal);
    } catch (const FileError& error) {
        throw FileError{Message::CannotBackUp, {name_, backup}, error.errorNumber};
    }
    if (staging.empty() || ::rename(staging.c_str(), backup.c_str()) != 0) {
        const int error = errno;
        if (!staging.empty())
            ::unlink(staging.c_str());
        throw FileError{Message::CannotBackUp, {name_, backup}, error};
    }
}

// For file systems without hard links: a copy of the original under a fresh hidden name.
std::string InPlaceRewrite::stageCopy(RemovedOnSignal& removal) const
{
    int fd = -1;
    const std::string staging = createFresh(folder_, baseOf(target_), [&](const char* path) {
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, original_.st_mode & 07777);
        return fd < 0 ? -1 : 0;
    }, removal);
    if (staging.empty())
        throwSystemError(Message::CannotWrite, name_);
    try {
        copyInto(fd, target_, name_);
    } catch (...) {
        ::close(fd);
        ::unlink(staging.c_str());
        throw;
    }
    ::close(fd);
    return staging;
}

}  // namespace kawarin::cli

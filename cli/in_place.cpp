#include "in_place.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <random>

#include "file_metadata.h"
#include "file_io.h"
#include "vector_writer.h"

namespace kawarin::cli {
namespace {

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

// Names through /proc/self/fd reach the files and folders held open; asked once a run.
bool procShowsDescriptors()
{
    static const bool shows = ::access("/proc/self/fd", X_OK) == 0;
    return shows;
}

// Where a name made in the folder is found by a signal handler, which has only a path: through
// the folder's descriptor where /proc shows it, so that it is the folder being worked.
std::string removalFolder(const FilePlace& place)
{
    if (procShowsDescriptors())
        return "/proc/self/fd/" + std::to_string(place.folder->get());
    return place.folderPath;
}

bool sameVersion(const struct stat& a, const struct stat& b)
{
    return identityOf(a) == identityOf(b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec
        && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A copy for file systems without hard links, a buffer at a time from the start, flushed to disk.
void copyInto(int to, int from, const std::string& name)
{
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throwSystemError(Message::CannotRead, name);
        if (got == 0)
            break;
        writeAll(to, {buffer, static_cast<size_t>(got)}, name);
        at += got;
    }
    if (::fsync(to) != 0)
        throwSystemError(Message::CannotWrite, name);
}

}  // namespace

InPlaceRewrite::InPlaceRewrite(FilePlace place, std::string name, int originalFd, const struct stat& original,
                               bool preferUnnamed)
    : place_(std::move(place)), name_(std::move(name)), originalFd_(originalFd), original_(original)
{
    refuseUnreplaceableFolder();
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
        ::unlinkat(folder(), temporary_.c_str(), 0);
}

// In an append-only folder a file can be made but not renamed or removed: a temporary file
// made there would stay for good.
void InPlaceRewrite::refuseUnreplaceableFolder() const
{
    int flags = 0;
    if (::ioctl(folder(), FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL))) {
        errno = EPERM;
        throwSystemError(Message::CannotReplace, name_);
    }
}

// An unnamed file is only worth having when it can be named at the end, through /proc.
void InPlaceRewrite::openUnnamed()
{
    if (procShowsDescriptors())
        fd_ = ::openat(folder(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

void InPlaceRewrite::openNamed()
{
    temporary_ = createFresh([&](const char* fresh) {
        fd_ = ::openat(folder(), fresh, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    temporary_ = createFresh([&](const char* fresh) {
        return ::linkat(AT_FDCWD, self.c_str(), folder(), fresh, AT_SYMLINK_FOLLOW);
    }, removal_);
    if (temporary_.empty())
        throwSystemError(Message::CannotReplace, name_);
}

/// Makes a new file under a fresh hidden name beside the original: `create` makes it under the
/// name given, in the folder, failing with EEXIST where that name is taken. `removal` keeps
/// the name from the moment the file exists. Returns the name, or an empty string with errno set.
std::string InPlaceRewrite::createFresh(const std::function<int(const char*)>& create, RemovedOnSignal& removal) const
{
    const std::string kept = removalFolder(place_) + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string fresh = hiddenName(place_.base, ".kawarin-" + randomLetters(6));
        if (removal.create(kept + fresh, [&](const char*) { return create(fresh.c_str()); }))
            return fresh;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

void InPlaceRewrite::write(std::string_view bytes) { writeAll(fd_, bytes, name_); }

void InPlaceRewrite::write(std::span<const iovec> pieces) { writeAllPieces(fd_, pieces, name_); }

void InPlaceRewrite::commit(const std::string& backupSuffix, const CommitHooks& hooks)
{
    keepOwner(hooks.warn);
    if (::fchmod(fd_, original_.st_mode & 07777) != 0)
        throwSystemError(Message::CannotReplace, name_);
    copyExtendedAttributes(originalFd_, fd_, name_);  // after the mode: an ACL sets the group bits
    if (::fsync(fd_) != 0)
        throwSystemError(Message::CannotWrite, name_);
    if (temporary_.empty())
        giveName();
    const int closing = fd_;
    fd_ = -1;
    if (::close(closing) != 0)
        throwSystemError(Message::CannotWrite, name_);
    if (hooks.beforeCheck)
        hooks.beforeCheck();
    requireOriginalUnchanged();
    RemovedOnSignal heldRemoval;
    const std::string held = holdOriginal(heldRemoval);
    try {
        if (!backupSuffix.empty())
            keepBackup(place_.base + backupSuffix);
        if (hooks.beforeRename)
            hooks.beforeRename();
        if (::renameat(folder(), temporary_.c_str(), folder(), place_.base.c_str()) != 0)
            throwSystemError(Message::CannotReplace, name_);
    } catch (...) {
        if (!held.empty())
            ::unlinkat(folder(), held.c_str(), 0);
        throw;
    }
    committed_ = true;
    removal_.forget();
    ::fsync(folder());  // the rename is only durable once the folder entry is on disk too
    // Checked as late as can be: a program that opened the original before the rename may
    // still be writing to it.
    releaseOriginal(held);
}

// The check and the rename are two steps: a second name for the original keeps it reachable
// across them, so that what another program writes to it in between can be put back. Empty
// where the file system has no hard links.
std::string InPlaceRewrite::holdOriginal(RemovedOnSignal& removal) const
{
    return createFresh([&](const char* fresh) {
        return ::linkat(folder(), place_.base.c_str(), folder(), fresh, 0);
    }, removal);
}

// Written to since it was read: the original, with the other program's text, goes back in
// place of the new text.
void InPlaceRewrite::releaseOriginal(const std::string& held)
{
    if (held.empty())
        return;
    struct stat now {};
    const bool written = ::fstat(originalFd_, &now) == 0 && (now.st_size != original_.st_size
        || now.st_mtim.tv_sec != original_.st_mtim.tv_sec || now.st_mtim.tv_nsec != original_.st_mtim.tv_nsec);
    if (!written) {
        ::unlinkat(folder(), held.c_str(), 0);
        return;
    }
    if (::renameat(folder(), held.c_str(), folder(), place_.base.c_str()) == 0)
        ::fsync(folder());
    else
        ::unlinkat(folder(), held.c_str(), 0);
    throw FileError{Message::ChangedWhileEditing, {name_}};
}

// Only root may give a file away; others keep the group where they belong to it, and hear
// what changed hands, rather than find it out later.
void InPlaceRewrite::keepOwner(const std::function<void(const FileError&)>& warn) const
{
    if (::fchown(fd_, original_.st_uid, original_.st_gid) == 0)
        return;
    const int error = errno;
    (void)::fchown(fd_, static_cast<uid_t>(-1), original_.st_gid);
    struct stat now {};
    if (warn && ::fstat(fd_, &now) == 0 && (now.st_uid != original_.st_uid || now.st_gid != original_.st_gid))
        warn(FileError{Message::OwnerNotKept, {name_}, error});
}

// Another program may have written to the file, or put another in its place, since it was
// read: its text must not be lost to ours.
void InPlaceRewrite::requireOriginalUnchanged() const
{
    struct stat now {};
    if (::fstatat(folder(), place_.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !sameVersion(now, original_))
        throw FileError{Message::ChangedWhileEditing, {name_}};
}

// The backup takes the original's place under the new name in one rename, so an existing
// backup is never missing or half written.
void InPlaceRewrite::keepBackup(const std::string& backup) const
{
    const std::string shown = place_.folderPath + (place_.folderPath.ends_with('/') ? "" : "/") + backup;
    RemovedOnSignal removal;
    std::string staging = createFresh([&](const char* fresh) {
        return ::linkat(folder(), place_.base.c_str(), folder(), fresh, 0);
    }, removal);
    try {
        if (staging.empty() && errno != EEXIST)
            staging = stageCopy(removal);
    } catch (const FileError& error) {
        throw FileError{Message::CannotBackUp, {name_, shown}, error.errorNumber};
    }
    if (staging.empty() || ::renameat(folder(), staging.c_str(), folder(), backup.c_str()) != 0) {
        const int error = errno;
        if (!staging.empty())
            ::unlinkat(folder(), staging.c_str(), 0);
        throw FileError{Message::CannotBackUp, {name_, shown}, error};
    }
}

// For file systems without hard links: a copy of the original under a fresh hidden name.
std::string InPlaceRewrite::stageCopy(RemovedOnSignal& removal) const
{
    int fd = -1;
    const std::string staging = createFresh([&](const char* fresh) {
        fd = ::openat(folder(), fresh, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, original_.st_mode & 07777);
        return fd < 0 ? -1 : 0;
    }, removal);
    if (staging.empty())
        throwSystemError(Message::CannotWrite, name_);
    try {
        copyInto(fd, originalFd_, name_);
    } catch (...) {
        ::close(fd);
        ::unlinkat(folder(), staging.c_str(), 0);
        throw;
    }
    ::close(fd);
    return staging;
}

}  // namespace kawarin::cli

#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>

namespace kawarin::cli {

/// An open file descriptor, closed when the last owner lets it go.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    /// Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

/// Where a file is: its folder, held open, and its name there. Everything done to the file
/// afterwards is relative to that folder, so that a name on the way to it that is swapped for a
/// link meanwhile cannot lead the work elsewhere.
struct FilePlace {
    std::shared_ptr<const Descriptor> folder;
    std::string folderPath;  ///< for messages, and for names removed by a signal where /proc is missing
    std::string base;        ///< the file's name in its folder
};

/// Device and inode: what tells two names of one file apart from two files.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

inline FileIdentity identityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

/// The place of a file named on the command line: symbolic links are followed once, to the real
/// path, as the user asked for that file. Throws FileError naming `name`.
FilePlace placeOfNamed(const std::string& name);

/// The place of `relative` beneath the open folder `root` (called `rootPath` in messages): no
/// link is followed on the way, every folder is entered by descriptor. Throws FileError naming
/// `name` when a folder on the way is gone or has become a link.
FilePlace placeBeneath(const std::shared_ptr<const Descriptor>& root, const std::string& rootPath,
                       const std::string& relative, const std::string& name);

/// Opens the regular file at `place` for reading, without following a link at its name and
/// without waiting on a FIFO; with `expected`, only the file a walk found there. Returns the
/// descriptor. Throws FileError naming `name`.
int openRegularAt(const FilePlace& place, const std::string& name, const FileIdentity* expected = nullptr);

}  // namespace kawarin::cli

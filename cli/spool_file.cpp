#include "spool_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "file_error.h"
#include "file_io.h"
#include "removed_on_signal.h"

namespace kawarin::cli {
namespace {

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// For file systems without O_TMPFILE: a fresh name, removed as soon as the file is open.
int openNamedThenRemoved(const std::string& folder)
{
    std::random_device random;
    RemovedOnSignal removal;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char base[32];
        std::snprintf(base, sizeof base, "/.kawarin-cli-%08x", static_cast<unsigned>(random()));
        const std::string path = folder + base;
        int fd = -1;
        if (removal.create(path, [&](const char* at) {
                fd = ::open(at, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                return fd < 0 ? -1 : 0;
            })) {
            ::unlink(path.c_str());
            removal.forget();
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

SpoolFile::SpoolFile(std::string name) : name_(std::move(name)), folder_(temporaryFolder())
{
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0)
        fd_ = openNamedThenRemoved(folder_);
    if (fd_ < 0)
        fail(errno);
}

SpoolFile::~SpoolFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SpoolFile::write(std::string_view bytes)
{
    try {
        writeAll(fd_, bytes, name_);
    } catch (const FileError& error) {
        fail(error.errorNumber);
    }
}

int SpoolFile::rewound()
{
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        fail(errno);
    return fd_;
}

void SpoolFile::fail(int error) const { throw FileError{Message::CannotSpool, {name_, folder_}, error}; }

}  // namespace kawarin::cli

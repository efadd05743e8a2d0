/*
 * Opens scratch files that keep no name in the folder, first by asking the system for an unnamed
 * one, then, where that is not supported, by creating a random name and unlinking it at once.
 */
#include "temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "removed_on_signal.h"

namespace kawarin::cli {
namespace {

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
        // Only a name already taken is worth another random one; any other error is left to the
        // caller.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

std::string temporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

int openUnnamedFile(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These codes can mean that O_TMPFILE itself is not supported; others, such as a full disk,
    // are returned as they are.
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    return openNamedThenRemoved(folder);
}

}  // namespace kawarin::cli

/*
 * Reads inputs and writes output through raw descriptors, restarting calls that a signal
 * interrupts and reporting failures as exceptions that carry the caller's name for the file. An
 * InputFile checks its descriptor as it is built, so one that exists has a filled status and is
 * not a directory. Reading a whole file builds on that: it opens the input, checks a regular
 * file's size, then gathers chunks until the text ends, the input ends or the limit is passed.
 */
#include "file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "file_error.h"
#include "list_file.h"
#include "wait_notice.h"

namespace kawarin::cli {
namespace {

std::string sizeText(size_t bytes)
{
    // Only exact multiples are shortened, so the figure is never rounded: 1 << 30 gives "1 GiB",
    // 1536 << 20 fails this test and gives "1536 MiB".
    if (bytes % (size_t{1} << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    if (bytes % (size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

InputFile::InputFile(const std::string& path, const std::string& name) : name_(name)
{
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throwSystemError(Message::CannotOpen, name);
        owned_ = true;
    }
    readStatus();
}

InputFile::InputFile(int fd, const std::string& name) : fd_(fd), owned_(true), name_(name) { readStatus(); }

// A constructor that throws has no destructor run: the descriptor is closed here.
void InputFile::readStatus()
{
    const bool read = ::fstat(fd_, &status_) == 0;
    // A folder opens read-only without error, so it is turned down here as EISDIR. The number is
    // saved because close may overwrite errno.
    const int error = read ? EISDIR : errno;
    if (read && !S_ISDIR(status_.st_mode))
        return;
    if (owned_)
        ::close(fd_);
    errno = error;
    throwSystemError(Message::CannotOpen, name_);
}

InputFile::~InputFile()
{
    if (owned_)
        ::close(fd_);
}

namespace {

// Opening a FIFO waits for a program to write to it, as any reader's open does; a wait for one
// that never comes is said, not a silent hang.
InputFile openSayingWhenWaiting(const std::string& path)
{
    struct stat status {};
    std::optional<WaitNotice> notice;
    // A failed stat is passed over here, since the constructor reports the error. The notice lives
    // until the input is open.
    if (path != "-" && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
        notice.emplace("kawarin-cli: " + format(voiceFromEnvironment(), Message::WaitingForWriter, {path}));
    return InputFile(path, path);
}

}  // namespace

std::string readWholeFile(const std::string& path, size_t limit)
{
    const InputFile input = openSayingWhenWaiting(path);
    const auto tooLarge = [&] { return FileError{Message::ListTooLarge, {path, sizeText(limit)}}; };
    std::string bytes;
    if (input.isRegular()) {
        // This turns down an oversized regular file before reading it; the check in the loop still
        // covers pipes and files that grow.
        if (static_cast<uint64_t>(input.status().st_size) > limit)
            throw tooLarge();
        bytes.reserve(static_cast<size_t>(input.status().st_size));
    }
    char buffer[65536];
    while (const size_t got = readSome(input.fd(), buffer, sizeof buffer, path)) {
        // Rounding down to an even offset searches again a byte pair split between two reads: with
        // 5 bytes held, the search starts at 4.
        const size_t searched = bytes.size() & ~size_t{1};
        bytes.append(buffer, got);
        // What follows the end of the text is never used: /dev/zero is over at once.
        if (const size_t end = listTextEnd(bytes, searched); end != std::string::npos) {
            bytes.resize(end);
            break;
        }
        // Tested after the search for the end, so bytes beyond the end of the text don't count
        // towards the limit.
        if (bytes.size() > limit)
            throw tooLarge();
    }
    return bytes;
}

void writeAll(int fd, std::string_view bytes, const std::string& name)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throwSystemError(Message::CannotWrite, name);
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

size_t readSome(int fd, char* buffer, size_t size, const std::string& name)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            throwSystemError(Message::CannotRead, name);
    }
}

}  // namespace kawarin::cli

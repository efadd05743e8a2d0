/*
 * Keeps a sequence of bytes in two pieces: the first spilled_ bytes in a file, the rest in held_.
 * Appending fills held_ until it would pass bound_, then moves it to the file; reading back
 * replays the file and then held_. File reads and writes give explicit offsets, so spilled_ alone
 * decides where the file's data ends.
 */
#include "spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "file_error.h"
#include "temporary_file.h"

namespace kawarin::cli {
namespace {

constexpr size_t readBlock = size_t{1} << 20;

}  // namespace

Spool::~Spool()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void Spool::append(std::string_view bytes)
{
    if (held_.size() + bytes.size() <= bound_) {
        held_.append(bytes);
        return;
    }
    // What is held comes before the new bytes, so it must reach the file first. With a bound of 10
    // and 6 bytes held, adding 5 spills the 6 and holds the 5; adding 12 then spills the 5 and
    // writes the 12 directly.
    spill();
    if (bytes.size() >= bound_)
        writeToFile(bytes);
    else
        held_.append(bytes);
}

void Spool::append(const Spool& other)
{
    other.writeTo([this](std::string_view bytes) { append(bytes); });
}

void Spool::take(Spool& other)
{
    // An empty spool may still own a file from before a clear(); the swap passes it to `other` for
    // reuse.
    if (empty()) {
        swap(other);
        return;
    }
    append(other);
    other.clear();
}

void Spool::setFirst(char c)
{
    // With nothing in the file, the first byte of all is the first one held.
    if (spilled_ == 0) {
        held_[0] = c;
        return;
    }
    ssize_t written;
    while ((written = ::pwrite(fd_, &c, 1, 0)) < 0 && errno == EINTR) {
    }
    if (written != 1)
        throwSystemError(Message::CannotUseTemporary, temporaryFolder());
}

void Spool::writeTo(const Output& output) const
{
    if (spilled_ > 0) {
        const size_t block = static_cast<size_t>(std::min<uint64_t>(spilled_, readBlock));
        const std::unique_ptr<char[]> buffer(new char[block]);
        for (uint64_t at = 0; at < spilled_;) {
            const size_t wanted = static_cast<size_t>(std::min<uint64_t>(block, spilled_ - at));
            const ssize_t got = ::pread(fd_, buffer.get(), wanted, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                errno = got == 0 ? EIO : errno;  // the file is shorter than what was written to it
                throwSystemError(Message::CannotUseTemporary, temporaryFolder());
            }
            output(std::string_view(buffer.get(), static_cast<size_t>(got)));
            at += static_cast<uint64_t>(got);
        }
    }
    if (!held_.empty())
        output(held_);
}

void Spool::clear()
{
    held_.clear();
    if (spilled_ > 0) {
        spilled_ = 0;
        (void)::ftruncate(fd_, 0);  // only gives the disk back: what lies past spilled_ is never read
    }
}

void Spool::swap(Spool& other) noexcept
{
    // bound_ is not exchanged: each spool keeps its own limit.
    held_.swap(other.held_);
    std::swap(spilled_, other.spilled_);
    std::swap(fd_, other.fd_);
}

void Spool::spill()
{
    writeToFile(held_);
    held_.clear();
}

void Spool::writeToFile(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (fd_ < 0 && (fd_ = openUnnamedFile(temporaryFolder())) < 0)
        throwSystemError(Message::CannotUseTemporary, temporaryFolder());
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(spilled_));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throwSystemError(Message::CannotUseTemporary, temporaryFolder());
        bytes.remove_prefix(static_cast<size_t>(written));
        // Counting after each write makes a short write resume at the right offset.
        spilled_ += static_cast<uint64_t>(written);
    }
}

}  // namespace kawarin::cli

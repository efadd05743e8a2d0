/*
 * Opens its temporary file on construction, writes the stream to it, then hands out the same
 * descriptor set back to the start.
 */
#include "spool_file.h"

#include <unistd.h>

#include <cerrno>

#include "file_error.h"
#include "file_io.h"
#include "temporary_file.h"

namespace kawarin::cli {
SpoolFile::SpoolFile(std::string name) : name_(std::move(name)), folder_(temporaryFolder())
{
    fd_ = openUnnamedFile(folder_);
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
        // Keeps only the error number, so that the new error names the folder too.
        fail(error.errorNumber);
    }
}

int SpoolFile::rewound()
{
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        fail(errno);
    // Still owned here: the caller must not close it.
    return fd_;
}

void SpoolFile::fail(int error) const { throw FileError{Message::CannotSpool, {name_, folder_}, error}; }

}  // namespace kawarin::cli

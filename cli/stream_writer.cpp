/*
 * Gathers small pieces of output up to 64 KiB before writing them; the caller ends with finish to
 * send the rest.
 */
#include "stream_writer.h"

#include <unistd.h>

#include "file_io.h"

namespace kawarin::cli {
namespace {

constexpr size_t block = size_t{64} << 10;

}  // namespace

StreamWriter StreamWriter::standardOutput() { return {STDOUT_FILENO, "standard output"}; }

StreamWriter StreamWriter::standardError() { return {STDERR_FILENO, "standard error"}; }

void StreamWriter::write(std::string_view bytes)
{
    if (held_.size() + bytes.size() <= block) {
        held_.append(bytes);
        return;
    }
    finish();
    if (bytes.size() >= block)
        writeAll(fd_, bytes, name_);
    else
        held_.append(bytes);
}

void StreamWriter::finish()
{
    // Emptied before the write, so that a write that throws leaves nothing behind to be sent
    // twice.
    const std::string held = std::move(held_);
    held_.clear();
    writeAll(fd_, held, name_);
}

}  // namespace kawarin::cli

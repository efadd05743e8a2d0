#pragma once

#include <string>
#include <string_view>

namespace kawarin::cli {

/// A report for standard output or standard error (--check, --json, --stats, the summary),
/// written a block at a time, and every write checked: one that fails (a full disk, a closed
/// pipe) is a FileError naming the stream, as a lost report is no success.
class StreamWriter {
public:
    static StreamWriter standardOutput();
    static StreamWriter standardError();

    /// Throws FileError.
    void write(std::string_view bytes);
    /// Writes what is still held. Throws FileError. What is held when the writer goes without
    /// it is not written: a report cut short by an error is not finished either.
    void finish();

private:
    StreamWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

    int fd_;
    std::string name_;
    std::string held_;
};

}  // namespace kawarin::cli

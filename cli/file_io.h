#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace kawarin::cli {

/// An input opened for reading: a named file, or standard input for "-". Closed on destruction.
class InputFile {
public:
    /// Opens `path` read-only; `name` is what messages call it. Throws FileError.
    InputFile(const std::string& path, const std::string& name);
    /// Takes over `fd`, already open for reading. Throws FileError.
    InputFile(int fd, const std::string& name);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    const struct stat& status() const { return status_; }
    bool isRegular() const { return S_ISREG(status_.st_mode); }

private:
    void readStatus();

    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
    struct stat status_ {};
};

/// The most a file read whole may hold. Such files are the lists, which are held in memory
/// with their entries; without a bound `-s <(yes)` would grow until memory runs out.
constexpr size_t wholeFileLimit = size_t{1} << 30;

/// The content of the list file at `path`, read up to where its text surely ends (listTextEnd)
/// and at most `limit` bytes. Throws FileError naming it.
std::string readWholeFile(const std::string& path, size_t limit = wholeFileLimit);

/// Writes all of `bytes` to `fd`, retrying short writes. Throws FileError naming `name`.
void writeAll(int fd, std::string_view bytes, const std::string& name);

/// Reads up to `size` bytes, retrying on interruption; 0 at the end. Throws FileError.
size_t readSome(int fd, char* buffer, size_t size, const std::string& name);

}  // namespace kawarin::cli

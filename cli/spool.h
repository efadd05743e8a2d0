#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kawarin::cli {

/// Bytes held back until they can be written, such as a diff hunk, whose header must wait for
/// its line counts: in memory up to a bound, beyond it in an unnamed temporary file in $TMPDIR
/// (or /tmp), as sort(1) spools, so that holding any amount costs the same memory. The file is
/// made only when the bound is passed, and is gone with the spool or the process.
class Spool {
public:
    using Output = std::function<void(std::string_view)>;
    static constexpr size_t defaultBound = size_t{1} << 20;

    explicit Spool(size_t bound = defaultBound) : bound_(bound) {}
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    uint64_t size() const { return spilled_ + held_.size(); }
    bool empty() const { return size() == 0; }

    /// Adds `bytes` at the end. Throws FileError naming the temporary folder (so do the others).
    void append(std::string_view bytes);
    /// Adds a copy of `other`'s bytes at the end.
    void append(const Spool& other);
    /// Moves `other`'s bytes to the end of these and empties it; without a copy when these are
    /// empty.
    void take(Spool& other);
    /// Overwrites the first byte (there must be one).
    void setFirst(char c);
    /// Hands every byte to `output` in order, a block at a time.
    void writeTo(const Output& output) const;
    /// Empties it, keeping its memory and its file for the next bytes.
    void clear();
    void swap(Spool& other) noexcept;

private:
    void spill();
    void writeToFile(std::string_view bytes);

    size_t bound_;
    std::string held_;      ///< the bytes after those in the file
    uint64_t spilled_ = 0;  ///< bytes in the file, from its start
    int fd_ = -1;
};

}  // namespace kawarin::cli

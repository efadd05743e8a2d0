#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kawarin::cli {

/// Reads a text in chunks that end after a line break (CR or LF), so that no line is split;
/// a chunk holds at least one whole line, however long. In UTF-16 the breaks are code units.
class ChunkReader {
public:
    ChunkReader(int fd, std::string name, size_t chunkSize);

    /// The first bytes of the text (up to `size`, fewer at its end), read ahead, not consumed.
    std::string_view peek(size_t size);
    /// Consumes `count` bytes of what peek() showed (a byte order mark).
    void skip(size_t count);
    /// Makes breaks count only as whole UTF-16 code units from here on.
    void useUtf16(bool bigEndian);

    /// The next chunk; false at the end of the text. Throws FileError.
    bool next(std::string& chunk);

private:
    bool fill(size_t wanted);
    size_t cutAfterLastBreak(size_t searchFrom) const;

    int fd_;
    std::string name_;
    size_t chunkSize_;
    std::string buffer_;
    size_t start_ = 0;  // consumed bytes at the front of buffer_
    bool ended_ = false;
    bool utf16_ = false;
    bool bigEndian_ = false;
};

}  // namespace kawarin::cli

#include "chunk_reader.h"

#include <algorithm>
#include <cstring>

#include "file_io.h"

namespace kawarin::cli {

ChunkReader::ChunkReader(int fd, std::string name, size_t chunkSize)
    : fd_(fd), name_(std::move(name)), chunkSize_(chunkSize)
{
}

// Reads until the unconsumed part holds `wanted` bytes or the text ends.
bool ChunkReader::fill(size_t wanted)
{
    while (!ended_ && buffer_.size() - start_ < wanted) {
        const size_t have = buffer_.size();
        const size_t step = std::max<size_t>(wanted - (have - start_), 1 << 16);
        buffer_.resize(have + step);
        const size_t got = readSome(fd_, buffer_.data() + have, step, name_);
        buffer_.resize(have + got);
        ended_ = got == 0;
    }
    return buffer_.size() > start_;
}

std::string_view ChunkReader::peek(size_t size)
{
    fill(size);
    return std::string_view(buffer_).substr(start_, size);
}

void ChunkReader::skip(size_t count) { start_ += std::min(count, buffer_.size() - start_); }

void ChunkReader::useUtf16(bool bigEndian)
{
    utf16_ = true;
    bigEndian_ = bigEndian;
}

// The end of the last line break at or after `searchFrom` in the unconsumed part; 0 if none.
size_t ChunkReader::cutAfterLastBreak(size_t searchFrom) const
{
    const std::string_view text = std::string_view(buffer_).substr(start_);
    if (!utf16_) {
        // Only the part not searched before: a very long line is then read in linear time.
        const std::string_view fresh = text.substr(std::min(searchFrom, text.size()));
        const auto* lf = static_cast<const char*>(memrchr(fresh.data(), '\n', fresh.size()));
        const auto* cr = static_cast<const char*>(memrchr(fresh.data(), '\r', fresh.size()));
        const char* last = std::max(lf, cr);
        return last ? static_cast<size_t>(last - text.data()) + 1 : 0;
    }
    const size_t low = bigEndian_ ? 1 : 0;
    for (size_t unit = text.size() & ~size_t{1}; unit >= 2 && unit - 2 >= (searchFrom & ~size_t{1}); unit -= 2) {
        const char byte = text[unit - 2 + low], other = text[unit - 1 - low];
        if (other == '\0' && (byte == '\n' || byte == '\r'))
            return unit;
    }
    return 0;
}

bool ChunkReader::next(std::string& chunk)
{
    fill(chunkSize_);
    size_t cut = cutAfterLastBreak(0);
    while (cut == 0 && !ended_) {
        // A line longer than a chunk: read on until it ends.
        const size_t searched = buffer_.size() - start_;
        fill(searched + chunkSize_);
        cut = cutAfterLastBreak(searched);
    }
    const size_t available = buffer_.size() - start_;
    if (available == 0)
        return false;
    if (ended_)
        cut = available;
    // The whole buffer is handed on and only the rest after the cut, less than a read, is
    // copied back; the chunk's old buffer becomes the next one, so memory is reused.
    chunk.swap(buffer_);
    buffer_.assign(chunk, start_ + cut);
    chunk.resize(start_ + cut);
    if (start_ > 0)
        chunk.erase(0, start_);
    start_ = 0;
    return true;
}

}  // namespace kawarin::cli

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "chunk_buffer.h"
#include "spool_file.h"

namespace kawarin::cli {

/// Reads a text in chunks that end after a line break (CR or LF), so that no line is split;
/// a chunk holds at least one whole line, however long, and never ends between the CR and the
/// LF of a CR LF. In UTF-16 the breaks are code units. Only where the caller can tell a place
/// where a line longer than a chunk may be taken in parts (cutLongLines()) does a chunk end
/// there instead, and the next one start with the rest of the line.
class ChunkReader {
public:
    ChunkReader(int fd, std::string name, size_t chunkSize);

    /// The first bytes of the text (up to `size`, fewer at its end), read ahead, not consumed.
    std::string_view peek(size_t size);
    /// Consumes `count` bytes of what peek() showed (a byte order mark).
    void skip(size_t count);
    /// Makes breaks count only as whole UTF-16 code units from here on.
    void useUtf16(bool bigEndian);
    /// Reads the rest of the text now, showing each piece to `see`, which may throw to stop.
    /// The pieces are kept in a temporary file, which the chunks are then read from, so that
    /// memory stays bounded however long a stream is; what peek() read stays where it is.
    /// Throws FileError.
    void readAhead(const std::function<void(std::string_view)>& see);

    /// Reads on, into a temporary file, until a byte above 0x7F and `after` bytes beyond it
    /// are read or the text ends; the chunks come from that file first, then from the text.
    /// Gives the line that holds that byte, from its start (at most `after` bytes before the
    /// byte) to at most `after` bytes from the byte on, and sets `offset` to where it starts;
    /// none if the text has no such byte. Only before any chunk was read. Throws FileError.
    std::string readAheadToNonAscii(size_t after, uint64_t& offset);

    /// Where a chunk of one line, without a break, may end: a place in it, or 0 for none. Asked
    /// of a line longer than a chunk, from its start or the last place it gave, until it says 0.
    using LineCutter = std::function<size_t(std::string_view)>;
    void cutLongLines(LineCutter cutter) { cutter_ = std::move(cutter); }

    /// While on, next() ends the text before the first line that holds a byte above 0x7F (or,
    /// in a line taken in parts, before the part that holds it); once off again, reading goes on
    /// from there. For a text whose encoding shows only at such a byte.
    void holdAtNonAscii(bool hold) { holdAtNonAscii_ = hold; }
    bool holdsAtNonAscii() const { return holdAtNonAscii_; }
    /// The bytes next() has handed on so far.
    uint64_t handedOn() const { return handedOn_; }

    /// Reads the next chunk into `chunk`, whose memory is reused; false at the end of the text.
    /// Throws FileError.
    bool next(ChunkBuffer& chunk);

private:
    void takeRest(ChunkBuffer& chunk);
    bool partOfLine(std::string_view text, size_t& cut);
    void fill(ChunkBuffer& into, size_t wanted);
    size_t cutAfterLastBreak(std::string_view text, size_t searchFrom) const;
    size_t cutAfterLastUtf16Break(std::string_view text, size_t searchFrom) const;
    size_t beforeNonAsciiLine(std::string_view text) const;

    int fd_;
    std::string name_;
    size_t chunkSize_;
    ChunkBuffer rest_;      // read but not handed on yet: what peek() saw, the part after a cut
    size_t restStart_ = 0;  // skipped bytes at the front of rest_
    LineCutter cutter_;
    bool lineUncut_ = false;  // the line read on was found no place to end a part at
    bool ended_ = false;
    bool holdAtNonAscii_ = false;
    uint64_t handedOn_ = 0;
    bool utf16_ = false;
    bool bigEndian_ = false;
    std::unique_ptr<SpoolFile> spool_;  // what readAhead() read, read from in place of fd_
    int afterSpool_ = -1;  // the text's own descriptor, read on from once the spool ends
};

}  // namespace kawarin::cli

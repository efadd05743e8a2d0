#include "chunk_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "file_io.h"
#include "utf16_check.h"

namespace kawarin::cli {
namespace {

size_t firstNonAscii(std::string_view text)
{
    const auto other = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return other == text.end() ? std::string_view::npos : static_cast<size_t>(other - text.begin());
}

}  // namespace

ChunkReader::ChunkReader(int fd, std::string name, size_t chunkSize)
    : fd_(fd), name_(std::move(name)), chunkSize_(std::max<size_t>(chunkSize, 1))
{
}

// Reads until `into` holds `wanted` bytes or the text ends. Reads no further than needed, so
// that what follows a cut, copied on to the next chunk, stays small.
void ChunkReader::fill(ChunkBuffer& into, size_t wanted)
{
    while (!ended_ && into.size() < wanted) {
        const size_t step = wanted - into.size();
        into.reserve(into.size() + step);
        const size_t got = readSome(fd_, into.data() + into.size(), step, name_);
        into.resize(into.size() + got);
        if (got == 0 && afterSpool_ >= 0) {
            fd_ = std::exchange(afterSpool_, -1);
            continue;
        }
        ended_ = got == 0;
    }
}

std::string_view ChunkReader::peek(size_t size)
{
    fill(rest_, restStart_ + size);
    return rest_.view().substr(restStart_, size);
}

void ChunkReader::skip(size_t count) { restStart_ = std::min(restStart_ + count, rest_.size()); }

void ChunkReader::useUtf16(bool bigEndian)
{
    utf16_ = true;
    bigEndian_ = bigEndian;
}

void ChunkReader::readAhead(const std::function<void(std::string_view)>& see)
{
    if (ended_)
        return;
    spool_ = std::make_unique<SpoolFile>(name_);
    char buffer[65536];
    while (const size_t got = readSome(fd_, buffer, sizeof buffer, name_)) {
        see({buffer, got});
        spool_->write({buffer, got});
    }
    fd_ = spool_->rewound();
}

// What is kept of the line so far is its last `after` bytes: a longer line is judged from there.
std::string ChunkReader::readAheadToNonAscii(size_t after, uint64_t& offset)
{
    spool_ = std::make_unique<SpoolFile>(name_);
    const auto lineOn = [after](std::string& line, std::string_view piece) {
        const size_t lastBreak = piece.find_last_of("\r\n");
        if (lastBreak != std::string_view::npos)
            line.clear();
        line += piece.substr(lastBreak == std::string_view::npos ? 0 : lastBreak + 1);
        if (line.size() > after)
            line.erase(0, line.size() - after);
    };
    std::string seen;
    lineOn(seen, rest_.view().substr(restStart_));
    std::optional<size_t> wanted;  // once the byte is found: how much of `seen` to give
    char buffer[65536];
    for (uint64_t at = rest_.size() - restStart_; !wanted || seen.size() < *wanted;) {
        const size_t got = readSome(fd_, buffer, sizeof buffer, name_);
        if (got == 0)
            break;
        const std::string_view piece(buffer, got);
        spool_->write(piece);
        const size_t other = wanted ? std::string_view::npos : firstNonAscii(piece);
        if (wanted) {
            seen += piece.substr(0, *wanted - seen.size());
        } else if (other != std::string_view::npos) {
            lineOn(seen, piece.substr(0, other));
            offset = at + other - seen.size();
            wanted = seen.size() + after;
            seen += piece.substr(other, after);
        } else {
            lineOn(seen, piece);
        }
        at += got;
    }
    afterSpool_ = fd_;
    fd_ = spool_->rewound();
    return wanted ? seen : std::string();
}

// The end of the last line break at or after `searchFrom`; 0 if none. Before the text has
// ended, a CR as the very last byte does not count: its LF may still be unread.
size_t ChunkReader::cutAfterLastBreak(std::string_view text, size_t searchFrom) const
{
    if (utf16_)
        return cutAfterLastUtf16Break(text, searchFrom);
    if (!ended_ && !text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    // Only the part not searched before: a very long line is then read in linear time.
    const std::string_view fresh = text.substr(std::min(searchFrom, text.size()));
    if (fresh.empty())
        return 0;
    const auto* lf = static_cast<const char*>(memrchr(fresh.data(), '\n', fresh.size()));
    // A CR counts only after the last LF; looking for it before would scan a text without CR
    // from end to start.
    const char* afterLf = lf ? lf + 1 : fresh.data();
    const auto* cr = static_cast<const char*>(memrchr(afterLf, '\r', fresh.end() - afterLf));
    const char* last = cr ? cr : lf;
    return last ? static_cast<size_t>(last - text.data()) + 1 : 0;
}

size_t ChunkReader::cutAfterLastUtf16Break(std::string_view text, size_t searchFrom) const
{
    size_t end = text.size() & ~size_t{1};
    if (!ended_ && end >= 2 && isUtf16Unit(text, end, '\r', bigEndian_))
        end -= 2;
    return afterLastUtf16Break(text.substr(0, end), searchFrom, bigEndian_);
}

// Starts the chunk with what was read but not handed on yet. The sample that peek() read is
// handed over whole rather than copied.
void ChunkReader::takeRest(ChunkBuffer& chunk)
{
    chunk.resize(0);
    if (restStart_ == 0 && rest_.size() > chunk.capacity()) {
        chunk.swap(rest_);
        rest_.resize(0);
        return;
    }
    chunk.shrink(2 * chunkSize_);  // after a long line, give its memory back
    chunk.append(rest_.view().substr(restStart_));
    rest_.resize(0);
    restStart_ = 0;
}

// A line that goes on past the chunk: whether the cutter gave a place to end a part at. Once
// it gives none, the line is read to its end, however long.
bool ChunkReader::partOfLine(std::string_view text, size_t& cut)
{
    if (!cutter_ || lineUncut_)
        return false;
    cut = cutter_(text);
    lineUncut_ = cut == 0;
    return cut > 0;
}

bool ChunkReader::next(ChunkBuffer& chunk)
{
    takeRest(chunk);
    fill(chunk, chunkSize_);
    size_t cut = cutAfterLastBreak(chunk.view(), 0);
    const bool part = cut == 0 && !ended_ && partOfLine(chunk.view(), cut);
    while (cut == 0 && !ended_) {
        // A line longer than a chunk: read on until it ends. The last 2 bytes are searched
        // again, as they may have held a CR (unit) that did not count then.
        const size_t searched = chunk.size() > 2 ? chunk.size() - 2 : 0;
        fill(chunk, chunk.size() + chunkSize_);
        cut = cutAfterLastBreak(chunk.view(), searched);
    }
    if (ended_)
        cut = chunk.size();
    if (!part)
        lineUncut_ = false;  // the chunk ends with a line: the next one is asked about afresh
    if (holdAtNonAscii_)
        cut = std::min(cut, beforeNonAsciiLine(chunk.view().substr(0, cut)));
    rest_.append(chunk.view().substr(cut));
    chunk.resize(cut);
    handedOn_ += cut;
    return !chunk.empty();
}

// Where the line that holds the first byte above 0x7F starts; the whole text if none does.
// A chunk starts a line or a part of one whose earlier bytes were all handed on already.
size_t ChunkReader::beforeNonAsciiLine(std::string_view text) const
{
    const size_t other = firstNonAscii(text);
    if (other == std::string_view::npos)
        return text.size();
    const size_t lastBreak = text.substr(0, other).find_last_of("\r\n");
    return lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
}

}  // namespace kawarin::cli

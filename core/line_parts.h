#pragma once
// Small types the line strategies share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gram_scanner.h"

namespace kawarin::detail {

constexpr size_t npos = std::string_view::npos;

/// A line's scan hits, in the order of `at`, with positions in the text the line was cut from:
/// the line starts at `offset` there. No hits (`first` null) when the line was not scanned, or
/// when it was and found more occurrences than are kept (`crowded`).
struct LineHits {
    const GramScanner::Hit* first = nullptr;
    const GramScanner::Hit* last = nullptr;
    size_t offset = 0;
    bool crowded = false;

    bool scanned() const { return first != nullptr; }
    bool empty() const { return first == last; }
};

/// One replacement: old line bytes [oldBegin, oldEnd) became new bytes [newBegin, newEnd).
struct Edit {
    size_t oldBegin;
    size_t oldEnd;
    size_t newBegin;
    size_t newEnd;
};

/// A search text found in a line, and where it can start there, at the earliest and latest.
struct Found {
    uint32_t pattern;
    size_t low;
    size_t high;
};

/// Where a search text occurs in a line, the pair that would replace it, and whether it does.
struct Occurrence {
    size_t start;
    size_t end;
    uint32_t pair;
    bool chosen;
};

/// How a pair goes on in the next piece of a long line: as in a line of its own, or as it
/// ended in the piece before: stopped, or searching only behind its replacements.
enum class PairState : uint8_t { Searching, Stopped, Behind };

/// A stretch of a line.
struct Span {
    size_t begin;
    size_t end;
};

/// The working text of one pair: the part already rewritten, then the rest of the line as it was.
struct GapText {
    const std::string& done;
    std::string_view line;
    size_t pos;  // first byte of `line` not yet moved to `done`

    size_t size() const { return done.size() + (line.size() - pos); }
    unsigned char operator[](size_t i) const
    {
        return static_cast<unsigned char>(i < done.size() ? done[i] : line[pos + (i - done.size())]);
    }
};

}  // namespace kawarin::detail

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "spool.h"

namespace kawarin::cli {

/// Writes a unified diff (three lines of context) of a text whose lines were changed one for
/// one, fed line by line in order. A hunk's header counts its lines, so a hunk is held until
/// its end is seen; what is held beyond a bound waits in a temporary file (see Spool), so that
/// a text of any size, with hunks and lines of any size, streams through in the same memory.
class UnifiedDiff {
public:
    using Output = std::function<void(std::string_view)>;
    /// The bytes of a line, or of part of one, in the pieces they come in.
    using Pieces = std::span<const std::string_view>;

    /// `bound`: the bytes each held part (a hunk, a line of context, …) keeps in memory.
    UnifiedDiff(std::string oldLabel, std::string newLabel, Output output, size_t bound = Spool::defaultBound);

    /// The next line before and after, without its break (or the rest of the line begun with
    /// addPart); `lastWithoutBreak` for a final line with no break.
    void add(std::string_view oldLine, Pieces newLine, bool lastWithoutBreak);
    void add(std::string_view oldLine, std::string_view newLine, bool lastWithoutBreak);
    /// The start of a line, or more of it, that goes on in the next call.
    void addPart(std::string_view oldPart, Pieces newPart);
    /// Ends a line begun with addPart as the last line, with no break, and writes the hunk
    /// still open.
    void finish();

private:
    /// A line, wherever its bytes are: in a spool of its own, which holds the place of the
    /// mark first and the line break last, or in pieces without either.
    struct Line {
        Spool* whole;
        Pieces pieces;
    };

    void endPart(bool lastWithoutBreak);
    void addUnchanged(Line line, bool lastWithoutBreak);
    void addChanged(Line oldLine, Line newLine, bool lastWithoutBreak);
    void put(Line line, char mark, bool lastWithoutBreak, Spool& to);
    void openHunk();
    void endRun();
    void writeHunk();

    static constexpr size_t context = 3;
    std::string oldLabel_;
    std::string newLabel_;
    Output output_;
    bool headerWritten_ = false;
    uint64_t lineNumber_ = 0;  // lines seen so far

    Spool partOld_, partNew_;  // a line begun with addPart, before and after
    bool partOpen_ = false;
    bool partChanged_ = false;

    std::array<Spool, context> before_;  // unchanged lines before the next hunk: a ring
    size_t beforeFirst_ = 0, beforeCount_ = 0;
    bool hunkOpen_ = false;
    Spool hunk_;                 // body lines of the open hunk, up to the run of '+' lines
    Spool added_;                // the '+' lines of the run of changes at the hunk's end
    uint64_t hunkStart_ = 0;     // first line number of the open hunk
    uint64_t hunkLines_ = 0;     // lines in hunk_, as many before as after
    size_t trailing_ = 0;        // unchanged lines since the hunk's last change
    std::array<Spool, context + 1> after_;  // those past the hunk's own three trailing lines
};

}  // namespace kawarin::cli

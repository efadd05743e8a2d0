#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "one_pass_line.h"
#include "pair_stepper.h"

namespace kawarin::detail {

/// The strategies for a line longer than Limits::longLine, worked a part at a time. A pair
/// copies the text it works on, so on a long line every pair found would copy the whole line
/// once: cut where nothing occurs, each piece is worked on its own by the one-pass line or the
/// pair stepper, and the cuts hold as long as nothing a pair does comes near one. A line with
/// too many occurrences to keep a hit for each is scanned and worked a segment at a time.
class LineSplitter {
public:
    LineSplitter(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts,
                 PairStepper& stepper, OnePassLine& onePass);

    /// Works the line in pieces: whether it changed, the new text then in text(); nothing, with
    /// the counts as they were, when no cut is found or a replacement comes near one.
    std::optional<bool> pieces(std::string_view line, LineHits hits);

    /// Works a line of settled texts in segments, each scanned on its own; nothing, with the
    /// counts as they were, when a segment holds another text or no place to cut it is found.
    std::optional<bool> segments(std::string_view line);

    std::string& text() { return out_; }

private:
    void findCuts(std::string_view line, LineHits hits);
    size_t segmentCut(std::string_view line, size_t begin, size_t scanned);
    std::optional<bool> giveUp();

    const CompiledPairs& engine_;
    Charset charset_;
    std::vector<uint64_t>& counts_;
    PairStepper& stepper_;
    OnePassLine& onePass_;
    std::vector<size_t> cuts_;                   // where a long line is cut into pieces
    std::vector<GramScanner::Hit> segmentHits_;  // a dense line's, one segment at a time
    std::vector<uint8_t> covered_;               // places near a segment's end inside an occurrence
    std::string out_;                            // the line's new text, part after part
    std::vector<uint64_t> countsBefore_;         // to take back the line's counts
};

}  // namespace kawarin::detail

#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "one_pass_line.h"
#include "pair_stepper.h"

namespace kawarin::detail {

/// The strategies for a line longer than Limits::longLine, worked a part at a time. A pair
/// copies the text it works on, so on a long line every pair found would copy the whole line
/// once: cut where nothing occurs, each piece is worked on its own by the one-pass line or the
/// pair stepper. A line with too many occurrences to keep a hit for each is scanned and worked
/// a segment at a time. Whether a line can be cut is found before it is worked (findCuts(),
/// findSegmentCuts()); the line worker asks that when it chooses.
class LineSplitter {
public:
    LineSplitter(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts,
                 PairStepper& stepper, OnePassLine& onePass);

    /// Finds where a scanned line can be cut into pieces; false when nowhere.
    bool findCuts(std::string_view line, LineHits hits);
    /// Works the line in pieces at the cuts found: whether it changed, the new text then in text().
    bool pieces(std::string_view line, LineHits hits);

    /// Whether a line too dense to keep its hits can be worked in segments: every search text is
    /// settled, no byte could join a replacement, and a scan of only the stretches where
    /// segments end finds a cut in each.
    bool findSegmentCuts(std::string_view line);
    /// Works the line in the segments found: whether it changed, the new text then in text().
    bool segments(std::string_view line);

    std::string& text() { return out_; }

    /// Where the start of a long line (or of its rest after such a cut) may be cut so that the
    /// two sides, each worked as a line of its own, give what the whole line gives: a place in
    /// the last few KiB of `part`, decided from `part` alone; 0 where there is none.
    size_t partCut(std::string_view part);

    /// Where segment k of the line ends and starts, from the cuts findSegmentCuts() found.
    size_t segmentCount() const { return cuts_.size() + 1; }
    std::pair<size_t, size_t> segmentBounds(std::string_view line, size_t k) const
    {
        return {k > 0 ? cuts_[k - 1] : 0, k < cuts_.size() ? cuts_[k] : line.size()};
    }
    /// Works line[begin, end), a segment cut where findSegmentCuts() would: whether it changed,
    /// its new text then appended to `out`. Any splitter of the same pairs may work any segment.
    bool workSegment(std::string_view line, size_t begin, size_t end, std::string& out);

private:
    /// Pieces worked as one, the unit that is worked again when a pair reaches past it.
    struct Group {
        size_t begin;
        size_t cut;  // the cut it ends at, cuts_.size() for the line's end
        const GramScanner::Hit* firstHit;
        const GramScanner::Hit* lastHit = nullptr;
        size_t end = 0;
        size_t outSize = 0;  // out_ before it
        size_t mark = 0;     // the stepper's record before it
        bool onePass = false;
        bool changed = false;
    };
    size_t end(std::string_view line, const Group& group) const
    {
        return group.cut < cuts_.size() ? cuts_[group.cut] : line.size();
    }
    bool workGroup(std::string_view line, LineHits hits, Group& group);
    void joinAfterCrossing(std::string_view line, LineHits hits, Group& group);
    void takeBack(std::string_view line, LineHits hits, const Group& group);
    size_t segmentCut(std::string_view line, size_t begin, size_t scanned);

    const CompiledPairs& engine_;
    Charset charset_;
    std::vector<uint64_t>& counts_;
    PairStepper& stepper_;
    OnePassLine& onePass_;
    std::vector<size_t> cuts_;                   // where the line is cut into pieces or segments
    std::vector<Group> groups_;                  // the pieces worked so far, joined where they must be
    std::vector<uint64_t> countsSeen_;           // to take back a one-pass group's counts
    std::vector<GramScanner::Hit> segmentHits_;  // a dense line's, one segment at a time
    std::vector<uint8_t> covered_;               // places near a segment's end inside an occurrence
    std::string out_;                            // the line's new text, part after part
};

}  // namespace kawarin::detail

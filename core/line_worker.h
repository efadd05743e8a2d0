#pragma once
// The line worker: how pairs are applied to one line. Shared by substitution.cpp and the line_*.cpp files only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boundary_check.h"
#include "compiled_pairs.h"

namespace kawarin {

namespace detail {

constexpr size_t npos = std::string_view::npos;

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

}  // namespace detail

struct Workspace::State {
    std::vector<uint64_t> counts;
    std::array<uint64_t, kStrategies> strategies{};
    std::vector<uint32_t> pairStamp;     // pair queued in the line of this generation
    std::vector<uint32_t> patternStamp;  // search text found in the line of this generation
    uint32_t generation = 0;
    std::vector<uint32_t> pending;       // min-heap of pairs still to apply to the line
    std::vector<detail::Found> found;    // search texts found in the line with pairs still to come
    std::vector<uint32_t> foundAt;       // search text -> its entry in `found`
    std::string current;
    std::string next;
    std::string junction;
    std::vector<detail::Edit> edits;
    std::vector<detail::Span> windows;
    std::vector<GramScanner::Hit> hits;
    std::vector<GramScanner::Hit> rescanHits;
    std::vector<detail::Occurrence> occurrences;
    std::vector<size_t> clusterOrder;
    std::vector<uint8_t> characterStarts;
    std::vector<size_t> cuts;           // where a long line is cut into pieces
    std::vector<GramScanner::Hit> segmentHits;  // a dense line's, one segment at a time
    std::vector<uint8_t> covered;       // places near a segment's end inside an occurrence
    std::string pieces;                 // the long line's new text, piece after piece
    std::vector<uint64_t> countsBefore; // to take back a long line's counts
    std::vector<detail::PairState> pairStates;  // pair -> how it goes on in the next piece
};

namespace detail {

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

/// Applies the pairs to one line at a time, reusing the workspace's buffers.
///
/// The line's scan says which search texts occur and roughly where; each pair then only
/// searches between the first and the last place its text can be. After a replacement those
/// places move with the text, and only a replacement that a search text can overlap makes the
/// line be scanned again, around what it changed.
class LineWorker {
public:
    LineWorker(const Substitution& sub, const Substitution::Engine& engine, Workspace::State& ws)
        : sub_(sub), engine_(engine), ws_(ws), charset_(sub.charset())
    {
    }

    /// True when some pair changed the line; the new text is then in ws.current. The line's
    /// scan hits, when given, spare scanning it again.
    bool run(std::string_view line, const GramScanner::Hit* hits = nullptr, const GramScanner::Hit* hitsEnd = nullptr,
             size_t hitsOffset = 0);

    /// The same for a very long line with too many hits to keep: a line of settled texts is worked
    /// segment by segment, each scanned on its own; any other line whole, without hits.
    bool runDense(std::string_view line);

private:
    bool worked(Strategy strategy, bool changed)
    {
        ++ws_.strategies[static_cast<size_t>(strategy)];
        return changed;
    }
    bool runOnePass(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd,
                  size_t hitsOffset);
    bool runPairs(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd,
                  size_t hitsOffset);
    std::optional<bool> runInPieces(std::string_view line, const GramScanner::Hit* hits,
                                    const GramScanner::Hit* hitsEnd, size_t hitsOffset);
    void findCuts(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd,
                  size_t hitsOffset);
    bool cutsAt(std::string_view line, size_t at) const;
    std::optional<bool> runSegments(std::string_view line);
    size_t segmentCut(std::string_view line, size_t begin, size_t scanned);
    void checkPieceEdges(size_t textSize);
    bool dropSplitCharacters(std::string_view line);
    bool startsCharacterIn(std::string_view line, size_t at, size_t reach, bool* strayLeadBefore = nullptr);
    void readCharacterStarts(std::string_view line, size_t reach);
    void chooseInCluster(size_t first, size_t last);
    void startLine();
    void queuePattern(uint32_t pattern, uint32_t after);
    void queueFound(uint32_t pattern, size_t at, uint32_t after);
    void queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after);
    void queueAroundChanges(std::string_view text, uint32_t after);
    void moveBounds(uint32_t after);
    uint64_t applyPair(std::string_view line, uint32_t pair, std::string& out);
    size_t findFrom(const GapText& text, uint32_t pair, size_t from, size_t lineEnd);
    size_t findInLine(const GapText& text, uint32_t pair, size_t linePos, size_t lineEnd);
    void replaceAt(GapText& text, std::string& out, size_t at, uint32_t pair);
    void addEdit(const Edit& edit);
    bool accepts(const GapText& text, size_t at, size_t length)
    {
        if (charset_ == Charset::Bytes)
            return true;
        if (charset_ == Charset::Utf8)
            return isBoundary(text, at, charset_) && isBoundary(text, at + length, charset_);
        return startsCharacter(text, at) && startsCharacter(text, at + length);
    }
    bool startsCharacter(const GapText& text, size_t at);
    bool readsTo(const GapText& text, size_t from, size_t at);

    const Substitution& sub_;
    const Substitution::Engine& engine_;
    Workspace::State& ws_;
    Charset charset_;
    // Character starts of the pair's working text, known from reading it forward: checks move
    // on from there instead of reading back, which in a long line of kana would be quadratic.
    size_t parsedTo_ = 0;    // the last character start reached
    size_t parseFloor_ = 0;  // a character start at least floorGap_ bytes before the last reached
    size_t floorGap_ = 0;    // the pair's search length and a character's reach
    // A piece of a long line, worked on its own, holds only while nothing a pair does there
    // reaches the bytes next to a cut.
    struct Piece {
        bool active = false;
        bool head = false;  // a cut before the piece
        bool tail = false;  // a cut after it
        bool crossed = false;
    } pieces_;
};

}  // namespace detail
}  // namespace kawarin

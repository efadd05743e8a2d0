#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "boundary_check.h"
#include "compiled_pairs.h"
#include "line_parts.h"

namespace kawarin::detail {

/// The general strategy: the pairs in list order, each by the restart rule, each searching only
/// between the first and the last place its text can be in the line.
///
/// The line's scan says which search texts occur and roughly where. After a replacement those
/// places move with the text, and only a replacement that a search text can overlap makes the
/// line be scanned again, around what it changed. A line without hits is scanned here. Once
/// that bookkeeping has cost more than going through the pairs left would, the line goes on
/// through them in list order, each checked against the bytes the line holds.
class PairStepper {
public:
    PairStepper(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts);

    /// True when some pair changed the line; the new text is then text().
    bool run(std::string_view line, LineHits hits);
    std::string& text() { return current_; }

    /// Pieces of one long line, worked one after another: each pair goes on in a piece as it
    /// ended in the one before. A piece holds only while nothing a pair does there reaches the
    /// bytes next to a cut (`head`: a cut before it, `tail`: after it); crossedHead() and
    /// crossedTail() say where it did not, and the piece is left half worked.
    void beginPieces();
    void nextPiece(bool head, bool tail) { piece_ = {true, head, tail, false, false}; }
    bool crossedHead() const { return piece_.crossedHead; }
    bool crossedTail() const { return piece_.crossedTail; }
    void endPieces() { piece_ = {}; }

    /// What the pieces of a line changed in the counts and the pairs' states is recorded, so
    /// that pieces worked again joined can take back only their own share: mark() is where the
    /// record stands, undoTo() takes back what came after it.
    size_t mark() const { return undo_.size(); }
    void undoTo(size_t mark);

private:
    void startLine();
    void nextVersion();
    void queuePattern(uint32_t pattern, uint32_t after);
    void queueFound(uint32_t pattern, size_t at, uint32_t after);
    static constexpr size_t kGaveUp = SIZE_MAX;
    size_t queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after);
    bool queueAroundChanges(std::string_view text, uint32_t after);
    void moveBounds(uint32_t after);
    bool walkPays(uint32_t pair, size_t textSize) const;
    bool walk(std::string_view line, uint32_t first, bool changed);
    void countBytes(std::string_view text);
    bool holds(std::string_view search) const
    {
        return bytes_[static_cast<unsigned char>(search.front())] != 0 &&
               bytes_[static_cast<unsigned char>(search.back())] != 0;
    }
    uint64_t step(std::string_view text, uint32_t pair, size_t from, size_t lineEnd);
    void countUnchanged(std::string_view text, uint32_t pair, size_t from, size_t lineEnd);
    uint64_t applyPair(std::string_view line, uint32_t pair, size_t from, size_t lineEnd, std::string& out);
    uint64_t restartFrom(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd, PairState* state);
    uint64_t replaceRest(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd);
    size_t findAfter(std::string_view line, size_t lineEnd, const PatternSearch& searcher, size_t from) const;
    uint64_t replaceBehind(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd);
    size_t findFrom(const GapText& text, uint32_t pair, size_t from, size_t lineEnd);
    size_t findInLine(const GapText& text, uint32_t pair, size_t linePos, size_t lineEnd);
    void replaceAt(GapText& text, std::string& out, size_t at, uint32_t pair);
    void addEdit(const Edit& edit);
    // The scan's bookkeeping and the cuts of a long line read the edits; a line going through
    // the pairs left in list order keeps none.
    bool keepsEdits() const { return engine_.scanner && (!walking_ || piece_.active); }
    void checkPieceEdges(size_t textSize);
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
    const CompiledPairs& engine_;
    std::vector<uint64_t>& counts_;
    Charset charset_;

    std::vector<uint32_t> pairStamp_;     // pair queued in the line of this generation
    std::vector<uint32_t> patternStamp_;  // search text found in the line of this generation
    uint32_t generation_ = 0;
    std::vector<uint32_t> pending_;       // min-heap of pairs still to apply to the line
    std::vector<Found> found_;            // search texts found in the line with pairs still to come
    std::vector<uint32_t> foundAt_;       // search text -> its entry in `found_`
    std::string current_;
    std::string next_;
    std::string junction_;
    std::vector<Edit> edits_;
    std::vector<Span> windows_;
    std::vector<GramScanner::Hit> rescanHits_;
    // Whether a text occurs, as a pair that replaces it by itself last found, and the line's
    // version then (version << 1 | found): the version changes as pairs change the line.
    std::vector<uint32_t> seen_;  // search text -> when last looked for
    uint32_t version_ = 0;
    size_t spent_ = 0;                   // the line's queue and scans so far, in bytes scanned
    bool walking_ = false;               // the line goes through the pairs left in list order
    std::array<uint64_t, 256> bytes_{};  // while walking: how often each byte is in the line
    // Character starts of the pair's working text, known from reading it forward: checks move
    // on from there instead of reading back, which in a long line of kana would be quadratic.
    size_t parsedTo_ = 0;    // the last character start reached
    size_t parseFloor_ = 0;  // a character start at least floorGap_ bytes before the last reached
    size_t floorGap_ = 0;    // the pair's search length and a character's reach

    struct Piece {
        bool active = false;
        bool head = false;
        bool tail = false;
        bool crossedHead = false;
        bool crossedTail = false;
    } piece_;
    std::vector<PairState> pairStates_;  // pair -> how it goes on in the next piece
    struct Undo {
        uint32_t pair;
        PairState state;
        uint64_t count;
    };
    std::vector<Undo> undo_;  // each pair's state and count before a piece changed them
};

}  // namespace kawarin::detail

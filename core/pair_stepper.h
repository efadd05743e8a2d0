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
/// line be scanned again, around what it changed. A line without hits is scanned here.
class PairStepper {
public:
    PairStepper(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts);

    /// True when some pair changed the line; the new text is then text().
    bool run(std::string_view line, LineHits hits);
    std::string& text() { return current_; }

    /// Pieces of one long line, worked one after another: each pair goes on in a piece as it
    /// ended in the one before. A piece holds only while nothing a pair does there reaches the
    /// bytes next to a cut (`head`: a cut before it, `tail`: after it); crossed() says it did not.
    void beginPieces();
    void nextPiece(bool head, bool tail) { piece_ = {true, head, tail, false}; }
    bool crossed() const { return piece_.crossed; }
    void endPieces() { piece_ = {}; }

private:
    void startLine();
    void queuePattern(uint32_t pattern, uint32_t after);
    void queueFound(uint32_t pattern, size_t at, uint32_t after);
    bool queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after);
    void queueEverywhere(uint32_t after);
    void forgetBytes();
    Span byteSpan(std::string_view line, char byte);
    void queueAroundChanges(std::string_view text, uint32_t after);
    void moveBounds(uint32_t after);
    uint64_t applyPair(std::string_view line, uint32_t pair, std::string& out);
    uint64_t restartFrom(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd, PairState* state);
    uint64_t replaceBehind(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd);
    size_t findFrom(const GapText& text, uint32_t pair, size_t from, size_t lineEnd);
    size_t findInLine(const GapText& text, uint32_t pair, size_t linePos, size_t lineEnd);
    void replaceAt(GapText& text, std::string& out, size_t at, uint32_t pair);
    void addEdit(const Edit& edit);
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
    // Character starts of the pair's working text, known from reading it forward: checks move
    // on from there instead of reading back, which in a long line of kana would be quadratic.
    size_t parsedTo_ = 0;    // the last character start reached
    size_t parseFloor_ = 0;  // a character start at least floorGap_ bytes before the last reached
    size_t floorGap_ = 0;    // the pair's search length and a character's reach

    struct Piece {
        bool active = false;
        bool head = false;
        bool tail = false;
        bool crossed = false;
    } piece_;
    std::vector<PairState> pairStates_;  // pair -> how it goes on in the next piece
    // A line with too many occurrences to keep is searched for every text: where each byte
    // first and last stands, as far as asked since it last changed ({npos, 0}: nowhere).
    bool everywhere_ = false;
    std::array<Span, 256> byteSpans_{};
    std::vector<std::pair<char, char>> textEnds_;  // search text -> its first and last byte
};

}  // namespace kawarin::detail

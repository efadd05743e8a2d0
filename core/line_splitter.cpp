#include "line_splitter.h"

#include <algorithm>

namespace kawarin::detail {

LineSplitter::LineSplitter(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts,
                           PairStepper& stepper, OnePassLine& onePass)
    : engine_(engine), charset_(sub.charset()), counts_(counts), stepper_(stepper), onePass_(onePass),
      allSettled_(std::all_of(engine.facts.begin(), engine.facts.end(), [](const auto& f) { return f.settled; }))
{
}

// Cuts about a piece apart, each further than the longest search text from every occurrence.
// Hits come in the order of the place they were found at, which lies inside the occurrence:
// an occurrence starts less than that length before its hit.
bool LineSplitter::findCuts(std::string_view line, LineHits hits)
{
    auto& cuts = cuts_;
    cuts.clear();
    const size_t margin = engine_.rescanMargin;
    const size_t piece = engine_.limits.piece;
    size_t want = piece;  // the next cut at or after here
    const auto cutWithin = [&](size_t from, size_t to) {
        for (size_t at = std::max(from, want); at < to;) {
            if (!surelyStartsAt(line, at, charset_)) {
                ++at;
                continue;
            }
            cuts.push_back(at);
            want = at + piece;
            at = want;
        }
    };
    size_t clear = 0;  // no occurrence found so far comes nearer than the margin after here
    for (const auto* hit = hits.first; hit != hits.last; ++hit) {
        const size_t at = hit->at - hits.offset;
        if (at > 2 * margin && at - 2 * margin > clear)
            cutWithin(clear, at - 2 * margin);
        clear = std::max(clear, hit->start - hits.offset + engine_.facts[hit->pattern].length + margin);
    }
    cutWithin(clear, line.size());
    return !cuts.empty();
}

// Piece after piece, each pair going on as it ended in the piece before. Where a pair reaches
// next to a cut, a text across it could have been made: that piece is taken back (and the one
// before it too, when the cut was there) and worked again joined to its neighbour, at least
// twice as long as what was taken back, so that no stretch of the line is worked again more
// than a few times over.
bool LineSplitter::pieces(std::string_view line, LineHits hits)
{
    stepper_.beginPieces();
    groups_.clear();
    out_.clear();
    out_.reserve(line.size());
    Group group{0, groupEnd(line, 0, 0), hits.first};
    for (;;) {
        if (workGroup(line, hits, group)) {
            groups_.push_back(group);
            if (group.end == line.size())
                break;
            group = {group.end, groupEnd(line, group.end, 0), group.lastHit};
            continue;
        }
        stepper_.undoTo(group.mark);
        out_.resize(group.outSize);
        size_t redone = group.end - group.begin;
        if (stepper_.crossedHead()) {
            const Group before = groups_.back();
            groups_.pop_back();
            stepper_.undoTo(before.mark);
            out_.resize(before.outSize);
            redone += before.end - before.begin;
            group.begin = before.begin;
            group.firstHit = before.firstHit;
        }
        group.end = groupEnd(line, group.begin, group.end - group.begin + redone);
    }
    stepper_.endPieces();
    return std::any_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.changed; });
}

// The first cut at least `least` bytes (and at least one) after `begin`, or the line's end.
size_t LineSplitter::groupEnd(std::string_view line, size_t begin, size_t least) const
{
    const auto cut = std::lower_bound(cuts_.begin(), cuts_.end(), begin + std::max<size_t>(least, 1));
    return cut == cuts_.end() ? line.size() : *cut;
}

// Works the group's pieces as one; false, half worked, when a pair reached next to a cut.
bool LineSplitter::workGroup(std::string_view line, LineHits hits, Group& group)
{
    group.outSize = out_.size();
    group.mark = stepper_.mark();
    group.lastHit = group.firstHit;
    while (group.lastHit != hits.last && group.lastHit->at - hits.offset < group.end)
        ++group.lastHit;
    const std::string_view piece = line.substr(group.begin, group.end - group.begin);
    const LineHits pieceHits{group.firstHit, group.lastHit, hits.offset + group.begin};
    const std::string* text = nullptr;
    if (!pieceHits.empty()) {
        stepper_.nextPiece(group.begin > 0, group.end < line.size());
        if (onePass_.fits(piece, pieceHits)) {
            noteOnePassCounts(pieceHits);
            text = onePass_.run(piece) ? &onePass_.text() : nullptr;
        } else if (stepper_.run(piece, pieceHits)) {
            text = &stepper_.text();
        }
        if (stepper_.crossedHead() || stepper_.crossedTail())
            return false;
    }
    out_.append(text ? std::string_view(*text) : piece);
    group.changed = text != nullptr;
    return true;
}

// The one-pass line counts each occurrence's pair; those counts are recorded for taking back.
void LineSplitter::noteOnePassCounts(LineHits hits)
{
    uint32_t noted = kNoPattern;
    for (const auto* hit = hits.first; hit != hits.last; ++hit) {
        const uint32_t pair = engine_.facts[hit->pattern].firstPair;
        if (pair != noted)
            stepper_.noteCount(pair);
        noted = pair;
    }
}

// Where each segment ends is found before any is worked, from the last few KiB before that
// end alone; a line with no cut in one of them is worked by the pair stepper without hits.
bool LineSplitter::findSegmentCuts(std::string_view line)
{
    cuts_.clear();
    if (!allSettled_)
        return false;
    for (size_t begin = 0; line.size() - begin > engine_.limits.segment;) {
        const size_t cut = segmentCut(line, begin, begin + engine_.limits.segment);
        if (cut == npos)
            return false;
        cuts_.push_back(cut);
        begin = cut;
    }
    return true;
}

// Settled texts make no occurrence and a replacement touches only what it replaces, so a line can
// be cut anywhere outside an occurrence where a character surely starts: each segment is
// scanned and worked in one pass on its own.
//
// Save in one case, where the line is handed back to the pair stepper: in CP932 and EUC-JP a
// lone lead byte just before an occurrence can join the first byte of its replacement and move
// where the characters after it start, across a cut too. Whether one stands there is known only
// from the occurrences, and this line has too many of them to keep: finding it beforehand would
// take a second scan of the whole line for a byte that text in these charsets rarely holds.
std::optional<bool> LineSplitter::segments(std::string_view line)
{
    countsBefore_ = counts_;
    out_.clear();
    out_.reserve(line.size());
    bool changed = false;
    for (size_t k = 0, begin = 0; begin < line.size(); ++k) {
        const size_t end = k < cuts_.size() ? cuts_[k] : line.size();
        auto& hits = segmentHits_;
        hits.clear();
        engine_.scanner->collect(line, begin, end, hits);
        const std::string_view segment = line.substr(begin, end - begin);
        const LineHits segmentHits{hits.data(), hits.data() + hits.size(), begin};
        if (!hits.empty() && !onePass_.fits(segment, segmentHits)) {
            counts_.swap(countsBefore_);
            return std::nullopt;
        }
        if (!hits.empty() && onePass_.run(segment)) {
            out_ += onePass_.text();
            changed = true;
        } else {
            out_ += segment;
        }
        begin = end;
    }
    return changed;
}

// A place before `scanned` inside no occurrence, where a character surely starts. Only the last
// few KiB are searched, from the hits of an occurrence that can reach there.
size_t LineSplitter::segmentCut(std::string_view line, size_t begin, size_t scanned)
{
    const size_t reach = engine_.limits.segmentReach;
    const size_t longest = engine_.scanner->longest();
    if (scanned < begin + longest + reach)
        return npos;
    const size_t high = scanned - longest, low = high - reach;
    auto& hits = segmentHits_;
    hits.clear();
    engine_.scanner->collect(line, std::max(begin, low >= longest ? low - longest + 1 : 0), scanned, hits);
    auto& covered = covered_;
    covered.assign(reach + 1, 0);
    for (const auto& h : hits) {
        const size_t end = h.start + engine_.facts[h.pattern].length;
        for (size_t at = std::max(h.start + 1, low); at < std::min(end, high + 1); ++at)
            covered[at - low] = 1;
    }
    for (size_t at = high; at > low; --at)
        if (!covered[at - low] && surelyStartsAt(line, at, charset_))
            return at;
    return npos;
}

}  // namespace kawarin::detail


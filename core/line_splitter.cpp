#include "line_splitter.h"

#include <algorithm>

namespace kawarin::detail {

LineSplitter::LineSplitter(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts,
                           PairStepper& stepper, OnePassLine& onePass)
    : engine_(engine), charset_(sub.charset()), counts_(counts), stepper_(stepper), onePass_(onePass)
{
}

std::optional<bool> LineSplitter::giveUp()
{
    counts_.swap(countsBefore_);
    return std::nullopt;
}

std::optional<bool> LineSplitter::pieces(std::string_view line, LineHits hits)
{
    findCuts(line, hits);
    if (cuts_.empty())
        return std::nullopt;
    countsBefore_ = counts_;
    stepper_.beginPieces();
    out_.clear();
    out_.reserve(line.size());
    bool changed = false;
    size_t begin = 0;
    const auto* hit = hits.first;
    for (size_t k = 0; k <= cuts_.size(); ++k) {
        const size_t end = k < cuts_.size() ? cuts_[k] : line.size();
        const auto* pieceEnd = hit;
        while (pieceEnd != hits.last && pieceEnd->at - hits.offset < end)
            ++pieceEnd;
        const std::string_view piece = line.substr(begin, end - begin);
        const LineHits pieceHits{hit, pieceEnd, hits.offset + begin};
        stepper_.nextPiece(begin > 0, end < line.size());
        const std::string* pieceText = nullptr;
        if (!pieceHits.empty() && onePass_.fits(piece, pieceHits))
            pieceText = onePass_.run(piece) ? &onePass_.text() : nullptr;
        else if (!pieceHits.empty())
            pieceText = stepper_.run(piece, pieceHits) ? &stepper_.text() : nullptr;
        if (stepper_.crossed()) {
            stepper_.endPieces();
            return giveUp();
        }
        out_.append(pieceText ? std::string_view(*pieceText) : piece);
        changed = changed || pieceText;
        begin = end;
        hit = pieceEnd;
    }
    stepper_.endPieces();
    return changed;
}

// Cuts about a piece apart, each further than the longest search text from every occurrence.
// Hits come in the order of the place they were found at, which lies inside the occurrence:
// an occurrence starts less than that length before its hit.
void LineSplitter::findCuts(std::string_view line, LineHits hits)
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
}

// Settled texts make no occurrence and a replacement touches only what it replaces, so a line can
// be cut anywhere outside an occurrence where a character surely starts: each segment is
// scanned and worked in one pass on its own.
std::optional<bool> LineSplitter::segments(std::string_view line)
{
    const size_t segmentSize = engine_.limits.segment;
    countsBefore_ = counts_;
    out_.clear();
    out_.reserve(line.size());
    bool changed = false;
    for (size_t begin = 0; begin < line.size();) {
        const size_t scanned = std::min(line.size(), begin + segmentSize);
        auto& hits = segmentHits_;
        hits.clear();
        ScanBudget budget = engine_.limits.scanBudget(scanned - begin, engine_.searchers.size());
        if (!engine_.scanner->collect(line, begin, scanned, hits, budget))
            return giveUp();  // texts nested in each other: worked pair after pair
        const size_t end = scanned == line.size() ? scanned : segmentCut(line, begin, scanned);
        if (end == npos)
            return giveUp();
        const auto* first = hits.data();
        const auto* last = std::partition_point(first, first + hits.size(), [&](const auto& h) { return h.at < end; });
        const std::string_view segment = line.substr(begin, end - begin);
        if (first != last && !onePass_.fits(segment, {first, last, begin}))
            return giveUp();  // another text, or a stray lead byte could join an occurrence
        if (first != last && onePass_.run(segment)) {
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
// few KiB are searched; every occurrence starting there has its hit before `scanned`.
size_t LineSplitter::segmentCut(std::string_view line, size_t begin, size_t scanned)
{
    const size_t reach = engine_.limits.segmentReach;
    const size_t longest = engine_.scanner->longest();
    if (scanned < begin + longest + reach)
        return npos;
    const size_t high = scanned - longest, low = high - reach;
    auto& covered = covered_;
    covered.assign(reach + 1, 0);
    for (auto h = segmentHits_.rbegin(); h != segmentHits_.rend() && h->at + longest > low; ++h) {
        const size_t end = h->start + engine_.facts[h->pattern].length;
        for (size_t at = std::max(h->start + 1, low); at < std::min(end, high + 1); ++at)
            covered[at - low] = 1;
    }
    for (size_t at = high; at > low; --at)
        if (!covered[at - low] && surelyStartsAt(line, at, charset_))
            return at;
    return npos;
}

}  // namespace kawarin::detail

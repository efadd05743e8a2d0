// Long lines worked a part at a time. A pair copies the text it works on, so on a long line
// every pair found would copy the whole line once: cut where nothing occurs, each piece is
// worked on its own, and the cuts hold as long as nothing a pair does comes near one. A line
// with too many occurrences to keep a hit for each is scanned a segment at a time.
#include "line_worker.h"

#include <algorithm>

namespace kawarin::detail {
std::optional<bool> LineWorker::runInPieces(std::string_view line, const GramScanner::Hit* hits,
                                            const GramScanner::Hit* hitsEnd, size_t hitsOffset)
{
    findCuts(line, hits, hitsEnd, hitsOffset);
    if (ws_.cuts.empty())
        return std::nullopt;
    ws_.countsBefore = ws_.counts;
    ws_.pairStates.assign(sub_.pairCount(), PairState::Searching);
    std::string& pieces = ws_.pieces;
    pieces.clear();
    bool changed = false;
    size_t begin = 0;
    for (size_t k = 0; k <= ws_.cuts.size(); ++k) {
        const size_t end = k < ws_.cuts.size() ? ws_.cuts[k] : line.size();
        const auto* pieceEnd = hits;
        while (pieceEnd != hitsEnd && pieceEnd->at - hitsOffset < end)
            ++pieceEnd;
        const std::string_view piece = line.substr(begin, end - begin);
        pieces_ = {true, begin > 0, end < line.size(), false};
        const bool pieceChanged = hits != pieceEnd && (runOnePass(piece, hits, pieceEnd, hitsOffset + begin) ||
                                                       runPairs(piece, hits, pieceEnd, hitsOffset + begin));
        if (pieces_.crossed) {  // the line is worked whole after all
            pieces_ = {};
            ws_.counts.swap(ws_.countsBefore);
            return std::nullopt;
        }
        pieces.append(pieceChanged ? std::string_view(ws_.current) : piece);
        changed = changed || pieceChanged;
        begin = end;
        hits = pieceEnd;
    }
    pieces_ = {};
    if (changed)
        ws_.current.swap(pieces);
    return changed;
}

// Cuts about a piece apart, each further than the longest search text from every occurrence.
// Hits come in the order of the place they were found at, which lies inside the occurrence:
// an occurrence starts less than that length before its hit.
void LineWorker::findCuts(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd,
                          size_t hitsOffset)
{
    auto& cuts = ws_.cuts;
    cuts.clear();
    const size_t margin = engine_.rescanMargin;
    const size_t piece = engine_.limits.piece;
    size_t want = piece;  // the next cut at or after here
    const auto cutWithin = [&](size_t from, size_t to) {
        for (size_t at = std::max(from, want); at < to;) {
            if (!cutsAt(line, at)) {
                ++at;
                continue;
            }
            cuts.push_back(at);
            want = at + piece;
            at = want;
        }
    };
    size_t clear = 0;  // no occurrence found so far comes nearer than the margin after here
    for (; hits != hitsEnd; ++hits) {
        const size_t at = hits->at - hitsOffset;
        if (at > 2 * margin && at - 2 * margin > clear)
            cutWithin(clear, at - 2 * margin);
        clear = std::max(clear, hits->start - hitsOffset + engine_.facts[hits->pattern].length + margin);
    }
    cutWithin(clear, line.size());
}

bool LineWorker::runDense(std::string_view line)
{
    if (const auto changed = runSegments(line))
        return worked(Strategy::Segments, *changed);
    return worked(Strategy::Dense, runPairs(line, nullptr, nullptr, 0));
}

// Settled texts make no occurrence and a replacement touches only what it replaces, so a line can
// be cut anywhere outside an occurrence where a character surely starts: each segment is
// scanned and worked in one pass on its own. Nothing, with the counts as they were, for a line
// with other texts, or one where no such place is found.
std::optional<bool> LineWorker::runSegments(std::string_view line)
{
    const size_t segmentSize = engine_.limits.segment;
    ws_.countsBefore = ws_.counts;
    const auto abandon = [&]() -> std::optional<bool> {
        ws_.counts.swap(ws_.countsBefore);
        return std::nullopt;
    };
    std::string& out = ws_.pieces;
    out.clear();
    bool changed = false;
    for (size_t begin = 0; begin < line.size();) {
        const size_t scanned = std::min(line.size(), begin + segmentSize);
        auto& hits = ws_.segmentHits;
        hits.clear();
        engine_.scanner->collect(line, begin, scanned, hits);
        const size_t end = scanned == line.size() ? scanned : segmentCut(line, begin, scanned);
        if (end == npos)
            return abandon();
        const auto* first = hits.data();
        const auto* last = std::partition_point(first, first + hits.size(), [&](const auto& h) { return h.at < end; });
        if (std::any_of(first, last, [&](const auto& h) { return !engine_.facts[h.pattern].settled; }))
            return abandon();
        const std::string_view segment = line.substr(begin, end - begin);
        if (first != last && runOnePass(segment, first, last, begin)) {
            out += ws_.current;
            changed = true;
        } else if (first != last && !ws_.occurrences.empty()) {
            return abandon();  // an occurrence reaches out, or a stray lead byte could join one
        } else {
            out += segment;
        }
        begin = end;
    }
    if (changed)
        ws_.current.swap(out);
    return changed;
}

// A place before `scanned` inside no occurrence, where a character surely starts. Only the last
// few KiB are searched; every occurrence starting there has its hit before `scanned`.
size_t LineWorker::segmentCut(std::string_view line, size_t begin, size_t scanned)
{
    const size_t reach = engine_.limits.segmentReach;
    const size_t longest = engine_.scanner->longest();
    if (scanned < begin + longest + reach)
        return npos;
    const size_t high = scanned - longest, low = high - reach;
    auto& covered = ws_.covered;
    covered.assign(reach + 1, 0);
    for (auto h = ws_.segmentHits.rbegin(); h != ws_.segmentHits.rend() && h->at + longest > low; ++h) {
        const size_t end = h->start + engine_.facts[h->pattern].length;
        for (size_t at = std::max(h->start + 1, low); at < std::min(end, high + 1); ++at)
            covered[at - low] = 1;
    }
    for (size_t at = high; at > low; --at)
        if (!covered[at - low] && cutsAt(line, at))
            return at;
    return npos;
}

// Whether a character starts at `at` whatever the bytes before it: in UTF-8 at any byte but a
// continuation byte; in CP932 after any byte but a lead byte, which always ends a character;
// in EUC-JP after ASCII.
bool LineWorker::cutsAt(std::string_view line, size_t at) const
{
    if (at == 0)
        return false;
    const auto before = static_cast<unsigned char>(line[at - 1]);
    if (charset_ == Charset::Cp932)
        return !isSjisLead(before);
    if (charset_ == Charset::EucJp)
        return before < 0x80;
    return (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
}

// After a pair made replacements in a piece: whether one reached the bytes next to a cut,
// where a text across the cut could have been made.
void LineWorker::checkPieceEdges(size_t textSize)
{
    const size_t margin = engine_.rescanMargin;
    if ((pieces_.head && ws_.edits.front().oldBegin < margin) ||
        (pieces_.tail && textSize - ws_.edits.back().oldEnd < margin))
        pieces_.crossed = true;
}

}  // namespace kawarin::detail

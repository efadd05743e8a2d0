#include "line_splitter.h"

#include <algorithm>

namespace kawarin::detail {

LineSplitter::LineSplitter(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts,
                           PairStepper& stepper, OnePassLine& onePass)
    : engine_(engine), charset_(sub.charset()), counts_(counts), stepper_(stepper), onePass_(onePass)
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
// before it too, when the cut was there) and worked again joined to its neighbours, at least
// four times as long as what was taken back, so that a pair that runs through every cut works
// the line about 1.3 times over, not once per piece.
bool LineSplitter::pieces(std::string_view line, LineHits hits)
{
    stepper_.beginPieces();
    groups_.clear();
    out_.clear();
    out_.reserve(line.size());
    Group group{0, 0, hits.first};
    for (;;) {
        if (workGroup(line, hits, group)) {
            groups_.push_back(group);
            if (group.cut == cuts_.size())
                break;
            group = {end(line, group), group.cut + 1, group.lastHit};
            continue;
        }
        joinAfterCrossing(line, hits, group);
    }
    stepper_.endPieces();
    return std::any_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.changed; });
}

// Takes back the group that a pair reached out of, and the one before it when the pair reached
// back, and makes the group to be worked instead.
void LineSplitter::joinAfterCrossing(std::string_view line, LineHits hits, Group& group)
{
    const size_t failedEnd = group.end;
    takeBack(line, hits, group);
    size_t redone = failedEnd - group.begin;
    if (stepper_.crossedHead()) {
        const Group before = groups_.back();
        groups_.pop_back();
        takeBack(line, hits, before);
        redone += before.end - before.begin;
        group.begin = before.begin;
        group.firstHit = before.firstHit;
    }
    group.cut = static_cast<size_t>(std::lower_bound(cuts_.begin(), cuts_.end(), failedEnd + 3 * redone) - cuts_.begin());
    if (group.cut < cuts_.size() && line.size() - cuts_[group.cut] < cuts_[group.cut] - group.begin)
        group.cut = cuts_.size();  // a rest shorter than the group is not left to be worked again
}

// Works the group's pieces as one; false, half worked, when a pair reached next to a cut.
bool LineSplitter::workGroup(std::string_view line, LineHits hits, Group& group)
{
    group.end = end(line, group);
    group.outSize = out_.size();
    group.mark = stepper_.mark();
    group.lastHit = group.firstHit;
    while (group.lastHit != hits.last && group.lastHit->at - hits.offset < group.end)
        ++group.lastHit;
    const std::string_view piece = line.substr(group.begin, group.end - group.begin);
    const LineHits pieceHits{group.firstHit, group.lastHit, hits.offset + group.begin};
    const std::string* text = nullptr;
    group.onePass = !pieceHits.empty() && onePass_.fits(piece, pieceHits);
    if (group.onePass) {
        text = onePass_.run(piece) ? &onePass_.text() : nullptr;
    } else if (!pieceHits.empty()) {
        stepper_.nextPiece(group.begin > 0, group.end < line.size());
        text = stepper_.run(piece, pieceHits) ? &stepper_.text() : nullptr;
        if (stepper_.crossedHead() || stepper_.crossedTail())
            return false;
    }
    out_.append(text ? std::string_view(*text) : piece);
    group.changed = text != nullptr;
    return true;
}

// Takes back what a group did: its text, and the counts and pair states it changed. The pair
// stepper kept a record; the one-pass line did not (that would cost a note per occurrence on
// every piece for a rare taking back), so what it counted is learned by working the group again.
void LineSplitter::takeBack(std::string_view line, LineHits hits, const Group& group)
{
    out_.resize(group.outSize);
    stepper_.undoTo(group.mark);
    if (!group.onePass)
        return;
    auto& before = countsSeen_;  // each hit's pair count, as it stands with the group counted once
    before.clear();
    for (const auto* hit = group.firstHit; hit != group.lastHit; ++hit)
        before.push_back(counts_[engine_.facts[hit->pattern].firstPair]);
    const std::string_view piece = line.substr(group.begin, group.end - group.begin);
    onePass_.fits(piece, {group.firstHit, group.lastHit, hits.offset + group.begin});
    onePass_.run(piece);
    for (size_t k = 0; k < before.size(); ++k) {
        uint64_t& count = counts_[engine_.facts[group.firstHit[k].pattern].firstPair];
        if (count > before[k])  // counted twice now: take both off (once per pair)
            count = before[k] - (count - before[k]);
    }
}

namespace {

// Whether a character of one byte that could join the byte after it (CP932, EUC-JP) stands
// anywhere in the line: just before an occurrence it would join its replacement's first byte,
// and the characters after it could start elsewhere, across a cut too.
bool holdsJoiningByte(std::string_view line, Charset charset)
{
    if (charset != Charset::Cp932 && charset != Charset::EucJp)
        return false;
    return withRule(charset, [&](auto rule) {
        const ByteText text{line};
        for (size_t p = 0; p < line.size();) {
            if (text[p] < 0x80) {  // a character of its own, and the next one starts after it
                ++p;
                continue;
            }
            const size_t length = rule.lengthAt(text, p);
            if (length == 1 && rule.mayJoinNext(text[p]))
                return true;
            p += length;
        }
        return false;
    });
}

}  // namespace

// Where each segment ends is found before any is worked, from the last few KiB before that
// end alone; a line with no cut in one of them, or a byte that could join a replacement, is
// worked by the pair stepper without hits.
bool LineSplitter::findSegmentCuts(std::string_view line)
{
    cuts_.clear();
    if (!engine_.allSettled() || holdsJoiningByte(line, charset_))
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

// A part holding no joining byte ends with the characters it starts with, so the rest of the
// line starts on a character too, wherever its own bytes may lead. Only the bytes before the
// cut are the part's: the text given may end inside a character.
size_t LineSplitter::partCut(std::string_view part)
{
    if (!engine_.scanner || !engine_.allSettled())
        return 0;
    const size_t cut = segmentCut(part, 0, part.size());
    return cut == npos || holdsJoiningByte(part.substr(0, cut), charset_) ? 0 : cut;
}

// Settled texts make no occurrence and a replacement touches only what it replaces, so a line can
// be cut anywhere outside an occurrence where a character surely starts: each segment is
// scanned and worked in one pass on its own.
bool LineSplitter::segments(std::string_view line)
{
    out_.clear();
    out_.reserve(line.size());
    bool changed = false;
    for (size_t k = 0; k <= cuts_.size(); ++k) {
        const auto [begin, end] = segmentBounds(line, k);
        if (workSegment(line, begin, end, out_))
            changed = true;
        else
            out_ += line.substr(begin, end - begin);
    }
    return changed;
}

namespace {

// A segment worked on its own is taken whole rather than copied.
void appendOrTake(std::string& out, std::string& text)
{
    if (out.empty())
        out.swap(text);
    else
        out += text;
}

}  // namespace

bool LineSplitter::workSegment(std::string_view line, size_t begin, size_t end, std::string& out)
{
    auto& hits = segmentHits_;
    hits.clear();
    ScanBudget budget = engine_.limits.scanBudget(end - begin, engine_.patternCount());
    const std::string_view segment = line.substr(begin, end - begin);
    if (!engine_.scanner->collect(line, begin, end, hits, budget)) {
        // Texts nested in one another: the segment goes pair after pair, each pair searching
        // all of it, which the cuts allow as well as one pass.
        if (!stepper_.run(segment, {.crowded = true}))
            return false;
        appendOrTake(out, stepper_.text());
        return true;
    }
    // Every hit is of a settled text, inside the segment, with no joining byte before it.
    if (hits.empty() || !onePass_.fits(segment, {hits.data(), hits.data() + hits.size(), begin}) ||
        !onePass_.run(segment))
        return false;
    appendOrTake(out, onePass_.text());
    return true;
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
    ScanBudget budget = engine_.limits.scanBudget(scanned - low, engine_.patternCount());
    if (!engine_.scanner->collect(line, std::max(begin, low >= longest ? low - longest + 1 : 0), scanned, hits, budget))
        return npos;  // texts nested in one another: no place to cut is looked for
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


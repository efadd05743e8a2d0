#include "pair_stepper.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kawarin::detail {
namespace {

constexpr size_t kCharacterReach = 2;  // how far past its first byte a character's length is read

void addSpan(std::vector<Span>& spans, size_t begin, size_t end)
{
    if (!spans.empty() && begin <= spans.back().end)
        spans.back().end = std::max(spans.back().end, end);
    else
        spans.push_back({begin, end});
}

// Where a place of the old line lies in the new one. A place inside replaced text goes to the
// replacement's start for a lower bound, to its end for an upper bound.
size_t movePlace(const Edit& edit, size_t place, bool upper)
{
    if (place < edit.oldEnd)
        return upper ? edit.newEnd : edit.newBegin;
    return place - edit.oldEnd + edit.newEnd;
}

size_t movePlace(const std::vector<Edit>& edits, size_t place, bool upper)
{
    if (place < edits.front().oldBegin)
        return place;
    if (edits.size() == 1)
        return movePlace(edits.front(), place, upper);
    const auto it = std::upper_bound(edits.begin(), edits.end(), place,
                                     [](size_t p, const Edit& e) { return p < e.oldBegin; });
    return movePlace(*(it - 1), place, upper);
}

}  // namespace

PairStepper::PairStepper(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts)
    : sub_(sub), engine_(engine), counts_(counts), charset_(sub.charset()), pairStamp_(sub.pairCount(), 0),
      patternStamp_(engine.searchers.size(), 0), foundAt_(engine.searchers.size(), 0)
{
}

void PairStepper::beginPieces() { pairStates_.assign(sub_.pairCount(), PairState::Searching); }

void PairStepper::startLine()
{
    pending_.clear();
    found_.clear();
    everywhere_ = false;
    if (++generation_ == 0) {  // stamps wrapped around: forget them all
        std::fill(pairStamp_.begin(), pairStamp_.end(), 0);
        std::fill(patternStamp_.begin(), patternStamp_.end(), 0);
        generation_ = 1;
    }
}

void PairStepper::queuePattern(uint32_t pattern, uint32_t after)
{
    for (uint32_t k = engine_.pairsBegin[pattern]; k < engine_.pairsBegin[pattern + 1]; ++k) {
        const uint32_t pair = engine_.pairs[k];
        if ((after == kNoPattern || pair > after) && pairStamp_[pair] != generation_) {
            pairStamp_[pair] = generation_;
            pending_.push_back(pair);
            std::push_heap(pending_.begin(), pending_.end(), std::greater<>());
        }
    }
}

// A search text found once in a line has queued all its pairs still to come; finding it again
// only widens where it can be. A hit lies within its occurrence.
void PairStepper::queueFound(uint32_t pattern, size_t at, uint32_t after)
{
    const size_t length = engine_.searchers[pattern].needle().size();
    const size_t low = at + 1 > length ? at + 1 - length : 0;
    if (patternStamp_[pattern] == generation_) {
        const uint32_t k = foundAt_[pattern];
        if (k < found_.size() && found_[k].pattern == pattern) {
            found_[k].low = std::min(found_[k].low, low);
            found_[k].high = std::max(found_[k].high, at);
        }
        return;  // else its pairs are all done
    }
    patternStamp_[pattern] = generation_;
    foundAt_[pattern] = static_cast<uint32_t>(found_.size());
    found_.push_back({pattern, low, at});
    queuePattern(pattern, after);
}

// Slice by slice: a long line dense with occurrences would otherwise hold a hit for each. False
// when a slice finds more than its budget: every pair still to come is then queued.
bool PairStepper::queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after)
{
    const size_t slice = engine_.limits.slice;
    for (size_t at = from; at < to; at += slice) {
        rescanHits_.clear();
        const size_t end = std::min(to, at + slice);
        ScanBudget budget = engine_.limits.scanBudget(end - at, engine_.searchers.size());
        if (!engine_.scanner->collect(text, at, end, rescanHits_, budget)) {
            queueEverywhere(after);
            return false;
        }
        for (const auto& hit : rescanHits_)
            queueFound(hit.pattern, hit.at, after);
    }
    return true;
}

// Texts nested in one another make too many occurrences to keep: each pair to come searches the
// whole line, as in the plain rule, and is not scanned for again.
void PairStepper::queueEverywhere(uint32_t after)
{
    for (uint32_t pair = after == kNoPattern ? 0 : after + 1; pair < pairStamp_.size(); ++pair)
        if (engine_.patternOf[pair] != kNoPattern && pairStamp_[pair] != generation_) {
            pairStamp_[pair] = generation_;
            pending_.push_back(pair);
        }
    std::make_heap(pending_.begin(), pending_.end(), std::greater<>());
    everywhere_ = true;
    forgetBytes();
    if (textEnds_.empty()) {  // read from the texts themselves, each a cache miss of its own
        textEnds_.reserve(engine_.searchers.size());
        for (const PatternSearch& searcher : engine_.searchers)
            textEnds_.push_back({searcher.needle().front(), searcher.needle().back()});
    }
}

// Searching every text through the whole line is what the plain rule costs; most of those
// texts are soon gone (「a」 before 「aa」 … leaves none). A text lies between the first place of
// its first byte and the last place of its last: each is looked up once per text of the line.
void PairStepper::forgetBytes() { byteSpans_.fill({npos, npos}); }

Span PairStepper::byteSpan(std::string_view line, char byte)
{
    Span& span = byteSpans_[static_cast<unsigned char>(byte)];
    if (span.end == npos) {
        const auto* first = static_cast<const char*>(std::memchr(line.data(), byte, line.size()));
        const auto* last = first ? static_cast<const char*>(memrchr(first, byte, line.end() - first)) : nullptr;
        span = first ? Span{size_t(first - line.data()), size_t(last - line.data()) + 1} : Span{npos, 0};
    }
    return span;
}

// Text that a pair left unchanged was scanned before; only occurrences touching what it inserted
// or deleted can be new.
void PairStepper::queueAroundChanges(std::string_view text, uint32_t after)
{
    const size_t margin = engine_.rescanMargin;
    windows_.clear();
    for (const Edit& edit : edits_)
        addSpan(windows_, edit.newBegin > margin ? edit.newBegin - margin : 0,
                std::min(text.size(), edit.newEnd + margin));
    // Where every text with pairs still to come is known in the line, a scan could only widen
    // where they can be: widening that to the windows will do.
    if (found_.size() == engine_.textsAfter[after]) {
        for (Found& f : found_) {
            f.low = std::min(f.low, windows_.front().begin);
            f.high = std::max(f.high, windows_.back().end);
        }
        return;
    }
    for (const Span& window : windows_)
        if (!queueFromScan(text, window.begin, window.end, after))
            return;
}

// The places where found search texts can be move with the pair's edits; texts whose pairs are
// all done are dropped.
void PairStepper::moveBounds(uint32_t after)
{
    size_t kept = 0;
    for (const Found& f : found_) {
        if (engine_.lastPairOf(f.pattern) <= after)
            continue;
        foundAt_[f.pattern] = static_cast<uint32_t>(kept);
        found_[kept++] = {f.pattern, movePlace(edits_, f.low, false), movePlace(edits_, f.high, true)};
    }
    found_.resize(kept);
}

// Pair after pair, each searching only where its text was found, or may have been made.
bool PairStepper::run(std::string_view line, LineHits hits)
{
    startLine();
    if (hits.crowded)
        queueEverywhere(kNoPattern);
    else if (hits.scanned())
        for (const auto* hit = hits.first; hit != hits.last; ++hit)
            queueFound(hit->pattern, hit->at - hits.offset, kNoPattern);
    else if (engine_.scanner)
        queueFromScan(line, 0, line.size(), kNoPattern);
    else if (engine_.searchers[0].find(line) != npos)
        queuePattern(0, kNoPattern);
    bool changed = false;
    while (!pending_.empty()) {
        std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
        const uint32_t pair = pending_.back();
        pending_.pop_back();
        const std::string_view text = changed ? std::string_view(current_) : line;
        const uint64_t made = applyPair(text, pair, next_);
        if (made == 0)
            continue;
        if (piece_.active)
            checkPieceEdges(text.size());
        counts_[pair] += made;
        current_.swap(next_);
        changed = true;
        if (everywhere_)
            forgetBytes();
        else if (engine_.scanner) {
            moveBounds(pair);
            if (engine_.mayCreate[pair])
                queueAroundChanges(current_, pair);
        }
    }
    return changed;
}

// One pair on one line by the restart rule. Each search would start again at the line's
// beginning, but nothing before the previous replacement has changed, so the first occurrence
// can only start at most (search length - 1) bytes before it.
uint64_t PairStepper::applyPair(std::string_view line, uint32_t pair, std::string& out)
{
    PairState* state = piece_.active ? &pairStates_[pair] : nullptr;
    if (state && *state == PairState::Stopped)
        return 0;
    const size_t searchLength = sub_.search(pair).size();
    size_t from = 0, lineEnd = line.size();
    if (everywhere_) {
        const auto [front, back] = textEnds_[engine_.patternOf[pair]];
        from = byteSpan(line, front).begin;
        lineEnd = byteSpan(line, back).end;
        if (from == npos || lineEnd < from + searchLength)
            return 0;
    } else if (engine_.scanner) {
        const Found& found = found_[foundAt_[engine_.patternOf[pair]]];
        from = found.low;
        lineEnd = std::min(lineEnd, found.high + searchLength);
    }
    out.clear();
    // A text that outgrows its room is copied, old and new alive at once: room for the line, and
    // a quarter more when the pair lengthens it (touched only as it is written).
    out.reserve(line.size() + (sub_.replacement(pair).size() > searchLength ? line.size() / 4 : 0));
    edits_.clear();
    parsedTo_ = parseFloor_ = 0;
    floorGap_ = searchLength + kCharacterReach;
    GapText text{out, line, 0};
    const size_t at = findInLine(text, pair, from, lineEnd);
    if (at == npos)
        return 0;
    const uint64_t made = state && *state == PairState::Behind ? replaceBehind(text, out, pair, at, lineEnd)
                                                              : restartFrom(text, out, pair, at, lineEnd, state);
    out.append(line, text.pos);
    return made;
}

// From the first occurrence, `at`, on: replace, search again, go on while the occurrence found
// lies after the last replacement.
uint64_t PairStepper::restartFrom(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd,
                                  PairState* state)
{
    const size_t searchLength = sub_.search(pair).size();
    const size_t replacementLength = sub_.replacement(pair).size();
    for (uint64_t made = 1;; ++made) {
        const size_t last = at;
        replaceAt(text, out, at, pair);
        // The next occurrence can start before the end of the replacement only if it overlaps it.
        const size_t back = last + 1 > searchLength ? last + 1 - searchLength : 0;
        at = engine_.meetsItself[pair] ? findFrom(text, pair, back, lineEnd) : findInLine(text, pair, text.pos, lineEnd);
        if (at == npos)
            return made;
        if (at <= last) {
            if (state)
                *state = PairState::Stopped;
            return made;
        }
        if (at + searchLength <= last + replacementLength) {
            // Found inside the text just inserted: from here on only what lies behind it is searched.
            if (state)
                *state = PairState::Behind;
            return made + replaceBehind(text, out, pair, findInLine(text, pair, text.pos, lineEnd), lineEnd);
        }
    }
}

// Every occurrence from `at` on, each searched for behind the replacement before it.
uint64_t PairStepper::replaceBehind(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd)
{
    uint64_t made = 0;
    for (; at != npos; at = findInLine(text, pair, text.pos, lineEnd), ++made)
        replaceAt(text, out, at, pair);
    return made;
}

void PairStepper::replaceAt(GapText& text, std::string& out, size_t at, uint32_t pair)
{
    const std::string& replacement = sub_.replacement(pair);
    Edit edit{text.pos, 0, at, at + replacement.size()};
    if (at >= out.size()) {
        const size_t skip = at - out.size();
        out.append(text.line, text.pos, skip);
        edit.oldBegin = text.pos + skip;
        text.pos = edit.oldBegin + sub_.search(pair).size();
    } else {  // starts inside the previous replacement and runs on into the line's rest
        text.pos += at + sub_.search(pair).size() - out.size();
        out.resize(at);
    }
    edit.oldEnd = text.pos;
    out += replacement;
    addEdit(edit);
    // Text before `at` is as it was, but a lone lead byte just before it may now join the
    // replacement's first byte, and `at` no longer start a character. A character reads at most
    // two bytes past its first, so the starts read up to two bytes before `at` still hold.
    parseFloor_ = parseFloor_ + kCharacterReach <= at ? parseFloor_ : 0;
    parsedTo_ = parseFloor_;
}

// Only the scan's bookkeeping reads the edits. Edits close together are kept as one, which only
// widens where found texts can be and what is scanned again: a line of occurrences side by side
// keeps one edit, not one per occurrence.
void PairStepper::addEdit(const Edit& edit)
{
    if (!engine_.scanner)
        return;
    if (!edits_.empty() && edit.oldBegin - edits_.back().oldEnd < engine_.limits.joinedGap) {
        edits_.back().oldEnd = edit.oldEnd;
        edits_.back().newEnd = edit.newEnd;
        return;
    }
    edits_.push_back(edit);
}

// Read forward from a known character start. The places searched just before a replacement
// (up to a search text's length before it) start from a character start kept that far back.
bool PairStepper::startsCharacter(const GapText& text, size_t at)
{
    if (at == 0 || at >= text.size())
        return true;
    if (charset_ == Charset::Cp932) {  // the bytes just before tell, unless they are a long run
        const size_t run = Cp932Rule::leadRun(text, at, engine_.limits.sjisReadBack);
        if (run <= engine_.limits.sjisReadBack)
            return Cp932Rule::startsAfterRun(text, at, run);
    }
    if (at < parsedTo_)
        return parseFloor_ <= at ? readsTo(text, parseFloor_, at) : isBoundary(text, at, charset_);
    return readsTo(text, parsedTo_, at);
}

// Reads characters from `from`, a character start, until `at`; true if one starts there.
bool PairStepper::readsTo(const GapText& text, size_t from, size_t at)
{
    size_t p = from, start = from;
    while (p < at) {
        start = p;
        if (p + floorGap_ <= at && p >= parseFloor_)
            parseFloor_ = p;
        p += characterLength(text, p, charset_);
    }
    parsedTo_ = p == at ? at : start;
    return p == at;
}

// The first accepted occurrence at or after `from`. Starts before the line's unread rest lie in
// the few rewritten bytes at the end of `done`; they are searched in a small joined copy.
size_t PairStepper::findFrom(const GapText& text, uint32_t pair, size_t from, size_t lineEnd)
{
    const std::string& search = sub_.search(pair);
    if (from < text.done.size()) {
        std::string& joined = junction_;
        joined.assign(text.done, from);
        joined.append(text.line.substr(text.pos, search.size() - 1));
        for (size_t k = joined.find(search); k != npos; k = joined.find(search, k + 1))
            if (accepts(text, from + k, search.size()))
                return from + k;
    }
    return findInLine(text, pair, text.pos, lineEnd);
}

// The first accepted occurrence that starts in the line's unread rest, at or after linePos, and
// ends by lineEnd.
size_t PairStepper::findInLine(const GapText& text, uint32_t pair, size_t linePos, size_t lineEnd)
{
    const PatternSearch& searcher = engine_.searchers[engine_.patternOf[pair]];
    const std::string_view haystack = text.line.substr(0, lineEnd);
    for (size_t k = searcher.find(haystack, linePos); k != npos; k = searcher.find(haystack, k + 1)) {
        const size_t at = text.done.size() + (k - text.pos);
        if (accepts(text, at, searcher.needle().size()))
            return at;
    }
    return npos;
}

// After a pair made replacements in a piece: whether one reached the bytes next to a cut,
// where a text across the cut could have been made.
void PairStepper::checkPieceEdges(size_t textSize)
{
    const size_t margin = engine_.rescanMargin;
    if ((piece_.head && edits_.front().oldBegin < margin) ||
        (piece_.tail && textSize - edits_.back().oldEnd < margin))
        piece_.crossed = true;
}

}  // namespace kawarin::detail

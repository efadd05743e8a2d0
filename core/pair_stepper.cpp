#include "pair_stepper.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace kawarin::detail {
namespace {

constexpr size_t kCharacterReach = 2;  // how far past its first byte a character's length is read
// What the pair stepper's bookkeeping costs, in bytes scanned: taking a pair from the queue,
// and a hit found in scanning again.
constexpr size_t kQueuedPair = 16;
constexpr size_t kHit = 8;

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
    : sub_(sub), engine_(engine), counts_(counts), charset_(sub.charset())
{
}

void PairStepper::beginPieces()
{
    pairStates_.assign(sub_.pairCount(), PairState::Searching);
    undo_.clear();
}

// Latest first, so that each pair ends with what it had at the mark.
void PairStepper::undoTo(size_t mark)
{
    for (size_t k = undo_.size(); k-- > mark;) {
        counts_[undo_[k].pair] = undo_[k].count;
        pairStates_[undo_[k].pair] = undo_[k].state;
    }
    undo_.resize(mark);
}

// The tables by pair and by text are made for the first line worked: a thread that never
// works one (a list whose texts never occur) costs nothing per pair.
void PairStepper::startLine()
{
    if (pairStamp_.size() != sub_.pairCount()) {
        pairStamp_.assign(sub_.pairCount(), 0);
        patternStamp_.assign(engine_.patternCount(), 0);
        foundAt_.assign(engine_.patternCount(), 0);
        seen_.assign(engine_.patternCount(), 0);
    }
    pending_.clear();
    found_.clear();
    spent_ = 0;
    walking_ = false;
    nextVersion();
    if (++generation_ == 0) {  // stamps wrapped around: forget them all
        std::fill(pairStamp_.begin(), pairStamp_.end(), 0);
        std::fill(patternStamp_.begin(), patternStamp_.end(), 0);
        generation_ = 1;
    }
}

void PairStepper::nextVersion()
{
    if (++version_ == 1u << 31) {  // versions wrapped around: forget what was seen
        std::fill(seen_.begin(), seen_.end(), 0);
        version_ = 1;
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
    const size_t length = engine_.facts[pattern].length;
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

// Slice by slice: a long line dense with occurrences would otherwise hold a hit for each.
// Returns how many hits there were, or kGaveUp when a slice finds more than its budget (search
// texts nested in one another): the line then goes through the pairs left in list order.
size_t PairStepper::queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after)
{
    const size_t slice = engine_.limits.slice;
    size_t hits = 0;
    for (size_t at = from; at < to; at += slice) {
        rescanHits_.clear();
        const size_t end = std::min(to, at + slice);
        ScanBudget budget = engine_.limits.scanBudget(end - at, engine_.patternCount());
        if (!engine_.scanner->collect(text, at, end, rescanHits_, budget))
            return kGaveUp;
        for (const auto& hit : rescanHits_)
            queueFound(hit.pattern, hit.at, after);
        hits += rescanHits_.size();
    }
    return hits;
}

// Text that a pair left unchanged was scanned before; only occurrences touching what it inserted
// or deleted can be new. False when a scan gave up.
bool PairStepper::queueAroundChanges(std::string_view text, uint32_t after)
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
        return true;
    }
    for (const Span& window : windows_) {
        const size_t hits = queueFromScan(text, window.begin, window.end, after);
        if (hits == kGaveUp)
            return false;
        spent_ += window.end - window.begin + hits * kHit;
    }
    return true;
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
        return walk(line, 0, false);
    if (hits.scanned()) {
        for (const auto* hit = hits.first; hit != hits.last; ++hit)
            queueFound(hit->pattern, hit->at - hits.offset, kNoPattern);
    } else if (engine_.scanner) {
        if (queueFromScan(line, 0, line.size(), kNoPattern) == kGaveUp)
            return walk(line, 0, false);
    } else if (engine_.searcher(0).find(line) != npos)
        queuePattern(0, kNoPattern);
    bool changed = false;
    while (!pending_.empty()) {
        std::pop_heap(pending_.begin(), pending_.end(), std::greater<>());
        const uint32_t pair = pending_.back();
        pending_.pop_back();
        const std::string_view text = changed ? std::string_view(current_) : line;
        if (walkPays(pair, text.size()))
            return walk(line, pair, changed);
        spent_ += kQueuedPair;
        size_t from = 0, lineEnd = text.size();
        if (engine_.scanner) {
            const Found& found = found_[foundAt_[engine_.patternOf[pair]]];
            from = found.low;
            lineEnd = std::min(lineEnd, found.high + sub_.search(pair).size());
        }
        if (step(text, pair, from, lineEnd) == 0)
            continue;
        changed = true;
        if (piece_.crossedHead || piece_.crossedTail)
            return changed;  // the piece is worked again, joined to its neighbour
        if (engine_.scanner) {
            moveBounds(pair);
            if (engine_.mayCreate(pair) && !queueAroundChanges(current_, pair))
                return walk(line, pair + 1, changed);
        }
    }
    return changed;
}

// Going through the pairs left costs a check each, and a count of the line's bytes first. The
// line takes that once its queue and scans have cost as much, so that it never costs much more
// than the cheaper of the two; and only while they have cost more a pair than the check does,
// or a line that holds many texts of a long list would turn to it near the list's end; and
// only when the pairs left could cost the queue more than the count, or it gains nothing.
bool PairStepper::walkPays(uint32_t pair, size_t textSize) const
{
    const size_t check = engine_.limits.checkedPair, left = sub_.pairCount() - pair;
    return spent_ > left * check + textSize && spent_ > (size_t{pair} + 1) * check && left * kQueuedPair > textSize;
}

// The pairs from `first` on, in list order. A pair whose text has a byte the line lacks is
// passed over; the others search the whole line.
bool PairStepper::walk(std::string_view line, uint32_t first, bool changed)
{
    walking_ = true;
    countBytes(changed ? std::string_view(current_) : line);
    for (uint32_t pair = first; pair < sub_.pairCount(); ++pair) {
        const std::string_view search = sub_.search(pair);
        if (search.empty() || !holds(search))
            continue;
        const std::string_view text = changed ? std::string_view(current_) : line;
        const uint64_t made = step(text, pair, 0, text.size());
        if (made == 0)
            continue;
        changed = true;
        if (piece_.crossedHead || piece_.crossedTail)
            return changed;  // the piece is worked again, joined to its neighbour
        // Each replacement took the search text's bytes out and put the replacement's in.
        for (const char c : search)
            bytes_[static_cast<unsigned char>(c)] -= made;
        for (const char c : sub_.replacement(pair))
            bytes_[static_cast<unsigned char>(c)] += made;
    }
    return changed;
}

void PairStepper::countBytes(std::string_view text)
{
    bytes_.fill(0);
    for (const char c : text)
        ++bytes_[static_cast<unsigned char>(c)];
}

// One pair on the text, searching [from, lineEnd). Returns the replacements that changed the
// text, which is then current_.
uint64_t PairStepper::step(std::string_view text, uint32_t pair, size_t from, size_t lineEnd)
{
    const PairState before = piece_.active ? pairStates_[pair] : PairState::Searching;
    const uint64_t countBefore = counts_[pair];
    const auto remember = [&] {
        if (piece_.active && (counts_[pair] != countBefore || pairStates_[pair] != before))
            undo_.push_back({pair, before, countBefore});
    };
    if (engine_.keepsText(pair)) {
        countUnchanged(text, pair, from, lineEnd);
        remember();
        return 0;
    }
    const uint64_t made = applyPair(text, pair, from, lineEnd, next_);
    counts_[pair] += made;
    remember();
    if (made == 0)
        return 0;
    if (piece_.active)
        checkPieceEdges(text.size());
    current_.swap(next_);
    nextVersion();
    return made;
}

// A pair that replaces a text by itself makes one replacement in a line that holds the text,
// finds it again where it replaced it, and stops: it is counted, and the line left as it is.
// Until the line changes, another such pair of the same text finds what the first found.
void PairStepper::countUnchanged(std::string_view text, uint32_t pair, size_t from, size_t lineEnd)
{
    PairState* state = piece_.active ? &pairStates_[pair] : nullptr;
    if (state && *state == PairState::Stopped)
        return;
    uint32_t& seen = seen_[engine_.patternOf[pair]];
    if (seen >> 1 != version_) {
        edits_.clear();
        parsedTo_ = parseFloor_ = 0;
        floorGap_ = sub_.search(pair).size() + kCharacterReach;
        next_.clear();
        seen = version_ << 1 | (findInLine(GapText{next_, text, 0}, pair, from, lineEnd) != npos);
    }
    if ((seen & 1) == 0)
        return;
    ++counts_[pair];
    if (state)
        *state = PairState::Stopped;
}

// One pair on one line by the restart rule. Each search would start again at the line's
// beginning, but nothing before the previous replacement has changed, so the first occurrence
// can only start at most (search length - 1) bytes before it.
uint64_t PairStepper::applyPair(std::string_view line, uint32_t pair, size_t from, size_t lineEnd, std::string& out)
{
    PairState* state = piece_.active ? &pairStates_[pair] : nullptr;
    if (state && *state == PairState::Stopped)
        return 0;
    const size_t searchLength = sub_.search(pair).size();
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
    const bool behind = state && *state == PairState::Behind;
    const bool apart = !engine_.meetsItself(pair) && (charset_ == Charset::Utf8 || charset_ == Charset::Bytes);
    const uint64_t made = behind  ? replaceBehind(text, out, pair, at, lineEnd)
                          : apart ? replaceRest(text, out, pair, at, lineEnd)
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
        at = engine_.meetsItself(pair) ? findFrom(text, pair, back, lineEnd) : findInLine(text, pair, text.pos, lineEnd);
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

// A pair whose text cannot overlap its replacement finds each next occurrence behind the one
// it replaced, where the line is as it was. In UTF-8 whether an occurrence is a match depends
// only on the bytes at its two ends, so it is told from the line too: every match from `at` on
// is replaced, found straight in the line.
uint64_t PairStepper::replaceRest(GapText& text, std::string& out, uint32_t pair, size_t at, size_t lineEnd)
{
    const std::string_view replacement = sub_.replacement(pair);
    const PatternSearch searcher = engine_.searcher(engine_.patternOf[pair]);
    const size_t length = searcher.needle().size();
    const std::string_view line = text.line;
    uint64_t made = 0;
    if (replacement.size() == length) {  // the line copied once, each match overwritten where it is
        out.assign(line);
        for (size_t k = at; k != npos; k = findAfter(line, lineEnd, searcher, k + length), ++made) {
            if (keepsEdits())
                addEdit({k, k + length, k, k + length});
            if (length == 1)
                out[k] = replacement[0];
            else
                std::memcpy(out.data() + k, replacement.data(), length);
        }
        text.pos = line.size();
        return made;
    }
    for (size_t k = at; k != npos; k = findAfter(line, lineEnd, searcher, text.pos), ++made) {
        out.append(line.data() + text.pos, k - text.pos);  // nothing was replaced yet: `at` is in the line
        if (keepsEdits())
            addEdit({k, k + length, out.size(), out.size() + replacement.size()});
        out += replacement;
        text.pos = k + length;
    }
    return made;
}

// The first match in a UTF-8 or byte line at or after `from` (> 0), ending by lineEnd.
size_t PairStepper::findAfter(std::string_view line, size_t lineEnd, const PatternSearch& searcher, size_t from) const
{
    const size_t length = searcher.needle().size();
    const std::string_view haystack = line.substr(0, lineEnd);
    const auto starts = [&](size_t at) { return at >= line.size() || !Utf8Rule::continues(line[at]); };
    // A one-byte text is found by memchr at once: a list of them is searched once per match.
    const auto next = [&](size_t at) {
        if (length > 1)
            return searcher.find(haystack, at);
        const void* hit = at < haystack.size() ? std::memchr(haystack.data() + at, searcher.needle()[0], haystack.size() - at) : nullptr;
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - haystack.data()) : npos;
    };
    for (size_t k = next(from); k != npos; k = next(k + 1))
        if (charset_ == Charset::Bytes || (starts(k) && starts(k + length)))
            return k;
    return npos;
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
    const std::string_view replacement = sub_.replacement(pair);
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
    if (!keepsEdits())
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
    const std::string_view search = sub_.search(pair);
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
    const PatternSearch searcher = engine_.searcher(engine_.patternOf[pair]);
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
    piece_.crossedHead = piece_.head && edits_.front().oldBegin < margin;
    piece_.crossedTail = piece_.tail && textSize - edits_.back().oldEnd < margin;
}

}  // namespace kawarin::detail

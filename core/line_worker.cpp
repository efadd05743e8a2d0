#include "line_worker.h"

#include <algorithm>
#include <functional>
#include <map>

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

void LineWorker::startLine()
{
    ws_.pending.clear();
    ws_.found.clear();
    if (++ws_.generation == 0) {  // stamps wrapped around: forget them all
        std::fill(ws_.pairStamp.begin(), ws_.pairStamp.end(), 0);
        std::fill(ws_.patternStamp.begin(), ws_.patternStamp.end(), 0);
        ws_.generation = 1;
    }
}

void LineWorker::queuePattern(uint32_t pattern, uint32_t after)
{
    for (uint32_t k = engine_.pairsBegin[pattern]; k < engine_.pairsBegin[pattern + 1]; ++k) {
        const uint32_t pair = engine_.pairs[k];
        if ((after == kNoPattern || pair > after) && ws_.pairStamp[pair] != ws_.generation) {
            ws_.pairStamp[pair] = ws_.generation;
            ws_.pending.push_back(pair);
            std::push_heap(ws_.pending.begin(), ws_.pending.end(), std::greater<>());
        }
    }
}

// A search text found once in a line has queued all its pairs still to come; finding it again
// only widens where it can be. A hit lies within its occurrence.
void LineWorker::queueFound(uint32_t pattern, size_t at, uint32_t after)
{
    const size_t length = engine_.searchers[pattern].needle().size();
    const size_t low = at + 1 > length ? at + 1 - length : 0;
    if (ws_.patternStamp[pattern] == ws_.generation) {
        const uint32_t k = ws_.foundAt[pattern];
        if (k < ws_.found.size() && ws_.found[k].pattern == pattern) {
            ws_.found[k].low = std::min(ws_.found[k].low, low);
            ws_.found[k].high = std::max(ws_.found[k].high, at);
        }
        return;  // else its pairs are all done
    }
    ws_.patternStamp[pattern] = ws_.generation;
    ws_.foundAt[pattern] = static_cast<uint32_t>(ws_.found.size());
    ws_.found.push_back({pattern, low, at});
    queuePattern(pattern, after);
}

// Slice by slice: a long line dense with occurrences would otherwise hold a hit for each.
void LineWorker::queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after)
{
    const size_t slice = engine_.limits.slice;
    for (size_t at = from; at < to; at += slice) {
        ws_.rescanHits.clear();
        engine_.scanner->collect(text, at, std::min(to, at + slice), ws_.rescanHits);
        for (const auto& hit : ws_.rescanHits)
            queueFound(hit.pattern, hit.at, after);
    }
}

// Text that a pair left unchanged was scanned before; only occurrences touching what it inserted
// or deleted can be new.
void LineWorker::queueAroundChanges(std::string_view text, uint32_t after)
{
    const size_t margin = engine_.rescanMargin;
    ws_.windows.clear();
    for (const Edit& edit : ws_.edits)
        addSpan(ws_.windows, edit.newBegin > margin ? edit.newBegin - margin : 0,
                std::min(text.size(), edit.newEnd + margin));
    // Where every text with pairs still to come is known in the line, a scan could only widen
    // where they can be: widening that to the windows will do.
    if (ws_.found.size() == engine_.textsAfter[after]) {
        for (Found& f : ws_.found) {
            f.low = std::min(f.low, ws_.windows.front().begin);
            f.high = std::max(f.high, ws_.windows.back().end);
        }
        return;
    }
    for (const Span& window : ws_.windows)
        queueFromScan(text, window.begin, window.end, after);
}

// The places where found search texts can be move with the pair's edits; texts whose pairs are
// all done are dropped.
void LineWorker::moveBounds(uint32_t after)
{
    size_t kept = 0;
    for (const Found& f : ws_.found) {
        if (engine_.lastPairOf(f.pattern) <= after)
            continue;
        ws_.foundAt[f.pattern] = static_cast<uint32_t>(kept);
        ws_.found[kept++] = {f.pattern, movePlace(ws_.edits, f.low, false), movePlace(ws_.edits, f.high, true)};
    }
    ws_.found.resize(kept);
}

bool LineWorker::run(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd,
                     size_t hitsOffset)
{
    if (engine_.searchers.empty())
        return false;
    if (hits && runOnePass(line, hits, hitsEnd, hitsOffset))
        return worked(Strategy::OnePass, true);
    if (hits && line.size() > engine_.limits.longLine)
        if (const auto changed = runInPieces(line, hits, hitsEnd, hitsOffset))
            return worked(Strategy::Pieces, *changed);
    return worked(Strategy::Pairs, runPairs(line, hits, hitsEnd, hitsOffset));
}

// Pair after pair, each searching only where its text was found, or may have been made.
bool LineWorker::runPairs(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd,
                          size_t hitsOffset)
{
    startLine();
    if (hits)
        for (; hits != hitsEnd; ++hits)
            queueFound(hits->pattern, hits->at - hitsOffset, kNoPattern);
    else if (engine_.scanner)
        queueFromScan(line, 0, line.size(), kNoPattern);
    else if (engine_.searchers[0].find(line) != npos)
        queuePattern(0, kNoPattern);
    bool changed = false;
    while (!ws_.pending.empty()) {
        std::pop_heap(ws_.pending.begin(), ws_.pending.end(), std::greater<>());
        const uint32_t pair = ws_.pending.back();
        ws_.pending.pop_back();
        const std::string_view text = changed ? std::string_view(ws_.current) : line;
        const uint64_t made = applyPair(text, pair, ws_.next);
        if (made == 0)
            continue;
        if (pieces_.active)
            checkPieceEdges(text.size());
        ws_.counts[pair] += made;
        ws_.current.swap(ws_.next);
        changed = true;
        if (engine_.scanner) {
            moveBounds(pair);
            if (engine_.mayCreate[pair])
                queueAroundChanges(ws_.current, pair);
        }
    }
    return changed;
}

// The usual line: every search text found is settled (see PatternFacts). Then no replacement creates an occurrence, and one only destroys the
// occurrences it overlaps; the restart rule comes down to "leftmost first, skip what overlaps",
// pair after pair, and occurrences that overlap nothing are simply replaced. Worked out on the
// line as it was, in one pass. Returns false, having changed nothing, for any other line. A
// UTF-8 boundary depends only on the byte there, which only an overlapping replacement could change.
bool LineWorker::runOnePass(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd,
                          size_t hitsOffset)
{
    auto& found = ws_.occurrences;
    found.clear();
    for (; hits != hitsEnd; ++hits) {
        const Substitution::Engine::PatternFacts& facts = engine_.facts[hits->pattern];
        const size_t start = hits->start - hitsOffset;
        const size_t end = start + facts.length;
        if (hits->start < hitsOffset || end > line.size())
            return false;  // reaches outside the line
        const auto continues = [&](size_t at) { return at > 0 && at < line.size() && (line[at] & 0xC0) == 0x80; };
        if (charset_ == Charset::Utf8 && (continues(start) || continues(end)))
            continue;  // not an occurrence, and never will be
        if (!facts.settled)
            return false;
        found.push_back({start, end, facts.firstPair, false});
    }
    const auto byStart = [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; };
    if (!std::is_sorted(found.begin(), found.end(), byStart))
        std::sort(found.begin(), found.end(), byStart);
    if ((charset_ == Charset::Cp932 || charset_ == Charset::EucJp) && !dropSplitCharacters(line))
        return false;
    if (found.empty())
        return false;
    for (size_t first = 0; first < found.size();) {
        size_t last = first + 1, reach = found[first].end;
        for (; last < found.size() && found[last].start < reach; ++last)
            reach = std::max(reach, found[last].end);
        chooseInCluster(first, last);
        first = last;
    }
    std::string& out = ws_.current;
    out.clear();
    size_t copied = 0;
    for (const Occurrence& o : found) {
        if (!o.chosen)
            continue;
        out.append(line, copied, o.start - copied);
        out += sub_.replacement(o.pair);
        copied = o.end;
        ++ws_.counts[o.pair];
    }
    out.append(line, copied);
    return true;
}

// In CP932 and EUC-JP where a character starts depends on the bytes before it. Replacements
// here start and end on character starts and end in whole characters, so the text around them
// keeps its characters, and an occurrence is one in the line as it was, or never; unless a
// stray lead byte just before an occurrence could join the first byte of its replacement.
// False when one does.
bool LineWorker::dropSplitCharacters(std::string_view line)
{
    auto& found = ws_.occurrences;
    size_t reach = 0;
    for (const Occurrence& o : found)
        reach = std::max(reach, o.end);
    ws_.characterStarts.clear();
    size_t kept = 0;
    bool stray = false;
    for (size_t k = 0; k < found.size(); ++k) {
        const Occurrence o = found[k];
        bool strayBefore = false;
        if (!startsCharacterIn(line, o.start, reach, &strayBefore) || !startsCharacterIn(line, o.end, reach))
            continue;
        stray = stray || strayBefore;
        found[kept++] = o;
    }
    found.resize(kept);
    return !stray;
}

// Whether a character starts at `at` (up to `reach`); and, when asked, whether the character
// before it is a lone lead byte (a character longer than a byte is whole).
bool LineWorker::startsCharacterIn(std::string_view line, size_t at, size_t reach, bool* strayLeadBefore)
{
    if (charset_ == Charset::Cp932) {
        // The run of lead-range bytes before a place tells; only a long run sends it to the table.
        const size_t run = sjisLeadRun(line, at, engine_.limits.sjisReadBack);
        if (run <= engine_.limits.sjisReadBack) {
            if (strayLeadBefore)
                *strayLeadBefore = run % 2 == 1;  // the last byte of the run starts a character
            return sjisStartsAfterRun(line, at, run);
        }
    }
    if (ws_.characterStarts.empty())
        readCharacterStarts(line, reach);
    const auto& starts = ws_.characterStarts;
    if (strayLeadBefore && at > 0 && starts[at - 1]) {
        const auto b = static_cast<unsigned char>(line[at - 1]);
        *strayLeadBefore = charset_ == Charset::Cp932 ? isSjisLead(b) : (b == 0x8E || b == 0x8F || isEucByte(b));
    }
    return starts[at] != 0;
}

// Where characters start, read from the line's start up to `reach`; in EUC-JP that can take
// every byte before a place.
void LineWorker::readCharacterStarts(std::string_view line, size_t reach)
{
    auto& starts = ws_.characterStarts;
    starts.assign(reach + 1, 0);
    size_t p = 0;
    for (; p < reach; p += characterLength(line, p, charset_))
        starts[p] = 1;
    if (p == reach)
        starts[p] = 1;
}

// Occurrences that overlap each other: by pair, then from the left, each is replaced unless it
// overlaps one replaced before it. Clusters are mostly small; in a long run of overlapping
// occurrences ("abab…" with 「ab」 and 「ba」) those replaced are kept by place, so that each
// check is a look-up rather than a pass over the cluster.
void LineWorker::chooseInCluster(size_t first, size_t last)
{
    auto& found = ws_.occurrences;
    if (last - first == 1) {
        found[first].chosen = true;
        return;
    }
    auto& order = ws_.clusterOrder;
    order.clear();
    for (size_t k = first; k < last; ++k)
        order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return found[a].pair < found[b].pair; });
    if (last - first <= engine_.limits.smallCluster) {
        for (const size_t k : order) {
            bool free = true;
            for (size_t m = first; m < last && free; ++m)
                free = !(found[m].chosen && found[m].start < found[k].end && found[k].start < found[m].end);
            found[k].chosen = free;
        }
        return;
    }
    // Those replaced do not overlap one another: only the nearest on each side can touch a place.
    std::map<size_t, size_t> replaced;  // start -> end
    for (const size_t k : order) {
        const Occurrence& o = found[k];
        const auto after = replaced.lower_bound(o.start);
        const bool free = (after == replaced.end() || after->first >= o.end) &&
                          (after == replaced.begin() || std::prev(after)->second <= o.start);
        found[k].chosen = free;
        if (free)
            replaced.emplace_hint(after, o.start, o.end);
    }
}

// One pair on one line by the restart rule. Each search would start again at the line's
// beginning, but nothing before the previous replacement has changed, so the first occurrence
// can only start at most (search length - 1) bytes before it.
uint64_t LineWorker::applyPair(std::string_view line, uint32_t pair, std::string& out)
{
    PairState* state = pieces_.active ? &ws_.pairStates[pair] : nullptr;
    if (state && *state == PairState::Stopped)
        return 0;
    const size_t searchLength = sub_.search(pair).size();
    const size_t replacementLength = sub_.replacement(pair).size();
    size_t from = 0, lineEnd = line.size();
    if (engine_.scanner) {
        const Found& found = ws_.found[ws_.foundAt[engine_.patternOf[pair]]];
        from = found.low;
        lineEnd = std::min(lineEnd, found.high + searchLength);
    }
    out.clear();
    ws_.edits.clear();
    parsedTo_ = parseFloor_ = 0;
    floorGap_ = searchLength + kCharacterReach;
    GapText text{out, line, 0};
    size_t at = findInLine(text, pair, from, lineEnd);
    if (at == npos)
        return 0;
    uint64_t made = 0;
    if (state && *state == PairState::Behind) {
        for (; at != npos; at = findInLine(text, pair, text.pos, lineEnd)) {
            replaceAt(text, out, at, pair);
            ++made;
        }
        out.append(line, text.pos);
        return made;
    }
    for (;;) {
        const size_t last = at;
        replaceAt(text, out, at, pair);
        ++made;
        // The next occurrence can start before the end of the replacement only if it overlaps it.
        const size_t back = last + 1 > searchLength ? last + 1 - searchLength : 0;
        at = engine_.meetsItself[pair] ? findFrom(text, pair, back, lineEnd) : findInLine(text, pair, text.pos, lineEnd);
        if (at == npos)
            break;
        if (at <= last) {
            if (state)
                *state = PairState::Stopped;
            break;
        }
        if (at + searchLength <= last + replacementLength) {
            // Found inside the text just inserted: from here on only what lies behind it is searched.
            if (state)
                *state = PairState::Behind;
            while ((at = findInLine(text, pair, text.pos, lineEnd)) != npos) {
                replaceAt(text, out, at, pair);
                ++made;
            }
            break;
        }
    }
    out.append(line, text.pos);
    return made;
}

void LineWorker::replaceAt(GapText& text, std::string& out, size_t at, uint32_t pair)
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
void LineWorker::addEdit(const Edit& edit)
{
    if (!engine_.scanner)
        return;
    if (!ws_.edits.empty() && edit.oldBegin - ws_.edits.back().oldEnd < engine_.limits.joinedGap) {
        ws_.edits.back().oldEnd = edit.oldEnd;
        ws_.edits.back().newEnd = edit.newEnd;
        return;
    }
    ws_.edits.push_back(edit);
}

// Read forward from a known character start. The places searched just before a replacement
// (up to a search text's length before it) start from a character start kept that far back.
bool LineWorker::startsCharacter(const GapText& text, size_t at)
{
    if (at == 0 || at >= text.size())
        return true;
    if (charset_ == Charset::Cp932) {  // the bytes just before tell, unless they are a long run
        const size_t run = sjisLeadRun(text, at, engine_.limits.sjisReadBack);
        if (run <= engine_.limits.sjisReadBack)
            return sjisStartsAfterRun(text, at, run);
    }
    if (at < parsedTo_)
        return parseFloor_ <= at ? readsTo(text, parseFloor_, at) : isBoundary(text, at, charset_);
    return readsTo(text, parsedTo_, at);
}

// Reads characters from `from`, a character start, until `at`; true if one starts there.
bool LineWorker::readsTo(const GapText& text, size_t from, size_t at)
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
size_t LineWorker::findFrom(const GapText& text, uint32_t pair, size_t from, size_t lineEnd)
{
    const std::string& search = sub_.search(pair);
    if (from < text.done.size()) {
        std::string& joined = ws_.junction;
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
size_t LineWorker::findInLine(const GapText& text, uint32_t pair, size_t linePos, size_t lineEnd)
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

}  // namespace kawarin::detail

#include "substitution.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "gram_scanner.h"
#include "boundary_check.h"
#include "pattern_search.h"

namespace kawarin {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr uint32_t kNoPattern = UINT32_MAX;

/// A changed stretch of a line: text inserted (or, when empty, the place of a deletion).
struct Span {
    size_t begin;
    size_t end;
};

}  // namespace

struct Substitution::Engine {
    std::vector<PatternSearch> searchers;  // one per distinct non-empty search text
    std::vector<uint32_t> patternOf;       // pair -> distinct search text, or kNoPattern
    std::vector<uint32_t> pairsBegin;      // distinct text -> its pairs, pairs[pairsBegin[d] .. [d + 1])
    std::vector<uint32_t> pairs;
    std::optional<GramScanner> scanner;    // when there are two or more distinct texts
    size_t rescanMargin = 0;
};

struct Workspace::State {
    std::vector<uint64_t> counts;
    std::vector<uint32_t> pairStamp;
    std::vector<uint32_t> patternStamp;
    uint32_t generation = 0;
    std::vector<uint32_t> pending;  // min-heap of pairs still to apply to the line
    std::string current;
    std::string next;
    std::string junction;
    std::vector<Span> spans;
    std::vector<Span> windows;
    std::vector<GramScanner::Hit> hits;
    std::vector<GramScanner::Hit> rescanHits;
};

namespace {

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

void addSpan(std::vector<Span>& spans, size_t begin, size_t end)
{
    if (!spans.empty() && begin <= spans.back().end)
        spans.back().end = std::max(spans.back().end, end);
    else
        spans.push_back({begin, end});
}

/// Applies the pairs to one line at a time, reusing the workspace's buffers.
class LineWorker {
public:
    LineWorker(const Substitution& sub, const Substitution::Engine& engine, Workspace::State& ws)
        : sub_(sub), engine_(engine), ws_(ws), charset_(sub.charset())
    {
    }

    /// True when some pair changed the line; the new text is then in ws.current. The line's
    /// scan hits, when given, spare scanning it again.
    bool run(std::string_view line, const GramScanner::Hit* hits = nullptr, const GramScanner::Hit* hitsEnd = nullptr);

private:
    void startLine();
    void queuePattern(uint32_t pattern, uint32_t after);
    void queueFound(uint32_t pattern, uint32_t after);
    void queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after);
    void queueAroundChanges(std::string_view text, uint32_t after);
    uint64_t applyPair(std::string_view line, uint32_t pair, std::string& out);
    size_t findFrom(const GapText& text, uint32_t pair, size_t from);
    size_t findInLine(const GapText& text, uint32_t pair, size_t linePos);
    bool accepts(const GapText& text, size_t at, size_t length) const
    {
        return charset_ == Charset::Bytes ||
               (detail::isBoundary(text, at, charset_) && detail::isBoundary(text, at + length, charset_));
    }

    const Substitution& sub_;
    const Substitution::Engine& engine_;
    Workspace::State& ws_;
    Charset charset_;
};

void LineWorker::startLine()
{
    ws_.pending.clear();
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

// A search text found once in a line has queued all its pairs still to come, so finding it
// again adds nothing.
void LineWorker::queueFound(uint32_t pattern, uint32_t after)
{
    if (ws_.patternStamp[pattern] == ws_.generation)
        return;
    ws_.patternStamp[pattern] = ws_.generation;
    queuePattern(pattern, after);
}

void LineWorker::queueFromScan(std::string_view text, size_t from, size_t to, uint32_t after)
{
    ws_.rescanHits.clear();
    engine_.scanner->collect(text, from, to, ws_.rescanHits);
    for (const auto& hit : ws_.rescanHits)
        queueFound(hit.pattern, after);
}

// Text that a pair left unchanged was scanned before; only occurrences touching what it inserted
// or deleted can be new.
void LineWorker::queueAroundChanges(std::string_view text, uint32_t after)
{
    const size_t margin = engine_.rescanMargin;
    ws_.windows.clear();
    for (const Span& span : ws_.spans)
        addSpan(ws_.windows, span.begin > margin ? span.begin - margin : 0, std::min(text.size(), span.end + margin));
    for (const Span& window : ws_.windows)
        queueFromScan(text, window.begin, window.end, after);
}

bool LineWorker::run(std::string_view line, const GramScanner::Hit* hits, const GramScanner::Hit* hitsEnd)
{
    if (engine_.searchers.empty())
        return false;
    startLine();
    if (hits)
        for (; hits != hitsEnd; ++hits)
            queueFound(hits->pattern, kNoPattern);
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
        ws_.counts[pair] += made;
        ws_.current.swap(ws_.next);
        changed = true;
        if (engine_.scanner)
            queueAroundChanges(ws_.current, pair);
    }
    return changed;
}

// The first accepted occurrence at or after `from`. Starts before the line's unread rest lie in
// the few rewritten bytes at the end of `done`; they are searched in a small joined copy.
size_t LineWorker::findFrom(const GapText& text, uint32_t pair, size_t from)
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
    return findInLine(text, pair, text.pos);
}

// The first accepted occurrence that starts in the line's unread rest, at or after linePos.
size_t LineWorker::findInLine(const GapText& text, uint32_t pair, size_t linePos)
{
    const PatternSearch& searcher = engine_.searchers[engine_.patternOf[pair]];
    for (size_t k = searcher.find(text.line, linePos); k != npos; k = searcher.find(text.line, k + 1)) {
        const size_t at = text.done.size() + (k - text.pos);
        if (accepts(text, at, searcher.needle().size()))
            return at;
    }
    return npos;
}

// One pair on one line by the restart rule. Each search would start again at the line's
// beginning, but nothing before the previous replacement has changed, so the first occurrence
// can only start at most (search length - 1) bytes before it.
uint64_t LineWorker::applyPair(std::string_view line, uint32_t pair, std::string& out)
{
    const std::string& search = sub_.search(pair);
    const std::string& replacement = sub_.replacement(pair);
    out.clear();
    ws_.spans.clear();
    GapText text{out, line, 0};
    size_t at = findInLine(text, pair, 0);
    if (at == npos)
        return 0;
    uint64_t made = 0;
    for (;;) {
        if (at >= out.size()) {
            const size_t skip = at - out.size();
            out.append(line, text.pos, skip);
            text.pos += skip + search.size();
        } else {  // starts inside the previous replacement and runs on into the line's rest
            text.pos += at + search.size() - out.size();
            out.resize(at);
        }
        const size_t last = at;
        out += replacement;
        addSpan(ws_.spans, last, out.size());
        ++made;
        at = findFrom(text, pair, last + 1 > search.size() ? last + 1 - search.size() : 0);
        if (at == npos || at <= last)
            break;
        if (at + search.size() <= last + replacement.size()) {
            // Found inside the text just inserted: from here on only what lies behind it is searched.
            while ((at = findInLine(text, pair, text.pos)) != npos) {
                const size_t skip = at - out.size();
                out.append(line, text.pos, skip);
                text.pos += skip + search.size();
                addSpan(ws_.spans, out.size(), out.size() + replacement.size());
                out += replacement;
                ++made;
            }
            break;
        }
    }
    out.append(line, text.pos);
    return made;
}

// Where the line holding `at` starts and ends, between `floor` and the text's end.
struct LineBounds {
    size_t begin;
    size_t end;
};

class LineFinder {
public:
    explicit LineFinder(std::string_view text) : text_(text) {}

    LineBounds around(size_t at, size_t floor)
    {
        size_t begin = floor;
        if (at > floor) {
            const char* base = text_.data() + floor;
            const void* lf = memrchr(base, '\n', at - floor);
            const void* cr = memrchr(base, '\r', at - floor);
            const char* brk = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
            if (brk)
                begin = static_cast<size_t>(brk - text_.data()) + 1;
        }
        return {begin, nextBreak(at)};
    }

private:
    // The next LF is remembered, so a text without CR LF pairs is not searched to its end for
    // every line.
    size_t nextBreak(size_t at)
    {
        if (at < lfSearchedFrom_ || at > nextLf_) {
            const void* lf = std::memchr(text_.data() + at, '\n', text_.size() - at);
            nextLf_ = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text_.data()) : text_.size();
            lfSearchedFrom_ = at;
        }
        const void* cr = std::memchr(text_.data() + at, '\r', nextLf_ - at);
        return cr ? static_cast<size_t>(static_cast<const char*>(cr) - text_.data()) : nextLf_;
    }

    std::string_view text_;
    size_t lfSearchedFrom_ = npos;  // text_[lfSearchedFrom_, nextLf_) holds no LF
    size_t nextLf_ = npos;
};

}  // namespace

Substitution::Substitution(std::vector<std::string> searches, std::vector<std::string> replacements,
                           Charset charset)
    : searches_(std::move(searches)), replacements_(std::move(replacements)), charset_(charset),
      engine_(std::make_unique<Engine>())
{
    const size_t pairs = std::min(searches_.size(), replacements_.size());
    searches_.resize(pairs);
    replacements_.resize(pairs);

    std::vector<uint32_t> order;  // pairs with a search text, sorted by it
    for (uint32_t i = 0; i < pairs; ++i)
        if (!searches_[i].empty())
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return searches_[a] < searches_[b]; });
    engine_->patternOf.assign(pairs, kNoPattern);
    std::vector<std::string_view> patterns;
    for (const uint32_t pair : order) {
        if (patterns.empty() || patterns.back() != searches_[pair]) {
            patterns.push_back(searches_[pair]);
            engine_->searchers.emplace_back(searches_[pair]);
            engine_->pairsBegin.push_back(static_cast<uint32_t>(engine_->pairs.size()));
        }
        engine_->patternOf[pair] = static_cast<uint32_t>(patterns.size() - 1);
        engine_->pairs.push_back(pair);
    }
    engine_->pairsBegin.push_back(static_cast<uint32_t>(engine_->pairs.size()));
    if (patterns.size() >= 2) {
        engine_->scanner.emplace(patterns);
        engine_->rescanMargin = engine_->scanner->longest();
    }
}

Substitution::~Substitution() = default;
Substitution::Substitution(Substitution&&) noexcept = default;
Substitution& Substitution::operator=(Substitution&&) noexcept = default;

bool Substitution::substituteLine(std::string_view line, std::string& out, Workspace& work) const
{
    LineWorker worker(*this, *engine_, work.state());
    if (!worker.run(line))
        return false;
    out.assign(work.state().current);
    return true;
}

void Substitution::substituteText(std::string_view text, std::string& out, Workspace& work) const
{
    if (engine_->searchers.empty())
        out.append(text);
    else if (engine_->scanner)
        substituteScanned(text, out, work);
    else
        substituteSearched(text, out, work);
}

// One search text: only the lines where it occurs are looked at.
void Substitution::substituteSearched(std::string_view text, std::string& out, Workspace& work) const
{
    LineWorker worker(*this, *engine_, work.state());
    LineFinder lines(text);
    size_t copied = 0;  // text[0, copied) is in `out`
    size_t scan = 0;
    for (size_t at; (at = engine_->searchers[0].find(text, scan)) != npos;) {
        const LineBounds line = lines.around(at, scan);
        if (worker.run(text.substr(line.begin, line.end - line.begin))) {
            out.append(text, copied, line.begin - copied);
            out += work.state().current;
            copied = line.end;
        }
        scan = std::max(line.end, at + 1);
    }
    out.append(text, copied);
}

// Many search texts: a block of whole lines is scanned once, and only the lines with hits are
// worked, each from its own hits.
void Substitution::substituteScanned(std::string_view text, std::string& out, Workspace& work) const
{
    constexpr size_t kBlock = 64u << 10;
    Workspace::State& ws = work.state();
    LineWorker worker(*this, *engine_, ws);
    LineFinder lines(text);
    size_t copied = 0;  // text[0, copied) is in `out`
    size_t scan = 0;
    while (scan < text.size()) {
        size_t blockEnd = std::min(text.size(), scan + kBlock);
        if (const size_t lineEnd = lines.around(blockEnd, blockEnd).end; lineEnd - scan <= 4 * kBlock)
            blockEnd = lineEnd;  // else the block ends inside a very long line, worked on its own
        ws.hits.clear();
        engine_->scanner->collect(text, scan, blockEnd, ws.hits);
        const auto* hit = ws.hits.data();
        const auto* hitsEnd = hit + ws.hits.size();
        while (hit != hitsEnd) {
            const LineBounds line = lines.around(hit->at, scan);
            const auto* lineHits = hit;
            while (hit != hitsEnd && hit->at < line.end)
                ++hit;
            const bool whole = line.end <= blockEnd;
            if (worker.run(text.substr(line.begin, line.end - line.begin), whole ? lineHits : nullptr, whole ? hit : nullptr)) {
                out.append(text, copied, line.begin - copied);
                out += ws.current;
                copied = line.end;
            }
            scan = std::max(line.end, lineHits->at + 1);
            while (hit != hitsEnd && hit->at < scan)
                ++hit;
        }
        scan = std::max(scan, blockEnd);
    }
    out.append(text, copied);
}

Workspace::Workspace(const Substitution& substitution) : state_(std::make_unique<State>())
{
    const size_t pairs = substitution.pairCount();
    state_->counts.assign(pairs, 0);
    state_->pairStamp.assign(pairs, 0);
    state_->patternStamp.assign(substitution.engine_->searchers.size(), 0);
}

Workspace::~Workspace() = default;

const std::vector<uint64_t>& Workspace::replacementCounts() const { return state_->counts; }

void Workspace::resetCounts() { std::fill(state_->counts.begin(), state_->counts.end(), 0); }

void SubstituteLines(LineList& MainLines, const LineList& SearchLines, const LineList& ReplaceLines, Charset charset)
{
    const int pairs = std::min(SearchLines.count(), ReplaceLines.count());
    std::vector<std::string> searches, replacements;
    searches.reserve(static_cast<size_t>(pairs));
    replacements.reserve(static_cast<size_t>(pairs));
    for (int i = 0; i < pairs; ++i) {
        searches.push_back(SearchLines.line(i));
        replacements.push_back(ReplaceLines.line(i));
    }
    const Substitution substitution(std::move(searches), std::move(replacements), charset);
    Workspace work(substitution);
    std::string changed;
    for (int j = 0; j < MainLines.count(); ++j)
        if (substitution.substituteLine(MainLines.line(j), changed, work))
            MainLines.setLine(j, changed);
}

}  // namespace kawarin

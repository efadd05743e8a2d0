#include "substitution.h"

#include <algorithm>

#include "line_finder.h"
#include "line_worker.h"

namespace kawarin {

using detail::CompiledPairs;
using detail::LineBounds;
using detail::LineFinder;
using detail::LineWorker;
using detail::npos;

const char* strategyName(Strategy strategy)
{
    static constexpr const char* names[kStrategies] = {"pairs", "one-pass", "pieces", "segments", "dense"};
    return names[static_cast<size_t>(strategy)];
}

Substitution::Substitution(const std::vector<std::string>& searches, const std::vector<std::string>& replacements,
                           Charset charset, const Limits& limits)
    : Substitution(PackedTexts(searches), PackedTexts(replacements), charset, limits)
{
}

Substitution::Substitution(PackedTexts searches, PackedTexts replacements, Charset charset, const Limits& limits)
    : searches_(std::move(searches)), replacements_(std::move(replacements)), charset_(charset)
{
    const size_t pairs = std::min(searches_.size(), replacements_.size());
    searches_.truncate(pairs);
    replacements_.truncate(pairs);
    engine_ = std::make_unique<detail::CompiledPairs>(searches_, replacements_, charset_, limits);
}

Substitution::~Substitution() = default;
Substitution::Substitution(Substitution&&) noexcept = default;
Substitution& Substitution::operator=(Substitution&&) noexcept = default;

bool Substitution::substituteLine(std::string_view line, std::string& out, Workspace& work) const
{
    LineWorker worker(*engine_, work.state());
    const std::string* changed = worker.run(line);
    if (!changed)
        return false;
    out.assign(*changed);
    return true;
}

namespace {

/// Builds the whole new text: unchanged stretches copied, changed lines put in their place.
class AppendSink : public Substitution::ChangeSink {
public:
    AppendSink(std::string_view text, std::string& out) : text_(text), out_(out) {}
    void lineChanged(size_t begin, size_t end, std::string_view line) override
    {
        out_.append(text_, copied_, begin - copied_);
        out_ += line;
        copied_ = end;
    }
    void finish() { out_.append(text_, copied_); }

private:
    std::string_view text_;
    std::string& out_;
    size_t copied_ = 0;  // text_[0, copied_) is in out_
};

}  // namespace

void Substitution::substituteText(std::string_view text, std::string& out, Workspace& work) const
{
    AppendSink sink(text, out);
    substituteText(text, sink, work);
    sink.finish();
}

void Substitution::substituteText(std::string_view text, ChangeSink& changes, Workspace& work) const
{
    if (engine_->facts.empty())
        return;
    if (engine_->scanner)
        substituteScanned(text, changes, work);
    else
        substituteSearched(text, changes, work);
}

// One search text: only the lines where it occurs are looked at.
void Substitution::substituteSearched(std::string_view text, ChangeSink& changes, Workspace& work) const
{
    LineWorker worker(*engine_, work.state());
    LineFinder lines(text);
    const PatternSearch searcher = engine_->searcher(0);
    size_t scan = 0;
    for (size_t at; (at = searcher.find(text, scan)) != npos;) {
        const LineBounds line = lines.around(at, scan);
        if (std::string* changed = worker.run(text.substr(line.begin, line.end - line.begin)))
            changes.takeLine(line.begin, line.end, *changed);
        scan = std::max(line.end, at + 1);
    }
}

namespace {

// The hits of a very long line, slice by slice; none, and false, once they would take far more
// memory than the line itself (an occurrence every few bytes) and more than 100 MB: the line is
// then worked without them.
bool collectLineHits(const CompiledPairs& engine, std::string_view text, size_t begin,
                     std::vector<GramScanner::Hit>& hits)
{
    const Limits& limits = engine.limits;
    const size_t bytes = text.size() - begin;
    ScanBudget budget = limits.scanBudget(bytes, engine.patternCount());
    budget.hits = std::min(budget.hits, std::max(bytes / limits.bytesPerHit, limits.hitCap));
    for (size_t at = begin; at < text.size(); at += limits.slice) {
        if (!engine.scanner->collect(text, at, std::min(text.size(), at + limits.slice), hits, budget)) {
            hits.clear();
            return false;
        }
    }
    return true;
}

}  // namespace

// Many search texts: a block of whole lines is scanned once, and only the lines with hits are
// worked, each from its own hits. A block ends before a very long line, which is a block of its
// own however long: worked in segments when its pairs make no occurrence (each segment then
// scanned on its own, on the workspace's line threads), else whole, from its start.
void Substitution::substituteScanned(std::string_view text, ChangeSink& changes, Workspace& work) const
{
    const Limits& limits = engine_->limits;
    Workspace::State& ws = work.state();
    LineWorker worker(*engine_, ws);
    LineFinder lines(text);
    size_t scan = 0;  // where a line starts, or the break before it
    while (scan < text.size()) {
        const LineBounds last = lines.around(std::min(text.size(), scan + limits.block), scan);
        const size_t blockEnd = last.end - scan <= limits.longLine || last.begin == scan ? last.end : last.begin;
        ws.hits.clear();
        if (blockEnd - scan <= limits.longLine) {
            ScanBudget budget = limits.scanBudget(blockEnd - scan, engine_->patternCount());
            if (!engine_->scanner->collect(text, scan, blockEnd, ws.hits, budget)) {
                substituteByLine(text.substr(0, blockEnd), scan, changes, work);
                scan = blockEnd;
                continue;
            }
        } else if (worker.runInSegments(text.substr(scan, blockEnd - scan), scan, changes)) {
            scan = blockEnd;
            continue;
        } else if (!collectLineHits(*engine_, text.substr(0, blockEnd), scan, ws.hits)) {
            if (std::string* changed = worker.run(text.substr(scan, blockEnd - scan), {}, true))
                changes.takeLine(scan, blockEnd, *changed);
            scan = blockEnd;
            continue;
        }
        const auto* hit = ws.hits.data();
        const auto* hitsEnd = hit + ws.hits.size();
        while (hit != hitsEnd) {
            const LineBounds line = lines.around(hit->at, scan);
            const auto* lineHits = hit;
            while (hit != hitsEnd && hit->at < line.end)
                ++hit;
            if (std::string* changed =
                    worker.run(text.substr(line.begin, line.end - line.begin), {lineHits, hit, line.begin}))
                changes.takeLine(line.begin, line.end, *changed);
            scan = std::max(line.end, lineHits->at + 1);
            while (hit != hitsEnd && hit->at < scan)
                ++hit;
        }
        scan = std::max(scan, blockEnd);
    }
}

// A block that found more than its budget: each line is scanned on its own, and only a line
// that finds more than its own is worked without hits.
void Substitution::substituteByLine(std::string_view block, size_t scan, ChangeSink& changes, Workspace& work) const
{
    LineWorker worker(*engine_, work.state());
    auto& hits = work.state().hits;
    LineFinder lines(block);
    for (size_t at = scan; at < block.size();) {
        const LineBounds line = lines.around(at, at);
        const std::string_view text = block.substr(line.begin, line.end - line.begin);
        hits.clear();
        ScanBudget budget = engine_->limits.scanBudget(text.size(), engine_->patternCount());
        // A line that is all of the block (but its break) was that scan.
        const bool kept = block.size() - scan > text.size() + 2 &&
                          engine_->scanner->collect(block.substr(0, line.end), line.begin, line.end, hits, budget);
        std::string* changed = nullptr;
        if (!kept)
            changed = worker.run(text, {.crowded = true});
        else if (!hits.empty())
            changed = worker.run(text, {hits.data(), hits.data() + hits.size(), line.begin});
        if (changed)
            changes.takeLine(line.begin, line.end, *changed);
        at = line.end + 1;
    }
}

size_t Substitution::partEnd(std::string_view part, Workspace& work) const
{
    return work.state().splitter.partCut(part);
}

Workspace::Workspace(const Substitution& substitution)
    : state_(std::make_unique<State>(substitution, *substitution.engine_))
{
}

Workspace::~Workspace() = default;

const std::vector<uint64_t>& Workspace::replacementCounts() const { return state_->counts; }

void Workspace::resetCounts() { std::fill(state_->counts.begin(), state_->counts.end(), 0); }

const std::array<uint64_t, kStrategies>& Workspace::strategyCounts() const { return state_->strategies; }

void Workspace::setLineThreads(unsigned threads) { state_->lineThreads = std::max(threads, 1u); }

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

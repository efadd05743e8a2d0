#pragma once
// How a line is worked: the one place that picks a strategy for it. Shared by substitution.cpp
// and the strategies' files only.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "line_splitter.h"

namespace kawarin {

/// The workspace of one thread: the counts, the scan's hits, and each strategy with its own scratch.
struct Workspace::State {
    State(const Substitution& sub, const detail::CompiledPairs& engine);

    const Substitution& sub;
    unsigned lineThreads = 1;  // how many threads may work one long line
    std::vector<uint64_t> counts;
    std::array<uint64_t, kStrategies> strategies{};
    std::vector<GramScanner::Hit> hits;  // a block's, or a long line's
    detail::PairStepper stepper;
    detail::OnePassLine onePass;
    detail::LineSplitter splitter;
};

namespace detail {

/// Picks how each line is worked, works it, and counts the strategy that did.
class LineWorker {
public:
    LineWorker(const CompiledPairs& engine, Workspace::State& ws) : engine_(engine), ws_(ws) {}

    /// Works a line, with its scan hits when it was scanned (`dense`: a long line with too
    /// many occurrences to keep a hit for each). The new text when some pair changed it, else null.
    /// The text is the workspace's: a caller may take it (swap it out).
    std::string* run(std::string_view line, LineHits hits = {}, bool dense = false);

    /// Works a long line in segments, on several threads when the workspace allows, handing the
    /// changed ones on at `offset`; false, having done nothing, when it cannot be cut in them.
    bool runInSegments(std::string_view line, size_t offset, Substitution::ChangeSink& changes);

private:
    Strategy choose(std::string_view line, LineHits hits, bool dense);
    std::string* work(Strategy strategy, std::string_view line, LineHits hits);
    std::string* worked(Strategy strategy, bool changed, std::string& text)
    {
        ++ws_.strategies[static_cast<size_t>(strategy)];
        return changed ? &text : nullptr;
    }

    const CompiledPairs& engine_;
    Workspace::State& ws_;
};

}  // namespace detail
}  // namespace kawarin

#include "line_worker.h"

namespace kawarin {

Workspace::State::State(const Substitution& sub, const detail::CompiledPairs& engine)
    : counts(sub.pairCount(), 0), stepper(sub, engine, counts), onePass(sub, engine, counts),
      splitter(sub, engine, counts, stepper, onePass)
{
}

namespace detail {

std::string* LineWorker::run(std::string_view line, LineHits hits, bool dense)
{
    if (engine_.searchers.empty())
        return nullptr;
    return work(choose(line, hits, dense), line, hits);
}

// The one place that decides how a line is worked. A line that was not scanned is worked pair
// after pair; a scanned one in one pass when all it holds are settled texts (fits() reads its
// occurrences for that), else in pieces when it is long, else pair after pair. A long line with
// too many occurrences to keep a hit for each goes in segments; one with far more (search texts
// nested in one another) pair after pair, each pair searching all of it.
Strategy LineWorker::choose(std::string_view line, LineHits hits, bool dense)
{
    if (hits.crowded)
        return Strategy::Dense;
    if (dense)
        return Strategy::Segments;
    if (!hits.scanned())
        return Strategy::Pairs;
    if (ws_.onePass.fits(line, hits))
        return Strategy::OnePass;
    if (line.size() > engine_.limits.longLine)
        return Strategy::Pieces;
    return Strategy::Pairs;
}

// The splitter finds out only as it goes whether its cuts hold: where one does not (no cut, a
// replacement near one, a segment with another text), it has taken back what it did, and the
// line is worked whole: pieces by the pair stepper, segments by it without hits (Dense).
std::string* LineWorker::work(Strategy strategy, std::string_view line, LineHits hits)
{
    switch (strategy) {
    case Strategy::OnePass:
        return worked(strategy, ws_.onePass.run(line), ws_.onePass.text());
    case Strategy::Pieces:
        if (const auto changed = ws_.splitter.pieces(line, hits))
            return worked(strategy, *changed, ws_.splitter.text());
        return work(Strategy::Pairs, line, hits);
    case Strategy::Segments:
        if (const auto changed = ws_.splitter.segments(line))
            return worked(strategy, *changed, ws_.splitter.text());
        return work(Strategy::Dense, line, {});
    case Strategy::Pairs:
    case Strategy::Dense:
        break;
    }
    return worked(strategy, ws_.stepper.run(line, hits), ws_.stepper.text());
}

}  // namespace detail
}  // namespace kawarin

#include "line_worker.h"

#include "segment_threads.h"

namespace kawarin {

Workspace::State::State(const Substitution& substitution, const detail::CompiledPairs& engine)
    : sub(substitution), counts(sub.pairCount(), 0), stepper(sub, engine, counts), onePass(sub, engine, counts),
      splitter(sub, engine, counts, stepper, onePass)
{
}

namespace detail {

std::string* LineWorker::run(std::string_view line, LineHits hits, bool dense)
{
    if (engine_.facts.empty())
        return nullptr;
    return work(choose(line, hits, dense), line, hits);
}

// Segments are independent of one another, so a long line cut in them can go to threads, and
// only a segment's hits are held at a time.
bool LineWorker::runInSegments(std::string_view line, size_t offset, Substitution::ChangeSink& changes)
{
    if (engine_.facts.empty() || !ws_.splitter.findSegmentCuts(line))
        return false;
    SegmentThreads::run(ws_.sub, engine_, ws_, line, offset, changes);
    ++ws_.strategies[static_cast<size_t>(Strategy::Segments)];
    return true;
}

// The one place that decides how a line is worked, from what is known before working it. A
// line that was not scanned is worked pair after pair; a scanned one in one pass when all it
// holds are settled texts (fits() reads its occurrences for that), else in pieces when it is
// long and has places to cut (findCuts() keeps them), else pair after pair. A long line with
// too many occurrences to keep a hit for each goes in segments when it holds only settled texts
// and has places to cut (findSegmentCuts() keeps them), else pair after pair without hits; so
// does a line whose scan gave up (search texts nested in one another: `crowded`), each pair
// searching all of it.
Strategy LineWorker::choose(std::string_view line, LineHits hits, bool dense)
{
    if (hits.crowded)
        return Strategy::Dense;
    if (dense)
        return ws_.splitter.findSegmentCuts(line) ? Strategy::Segments : Strategy::Dense;
    if (!hits.scanned())
        return Strategy::Pairs;
    if (ws_.onePass.fits(line, hits))
        return Strategy::OnePass;
    if (line.size() > engine_.limits.longLine && ws_.splitter.findCuts(line, hits))
        return Strategy::Pieces;
    return Strategy::Pairs;
}

std::string* LineWorker::work(Strategy strategy, std::string_view line, LineHits hits)
{
    switch (strategy) {
    case Strategy::OnePass:
        return worked(strategy, ws_.onePass.run(line), ws_.onePass.text());
    case Strategy::Pieces:
        return worked(strategy, ws_.splitter.pieces(line, hits), ws_.splitter.text());
    case Strategy::Segments:
        return worked(strategy, ws_.splitter.segments(line), ws_.splitter.text());
    case Strategy::Pairs:
    case Strategy::Dense:
        break;
    }
    return worked(strategy, ws_.stepper.run(line, hits), ws_.stepper.text());
}

}  // namespace detail
}  // namespace kawarin

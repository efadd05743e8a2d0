// The list checker on glossaries of 1,000 and 10,000 pairs, beside what it avoids: searching
// every replacement for every search text.
#include <benchmark/benchmark.h>

#include <map>

#include "corpus.h"
#include "list_check.h"

namespace {

struct Lists {
    std::vector<std::string> searches, replacements;
};

// Corpus words as search texts. Now and then a replacement is its search text grown, or holds
// another pair's search text, so that the checker has chains and cycles to find.
const Lists& lists(size_t pairs)
{
    static std::map<size_t, Lists> cache;
    auto it = cache.find(pairs);
    if (it != cache.end())
        return it->second;
    kawarin::bench::Corpus corpus = kawarin::bench::makeCorpus(size_t{1} << 20, pairs);
    Lists made{std::move(corpus.searches), std::move(corpus.replacements)};
    for (size_t i = 0; i < made.replacements.size(); ++i) {
        if (i % 20 == 0)
            made.replacements[i] = made.searches[i] + "ー";
        else if (i % 25 == 0)
            made.replacements[i] = "の" + made.searches[i * 7 % made.searches.size()];
    }
    return cache.emplace(pairs, std::move(made)).first->second;
}

void ListCheck(benchmark::State& state)
{
    const Lists& l = lists(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(kawarin::cli::checkLists(l.searches, l.replacements));
    state.counters["findings"] = static_cast<double>(kawarin::cli::checkLists(l.searches, l.replacements).size());
}

void EveryReplacementForEverySearch(benchmark::State& state)
{
    const Lists& l = lists(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        size_t held = 0;
        for (const std::string& replacement : l.replacements)
            for (const std::string& search : l.searches)
                held += replacement.find(search) != std::string::npos;
        benchmark::DoNotOptimize(held);
    }
}

BENCHMARK(ListCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(EveryReplacementForEverySearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Engine throughput on a generated Japanese-like text, and the plain rule for comparison.
#include <benchmark/benchmark.h>

#include <map>
#include <sstream>

#include "corpus.h"
#include "reference_rule.h"
#include "substitution.h"

namespace {

constexpr size_t kTextBytes = 64u << 20;

const kawarin::bench::Corpus& corpus(size_t pairs)
{
    static std::map<size_t, kawarin::bench::Corpus> cache;
    auto it = cache.find(pairs);
    if (it == cache.end())
        it = cache.emplace(pairs, kawarin::bench::makeCorpus(kTextBytes, pairs)).first;
    return it->second;
}

void Engine(benchmark::State& state)
{
    const auto& c = corpus(static_cast<size_t>(state.range(0)));
    const kawarin::Substitution sub(c.searches, c.replacements, kawarin::Charset::Utf8);
    kawarin::Workspace work(sub);
    std::string out;
    out.reserve(c.text.size() * 2);
    for (auto _ : state) {
        out.clear();
        sub.substituteText(c.text, out, work);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}

// The plain rule, pair by pair over every line, on a slice of the text small enough to finish.
void PlainRule(benchmark::State& state)
{
    const auto& c = corpus(static_cast<size_t>(state.range(0)));
    const size_t slice = static_cast<size_t>(state.range(1));
    std::vector<std::string> lines;
    std::istringstream in(c.text.substr(0, c.text.rfind('\n', slice) + 1));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    size_t bytes = 0;
    for (const auto& l : lines)
        bytes += l.size() + 1;
    for (auto _ : state) {
        auto work = lines;
        kawarin::reference::substitute(work, c.searches, c.replacements);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

}  // namespace

BENCHMARK(Engine)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(PlainRule)->Args({1, 64 << 20})->Args({100, 4 << 20})->Args({10000, 256 << 10})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

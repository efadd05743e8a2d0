// Engine throughput on a generated Japanese-like text, and the plain rule for comparison. The
// rows after the first three each hold a line that one of the engine's long-line strategies works.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <sys/resource.h>
#include <sstream>

#include "corpus.h"
#include "reference_rule.h"
#include "separate_glossary.h"
#include "substitution.h"

namespace {

constexpr size_t kTextBytes = 64u << 20;

const kawarin::bench::Corpus& corpus(size_t pairs, size_t bytes = kTextBytes)
{
    static std::map<std::pair<size_t, size_t>, kawarin::bench::Corpus> cache;
    auto it = cache.find({pairs, bytes});
    if (it == cache.end())
        it = cache.emplace(std::pair{pairs, bytes}, kawarin::bench::makeCorpus(bytes, pairs)).first;
    return it->second;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// peak_MB: how far working the text raised the process's peak, the new text included (0 when it
// stayed below an earlier peak: run a row alone to see its own).
void run(benchmark::State& state, const kawarin::bench::Corpus& c, kawarin::Charset charset, unsigned lineThreads = 1)
{
    const kawarin::Substitution sub(c.searches, c.replacements, charset);
    kawarin::Workspace work(sub);
    work.setLineThreads(lineThreads);
    std::string out;
    out.reserve(c.text.size() * 2);
    const long before = peakKilobytes();
    for (auto _ : state) {
        out.clear();
        sub.substituteText(c.text, out, work);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes() - before) / 1024;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
    // Which strategies worked the lines, so that each row shows the one it measures.
    for (size_t s = 0; s < kawarin::kStrategies; ++s)
        if (const uint64_t lines = work.strategyCounts()[s])
            state.counters[kawarin::strategyName(kawarin::Strategy(s))] =
                benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kAvgIterations);
}

void Engine(benchmark::State& state)
{
    run(state, corpus(static_cast<size_t>(state.range(0))), kawarin::Charset::Utf8);
}

// 10 MB of the text on one line, 1,000 pairs: replacements no search text can overlap.
const kawarin::bench::Corpus& oneLongLine()
{
    static const kawarin::bench::Corpus c = [] {
        kawarin::bench::Corpus one = corpus(1000, 10u << 20);
        for (char& b : one.text)
            if (b == '\n' || b == '\r')
                b = ' ';
        return one;
    }();
    return c;
}

// 16 MB of 'a' with a -> b, b -> c: an occurrence at every byte, each replacement making the
// next pair's search text.
const kawarin::bench::Corpus& denseChain()
{
    static const kawarin::bench::Corpus c{std::string(16u << 20, 'a'), {"a", "b"}, {"b", "c"}};
    return c;
}

// 10 MB of "ab" with ab -> x, cd -> y: more occurrences than hits are kept for, of pairs that
// make none.
const kawarin::bench::Corpus& denseGlossary()
{
    static const kawarin::bench::Corpus c = [] {
        kawarin::bench::Corpus g;
        for (size_t i = 0; i < (5u << 20); ++i)
            g.text += "ab";
        g.searches = {"ab", "cd"};
        g.replacements = {"x", "y"};
        return g;
    }();
    return c;
}

// 8 MB of random lowercase words on one line, a space every 100 bytes, with the 17,576
// three-letter words -> their capitals: an occurrence at nearly every byte, of many pairs that
// make none. Worked whole, each pair found would copy the line once.
const kawarin::bench::Corpus& denseTrigrams()
{
    static const kawarin::bench::Corpus c = [] {
        std::mt19937 rng(23);
        kawarin::bench::Corpus g;
        while (g.text.size() < (8u << 20)) {
            for (int k = 0; k < 99; ++k)
                g.text += static_cast<char>('a' + rng() % 26);
            g.text += ' ';
        }
        for (char a = 'a'; a <= 'z'; ++a)
            for (char b = 'a'; b <= 'z'; ++b)
                for (char d = 'a'; d <= 'z'; ++d) {
                    g.searches.push_back({a, b, d});
                    g.replacements.push_back({char(a - 32), char(b - 32), char(d - 32)});
                }
        return g;
    }();
    return c;
}

// 10 MB of CP932 hiragana and kanji on one line, no ASCII, with 1,000 katakana words among them;
// 10,000 pairs of katakana words, each replacement the next pair's search text.
const kawarin::bench::Corpus& cp932Chain()
{
    static const kawarin::bench::Corpus c = [] {
        std::mt19937 rng(20261216);
        const auto katakanaWord = [](size_t i) {
            std::string w;
            for (int k = 0; k < 3; ++k, i /= 63)
                w += {'\x83', static_cast<char>(0x40 + i % 63)};
            return w;
        };
        kawarin::bench::Corpus chain;
        constexpr size_t kPairs = 10000;
        for (size_t i = 0; i < kPairs; ++i) {
            chain.searches.push_back(katakanaWord(i));
            chain.replacements.push_back(katakanaWord(i + 1));
        }
        std::string& text = chain.text;
        while (text.size() < (10u << 20)) {
            if (rng() % 10000 == 0)
                text += katakanaWord(kPairs - 1 - rng() % 100);
            else if (rng() % 2 == 0)
                text += {'\x82', static_cast<char>(0x9F + rng() % 83)};  // hiragana
            else
                text += {static_cast<char>(0x88 + rng() % 8), static_cast<char>(0x9F + rng() % 94)};  // kanji
        }
        return chain;
    }();
    return c;
}

// A glossary of `pairs` katakana and kanji words, each replaced by a word that begins and ends
// with a hiragana or A-Z letter, which no search text holds: no pair can make an occurrence, and
// telling so must not cost pairs x pairs.
const kawarin::bench::Corpus& wordGlossary(size_t pairs)
{
    static std::map<size_t, kawarin::bench::Corpus> cache;
    auto [it, made] = cache.try_emplace(pairs);
    if (!made)
        return it->second;
    std::mt19937 rng(17);
    const auto utf8 = [](char32_t c) {
        return std::string{static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    };
    const auto kanaOrKanji = [&] {
        return utf8(static_cast<char32_t>(rng() % 2 ? 0x30A1 + rng() % 86 : 0x4E00 + rng() % 2000));
    };
    const auto edge = [&] {
        return rng() % 4 ? utf8(static_cast<char32_t>(0x3041 + rng() % 83)) : std::string(1, char('A' + rng() % 26));
    };
    kawarin::bench::Corpus& g = it->second;
    for (size_t i = 0; i < pairs; ++i) {
        // Two letters spell i, so that every word is new without a set of them to ask.
        std::string word = utf8(static_cast<char32_t>(0x4E00 + i % 2000)) + utf8(static_cast<char32_t>(0x4E00 + i / 2000 % 2000));
        for (size_t k = rng() % 5; k-- > 0;)
            word += kanaOrKanji();
        g.searches.push_back(word);
        std::string r = edge();
        if (const size_t inner = rng() % 4; inner > 0) {
            for (size_t k = 1; k < inner; ++k)
                r += rng() % 2 ? edge() : kanaOrKanji();
            r += edge();
        }
        g.replacements.push_back(r);
    }
    return it->second;
}

// Compiling the lists alone, before any text. peak_MB: how far compiling raised the process's
// peak above what the lists had brought it to (0 when it stayed below an earlier peak).
// withFacts: and then what a line with hits would first need; asking where a long line may be
// cut needs every search text's facts (what its replacement can make), found then.
template <bool withFacts>
void Compile(benchmark::State& state)
{
    const auto& g = wordGlossary(static_cast<size_t>(state.range(0)));
    const long before = peakKilobytes();
    for (auto _ : state) {
        state.PauseTiming();
        auto searches = g.searches;
        auto replacements = g.replacements;
        state.ResumeTiming();
        const kawarin::Substitution sub(std::move(searches), std::move(replacements), kawarin::Charset::Utf8);
        benchmark::DoNotOptimize(&sub);
        if constexpr (withFacts) {
            kawarin::Workspace work(sub);
            benchmark::DoNotOptimize(sub.partEnd("\xE3\x81\x82", work));
        }
    }
    state.counters["peak_MB"] = static_cast<double>(peakKilobytes() - before) / 1024;
}

// Lines of ASCII words, `lines` of them, about 100 bytes each.
std::string asciiLines(size_t lines)
{
    std::mt19937 rng(20);
    std::string text;
    for (size_t l = 0; l < lines; ++l) {
        for (size_t w = 0; w < 16; ++w) {
            for (size_t k = 2 + rng() % 6; k-- > 0;)
                text += static_cast<char>('a' + rng() % 26);
            text += ' ';
        }
        text += '\n';
    }
    return text;
}

// 100,000 one-byte pairs, bytes 0x01-0x7F cycled, each replaced by a digit: pairs that create
// occurrences of later pairs at every turn.
const kawarin::bench::Corpus& oneBytePairs()
{
    static const kawarin::bench::Corpus c = [] {
        kawarin::bench::Corpus g{asciiLines(100), {}, {}};
        for (size_t i = 0; i < 100000; ++i) {
            g.searches.emplace_back(1, static_cast<char>(1 + i % 127));
            g.replacements.push_back(std::to_string(i % 7));
        }
        return g;
    }();
    return c;
}

// 100,000 pairs that replace a word by itself, on lines of those words.
const kawarin::bench::Corpus& identityPairs()
{
    static const kawarin::bench::Corpus c = [] {
        kawarin::bench::Corpus g{asciiLines(100), {}, {}};
        std::mt19937 rng(21);
        for (size_t i = 0; i < 100000; ++i) {
            std::string word;
            for (size_t k = 2 + rng() % 6; k-- > 0;)
                word += static_cast<char>('a' + rng() % 26);
            g.searches.push_back(word);
            g.replacements.push_back(word);
        }
        return g;
    }();
    return c;
}

// Lists of 1,000 search texts each nested in the next, n -> B<n>C with n from 1,000 down to 1
// (or up), on 20 KB of runs of one unit between gaps: a hit for every text at nearly every byte.
struct Chain {
    std::string unit;      // the text is runs of it, 1-2,500 units long
    size_t bytes;          // of text, at least
    bool suffixes;         // texts: the last n bytes of unit^1000, else unit^n
    bool oneLine;          // runs joined on one line, else between "b"s and line breaks
    bool longestFirst;
};

kawarin::bench::Corpus nestedChain(const Chain& shape)
{
    std::mt19937 rng(22);
    kawarin::bench::Corpus g;
    const auto repeated = [&](size_t n) {
        std::string run;
        for (size_t k = 0; k < n; ++k)
            run += shape.unit;
        return run;
    };
    while (g.text.size() < shape.bytes) {
        const bool lineBreak = rng() % 8 == 0;  // drawn first, as the rows' first text was
        g.text += repeated(1 + rng() % 2500);
        if (!shape.oneLine)
            g.text += lineBreak ? "\n" : "b";
    }
    const std::string longest = repeated(1000);
    for (size_t k = 0; k < 1000; ++k) {
        const size_t n = shape.longestFirst ? 1000 - k : k + 1;
        g.searches.push_back(shape.suffixes ? longest.substr(longest.size() - n) : repeated(n));
        std::string replacement = "B";
        replacement += std::to_string(n);
        replacement += 'C';
        g.replacements.push_back(std::move(replacement));
    }
    return g;
}

// Each row's corpus, made once.
template <const Chain& kShape>
const kawarin::bench::Corpus& chain()
{
    static const kawarin::bench::Corpus c = nestedChain(kShape);
    return c;
}

// Every search text a prefix of the next, a suffix of the next, inside the next (kana, two and
// three bytes a letter), and one letter repeated on one line; each longest first and shortest first.
constexpr size_t k20KB = 20u << 10;
const Chain kPrefixesDown{"a", k20KB, false, false, true}, kPrefixesUp{"a", k20KB, false, false, false};
const Chain kSuffixesDown{"ab", k20KB, true, false, true}, kSuffixesUp{"ab", k20KB, true, false, false};
const Chain kUtf8KanaDown{"\xE3\x81\x82", 3 * k20KB, false, false, true},
    kUtf8KanaUp{"\xE3\x81\x82", 3 * k20KB, false, false, false};
const Chain kCp932KanaDown{"\x82\xA0", 2 * k20KB, false, false, true},
    kCp932KanaUp{"\x82\xA0", 2 * k20KB, false, false, false};
const Chain kOneLetterDown{"a", k20KB, false, true, true}, kOneLetterUp{"a", k20KB, false, true, false};

// The plain rule on the whole of a row's text, for the rows whose lists are built to be hard.
void registerPlainRule(const char* name, const kawarin::bench::Corpus& (*make)())
{
    benchmark::RegisterBenchmark(name, [make](benchmark::State& state) {
        const auto& c = make();
        std::vector<std::string> lines;
        std::istringstream in(c.text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        for (auto _ : state) {
            auto work = lines;
            kawarin::reference::substitute(work, c.searches, c.replacements);
            benchmark::DoNotOptimize(work.data());
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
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

void registerLongLine(const char* name, const kawarin::bench::Corpus& (*make)(), kawarin::Charset charset)
{
    benchmark::RegisterBenchmark(name, [make, charset](benchmark::State& state) { run(state, make(), charset); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// A row beside the plain rule on the same text. The rule compares bytes: on these texts every
// byte match starts a character, and reading characters from the line's start at each search would
// only slow the rule down.
void registerChain(const std::string& name, const kawarin::bench::Corpus& (*make)(), kawarin::Charset charset)
{
    registerLongLine(name.c_str(), make, charset);
    registerPlainRule((name + "_plain_rule").c_str(), make);
}

// 10 MB of the text on one line with the 10,000-pair glossary, on one thread and on two: the
// line is cut in segments that each thread takes in turn.
const kawarin::bench::Corpus& oneLongLine10000()
{
    static const kawarin::bench::Corpus c = [] {
        kawarin::bench::Corpus one = corpus(10000, 10u << 20);
        for (char& b : one.text)
            if (b == '\n' || b == '\r')
                b = ' ';
        return one;
    }();
    return c;
}

void registerLineThreads(const char* name, const kawarin::bench::Corpus& (*make)(), unsigned threads)
{
    benchmark::RegisterBenchmark(name, [make, threads](benchmark::State& state) {
        run(state, make(), kawarin::Charset::Utf8, threads);
    })->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Search texts that never occur in the text (four kanji each): how the scan's cost grows with
// their number when nothing is found.
template <size_t kTexts>
const kawarin::bench::Corpus& absentTexts()
{
    static const kawarin::bench::Corpus c = [] {
        kawarin::bench::Corpus absent;
        absent.text = corpus(1).text;
        absent.searches = kawarin::bench::rareWords(kTexts);
        for (size_t i = 0; i < kTexts; ++i)
            absent.replacements.push_back(kawarin::bench::numberedReplacement(i));
        return absent;
    }();
    return c;
}

// The glossary of words that never overlap in the text (the side-by-side table's second), its
// first 100, 1,000 or 10,000: short kana and kanji words whose grams are probed at every position
// (at 10,000, the single characters tested on their bytes' halves, the rest hashed).
template <size_t kPairs>
const kawarin::bench::Corpus& separateWords()
{
    static const kawarin::bench::Corpus c = [] {
        kawarin::bench::Corpus separate = kawarin::bench::makeCorpus(kTextBytes, SIZE_MAX);
        separate.searches = kawarin::bench::separateGlossary(separate.text, separate.searches, kPairs);
        separate.replacements.clear();
        for (size_t i = 0; i < separate.searches.size(); ++i)
            separate.replacements.push_back(kawarin::bench::numberedReplacement(i));
        return separate;
    }();
    return c;
}

}  // namespace

BENCHMARK(Engine)->Arg(1)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(Compile<false>)->Name("Engine/compile_word_glossary")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(Compile<true>)->Name("Engine/compile_word_glossary_and_facts")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRule)->Args({1, 64 << 20})->Args({100, 4 << 20})->Args({10000, 256 << 10})->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    using kawarin::Charset;
    registerLongLine("Engine/one_line_10MB_1000_pairs", oneLongLine, Charset::Utf8);
    registerLongLine("Engine/a_16MB_a_b_b_c", denseChain, Charset::Utf8);
    registerLongLine("Engine/ab_10MB_dense_glossary", denseGlossary, Charset::Utf8);
    registerLongLine("Engine/trigrams_8MB_dense_17576_pairs", denseTrigrams, Charset::Utf8);
    registerLongLine("Engine/cp932_line_10MB_10000_chained_pairs", cp932Chain, Charset::Cp932);
    // Lists built to be hard, each beside the plain rule on the same text: no list may make a line
    // cost more than the rule's pairs x line.
    registerLongLine("Engine/one_byte_pairs_100000_on_100_lines", oneBytePairs, Charset::Utf8);
    registerPlainRule("Engine/one_byte_pairs_100000_on_100_lines_plain_rule", oneBytePairs);
    registerLongLine("Engine/identity_pairs_100000_on_100_lines", identityPairs, Charset::Utf8);
    registerPlainRule("Engine/identity_pairs_100000_on_100_lines_plain_rule", identityPairs);
    registerChain("Engine/prefix_chain_a1000_to_a1_on_20KB", chain<kPrefixesDown>, Charset::Utf8);
    registerChain("Engine/prefix_chain_a1_to_a1000_on_20KB", chain<kPrefixesUp>, Charset::Utf8);
    registerChain("Engine/suffix_chain_ab_1000_to_1_byte_on_20KB", chain<kSuffixesDown>, Charset::Utf8);
    registerChain("Engine/suffix_chain_ab_1_to_1000_bytes_on_20KB", chain<kSuffixesUp>, Charset::Utf8);
    registerChain("Engine/utf8_kana_chain_1000_to_1_on_60KB", chain<kUtf8KanaDown>, Charset::Utf8);
    registerChain("Engine/utf8_kana_chain_1_to_1000_on_60KB", chain<kUtf8KanaUp>, Charset::Utf8);
    registerChain("Engine/cp932_kana_chain_1000_to_1_on_40KB", chain<kCp932KanaDown>, Charset::Cp932);
    registerChain("Engine/cp932_kana_chain_1_to_1000_on_40KB", chain<kCp932KanaUp>, Charset::Cp932);
    registerChain("Engine/one_letter_line_20KB_a1000_to_a1", chain<kOneLetterDown>, Charset::Utf8);
    registerChain("Engine/one_letter_line_20KB_a1_to_a1000", chain<kOneLetterUp>, Charset::Utf8);
    registerLineThreads("Engine/one_line_10MB_10000_pairs", oneLongLine10000, 1);
    registerLineThreads("Engine/one_line_10MB_10000_pairs_2_threads", oneLongLine10000, 2);
    registerLongLine("Engine/absent_texts_100_on_64MB", absentTexts<100>, Charset::Utf8);
    registerLongLine("Engine/absent_texts_100000_on_64MB", absentTexts<100000>, Charset::Utf8);
    registerLongLine("Engine/separate_glossary_100_on_64MB", separateWords<100>, Charset::Utf8);
    registerLongLine("Engine/separate_glossary_1000_on_64MB", separateWords<1000>, Charset::Utf8);
    registerLongLine("Engine/separate_glossary_10000_on_64MB", separateWords<10000>, Charset::Utf8);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The engine against the plain rule: main text and pairs from arbitrary bytes, in every
// charset, through substituteText, substituteLine and SubstituteLines, at today's limits and at
// limits of a few bytes (so that short texts reach every long-line strategy), with each search
// kernel. Any difference aborts. A long run (many inputs) that never reached some strategy in
// some charset fails at its end: the tiny limits are there so that each one is compared.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "gram_scanner.h"
#include "pattern_search.h"
#include "reference_rule.h"
#include "substitution.h"

using namespace kawarin;

namespace {

struct Line {
    std::string text;
    std::string lineBreak;
};

std::vector<Line> splitKeepingBreaks(const std::string& text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const size_t breakSize = text.compare(end, 2, "\r\n") == 0 ? 2 : end < text.size() ? 1 : 0;
        lines.push_back({text.substr(start, end - start), text.substr(end, breakSize)});
        start = end + breakSize;
    }
    return lines;
}

// Lines each strategy worked, per charset, over the whole run.
std::array<std::array<uint64_t, kStrategies>, 4> reached{};
uint64_t inputs = 0;
// Fewer inputs than this are a reproduction or a short smoke run, not a search.
constexpr uint64_t kInputsToReachAll = 500;

void countStrategies(const Workspace& work, Charset charset)
{
    for (size_t s = 0; s < kStrategies; ++s)
        reached[static_cast<size_t>(charset)][s] += work.strategyCounts()[s];
}

void checkReachedAll()
{
    if (inputs < kInputsToReachAll)
        return;
    static constexpr const char* charsets[] = {"bytes", "utf-8", "cp932", "euc-jp"};
    bool all = true;
    for (size_t c = 0; c < reached.size(); ++c) {
        std::fprintf(stderr, "engine_fuzz: lines worked in %s:", charsets[c]);
        for (size_t s = 0; s < kStrategies; ++s) {
            std::fprintf(stderr, " %s %llu", strategyName(Strategy(s)), static_cast<unsigned long long>(reached[c][s]));
            all = all && reached[c][s] > 0;
        }
        std::fprintf(stderr, "\n");
    }
    if (!all) {
        std::fprintf(stderr, "engine_fuzz: some strategy was never reached in %llu inputs\n",
                     static_cast<unsigned long long>(inputs));
        std::_Exit(1);
    }
}

[[noreturn]] void differ(const char* path, Charset charset, const std::string& expected, const std::string& got)
{
    std::fprintf(stderr, "%s differs from the rule in charset %d: expected %zu bytes, got %zu\n", path,
                 static_cast<int>(charset), expected.size(), got.size());
    std::abort();
}

Limits tinyLimits(FuzzedDataProvider& input)
{
    const auto small = [&](size_t most) { return input.ConsumeIntegralInRange<size_t>(1, most); };
    Limits l;
    l.block = small(64);
    l.longLine = small(128);
    l.hitCap = small(8);
    l.bytesPerHit = small(16);
    l.slice = small(32);
    l.piece = small(16);
    l.segment = small(64);
    l.segmentReach = small(16);
    l.sjisReadBack = small(4) - 1;
    l.smallCluster = small(8);
    l.joinedGap = small(16) - 1;
    l.checkedPair = input.ConsumeBool() ? 1 : size_t{1} << 20;  // lines that go through the pairs left, or never
    return l;
}

void checkText(const Substitution& substitution, const std::vector<Line>& lines, const std::string& text,
               const std::vector<std::string>& expected)
{
    std::string want;
    for (size_t i = 0; i < lines.size(); ++i)
        want += expected[i] + lines[i].lineBreak;
    Workspace work(substitution);
    work.setLineThreads(1 + text.size() % 3);  // a long line's segments on other threads too
    std::string got = "prefix kept:";
    substitution.substituteText(text, got, work);
    if (got != "prefix kept:" + want)
        differ("substituteText", substitution.charset(), want, got);
    countStrategies(work, substitution.charset());
}

void checkLines(const Substitution& substitution, const std::vector<Line>& lines,
                const std::vector<std::string>& expected)
{
    Workspace work(substitution);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool changed = substitution.substituteLine(lines[i].text, out, work);
        if ((changed ? out : lines[i].text) != expected[i])
            differ("substituteLine", substitution.charset(), expected[i], changed ? out : lines[i].text);
    }
    countStrategies(work, substitution.charset());
}

// Each line taken in parts as the CLI's reader takes a long one: the first `window` bytes of
// what is left are asked where a part may end, until no place is found; each part is worked as
// a line of its own.
void checkParts(const Substitution& substitution, const std::vector<Line>& lines,
                const std::vector<std::string>& expected, size_t window)
{
    Workspace parts(substitution), asking(substitution);
    std::string part;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i].text;
        std::string joined;
        for (size_t from = 0, cut; from < line.size(); from += cut) {
            cut = line.size() - from > window ? substitution.partEnd(line.substr(from, window), asking) : 0;
            if (cut == 0)
                cut = line.size() - from;
            const std::string_view text = line.substr(from, cut);
            joined += substitution.substituteLine(text, part, parts) ? std::string_view(part) : text;
        }
        if (joined != expected[i])
            differ("partEnd", substitution.charset(), expected[i], joined);
    }
}

void checkLineList(const std::vector<Line>& lines, const std::vector<std::string>& searches,
                   const std::vector<std::string>& replacements, Charset charset,
                   const std::vector<std::string>& expected)
{
    std::vector<std::string> texts;
    for (const Line& line : lines)
        texts.push_back(line.text);
    VectorLineList main(texts);
    const VectorLineList searchList(searches), replaceList(replacements);
    SubstituteLines(main, searchList, replaceList, charset);
    for (size_t i = 0; i < texts.size(); ++i)
        if (main.lines()[i] != expected[i])
            differ("SubstituteLines", charset, expected[i], main.lines()[i]);
}

// The rule's result, or nothing when a line grows past what the plain rule works in good time:
// pairs can multiply a line's length, and that blow-up is not what this target looks for.
std::optional<std::vector<std::string>> ruleResult(const std::vector<Line>& lines,
                                                   const std::vector<std::string>& searches,
                                                   const std::vector<std::string>& replacements, Charset charset)
{
    constexpr size_t longest = 1024;
    std::vector<std::string> result;
    for (const Line& line : lines)
        result.push_back(line.text);
    const size_t pairs = std::min(searches.size(), replacements.size());
    for (size_t i = 0; i < pairs; ++i)
        for (std::string& line : result) {
            reference::applyPair(line, searches[i], replacements[i], charset);
            if (line.size() > longest)
                return std::nullopt;
        }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit(checkReachedAll);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ++inputs;
    FuzzedDataProvider input(data, size);
    const bool unequalLists = input.ConsumeBool();
    PatternSearch::useKernel(static_cast<PatternSearch::Kernel>(input.ConsumeIntegralInRange(0, 2)));
    GramScanner::useVectors(input.ConsumeBool());
    const Limits tiny = tinyLimits(input);
    // Short inputs make long lines dense with occurrences too, so that their strategies are met.
    const size_t repeat = input.ConsumeIntegralInRange<size_t>(1, 4);
    std::string text = input.ConsumeRandomLengthString(2048);
    for (const std::string once = text; text.size() < once.size() * repeat;)
        text += once;
    std::vector<std::string> searches, replacements;
    while (input.remaining_bytes() > 0 && searches.size() < 80) {
        searches.push_back(input.ConsumeRandomLengthString(16));
        replacements.push_back(input.ConsumeRandomLengthString(16));
    }
    if (unequalLists && !replacements.empty())
        replacements.pop_back();

    const std::vector<Line> lines = splitKeepingBreaks(text);
    for (const Charset charset : {Charset::Bytes, Charset::Utf8, Charset::Cp932, Charset::EucJp}) {
        const auto rule = ruleResult(lines, searches, replacements, charset);
        if (!rule)
            return 0;
        const std::vector<std::string>& expected = *rule;
        for (const Limits& limits : {Limits{}, tiny}) {
            const Substitution substitution(searches, replacements, charset, limits);
            checkText(substitution, lines, text, expected);
            checkLines(substitution, lines, expected);
            checkParts(substitution, lines, expected, limits.longLine);
        }
        checkLineList(lines, searches, replacements, charset, expected);
    }
    return 0;
}

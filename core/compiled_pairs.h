#pragma once
// What compiling a list of pairs derives, apart from applying them: the line worker reads it.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gram_scanner.h"
#include "overlap_index.h"
#include "pattern_search.h"
#include "substitution.h"

namespace kawarin {

namespace detail {

constexpr uint32_t kNoPattern = UINT32_MAX;

/// The facts each strategy needs of the pairs, each derived by one function. What only a line
/// holding some search text needs (whether a replacement can make occurrences, where a text is
/// searched from) is derived the first time a line asks, for that pair or text only: a list of
/// texts that never occur costs little more than reading it. Those facts are safe to ask for
/// from several threads at once.
struct CompiledPairs {
    CompiledPairs(const PackedTexts& searches, const PackedTexts& replacements, Charset charset,
                  const Limits& given);

    Limits limits;
    std::vector<uint32_t> patternOf;   // pair -> distinct search text, or kNoPattern
    std::vector<uint32_t> pairsBegin;  // distinct text -> its pairs (ascending), pairs[pairsBegin[d] .. [d + 1])
    std::vector<uint32_t> pairs;
    std::optional<GramScanner> scanner;  // when there are two or more distinct texts
    size_t rescanMargin = 0;
    std::vector<uint32_t> textsAfter;  // pair -> how many texts have pairs after it
    /// What the one-pass line needs of a distinct search text, in one place.
    struct PatternFacts {
        uint32_t length;
        uint32_t firstPair;
    };
    std::vector<PatternFacts> facts;

    /// The distinct non-empty search texts, numbered by their first pair.
    size_t patternCount() const { return facts.size(); }
    std::string_view pattern(uint32_t d) const { return searches_[facts[d].firstPair]; }
    PatternSearch searcher(uint32_t d) const;
    uint32_t lastPairOf(uint32_t pattern) const { return pairs[pairsBegin[pattern + 1] - 1]; }

    /// The pair's replacement can make new occurrences.
    bool mayCreate(uint32_t pair) const { return (factsOf(pair) & kMayCreate) != 0; }
    /// The pair's search text can overlap its replacement.
    bool meetsItself(uint32_t pair) const { return (factsOf(pair) & kMeetsItself) != 0; }
    /// The pair's replacement is its search text: it changes nothing.
    bool keepsText(uint32_t pair) const
    {
        const uint8_t known = pairFacts_[pair].load(std::memory_order_relaxed);
        return (((known & kKeepsKnown) != 0 ? known : findKeepsText(pair)) & kKeepsText) != 0;
    }
    // Settled: no occurrence of any search text can overlap its first pair's replacement in
    // the line's charset, and the text around that replacement keeps its characters. So its
    // occurrences are replaced where they stand, making and moving no other; a line whose
    // occurrences are all of settled texts is worked in one pass (and, when dense, a segment
    // at a time). The one name for this idea throughout the engine.
    bool settled(uint32_t d) const
    {
        const uint8_t known = settledFacts_[d].load(std::memory_order_relaxed);
        return ((known != 0 ? known : findSettled(d)) & kSettled) != 0;
    }
    /// Every search text is settled.
    bool allSettled() const;

private:
    // Two sets of facts of a pair, each found on its own: what its replacement can meet, and
    // whether it keeps the text.
    static constexpr uint8_t kKnown = 1, kMayCreate = 2, kMeetsItself = 4, kKeepsKnown = 8, kKeepsText = 16;
    static constexpr uint8_t kSettled = 2;

    std::vector<std::string_view> groupBySearch(const PackedTexts& searches);
    void countTextsAfter(size_t pairCount);
    uint8_t factsOf(uint32_t pair) const
    {
        const uint8_t known = pairFacts_[pair].load(std::memory_order_relaxed);
        return (known & kKnown) != 0 ? known : findFacts(pair);
    }
    uint8_t findFacts(uint32_t pair) const;
    uint8_t findKeepsText(uint32_t pair) const;
    uint8_t findSettled(uint32_t d) const;
    const OverlapIndex& overlaps() const;

    PackedTexts::View searches_;
    PackedTexts::View replacements_;
    Charset charset_;
    // Found on first need. Two threads asking at once may both work a pair's facts out: they
    // find the same, and add them to its byte by an atomic or.
    mutable std::once_flag overlapsBuilt_;
    mutable std::unique_ptr<OverlapIndex> overlaps_;
    mutable std::unique_ptr<std::atomic<uint8_t>[]> pairFacts_;     // pair -> the facts of each set known
    mutable std::unique_ptr<std::atomic<uint8_t>[]> settledFacts_;  // text -> kKnown | kSettled
    mutable std::unique_ptr<std::atomic<uint64_t>[]> searchPlaces_;  // text -> its searcher's places, 0 unknown
    mutable std::once_flag allSettledFound_;
    mutable bool allSettled_ = false;
};

}  // namespace detail
}  // namespace kawarin

#pragma once
// What compiling a list of pairs derives, apart from applying them: the line worker reads it.

#include <optional>
#include <string>
#include <vector>

#include "gram_scanner.h"
#include "pattern_search.h"
#include "substitution.h"

namespace kawarin {

namespace detail {

constexpr uint32_t kNoPattern = UINT32_MAX;

/// The facts each strategy needs of the pairs, each derived once by one function.
struct CompiledPairs {
    CompiledPairs(const PackedTexts& searches, const PackedTexts& replacements, Charset charset,
           const Limits& given);

    Limits limits;
    std::vector<PatternSearch> searchers;  // one per distinct non-empty search text
    std::vector<uint32_t> patternOf;       // pair -> distinct search text, or kNoPattern
    std::vector<uint32_t> pairsBegin;      // distinct text -> its pairs (ascending), pairs[pairsBegin[d] .. [d + 1])
    std::vector<uint32_t> pairs;
    std::optional<GramScanner> scanner;    // when there are two or more distinct texts
    size_t rescanMargin = 0;
    std::vector<bool> mayCreate;           // pair -> its replacement can make new occurrences
    std::vector<bool> meetsItself;         // pair -> its search text can overlap its replacement
    std::vector<bool> keepsText;           // pair -> its replacement is its search text: it changes nothing
    std::vector<uint32_t> textsAfter;      // pair -> how many texts have pairs after it
    /// What the one-pass line needs of a distinct search text, in one place.
    struct PatternFacts {
        uint32_t length;
        uint32_t firstPair;
        // Settled: no occurrence of any search text can overlap its first pair's replacement in
        // the line's charset, and the text around that replacement keeps its characters. So its
        // occurrences are replaced where they stand, making and moving no other; a line whose
        // occurrences are all of settled texts is worked in one pass (and, when dense, a segment
        // at a time). The one name for this idea throughout the engine.
        bool settled;
    };
    std::vector<PatternFacts> facts;

    uint32_t lastPairOf(uint32_t pattern) const { return pairs[pairsBegin[pattern + 1] - 1]; }

private:
    std::vector<std::string_view> groupBySearch(const PackedTexts& searches);
    void findOverlaps(const std::vector<std::string_view>& patterns, const PackedTexts& replacements,
                      Charset charset);
    void countTextsAfter(size_t pairCount);
};

}  // namespace detail
}  // namespace kawarin

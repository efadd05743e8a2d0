#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kawarin::cli {

/// What a pair list will do that its author may not expect.
enum class FindingKind {
    EmptySearch,         ///< the pair changes nothing
    Spaces,              ///< an entry begins or ends with a space, a TAB or U+3000
    Unchanging,          ///< the replacement is the search text itself
    Duplicate,           ///< an earlier pair searches the same text
    ContainedInEarlier,  ///< an earlier pair's search text holds this one's
    ContainsEarlier,     ///< this search text holds an earlier pair's
    Chain,               ///< an earlier pair's replacement holds this search text
    Cycle,               ///< this replacement brings back what earlier pairs, chained to it, replaced
    BeginsWithSearch,    ///< each line stops after its first replacement
    HoldsSearchLater,    ///< every occurrence in a line is replaced once, also inside finished text
    NeverMatched,        ///< the texts given never held the search text
    Unpaired,            ///< entries beyond the shorter list, ignored
};

/// Which of the two lists an entry is in.
enum class ListSide { Search, Replacement };

/// One finding, about one pair (or, for Unpaired, a run of list lines); numbers are 0-based.
struct Finding {
    FindingKind kind;
    size_t pair = 0;  ///< Unpaired: the first line without a partner
    /// The earlier pair it meets; for a Cycle, the pairs that lead from its start to this one.
    std::vector<size_t> others = {};
    ListSide side = ListSide::Search;  ///< Spaces, Unpaired
    size_t count = 0;                  ///< Unpaired: how many entries
    std::optional<uint64_t> lines = {};  ///< with texts: lines that already hold the replacement

    bool operator==(const Finding&) const = default;
};

/// What working the main texts showed, per pair.
struct TextFacts {
    std::vector<uint64_t> replacements;  ///< replacements each pair made
    std::vector<uint64_t> linesHolding;  ///< lines that already held the pair's replacement
};

/// True when a replacement holds its own search text (and is not just that text): such a pair
/// meets what it inserts, and lines that already hold the replacement are worth counting.
bool replacementHoldsSearch(std::string_view search, std::string_view replacement);

/// Every finding on the lists (UTF-8 entries, all lines of both), in the order of the pairs.
/// `texts`, when the main texts were worked, adds what they showed.
std::vector<Finding> checkLists(const std::vector<std::string>& searches, const std::vector<std::string>& replacements,
                                const TextFacts* texts = nullptr);

}  // namespace kawarin::cli

/*
 * Compares the scanner with std::string::find on small random texts and patterns, under three
 * settings of its limits. A helper gathers the ids of the patterns reported over a whole text, and
 * the test then looks up each pattern by its id, which is its index in the list. The fixed seed
 * repeats the same cases in every run.
 */
#include "aho_corasick.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

std::set<uint32_t> reported(const kawarin::AhoCorasick& scanner, std::string_view text)
{
    std::set<uint32_t> ids;
    // A hit gives only a state; the inner call turns it into pattern ids, with a filter that
    // accepts all. The set merges repeated reports.
    scanner.forEachHit(text, 0, text.size(), [&](uint32_t state) {
        scanner.forEachPattern(state, [](uint32_t) { return true; }, [&](uint32_t id) { ids.insert(id); });
    });
    return ids;
}

}  // namespace

// Every pattern that occurs is reported; with room for the whole trie nothing else is, and with
// too little room for it the scan still misses nothing, as it does with deep states only.
TEST(AhoCorasick, ReportsEveryPatternThatOccurs)
{
    std::mt19937 rng(11);
    for (const auto limits : {kawarin::ScanLimits{}, kawarin::ScanLimits{1, 1 << 20},
                              kawarin::ScanLimits{1 << 20, 5}}) {
        const bool full = limits.states > 1000;
        for (int round = 0; round < 500; ++round) {
            std::vector<std::string> owned;
            // Patterns such as "aab" share prefixes and often repeat; some are empty. No pattern
            // holds the "c" of the texts.
            for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i)
                owned.push_back(std::string(rng() % 6, 'a') + std::string(rng() % 3, 'b'));
            std::string text;
            for (int i = 0, n = static_cast<int>(rng() % 40); i < n; ++i)
                text += "abc"[rng() % 3];
            const std::vector<std::string_view> patterns(owned.begin(), owned.end());
            const kawarin::AhoCorasick scanner(patterns, limits);
            const auto ids = reported(scanner, text);
            for (uint32_t id = 0; id < owned.size(); ++id) {
                // find would place an empty pattern at 0, but the scanner is expected not to
                // report it.
                const bool occurs = !owned[id].empty() && text.find(owned[id]) != std::string::npos;
                if (occurs) {
                    ASSERT_TRUE(ids.count(id)) << owned[id] << " in " << text;
                } else if (full) {
                    ASSERT_FALSE(ids.count(id)) << owned[id] << " in " << text;
                }
            }
            const size_t first = scanner.findFirstHit(text, 0);
            ASSERT_EQ(first == std::string::npos, ids.empty());
        }
    }
}

#include "gram_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

// Every occurrence is reported, exactly once, at a position inside it, in order; nothing else
// is. Short alphabets make grams shared by many strings and strings shorter than a gram.
TEST(GramScanner, ReportsExactlyTheOccurrences)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> owned;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i) {
            std::string p;
            for (size_t k = 0, len = rng() % 9; k < len; ++k)
                p += "ab\xE3"[rng() % 3];
            owned.push_back(p);
        }
        std::string text;
        for (int i = 0, n = static_cast<int>(rng() % 60); i < n; ++i)
            text += "abc\xE3"[rng() % 4];
        const std::vector<std::string_view> patterns(owned.begin(), owned.end());
        const kawarin::GramScanner scanner(patterns);
        std::vector<kawarin::GramScanner::Hit> hits;
        const std::string exact(text);  // no spare bytes after the text
        scanner.collect(exact, 0, exact.size(), hits);

        std::multiset<uint32_t> found, expected;  // a pattern once per occurrence
        for (size_t k = 0; k < hits.size(); ++k) {
            const auto& p = owned[hits[k].pattern];
            const size_t first = hits[k].at + 1 >= p.size() ? hits[k].at + 1 - p.size() : 0;
            const size_t start = exact.find(p, first);  // an occurrence must cover the hit
            ASSERT_TRUE(start != std::string::npos && start <= hits[k].at) << p << " at " << hits[k].at;
            found.insert(hits[k].pattern);
            if (k > 0) {
                ASSERT_LE(hits[k - 1].at, hits[k].at);
            }
        }
        for (uint32_t id = 0; id < owned.size(); ++id)
            for (size_t at = owned[id].empty() ? std::string::npos : exact.find(owned[id]); at != std::string::npos;
                 at = exact.find(owned[id], at + 1))
                expected.insert(id);
        ASSERT_EQ(found, expected) << testing::PrintToString(exact);
    }
}

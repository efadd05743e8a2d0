#include "overlap_index.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::string randomBytes(std::mt19937& rng, const std::string& alphabet, size_t maxLen)
{
    std::string s;
    for (size_t i = 0, n = rng() % (maxLen + 1); i < n; ++i)
        s += alphabet[rng() % alphabet.size()];
    return s;
}

}  // namespace

// Whenever a replacement is said to be safe, no search text overlaps it in any surroundings.
TEST(OverlapIndex, SafeReplacementsNeverTouchAnOccurrence)
{
    std::mt19937 rng(17);
    const std::string alphabet = "abcd";
    int safe = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::string> owned;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i)
            owned.push_back(randomBytes(rng, "abc", 6));
        const std::vector<std::string_view> patterns(owned.begin(), owned.end());
        const kawarin::OverlapIndex index(patterns);
        const std::string r = randomBytes(rng, alphabet, 7);
        if (index.mayOverlap(r))
            continue;
        ++safe;
        for (int k = 0; k < 20; ++k) {
            const std::string left = randomBytes(rng, alphabet, 6), right = randomBytes(rng, alphabet, 6);
            const std::string line = left + r + right;
            for (const auto& p : owned) {
                if (p.empty())
                    continue;
                for (size_t at = line.find(p); at != std::string::npos; at = line.find(p, at + 1))
                    ASSERT_TRUE(at + p.size() <= left.size() || at >= left.size() + r.size())
                        << p << " overlaps " << r << " in " << line;
            }
        }
    }
    EXPECT_GT(safe, 100);  // the property was exercised
    const kawarin::OverlapIndex index({"ab"});
    EXPECT_TRUE(index.mayOverlap(""));  // a deletion can join "a" and "b"
    EXPECT_TRUE(index.mayOverlap("b"));
    EXPECT_FALSE(index.mayOverlap("cc"));
}

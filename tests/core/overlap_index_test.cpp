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

// Whenever a replacement is said to be safe, no search text overlaps it in any surroundings. The
// second alphabet has bytes that continue a UTF-8 character (0x81) and start one (0xE3), on which
// only some grams are filed; texts and surroundings may start with either.
TEST(OverlapIndex, SafeReplacementsNeverTouchAnOccurrence)
{
    std::mt19937 rng(17);
    const std::pair<std::string, std::string> alphabets[] = {{"abc", "abcd"}, {"a\x81\xE3", "ab\x81\xE3"}};
    int safe = 0;
    for (int round = 0; round < 6000; ++round) {
        const auto& [inPatterns, alphabet] = alphabets[round % 2];
        std::vector<std::string> owned;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i)
            owned.push_back(randomBytes(rng, inPatterns, 6));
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
                        << testing::PrintToString(p) << " overlaps " << testing::PrintToString(r) << " in "
                        << testing::PrintToString(line);
            }
        }
    }
    EXPECT_GT(safe, 100);  // the property was exercised
    // Grams are filed only where a character may start: texts that start inside one still meet.
    EXPECT_TRUE(kawarin::OverlapIndex({"a\x81\x82\x83\x84" "b"}).mayOverlap("\x81\x82\x83\x84"));
    EXPECT_TRUE(kawarin::OverlapIndex({"\x81\x82\x83\x84"}).mayOverlap("ab\x81\x82\x83\x84" "c"));
    EXPECT_FALSE(kawarin::OverlapIndex({"a\x81\x82\x83\x84" "b"}).mayOverlap("c\x82\x83\x84\x85"));
    const kawarin::OverlapIndex index({"ab"});
    EXPECT_TRUE(index.mayOverlap(""));  // a deletion can join "a" and "b"
    EXPECT_TRUE(index.mayOverlap("b"));
    EXPECT_FALSE(index.mayOverlap("cc"));
}

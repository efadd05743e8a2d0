#include "pattern_search.h"

#include <gtest/gtest.h>

#include <random>

using Kernel = kawarin::PatternSearch::Kernel;

// Each kernel must find exactly what a plain search finds, at every alignment and at the very
// end of the text, where the vector loads must not read past it.
class PatternSearchKernel : public testing::TestWithParam<Kernel> {
protected:
    void SetUp() override
    {
        kawarin::PatternSearch::useKernel(GetParam());
        if (kawarin::PatternSearch::kernel() != GetParam())
            GTEST_SKIP() << "the processor lacks this kernel";
    }
    void TearDown() override { kawarin::PatternSearch::useKernel(Kernel::Avx2); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, PatternSearchKernel, testing::Values(Kernel::Scalar, Kernel::Sse2, Kernel::Avx2));

TEST_P(PatternSearchKernel, FindsWhatPlainSearchFinds)
{
    std::mt19937 rng(3);
    const std::string alphabet = "ab\xE3\x81\x82";
    for (int round = 0; round < 3000; ++round) {
        std::string hay, needle;
        const size_t hayLen = rng() % 120, needleLen = 1 + rng() % 5;
        for (size_t i = 0; i < hayLen; ++i)
            hay += alphabet[rng() % alphabet.size()];
        for (size_t i = 0; i < needleLen; ++i)
            needle += alphabet[rng() % alphabet.size()];
        const std::string exact(hay);  // no spare capacity beyond the text
        const kawarin::PatternSearch search(needle);
        for (size_t from = 0; from <= exact.size() + 1; from += 1 + rng() % 7)
            ASSERT_EQ(search.find(exact, from), from > exact.size() ? std::string::npos : exact.find(needle, from))
                << testing::PrintToString(exact) << " / " << testing::PrintToString(needle) << " from " << from;
    }
}

TEST(PatternSearch, EmptyNeedleFindsNothing)
{
    EXPECT_EQ(kawarin::PatternSearch("").find("abc"), std::string::npos);
}

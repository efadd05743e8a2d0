#include <gtest/gtest.h>

#include <random>

#include "boundary_check.h"
#include "charset.h"
#include "reference_rule.h"

using kawarin::Charset;

// The engine decides a boundary by looking back from it; the reference reads from the start.
TEST(CharBoundary, AgreesWithReadingFromTheStart)
{
    const std::string alphabet[] = {"a", "\\", "\x83", "\x5C", "\x81", "\xA1", "\xA4", "\x8E",
                                    "\x8F", "\xE3", "\x81\x82", "\xB1", "\xFF", "\xDF", "\x40"};
    std::mt19937 rng(7);
    for (const Charset cs : {Charset::Utf8, Charset::Cp932, Charset::EucJp}) {
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            const int n = static_cast<int>(rng() % 12);
            for (int k = 0; k < n; ++k)
                text += alphabet[rng() % std::size(alphabet)];
            const auto starts = kawarin::reference::charStarts(text, cs);
            for (size_t pos = 0; pos <= text.size(); ++pos)
                ASSERT_EQ(kawarin::isCharBoundary(text, pos, cs), starts[pos])
                    << "charset " << int(cs) << " text " << testing::PrintToString(text) << " pos " << pos;
        }
    }
}

// Each charset's rule read forward character by character finds the starts the reference finds,
// and a place where a line may be cut is a start whatever comes before it.
TEST(CharBoundary, EachRuleReadsTheReferenceStarts)
{
    const std::string alphabet[] = {"a", "\\", "\x83", "\x81", "\xA4", "\x8E", "\x8F", "\xE3", "\x82", "\xB1", "\xFF"};
    std::mt19937 rng(11);
    for (const Charset cs : {Charset::Bytes, Charset::Utf8, Charset::Cp932, Charset::EucJp}) {
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            for (int k = 0, n = static_cast<int>(1 + rng() % 12); k < n; ++k)
                text += alphabet[rng() % std::size(alphabet)];
            const auto starts = kawarin::reference::charStarts(text, cs);
            const kawarin::detail::ByteText bytes{text};
            std::vector<bool> read(text.size() + 1, false);
            for (size_t p = 0; p <= text.size(); p += p < text.size() ? kawarin::detail::characterLength(bytes, p, cs) : 1)
                read[p] = true;
            SCOPED_TRACE("charset " + std::to_string(int(cs)) + " text " + testing::PrintToString(text));
            EXPECT_EQ(read, starts);
            for (size_t cut = 1; cut < text.size(); ++cut) {
                if (!kawarin::detail::surelyStartsAt(text, cut, cs))
                    continue;
                for (const std::string& head : alphabet)
                    EXPECT_TRUE(kawarin::reference::charStarts(head + text, cs)[head.size() + cut]) << "cut " << cut;
            }
        }
    }
}

TEST(CharBoundary, TrailByte5CIsNotABoundary)
{
    // 「ソ」「表」「能」 in CP932 end in 0x5C, the backslash.
    for (const std::string ch : {"\x83\x5C", "\x95\x5C", "\x94\x5C"}) {
        const std::string text = "a" + ch + "b";
        EXPECT_FALSE(kawarin::isCharBoundary(text, 2, Charset::Cp932));
        EXPECT_TRUE(kawarin::isCharBoundary(text, 3, Charset::Cp932));
        EXPECT_TRUE(kawarin::isCharBoundary(text, 2, Charset::Bytes));
    }
    // EUC-JP half-width katakana (SS2) and a JIS X 0212 character (SS3).
    EXPECT_FALSE(kawarin::isCharBoundary("\x8E\xB1", 1, Charset::EucJp));
    EXPECT_FALSE(kawarin::isCharBoundary("\x8F\xB0\xA1", 2, Charset::EucJp));
    EXPECT_TRUE(kawarin::isCharBoundary("\xA4\xA2\xA4\xA4", 2, Charset::EucJp));
    EXPECT_FALSE(kawarin::isCharBoundary("\xA4\xA2\xA4\xA4", 3, Charset::EucJp));
}

// A UTF-8 continuation byte never starts a character, even one that follows no lead byte: so a
// backslash between two of them is no match in UTF-8, as it is in bytes.
TEST(CharBoundary, AStrayUtf8ContinuationByteJoinsTheCharacterBeforeIt)
{
    EXPECT_FALSE(kawarin::isCharBoundary("\x83\\\x83", 2, Charset::Utf8));
    EXPECT_TRUE(kawarin::isCharBoundary("\x83\\\x83", 1, Charset::Utf8));
    EXPECT_TRUE(kawarin::isCharBoundary("\x83\\\x83", 2, Charset::Bytes));
}

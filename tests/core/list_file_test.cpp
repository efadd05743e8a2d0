#include "list_file.h"

#include <gtest/gtest.h>

#include <random>

using kawarin::splitListEntries;
using Entries = std::vector<std::string>;

TEST(ListFile, SplitsEntries)
{
    const struct {
        std::string bytes;
        Entries expected;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},            // a final break makes no extra entry
        {"a\n\n", {"a", ""}},        // but an empty line before it is an entry
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"a\r\rb", {"a", "", "b"}},  // lone CRs each end an entry
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
        {"ab\0cd\ne", {"ab"}},       // the text ends at the first NUL
        {std::string("ab\0cd", 5), {"ab"}},
        {std::string("\0ab", 3), {}},
        {"\xEF\xBB\xBF" "a\nb", {"a", "b"}},  // a UTF-8 BOM is not part of the first entry
        {"\xEF\xBB\xBF", {}},
        {"\x83\x5C\n\x95\x5C", {"\x83\x5C", "\x95\x5C"}},  // bytes are kept as they are
        // Lines longer than the sixteen bytes looked at together, breaks on either side of them
        {"0123456789abcdefXYZ\r\n0123456789abcde\r\nz", {"0123456789abcdefXYZ", "0123456789abcde", "z"}},
        {"0123456789abcdef0123456789abcdef\r", {"0123456789abcdef0123456789abcdef"}},
        {"0123456789abcdef0123456789abcdeZ", {"0123456789abcdef0123456789abcdeZ"}},
        {"0123456789abcde\r\n0123456789abcd\r\r", {"0123456789abcde", "0123456789abcd", ""}},  // CR LF across
        {"0123456789abcde\r0123456789abcde\n\r", {"0123456789abcde", "0123456789abcde", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(splitListEntries(c.bytes), c.expected);
        const bool bom = c.bytes.starts_with("\xEF\xBB\xBF");
        EXPECT_EQ(kawarin::countLines(std::string_view(c.bytes).substr(bom ? 3 : 0)), c.expected.size());
    }
}

// Counting and splitting agree on texts of breaks of every kind, wherever they fall.
TEST(ListFile, CountsTheLinesItSplits)
{
    std::mt19937 rng(5);
    const char bytes[] = {'a', '\r', '\n', '\xE3', '\0'};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (size_t i = 0, n = rng() % 80; i < n; ++i)
            text += bytes[rng() % (round % 2 ? 4 : 5)];
        ASSERT_EQ(kawarin::countLines(text), kawarin::splitLines(text).size()) << testing::PrintToString(text);
    }
    const std::string many(100000, '\n');  // more breaks than a byte counts, at every place
    for (const size_t size : {16 * 255, 16 * 255 + 1, 16 * 256 + 1, 99999})
        EXPECT_EQ(kawarin::countLines(std::string_view(many).substr(0, size)), size);
}

#include "messages.h"

#include <gtest/gtest.h>

using namespace kawarin;
using namespace kawarin::cli;

// Written as the C library converts for a locale: a character its EUC-JP lacks (① is only in
// the vendors' tables) is named by its code point, never written as bytes the locale does not
// define or as a bare '?'.
TEST(Messages, SayWhatTheLocalesCharsetCannotShow)
{
    const struct {
        Encoding charset;
        const char* utf8;
        std::string shown;
    } cases[] = {
        {Encoding::EucJp, "あ①🍣", "\xA4\xA2<U+2460><U+1F363>"},
        {Encoding::Cp932, "あ①🍣", "\x82\xA0\x87\x40<U+1F363>"},
        {Encoding::EucJp, "a\xFF" "b", "a?b"},
        {Encoding::Utf8, "①🍣", "①🍣"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(inCharset(c.utf8, Voice{Language::Japanese, c.charset}), c.shown);
    }
}

#include "progress.h"

#include <gtest/gtest.h>

using kawarin::cli::fitColumns;

TEST(Progress, FitsTheLineToTheTerminalsColumns)
{
    const struct {
        const char* text;
        size_t columns;
        const char* fitted;
    } cases[] = {
        {"book.txt", 20, "book.txt"},
        {"chapters/book.txt", 10, "...ook.txt"},
        {"原稿/第一章.txt", 11, "...一章.txt"},  // wide characters take two columns each
        {"原稿/第一章.txt", 10, "...章.txt"},    // a wide character never straddles the edge
        {"\xB8\xB6\xB9\xC6.txt", 6, "...txt"},  // EUC-JP bytes: one column each
        {"abc", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fitColumns(c.text, c.columns), c.fitted);
    }
}

// Unified diffs line by line: hunks as diff(1) prints them, and the same bytes whether what a
// hunk holds stays in memory or waits in a temporary file.
#include "unified_diff.h"

#include <gtest/gtest.h>

#include <random>

using namespace kawarin::cli;

namespace {

/// One line of a text before and after; `parts` > 1 hands it over in that many calls.
struct LinePair {
    std::string before, after;
    size_t parts = 1;
};

std::string diffOf(const std::vector<LinePair>& lines, bool lastWithoutBreak, size_t bound)
{
    std::string out;
    UnifiedDiff diff("a.txt", "a.txt", [&](std::string_view bytes) { out += bytes; }, bound);
    for (size_t i = 0; i < lines.size(); ++i) {
        const LinePair& line = lines[i];
        const bool last = lastWithoutBreak && i + 1 == lines.size();
        // An unchanged line comes in equal parts; a changed one in any.
        size_t old = 0, now = 0;
        for (size_t part = 1; part < line.parts; ++part) {
            const size_t oldEnd = line.before.size() * part / line.parts;
            const size_t newEnd = line.after.size() * part / line.parts;
            const std::string_view piece = std::string_view(line.after).substr(now, newEnd - now);
            diff.addPart(std::string_view(line.before).substr(old, oldEnd - old), UnifiedDiff::Pieces(&piece, 1));
            old = oldEnd;
            now = newEnd;
        }
        if (last && line.parts > 1) {  // ended by finish(), as a text's last chunk is
            const std::string_view piece = std::string_view(line.after).substr(now);
            diff.addPart(std::string_view(line.before).substr(old), UnifiedDiff::Pieces(&piece, 1));
            break;
        }
        diff.add(std::string_view(line.before).substr(old), std::string_view(line.after).substr(now), last);
    }
    diff.finish();
    return out;
}

std::vector<LinePair> numbered(size_t count, std::initializer_list<size_t> changed)
{
    std::vector<LinePair> lines;
    for (size_t n = 1; n <= count; ++n) {
        std::string line = "l";  // built by appends, which GCC 12 does not wrongly warn about
        line += std::to_string(n);
        lines.push_back({line, line});
    }
    for (const size_t n : changed)
        lines[n - 1].after[0] = 'L';
    return lines;
}

TEST(UnifiedDiff, HunksAsDiffPrintsThem)
{
    const struct {
        const char* what;
        std::vector<LinePair> lines;
        bool lastWithoutBreak;
        std::string diff;
    } cases[] = {
        {"nothing changed", numbered(5, {}), false, ""},
        {"the first line", numbered(5, {1}), false, "--- a.txt\n+++ a.txt\n@@ -1,4 +1,4 @@\n-l1\n+L1\n l2\n l3\n l4\n"},
        {"six unchanged lines between changes: one hunk", numbered(12, {2, 9}), false,
         "--- a.txt\n+++ a.txt\n@@ -1,12 +1,12 @@\n l1\n-l2\n+L2\n l3\n l4\n l5\n l6\n l7\n l8\n-l9\n+L9\n l10\n l11\n"
         " l12\n"},
        {"seven: two hunks", numbered(14, {2, 10}), false,
         "--- a.txt\n+++ a.txt\n@@ -1,5 +1,5 @@\n l1\n-l2\n+L2\n l3\n l4\n l5\n"
         "@@ -7,7 +7,7 @@\n l7\n l8\n l9\n-l10\n+L10\n l11\n l12\n l13\n"},
        {"a run of changes: its old lines, then its new ones", numbered(4, {2, 3}), false,
         "--- a.txt\n+++ a.txt\n@@ -1,4 +1,4 @@\n l1\n-l2\n-l3\n+L2\n+L3\n l4\n"},
        {"the last line, without a break", numbered(3, {3}), true,
         "--- a.txt\n+++ a.txt\n@@ -1,3 +1,3 @@\n l1\n l2\n-l3\n\\ No newline at end of file\n+L3\n"
         "\\ No newline at end of file\n"},
        {"lines in parts", {{"ab", "ab", 2}, {"cd", "xyz", 3}, {"ef", "ef", 2}, {"gh", "GH", 2}}, true,
         "--- a.txt\n+++ a.txt\n@@ -1,4 +1,4 @@\n ab\n-cd\n+xyz\n ef\n-gh\n\\ No newline at end of file\n+GH\n"
         "\\ No newline at end of file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const size_t bound : {size_t{1} << 20, size_t{1}, size_t{3}}) {
            SCOPED_TRACE(bound);
            EXPECT_EQ(diffOf(c.lines, c.lastWithoutBreak, bound), c.diff);
        }
    }
}

// Texts with runs of changes and of unchanged lines of every length, lines short and long,
// some handed over in parts: a bound of a few bytes spills nearly every hunk and line of
// context to a temporary file, and the diff stays the same.
TEST(UnifiedDiff, TheSameBytesWhateverIsHeldInMemory)
{
    std::mt19937 random(29);
    for (int text = 0; text < 40; ++text) {
        SCOPED_TRACE(text);
        std::vector<LinePair> lines;
        const size_t count = random() % 300;
        bool changing = false;
        for (size_t n = 0; n < count; ++n) {
            if (random() % 5 == 0)
                changing = !changing;
            std::string line(random() % 4 == 0 ? random() % 3000 : random() % 8, 'a' + static_cast<char>(n % 26));
            const std::string after = changing ? line + "+" : line;
            lines.push_back({line, after, random() % 6 == 0 ? 1 + random() % 4 : 1});
        }
        const bool lastWithoutBreak = random() % 2 == 0;
        const std::string inMemory = diffOf(lines, lastWithoutBreak, size_t{1} << 20);
        for (const size_t bound : {size_t{1}, size_t{5}, size_t{100}, size_t{4096}})
            EXPECT_EQ(diffOf(lines, lastWithoutBreak, bound), inMemory) << "bound " << bound;
    }
}

}  // namespace

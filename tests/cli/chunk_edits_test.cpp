// What a chunk becomes: the pieces recorded from the engine's changes, and writing them out.
#include "chunk_edits.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "vector_writer.h"

using namespace kawarin::cli;

namespace {

struct Change {
    size_t begin, end;
    std::string line;
};

std::string joined(std::span<const iovec> pieces)
{
    std::string text;
    for (const iovec& piece : pieces)
        text.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
    return text;
}

bool pointsInto(const iovec& piece, std::string_view text)
{
    const auto* data = static_cast<const char*>(piece.iov_base);
    return data >= text.data() && data + piece.iov_len <= text.data() + text.size();
}

TEST(ChunkEdits, PiecesGiveTheNewText)
{
    const std::string longLine(600, 'x');
    struct Case {
        const char* what;
        std::string input;
        std::vector<Change> changes;
        std::string out;
        bool changed;
    } cases[] = {
        {"no change", "a\nb\n", {}, "a\nb\n", false},
        {"first line", "a\nb\n", {{0, 1, "AA"}}, "AA\nb\n", true},
        {"last line without a break", "a\r\nb", {{3, 4, "B"}}, "a\r\nB", true},
        {"a line emptied", "a\nb\nc", {{2, 3, ""}}, "a\n\nc", true},
        {"the same bytes are no change", "a\nb\n", {{2, 3, "b"}}, "a\nb\n", false},
        {"changes around a short line", "a\nb\nc\n", {{0, 1, "A"}, {4, 5, "C"}}, "A\nb\nC\n", true},
        {"changes around a long line", "a\n" + longLine + "\nc\n", {{0, 1, "A"}, {603, 604, "C"}},
         "A\n" + longLine + "\nC\n", true},
        {"empty chunk", "", {}, "", false},
    };
    ChunkEdits edits;  // one for all cases: its memory is reused
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        edits.begin(c.input);
        for (const Change& change : c.changes)
            edits.lineChanged(change.begin, change.end, change.line);
        edits.end();
        EXPECT_EQ(joined(edits.pieces()), c.out);
        EXPECT_EQ(edits.changed(), c.changed);
        for (const iovec& piece : edits.pieces())
            EXPECT_GT(piece.iov_len, 0u);
    }
}

// Untouched text is written from the input itself; between close changes it is copied along,
// so a chunk of many changed lines stays a few pieces.
TEST(ChunkEdits, LongStretchesStayInTheInputShortOnesJoinTheNewLines)
{
    std::string input;
    for (int i = 0; i < 100; ++i)
        input += "change me\nkeep\n";
    const std::string tail(5000, 't');
    input += tail;
    ChunkEdits edits;
    edits.begin(input);
    for (size_t at = 0; at + 1 < input.size() - tail.size(); at += 15)
        edits.lineChanged(at, at + 9, "changed");
    edits.end();
    ASSERT_EQ(edits.pieces().size(), 2u);
    EXPECT_FALSE(pointsInto(edits.pieces()[0], input));
    EXPECT_TRUE(pointsInto(edits.pieces()[1], input));
    EXPECT_EQ(edits.pieces()[1].iov_len, std::string("\nkeep\n").size() + tail.size());
}

// A long new line that the engine hands over is written from its own memory, taken, not
// copied; a short one is copied and left with the engine.
TEST(ChunkEdits, LongHandedOverLinesAreTakenShortOnesCopied)
{
    const std::string input = "a\nb\nc\nd\n";
    std::string longLine(size_t{1} << 20, 'L');
    const char* longBytes = longLine.data();
    std::string shortLine = "S";
    std::string same = "d";
    ChunkEdits edits;
    edits.begin(input);
    edits.takeLine(0, 1, shortLine);
    edits.takeLine(2, 3, longLine);
    edits.lineChanged(4, 5, "C");
    edits.takeLine(6, 7, same);
    edits.end();
    EXPECT_EQ(shortLine, "S");
    EXPECT_TRUE(longLine.empty());
    EXPECT_EQ(same, "d");
    EXPECT_TRUE(joined(edits.pieces()) == "S\n" + std::string(size_t{1} << 20, 'L') + "\nC\nd\n");
    const auto taken = std::find_if(edits.pieces().begin(), edits.pieces().end(),
                                    [&](const iovec& piece) { return piece.iov_base == longBytes; });
    EXPECT_NE(taken, edits.pieces().end());
}

}  // namespace

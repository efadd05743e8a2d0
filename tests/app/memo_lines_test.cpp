/*
 * Checks that a text edit can be read and changed as a list of lines, although its document may be
 * divided into blocks quite differently. MemoLines gives numbered access and collects changes
 * until commit() writes them back, while memoText() and setMemoText() move the whole text out and
 * in. The tests compare these views with each other, with lines split straight from the string,
 * and with a plain edit holding one block per line. The last ones send real keys and mouse clicks
 * to a Memo, where line breaks, copying and selection must fit the same idea of a line.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include "platform/memo.h"
#include "platform/memo_lines.h"
#include "platform/memo_text.h"
#include "substitution.h"

using kawarin::platform::MemoLines;
using kawarin::platform::memoText;

namespace {

std::vector<std::string> linesOf(const MemoLines& lines)
{
    std::vector<std::string> all;
    for (int i = 0; i < lines.count(); ++i)
        all.push_back(lines.line(i));
    return all;
}

}  // namespace

TEST(MemoLines, CountsAsAMemoDoes)
{
    using Lines = std::vector<std::string>;
    // A break ends a line and does not open a new one, so "a" and "a\n" both have one line and
    // "a\n\n" has two, the second empty. The empty text has no lines, while a single break makes
    // one empty line.
    const struct {
        const char* text;
        Lines lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"a\nb", {"a", "b"}},
        {"\n\nb\n", {"", "", "b"}},
        {"置換\nさん ", {"置換", "さん "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QPlainTextEdit memo;
        memo.setPlainText(QString::fromUtf8(c.text));
        const MemoLines lines(memo);
        EXPECT_EQ(lines.count(), static_cast<int>(c.lines.size()));
        EXPECT_EQ(linesOf(lines), c.lines);
    }
}

TEST(MemoLines, AWrappedLineIsOneLine)
{
    QPlainTextEdit memo;
    memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // At 60 pixels the 400 characters have to wrap into many rows, and showing the memo makes that
    // layout real. The rows must not be counted as lines.
    memo.resize(60, 60);
    const std::string longLine(400, 'x');
    memo.setPlainText(QString::fromStdString(longLine + "\ny"));
    memo.show();
    const MemoLines lines(memo);
    EXPECT_EQ(linesOf(lines), (std::vector<std::string>{longLine, "y"}));
}

TEST(MemoLines, WritingALineReplacesOnlyItsTextAndKeepsEveryBreak)
{
    QPlainTextEdit memo;
    memo.setPlainText(QStringLiteral("one\ntwo\n\nfour\n"));
    MemoLines lines(memo);
    lines.setLine(1, "2");
    lines.setLine(2, "三");
    EXPECT_EQ(memoText(memo), QStringLiteral("one\ntwo\n\nfour\n")) << "nothing written before commit";
    lines.commit();
    EXPECT_EQ(memoText(memo), QStringLiteral("one\n2\n三\nfour\n"));
    // The caret comes to stand at 7: "one" and its break take 4 characters, "2" and its break 2,
    // and 三 one more.
    EXPECT_EQ(memo.textCursor().position(), QStringLiteral("one\n2\n三").size()) << "caret behind the line stored last";
    EXPECT_FALSE(memo.document()->isUndoAvailable());
}

namespace {

// What the user sees of a commit, whichever way it writes. The horizontal position is not
// compared: the scroll bar spans the widest line laid out so far, and the two ways lay out
// different blocks by the time the caret is shown (lines grouped in blocks, memo_text.h).
struct Outcome {
    QString text;
    int caret;
    int top;
    // Printed to help with a failure but left out of the comparison.
    int left;
    bool undo;
    bool operator==(const Outcome& o) const
    {
        return text == o.text && caret == o.caret && top == o.top && undo == o.undo;
    }
};

// Lets gtest print an Outcome when two differ. It gives the length of the text, as the text itself
// can run to 300 lines.
std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << o.text.size() << " chars, caret " << o.caret << ", top " << o.top << ", left " << o.left
               << ", undo " << o.undo;
}

// Runs one commit in a fresh memo and records what is left afterwards. The order of `changed`
// matters, because the caret ends behind the line stored last.
Outcome commitOn(const QString& text, const std::vector<int>& changed, MemoLines::Writing writing, int scrolledTo)
{
    kawarin::platform::Memo memo;
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    memo.resize(200, 120);
    memo.show();
    kawarin::platform::setMemoText(memo, text);
    memo.appendPlainText(QString());  // leaves something to undo
    memo.undo();
    // Scrolled after the text is set, since the range of the bars comes from that text and a value
    // outside it is clamped.
    memo.verticalScrollBar()->setValue(scrolledTo);
    memo.horizontalScrollBar()->setValue(scrolledTo);
    MemoLines lines(memo);
    for (const int index : changed)
        lines.setLine(index, "置換 " + lines.line(index) + " 置換");
    lines.commit(writing);
    // Lets pending layout and scroll events finish, so that the values read next are the final
    // ones.
    QApplication::processEvents();
    return {memoText(memo), memo.textCursor().position(), memo.verticalScrollBar()->value(),
            memo.horizontalScrollBar()->value(), memo.document()->isUndoAvailable()};
}

}  // namespace

TEST(MemoLines, WritingTheWholeTextEndsAsWritingEachLine)
{
    QString many;
    // The x part grows from 0 to 39 characters and starts again, which gives lines of different
    // widths.
    for (int i = 0; i < 300; ++i)
        many += QStringLiteral("line %1 %2\n").arg(i).arg(QString(i % 40, QLatin1Char('x')));
    const struct {
        const char* name;
        QString text;
        std::vector<int> changed;
        int scrolledTo;
    } cases[] = {
        {"every line, view at the top", many, {}, 0},
        {"the last line stored is above the view", many, {3, 10, 5}, 200},
        {"the last line stored is below the view", many, {250, 299, 20}, 30},
        {"a text without a final break", QStringLiteral("a\nb\nc"), {0, 2}, 0},
        {"empty lines", QStringLiteral("\n\n\n"), {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> changed = c.changed;
        if (changed.empty())
            for (int i = 0; i < 300; ++i)
                changed.push_back(i);
        // Writing line by line serves as the reference. Since equality includes the undo state,
        // the check on `each` below holds for the whole-text way too.
        const Outcome each = commitOn(c.text, changed, MemoLines::Writing::EachLine, c.scrolledTo);
        EXPECT_EQ(commitOn(c.text, changed, MemoLines::Writing::Whole, c.scrolledTo), each);
        EXPECT_FALSE(each.undo);
    }
}

TEST(MemoLines, LongLinesAreReadAndWrittenWhole)
{
    QPlainTextEdit memo;
    // The searched word sits behind 10000 other characters, so a reader that cut long lines short
    // would lose it and nothing would be replaced.
    const std::string longLine = std::string(10000, 'a') + "end";
    memo.setPlainText(QString::fromStdString(longLine));
    MemoLines lines(memo);
    ASSERT_EQ(lines.line(0), longLine);
    kawarin::VectorLineList search({"end"}), replace({"終"});
    // Works on the collected lines; the memo itself changes at the commit that follows.
    kawarin::SubstituteLines(lines, search, replace, kawarin::Charset::Utf8);
    lines.commit();
    EXPECT_EQ(memoText(memo), QString::fromStdString(std::string(10000, 'a') + "終"));
}

TEST(MemoText, KeepsTheFinalBreakAndEveryCharacter)
{
    // U+00A0 is included because Qt's own toPlainText() turns a no-break space into an ordinary
    // one, and memoText() must keep it.
    const char* texts[] = {"", "\n", "a", "a\n", "a\n\nb", "a\u00A0b\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        QPlainTextEdit memo;
        memo.setPlainText(QString::fromUtf8(text));
        EXPECT_EQ(memoText(memo), QString::fromUtf8(text));
    }
}

TEST(Memo, EveryTypedNewLineIsALineOfItsOwn)
{
    kawarin::platform::Memo memo;
    memo.show();
    QTest::keyClicks(&memo, QStringLiteral("a"));
    // Qt normally answers Shift+Return with U+2028, a break inside the same block. Here it has to
    // make a real line, just as Return alone does.
    QTest::keyClick(&memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&memo, QStringLiteral("b"));
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, QStringLiteral("c"));
    EXPECT_EQ(linesOf(MemoLines(memo)), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(memoText(memo), QStringLiteral("a\nb\nc"));
}

TEST(Memo, CopiesPlainTextAsItHoldsIt)
{
    kawarin::platform::Memo memo;
    memo.show();
    memo.setPlainText(QString::fromUtf8("a\u00A0b\n置換\n"));
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    // Plain text must be the one format on offer, so a program that prefers rich text gets the
    // same characters as the others.
    EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_EQ(copied->text(), QString::fromUtf8("a\u00A0b\n置換\n"));
}

namespace {

// The text's lines as the engine reads a list: split at "\n" only, a final break no extra line.
std::vector<std::string> linesByBreaks(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // For "a\n\nb" the breaks at 1 and 2 give "a" and "", and the rest "b" is added after the
    // loop. For "a\n" the start ends up equal to the size, so no empty line follows.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

}  // namespace

// Texts set through setMemoText are grouped into blocks of many lines; the memo's lines, text,
// scroll range and a line edit stay what they are with one block per line.
TEST(MemoText, LinesGroupedIntoBlocksReadAsTheyWereSet)
{
    // Qt shows U+2028 as a line break, but for the lists it is an ordinary character within a
    // line. It can therefore not be taken for the end of a line inside a block.
    const std::string u2028 = "\u2028";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"one break", "\n"},
        {"line breaks only", std::string(5000, '\n')},
        {"short lines, no final break", repeated("x\n", 3000) + "end"},
        {"a line holding U+2028 among short ones", repeated("a\n", 2000) + "b" + u2028 + "c\n" + repeated("d\n", 2000)},
        {"U+2028 first and last", u2028 + "\n" + repeated("\n", 1500) + "e" + u2028},
        {"a line longer than a block", repeated("f\n", 100) + std::string(5000, 'g') + "\n" + repeated("h\n", 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromStdString(c.text);
        kawarin::platform::Memo grouped, plain;
        // Both memos get the same size and wrapping, so a difference in rows can come just from
        // the way the text was set.
        for (kawarin::platform::Memo* memo : {&grouped, &plain}) {
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->resize(200, 120);
            memo->show();
        }
        kawarin::platform::setMemoText(grouped, text);
        plain.setPlainText(text);
        QApplication::processEvents();
        if (c.text.size() > 2000) {
            // Shows that grouping really happens: 5000 breaks make 5001 blocks in the plain memo,
            // so the grouped one may have at most 250. Short texts are left out, as they offer too
            // little to group.
            EXPECT_LT(grouped.document()->blockCount() * 20, plain.document()->blockCount());
        }
        EXPECT_EQ(memoText(grouped), text);
        EXPECT_EQ(linesOf(MemoLines(grouped)), linesByBreaks(c.text));
        // The rows the scroll bar spans, whichever blocks are laid out yet. (A line holding U+2028
        // shows two rows once laid out, one before: not compared.)
        if (c.text.find(u2028) == std::string::npos) {
            EXPECT_EQ(grouped.document()->lineCount(), plain.document()->lineCount());
        }

        MemoLines lines(grouped);
        if (lines.count() < 2)
            continue;
        const int last = lines.count() - 1;
        lines.setLine(last, "置換" + u2028 + "後");  // a line holding U+2028 stays one line
        lines.setLine(1, "二");
        // Writing line by line is chosen because it has to change one line within a block it
        // shares with others, and the neighbours must stay as they were.
        lines.commit(MemoLines::Writing::EachLine);
        std::vector<std::string> expected = linesByBreaks(c.text);
        expected[static_cast<size_t>(last)] = "置換" + u2028 + "後";
        // Set after the last line, in the same order as the edits above, so both sides would agree
        // even if the two indexes were equal.
        expected[1] = "二";
        EXPECT_EQ(linesOf(MemoLines(grouped)), expected);
    }
}

TEST(Memo, ATripleClickSelectsTheLineUnderIt)
{
    kawarin::platform::Memo memo;
    memo.setLineWrapMode(QPlainTextEdit::NoWrap);
    memo.resize(200, 120);
    memo.show();
    kawarin::platform::setMemoText(memo, QStringLiteral("first\nsecond\nthird\n"));
    // With one block per line, selecting the block would look the same as selecting the line, and
    // the test would show nothing.
    ASSERT_EQ(memo.document()->blockCount(), 1) << "the three lines share a block";
    QTextCursor at(memo.document());
    // "first" and its break take positions 0 to 5, so "second" starts at 6 and 8 lies between its
    // "e" and "c".
    at.setPosition(8);  // inside "second"
    const QPoint onSecond = memo.cursorRect(at).center();
    QTest::mouseDClick(memo.viewport(), Qt::LeftButton, {}, onSecond);
    // A press at the same spot right after a double click is what Qt takes as the third click. The
    // selection must then cover the line with its break, not the whole block of three lines.
    QTest::mousePress(memo.viewport(), Qt::LeftButton, {}, onSecond);
    QTest::mouseRelease(memo.viewport(), Qt::LeftButton, {}, onSecond);
    EXPECT_EQ(memoText(*memo.document(), memo.textCursor().selectionStart(), memo.textCursor().selectionEnd()),
              QStringLiteral("second\n"));
}

/*
 * Clicks Button1 of the main window with the mouse and compares the three text lists and the
 * clipboard with what the replacement has to leave. Each test calls fill(), which loads the lists
 * and puts a marker text on the clipboard, so that a pass that copied can be told from one that
 * did not. The window is new for each test, but the clipboard belongs to the application and
 * outlives it, which is why the marker has to be set again.
 */
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "window_fixture.h"

namespace {

const QString untouched = QStringLiteral("(clipboard before the pass)");

class StartCommandTest : public WindowTest {
protected:
    void fill(const char* mainText, const char* searchText, const char* replaceText)
    {
        memo("MainList")->setPlainText(QString::fromUtf8(mainText));
        memo("FList")->setPlainText(QString::fromUtf8(searchText));
        memo("RList")->setPlainText(QString::fromUtf8(replaceText));
        QGuiApplication::clipboard()->setText(untouched);
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
};

}  // namespace

TEST_F(StartCommandTest, SubstitutesTheMainListAndCopiesItsWholeText)
{
    const struct {
        const char* main;
        const char* search;
        const char* replace;
        const char* result;
    } cases[] = {
        {"田中さん\n佐藤さん\n", "さん", "様", "田中様\n佐藤様\n"},
        {"田中さん\n佐藤さん", "さん", "様", "田中様\n佐藤様"},
        {"", "a", "b", ""},
        {"abc\n", "x", "y", "abc\n"},                       // nothing found: copied unchanged
        {"abc\n", "", "y", "abc\n"},                        // empty search list
        {"abc\n", "b", "", "abc\n"},                        // replacement list without text: no pair
        {"abc\n", "b", "\n", "ac\n"},                       // one empty replacement line deletes
        {"ab\nb\n", "a\nb", "b\nc", "cc\nc\n"},             // pairs in list order
        {"ab\n", "a\nb\nc", "x\ny", "xy\n"},                // the longer list's extra line takes no part
        {"aXa\n\naaa", "a", "aa", "aaXa\n\naaaa"},
        {"田中さん、佐藤さん", "さん", "山田さん", "田中山田さん、佐藤山田さん"},
    };
    // The rows share one window, so fill() has to wipe what the row before left in the lists and
    // on the clipboard. In the row with the pairs a to b and b to c, "ab" first becomes "bb", and
    // the second pair then turns that into "cc".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.main);
        fill(c.main, c.search, c.replace);
        click("Button1");
        EXPECT_EQ(textOf(memo("MainList")), QString::fromUtf8(c.result));
        EXPECT_EQ(clipboard(), QString::fromUtf8(c.result));
        EXPECT_EQ(textOf(memo("FList")), QString::fromUtf8(c.search)) << "search list unchanged";
        EXPECT_EQ(textOf(memo("RList")), QString::fromUtf8(c.replace)) << "replacement list unchanged";
    }
}

TEST_F(StartCommandTest, ClearedCheckBoxLeavesTheClipboardAlone)
{
    // The box starts checked, so a single click clears it; the assertion ends the test early if
    // the click did not reach it.
    QTest::mouseClick(part<QCheckBox>("CheckBox1"), Qt::LeftButton);
    ASSERT_FALSE(part<QCheckBox>("CheckBox1")->isChecked());
    fill("a\n", "a", "b");
    click("Button1");
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("b\n"));
    EXPECT_EQ(clipboard(), untouched);
}

TEST_F(StartCommandTest, PressingTwiceAppliesThePairsAgain)
{
    fill("a", "a", "ab");
    click("Button1");
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("ab"));
    click("Button1");
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("abb"));
    EXPECT_EQ(clipboard(), QStringLiteral("abb"));
}

TEST_F(StartCommandTest, PairsByTypedLinesNotByWrappedRows)
{
    // 120 letters are wider than the search list, which wraps them over several rows. Were rows
    // counted instead of lines, q would no longer stand opposite Q.
    const QString longSearch = QString(120, QLatin1Char('x'));
    fill("", "", "");
    memo("MainList")->setPlainText(longSearch + QStringLiteral("\nq\n"));
    memo("FList")->setPlainText(longSearch + QStringLiteral("\nq"));
    memo("RList")->setPlainText(QStringLiteral("L\nQ"));
    click("Button1");
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("L\nQ\n"));
}

TEST_F(StartCommandTest, CaretEndsBehindTheLastReplacedTextAndNothingIsLeftToUndo)
{
    fill("abc\nxyz\nabc\nend\n", "b", "BB");
    click("Button1");
    // The expected position is 13, the end of the last line that changed: behind its c, not
    // directly behind BB. The line "end" has no match and must not pull the caret further.
    EXPECT_EQ(memo("MainList")->textCursor().position(), QStringLiteral("aBBc\nxyz\naBBc").size());
    EXPECT_FALSE(memo("MainList")->document()->isUndoAvailable());
}

/*
 * Drives the main window's list commands through its menu actions, buttons and modal dialogs, and
 * then compares the text of the three lists. A test first fills the lists, then creates a
 * ModalScript holding one answer per expected dialog, and last triggers the command. The script
 * has to exist before the trigger, because a modal dialog blocks the command until something
 * answers it. Afterwards answered() tells how many dialogs really appeared, which catches both a
 * dialog too few and one too many. The tests about ending the program run the real event loop and
 * act from a zero timer inside it.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "window_fixture.h"

namespace {

class ListCommandsTest : public WindowTest {
protected:
    // Stores the bytes as given, with no line break translation, so a test decides the encoding
    // and the breaks. A string literal passed here ends at its first NUL byte. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    /// Picks `path` in the open dialog, checking its title first.
    static ModalScript::Answer choose(const QString& path, const char* title)
    {
        // The path is captured by value because the answer runs long after choose() has returned.
        // The title is kept as a bare pointer, which suits the string literals passed here.
        return [path, title](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(title));
            dialog->selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own accept still runs.
            static_cast<QDialog*>(dialog)->accept();
        };
    }
    static ModalScript::Answer cancel()
    {
        return [](QWidget* modal) {
            ASSERT_NE(qobject_cast<QFileDialog*>(modal), nullptr);
            qobject_cast<QFileDialog*>(modal)->reject();
        };
    }
    // Copies the message out before closing the box, because the box may be gone once the command
    // returns. The string behind the pointer has to outlive the script.
    static ModalScript::Answer closeErrorBox(QString* text)
    {
        return [text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            box->close();
        };
    }
    // Appends the list's own name, so "old " gives "old MainList", "old FList" and "old RList". A
    // text that ended up in the wrong list is then noticed.
    void setLists(const QString& text)
    {
        for (const char* name : {"MainList", "FList", "RList"})
            memo(name)->setPlainText(text + QString::fromLatin1(name));
    }

    QTemporaryDir folder;
};

}  // namespace

TEST_F(ListCommandsTest, OpenLoadsTheChosenFileIntoItsList)
{
    const struct {
        const char* action;
        const char* list;
        const char* title;
    } commands[] = {
        {"M2", "MainList", "メインリストを開く"},
        {"F3", "FList", "検索リストを開く"},
        {"R2", "RList", "置換リストを開く"},
    };
    // CP932 bytes of 一行目 CR LF 二行目 CR LF.
    const QString path = write("list.txt", "\x88\xEA\x8D\x73\x96\xDA\x0D\x0A\x93\xF1\x8D\x73\x96\xDA\x0D\x0A");
    for (const auto& c : commands) {
        SCOPED_TRACE(c.action);
        // Refilled in each round, otherwise the list loaded in the round before would no longer
        // hold its "old" text when it is checked as one of the others.
        setLists(QStringLiteral("old "));
        const ModalScript script({choose(path, c.title)});
        trigger(c.action);
        EXPECT_EQ(script.answered(), 1u);
        EXPECT_EQ(textOf(memo(c.list)), QStringLiteral("一行目\n二行目\n"));
        for (const char* other : {"MainList", "FList", "RList"}) {
            if (QString::fromLatin1(other) != QString::fromLatin1(c.list)) {
                EXPECT_EQ(textOf(memo(other)), QStringLiteral("old ") + QString::fromLatin1(other));
            }
        }
    }
}

// The text has 200 lines so that the scroll bar can really reach 50.
TEST_F(ListCommandsTest, CancelChangesNothingNotEvenTheScrollPosition)
{
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("line %1\n").arg(i);
    memo("MainList")->setPlainText(many);
    memo("MainList")->verticalScrollBar()->setValue(50);
    const ModalScript script({cancel()});
    trigger("M2");
    EXPECT_EQ(script.answered(), 1u);
    EXPECT_EQ(textOf(memo("MainList")), many);
    // Writing the same text back would pass the text check but send the view to the top, so the
    // scroll value is what shows that the list was left alone.
    EXPECT_EQ(memo("MainList")->verticalScrollBar()->value(), 50);
}

// A cancel skips just the list it belongs to: the third dialog still comes and its file is loaded.
// The titles checked in the first and third answer also fix the order of the dialogs.
TEST_F(ListCommandsTest, OpenAllWithTheSecondDialogCancelled)
{
    setLists(QStringLiteral("old "));
    const QString mainFile = write("main.txt", "本文");
    const QString replaceFile = write("replace.txt", "置換");
    const ModalScript script({choose(mainFile, "メインリストを開く"), cancel(),
                              choose(replaceFile, "置換リストを開く")});
    trigger("A2");
    EXPECT_EQ(script.answered(), 3u);
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("本文"));
    EXPECT_EQ(textOf(memo("FList")), QStringLiteral("old FList"));
    EXPECT_EQ(textOf(memo("RList")), QStringLiteral("置換"));
}

// Three commands share one memory of the last choice: F3 picks a path and the second filter, M2 is
// cancelled, and R2 must offer what F3 picked.
TEST_F(ListCommandsTest, TheDialogOffersTheLastChosenPathAndFilterEntry)
{
    const QString path = write("pairs.lst", "a");
    QStringList shownFilters;
    QString offeredFile, offeredFilter, firstFilter;
    const ModalScript script({
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            firstFilter = dialog->selectedNameFilter();
            // The second entry differs from the one the first dialog starts with, so finding it
            // selected later shows that it was remembered.
            dialog->selectNameFilter(dialog->nameFilters().at(1));
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        },
        cancel(),  // a cancel keeps nothing: the next dialog still offers the first choice
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // value(0) gives an empty string when nothing is selected, so the comparison below
            // fails cleanly where an index would abort.
            offeredFile = dialog->selectedFiles().value(0);
            offeredFilter = dialog->selectedNameFilter();
            // The texts are read from the combo box itself, since a dialog can show its filters
            // differently from what nameFilters() returns. The box is found by the object name Qt
            // gives it in its own, non-native dialog.
            for (auto* combo : dialog->findChildren<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < combo->count(); ++i)
                    shownFilters << combo->itemText(i);
            dialog->reject();
        },
    });
    trigger("F3");
    trigger("M2");
    trigger("R2");
    ASSERT_EQ(script.answered(), 3u);
    EXPECT_EQ(firstFilter, QStringLiteral("テキストファイル(*.txt)"));
    EXPECT_EQ(offeredFile, path);
    EXPECT_EQ(offeredFilter, QStringLiteral("リストファイル(*.lst)"));
    EXPECT_EQ(shownFilters, (QStringList{QStringLiteral("テキストファイル(*.txt)"),
                                         QStringLiteral("リストファイル(*.lst)"), QStringLiteral("全て(*.*)")}));
}

TEST_F(ListCommandsTest, ATypedNameThatDoesNotExistFailsAtLoading)
{
    setLists(QStringLiteral("old "));
    const QString missing = folder.filePath(QStringLiteral("typo.txt"));
    QString boxText;
    const ModalScript script({
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The bare name typed below is resolved against the dialog's current folder, so that
            // has to be the test's folder.
            dialog->setDirectory(folder.path());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Real key presses take the route of a user who types a name and presses Return, with
            // the dialog's own checks on it. The next modal must be the program's error box, not a
            // complaint from the dialog.
            QTest::keyClicks(name, QStringLiteral("typo.txt"));
            QTest::keyClick(name, Qt::Key_Return);
        },
        closeErrorBox(&boxText),
    });
    trigger("M2");
    EXPECT_EQ(script.answered(), 2u);
    EXPECT_EQ(boxText, QStringLiteral("ファイル ") + missing + QStringLiteral(" は開けません."));
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("old MainList"));
}

// The two spare cancels are there for the case that the command goes on: its dialogs would be
// answered and counted, giving 4 in place of 2, and the test would not hang.
TEST_F(ListCommandsTest, AFailureInOpenAllEndsTheCommand)
{
    setLists(QStringLiteral("old "));
    QString boxText;
    const ModalScript script({choose(folder.filePath(QStringLiteral("gone.txt")), "メインリストを開く"),
                              closeErrorBox(&boxText), cancel(), cancel()});
    trigger("A2");
    // Gives a dialog that is opened late, from a queued event, the time to appear and be counted.
    QTest::qWait(50);
    EXPECT_EQ(script.answered(), 2u) << "no dialog after the failure";
    EXPECT_FALSE(boxText.isEmpty());
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("old MainList"));
}

TEST_F(ListCommandsTest, AnEmptyFileEmptiesTheList)
{
    memo("RList")->setPlainText(QStringLiteral("x\ny"));
    const ModalScript script({choose(write("empty.txt", ""), "置換リストを開く")});
    trigger("R2");
    EXPECT_EQ(textOf(memo("RList")), QString());
}

TEST_F(ListCommandsTest, NewEmptiesItsListAndClearEqualsNewAll)
{
    const struct {
        const char* command;
        // Which lists must be empty afterwards; the others must keep their text. A1 and Button2
        // have the same three values, which is how the two commands are shown to be equal.
        bool mainEmptied, searchEmptied, replaceEmptied;
    } cases[] = {
        {"M1", true, false, false},
        {"F2", false, true, false},
        {"R1", false, false, true},
        {"A1", true, true, true},
        {"Button2", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        setLists(QStringLiteral("text\n"));
        if (QString::fromLatin1(c.command).startsWith(QLatin1String("Button")))
            click(c.command);
        else
            trigger(c.command);
        EXPECT_EQ(memo("MainList")->toPlainText().isEmpty(), c.mainEmptied);
        EXPECT_EQ(memo("FList")->toPlainText().isEmpty(), c.searchEmptied);
        EXPECT_EQ(memo("RList")->toPlainText().isEmpty(), c.replaceEmptied);
    }
}

TEST_F(ListCommandsTest, ExitAndTheCloseBoxEndTheLoopAtOnceWithCodeZero)
{
    for (const char* command : {"Button3", "X1", "close box"}) {
        SCOPED_TRACE(command);
        // The round before closed the window, so it is shown again here.
        form->show();
        setLists(QStringLiteral("unsaved "));
        // Nothing should be asked, even with text in the lists. Should a box appear after all,
        // this closes it, so the test fails on the count and does not hang.
        const ModalScript script({[](QWidget* modal) { modal->close(); }});
        // The timer fires once exec() is running. Asking the application to quit before that would
        // have no effect, and exec() would then not return.
        QTimer::singleShot(0, [&] {
            const QString name = QString::fromLatin1(command);
            if (name == QLatin1String("X1"))
                trigger(command);
            else if (name == QLatin1String("Button3"))
                click(command);
            else
                form->close();
        });
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_EQ(script.answered(), 0u) << "nothing asked";
    }
}

TEST_F(ListCommandsTest, AHandlerFailureLeavesTheProgramRunning)
{
    QString boxText;
    const ModalScript script({choose(folder.filePath(QStringLiteral("none.txt")), "メインリストを開く"),
                              closeErrorBox(&boxText)});
    // Everything runs inside the event loop, as it does for a user: the load fails, then a
    // substitution of "a" by "b" must still work. The 0 returned by exec() comes from the explicit
    // exit at the end, so the failure itself did not end the loop.
    QTimer::singleShot(0, [&] {
        trigger("M2");  // returns once its error box is closed
        memo("MainList")->setPlainText(QStringLiteral("a"));
        memo("FList")->setPlainText(QStringLiteral("a"));
        memo("RList")->setPlainText(QStringLiteral("b"));
        click("Button1");
        QApplication::exit(0);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(boxText.isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("b"));
}

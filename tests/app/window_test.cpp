/*
 * Compares a newly built main window with tables of what it has to contain, then tries the
 * keyboard on it. The table of controls is matched by position against the children of the client
 * area, and the menu bar is flattened by collectMenu() into rows that are compared with the
 * expected tree as a whole. Parts are looked up by object name through the fixture, so a renamed
 * part shows up as a failed lookup. Each test has its own window, so text typed or focus moved in
 * one does not reach the next.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QScrollBar>

#include "platform/open_dialog.h"
#include "window_fixture.h"

namespace {

// One expected child of the client area. The caption is compared only for buttons and check boxes;
// the other rows leave it empty.
struct Control {
    const char* name;
    const char* kind;
    QRect geometry;  // in the client area
    QString caption;
};

// The order of the rows is part of the expectation: row i is compared with child i of the client
// area. It differs from the tab order, which is listed separately in the test and leaves out the
// picture.
const Control controls[] = {
    {"Image1", "QLabel", {136, 340, 16, 16}, {}},
    {"MainList", "QPlainTextEdit", {0, 0, 473, 265}, {}},
    {"FList", "QPlainTextEdit", {0, 272, 289, 65}, {}},
    {"RList", "QPlainTextEdit", {0, 360, 289, 65}, {}},
    {"Button1", "QPushButton", {296, 360, 177, 65}, QStringLiteral("置換開始")},
    {"CheckBox1", "QCheckBox", {304, 272, 145, 25}, QStringLiteral("クリップボードへコピー")},
    {"Button2", "QPushButton", {296, 304, 89, 49}, QStringLiteral("クリア")},
    {"Button3", "QPushButton", {384, 304, 89, 49}, QStringLiteral("終了")},
};

// The menu tree, depth first: (parent entry, entry, caption); "-" is a separator.
const std::vector<std::vector<std::string>> menuTree = {
    {"MainMenu1", "F1", "ファイル(&F)"},
    {"F1", "N1", "新規作成(&N)"},
    {"N1", "M1", "メインリスト(&M)"},
    {"N1", "F2", "検索リスト(&F)"},
    {"N1", "R1", "置換リスト(&R)"},
    {"N1", "N2", "-"},
    {"N1", "A1", "全て(&A)"},
    {"F1", "N3", "開く(&O)"},
    {"N3", "M2", "メインリスト(&M)"},
    {"N3", "F3", "検索リスト(&F)"},
    {"N3", "R2", "置換リスト(&R)"},
    {"N3", "N4", "-"},
    {"N3", "A2", "全て(&A)"},
    {"F1", "N6", "-"},
    {"F1", "X1", "終了(&X)"},
    {"MainMenu1", "N8", "ヘルプ"},
    {"N8", "H1", "ヘルプ(&H)"},
    {"N8", "N11", "-"},
    {"N8", "P1", "サポートページ(&P)"},
    {"N8", "N12", "作者にメール(&M)"},
    {"N8", "N9", "-"},
    {"N8", "A5", "バージョン情報(&A)"},
};

// Walks the menu depth first and adds one row per entry. The row of an entry goes in before those
// of its submenu, so {"F1", "N1"} is followed by {"N1", "M1"}. An entry that opens a submenu is
// listed under the object name of that submenu, because the rows below it use the same name as
// their parent.
void collectMenu(const QWidget* menu, std::vector<std::vector<std::string>>& out)
{
    for (const QAction* action : menu->actions()) {
        const QMenu* sub = action->menu();
        const QString name = sub != nullptr ? sub->objectName() : action->objectName();
        const QString caption = action->isSeparator() ? QStringLiteral("-") : action->text();
        out.push_back({menu->objectName().toStdString(), name.toStdString(), caption.toStdString()});
        if (sub != nullptr)
            collectMenu(sub, out);
    }
}

}  // namespace

TEST_F(WindowTest, WindowSettings)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("カワリン"));
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(250, 132));
    const QWidget* client = part<QWidget>("ClientArea");
    // The height of the menu bar depends on font and style, so it is measured rather than fixed.
    // With a bar of 20 pixels the client area would start at y 20 and the window would be 475 by
    // 447.
    const int menuHeight = part<QMenuBar>("MainMenu1")->height();
    EXPECT_GT(menuHeight, 0);
    EXPECT_EQ(client->geometry(), QRect(0, menuHeight, 475, 427)) << "client area below the menu bar";
    EXPECT_EQ(form->size(), QSize(475, 427 + menuHeight));
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "fixed size";
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_EQ(form->palette().color(QPalette::Window), form->palette().color(QPalette::Button));
    EXPECT_FALSE(form->windowIcon().isNull());
}

// QFont reports the family that was asked for, while QFontInfo reports the one that was actually
// matched. Both are checked, so the test needs the two IPA fonts installed and chosen in place of
// the requested names.
TEST_F(WindowTest, FontsKeepTheirNamesAndPixelSizesAndRenderWithJapaneseFonts)
{
    const struct {
        const char* control;
        const char* family;
        int pixels;
        const char* rendered;
    } cases[] = {
        {"MainList", "ＭＳ Ｐゴシック", 12, "IPAPGothic"},
        {"CheckBox1", "ＭＳ Ｐゴシック", 12, "IPAPGothic"},
        {"Button2", "ＭＳ Ｐゴシック", 12, "IPAPGothic"},
        {"MainMenu1", "ＭＳ Ｐゴシック", 12, "IPAPGothic"},
        {"Button1", "ＭＳ 明朝", 19, "IPAMincho"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        const QFont font = part<QWidget>(c.control)->font();
        EXPECT_EQ(font.family(), QString::fromUtf8(c.family));
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.rendered));
    }
}

TEST_F(WindowTest, ControlsInCreationAndTabOrder)
{
    QWidget* client = part<QWidget>("ClientArea");
    // Qt lists children in the order they were added. The count is asserted first because the loop
    // uses one index for both lists, and an additional child of any kind fails there.
    const QObjectList children = client->children();
    ASSERT_EQ(children.size(), std::size(controls));
    for (size_t i = 0; i < std::size(controls); ++i) {
        const Control& c = controls[i];
        SCOPED_TRACE(c.name);
        auto* widget = qobject_cast<QWidget*>(children[static_cast<qsizetype>(i)]);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), QString::fromLatin1(c.name)) << "creation order";
        // inherits() also accepts a subclass, so a control may be of a class derived from the one
        // in the table.
        EXPECT_TRUE(widget->inherits(c.kind));
        EXPECT_EQ(widget->geometry(), c.geometry);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), c.caption);
        }
    }
    QWidget* focus = memo("MainList");
    for (const char* next : {"FList", "RList", "Button1", "CheckBox1", "Button2", "Button3", "MainList"}) {
        focus = focus->nextInFocusChain();
        // The focus chain also holds widgets that take no focus and ones that are hidden, and
        // these are stepped over. The list of names ends with MainList again, which shows that the
        // order closes into a ring.
        while (focus->focusPolicy() == Qt::NoFocus || !focus->isVisibleTo(form.get()))
            focus = focus->nextInFocusChain();
        EXPECT_EQ(focus->objectName(), QString::fromLatin1(next)) << "tab order";
    }
}

// Enter presses the push button that holds the focus; in a list it starts a new line.
TEST_F(WindowTest, EnterPressesTheFocusedButtonAndBreaksALineInAList)
{
    for (const char* name : {"Button1", "Button2", "Button3"}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(name) + (key == Qt::Key_Enter ? " keypad Enter" : " Enter"));
            auto* button = part<QPushButton>(name);
            QSignalSpy pressed(button, &QAbstractButton::clicked);
            button->setFocus();
            // Inside the loop, which the exit button ends.
            QTimer::singleShot(0, [&] {
                QTest::keyClick(button, key);
                QApplication::exit(0);
            });
            EXPECT_EQ(QApplication::exec(), 0);
            EXPECT_EQ(pressed.count(), 1);
        }
    }
    // Watches the start button while Enter is typed in the lists; a default button that reacted to
    // the key would be counted here.
    QSignalSpy started(part<QPushButton>("Button1"), &QAbstractButton::clicked);
    for (const char* name : {"MainList", "FList", "RList"}) {
        SCOPED_TRACE(name);
        QPlainTextEdit* list = memo(name);
        list->setPlainText(QStringLiteral("ab"));
        // Puts the caret between a and b, so a new line has to split the text there rather than be
        // added at one end.
        list->moveCursor(QTextCursor::NextCharacter);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(textOf(list), QStringLiteral("a\nb"));
    }
    EXPECT_EQ(started.count(), 0);
}

TEST_F(WindowTest, ListsCheckBoxAndPicture)
{
    const struct {
        const char* name;
        QPlainTextEdit::LineWrapMode wrap;
        Qt::ScrollBarPolicy horizontal;
    } lists[] = {
        {"MainList", QPlainTextEdit::NoWrap, Qt::ScrollBarAlwaysOn},
        {"FList", QPlainTextEdit::WidgetWidth, Qt::ScrollBarAlwaysOff},
        {"RList", QPlainTextEdit::WidgetWidth, Qt::ScrollBarAlwaysOff},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        const QPlainTextEdit* list = memo(l.name);
        EXPECT_TRUE(list->toPlainText().isEmpty());
        EXPECT_EQ(list->lineWrapMode(), l.wrap);
        EXPECT_EQ(list->horizontalScrollBarPolicy(), l.horizontal);
        EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        // With this set, Tab moves on to the next control; otherwise it would be typed into the
        // text and the keyboard could not leave the list that way.
        EXPECT_TRUE(list->tabChangesFocus());
        EXPECT_FALSE(list->isReadOnly());
    }
    EXPECT_TRUE(part<QCheckBox>("CheckBox1")->isChecked());
    const QPixmap picture = part<QLabel>("Image1")->pixmap();
    EXPECT_EQ(picture.size(), QSize(16, 16));
}

TEST_F(WindowTest, MenuTreeWithNamesCaptionsAndAccessKeys)
{
    std::vector<std::vector<std::string>> tree;
    collectMenu(part<QMenuBar>("MainMenu1"), tree);
    EXPECT_EQ(tree, menuTree);
}

TEST_F(WindowTest, OpenDialogStartsWithTheFilterAndNoFile)
{
    const auto* dialog = part<kawarin::platform::OpenDialog>("OpenDialog1");
    // The filter is a flat row of captions and patterns in turn, separated by bars; here it holds
    // three such pairs.
    EXPECT_EQ(dialog->filter(),
              QStringLiteral("テキストファイル(*.txt)|*.txt|リストファイル(*.lst)|*.lst|全て(*.*)|*.*"));
    EXPECT_TRUE(dialog->fileName().isEmpty());
}

// The version dialog, opened from Help › version information of a real main window.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QWindow>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "Version.h"
#include "main.h"

namespace {

// Holds the main window by value, so it outlives TearDown() and is destroyed only with the
// fixture. Tests get the dialog from open() and call settle() after closing it, before they check
// that it is gone.
class VersionDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    void TearDown() override
    {
        // A test may end with its dialog still open or closed but not yet released; both kinds are
        // deleted here while the main window still exists. topLevelWidgets() returns its own list,
        // so deleting a window does not disturb the loop.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<TForm2 *>(window))
                delete window;
    }

    /// Help › version information, as the user picks it.
    TForm2 *open()
    {
        // The search follows trigger() directly, so the command has to return with the dialog
        // already on screen. A dialog that ran its own event loop inside the command would block
        // here.
        form.findChild<QAction *>(QStringLiteral("A5"))->trigger();
        QList<TForm2 *> shown;
        // A dialog that was closed but still waits for its release is a top-level widget too, so
        // only visible ones are counted.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<TForm2 *>(window); dialog && dialog->isVisible())
                shown << dialog;
        EXPECT_EQ(shown.size(), 1);
        // value(0) gives a null pointer for an empty list, and the expectation above does not stop
        // the test, so callers assert on the result before using it.
        return shown.value(0);
    }

    static QPushButton *okButton(TForm2 *dialog)
    {
        return dialog->findChild<QPushButton *>(QStringLiteral("Button1"));
    }

    /// Lets the queued release of a closed dialog happen.
    static void settle()
    {
        // Posted deletions are delivered only when asked for by type or when control returns to
        // the right event loop, and a test body has no running loop. The short wait after it lets
        // events of the window system, such as a change of the active window, arrive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }

    TForm1 form;
};

TEST_F(VersionDialog, WindowSettings)
{
    TForm2 *dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("バージョン情報"));
    EXPECT_EQ(dialog->size(), QSize(314, 158));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    const Qt::WindowFlags flags = dialog->windowFlags();
    // The mask strips the hint bits and leaves the window type, which can then be compared for
    // equality; the hints are tested one by one below.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(dialog->font().pixelSize(), 12);
    EXPECT_EQ(dialog->palette().color(dialog->backgroundRole()),
              dialog->palette().color(QPalette::Button));
    EXPECT_EQ(Form2, dialog);
}

TEST_F(VersionDialog, LabelsAndButton)
{
    struct Row {
        const char *name;
        QString text;
        QPoint pos;
        int pixels;
        bool boldItalic;
    };
    const Row rows[] = {
        {"Label1", QStringLiteral("カワリン"), {16, 16}, 64, true},
        {"Label2", QStringLiteral("-Version 1.0-"), {176, 80}, 19, false},
        {"Label3", QStringLiteral("tolva"), {16, 96}, 16, true},
    };
    TForm2 *dialog = open();
    ASSERT_NE(dialog, nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(row.name));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), row.text);
        EXPECT_EQ(label->pos(), row.pos);
        EXPECT_EQ(label->font().family(), QStringLiteral("ＭＳ 明朝"));
        EXPECT_EQ(label->font().pixelSize(), row.pixels);
        EXPECT_EQ(label->font().bold(), row.boldItalic);
        EXPECT_EQ(label->font().italic(), row.boldItalic);
        // Sized to the caption: nothing of it is cut off.
        EXPECT_GE(label->width(), label->sizeHint().width());
    }
    QPushButton *ok = okButton(dialog);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("O K"));
    EXPECT_EQ(ok->geometry(), QRect(16, 120, 281, 33));
    EXPECT_EQ(ok->font().pixelSize(), 12);
    // O K answers Enter and Space because it holds the focus once the dialog is active.
    EXPECT_TRUE(QTest::qWaitFor([ok] { return QApplication::focusWidget() == ok; }));
}

namespace {

// Counts the pixels whose grey value is below 128, the darker half of the range. Each comparison
// adds 0 or 1 to the sum.
int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

}  // namespace

// The installed mincho fonts have no bold face, and Qt leaves a 64-pixel caption regular.
TEST_F(VersionDialog, BoldCaptionsAreBoldInAFontWithoutABoldFace)
{
    TForm2 *dialog = open();
    ASSERT_NE(dialog, nullptr);
    for (const char *name : {"Label1", "Label3"}) {
        SCOPED_TRACE(name);
        auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        // A second label with the same text, font and size but without bold serves as the measure,
        // so the test needs no fixed pixel count.
        QLabel regular(label->text());
        QFont font = label->font();
        font.setBold(false);
        regular.setFont(font);
        regular.resize(label->size());
        const int bold = darkPixels(label->grab().toImage());
        // Bold has to have over one and a half times the dark pixels: with 200 in the regular
        // label the limit is 300, and 301 is the first count that passes.
        EXPECT_GT(bold, darkPixels(regular.grab().toImage()) * 3 / 2);
        // Nothing of the widened caption is cut at the label's edges.
        const QImage image = label->grab().toImage();
        // Cuts out the rightmost column, one pixel wide; a dark pixel there would mean that a
        // stroke runs into the edge.
        EXPECT_EQ(darkPixels(image.copy(image.width() - 1, 0, 1, image.height())), 0);
    }
}

TEST_F(VersionDialog, PlacedRelativeToMainWindowEachTime)
{
    ASSERT_EQ(form.pos(), QPoint(250, 132));
    // QPointer turns null when the dialog is destroyed, which is how the test sees the release
    // after settle().
    QPointer<TForm2> first = open();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->pos(), QPoint(300, 182));
    EXPECT_EQ(first->frameGeometry().topLeft(), form.frameGeometry().topLeft() + QPoint(50, 50));
    okButton(first)->click();
    settle();
    EXPECT_TRUE(first.isNull());

    // A second position shows that the offset of 50 by 50 is worked out at each opening: 400, 20
    // has to give 450, 70 and not the earlier 300, 182.
    form.move(400, 20);
    TForm2 *second = open();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->pos(), QPoint(450, 70));
}

TEST_F(VersionDialog, EveryWayOfClosingEnablesMainWindowAndDestroysDialog)
{
    const std::pair<const char *, std::function<void(TForm2 *)>> ways[] = {
        {"O K clicked", [](TForm2 *d) { okButton(d)->click(); }},
        {"Enter on O K", [](TForm2 *d) { QTest::keyClick(okButton(d), Qt::Key_Return); }},
        {"Space on O K", [](TForm2 *d) { QTest::keyClick(okButton(d), Qt::Key_Space); }},
        {"close box", [](TForm2 *d) { d->close(); }},
    };
    // The ways run one after another on the same main window, so each also depends on the one
    // before having left it enabled and without a visible dialog.
    for (const auto &[way, closeIt] : ways) {
        SCOPED_TRACE(way);
        QPointer<TForm2> dialog = open();
        ASSERT_FALSE(dialog.isNull());
        EXPECT_FALSE(form.isEnabled());
        EXPECT_TRUE(dialog->isEnabled());

        closeIt(dialog);
        // Checked before settle(), so the main window has to be enabled by the closing itself and
        // not by the later destruction of the dialog.
        EXPECT_TRUE(form.isEnabled());
        EXPECT_FALSE(dialog->isVisible());
        settle();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(QApplication::activeWindow(), &form);
    }
}

// Under a window manager that offers to minimise the dialog, and to restore both windows.
TEST_F(VersionDialog, GoesDownWithTheMainWindowAndTakesTheKeysBack)
{
    QPointer<TForm2> dialog = open();
    ASSERT_FALSE(dialog.isNull());
    // Activation arrives from the window system some time after showing, so the test waits for it
    // before it minimises the dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));

    dialog->showMinimized();
    EXPECT_TRUE(form.isMinimized()) << "the dialog was minimised on its own";

    dialog->showNormal();
    form.showNormal();
    form.windowHandle()->requestActivate();  // as the window manager hands it the focus
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }))
        << "the keys went to the disabled main window";
    // The key goes to whatever widget has the focus, so the dialog closes only if its button got
    // the focus back along with the activation.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(VersionDialog, EscapeLeavesItOpen)
{
    QPointer<TForm2> dialog = open();
    ASSERT_FALSE(dialog.isNull());
    // Escape is sent to the button as well as to the dialog itself, so neither the focused widget
    // nor the window may treat it as a request to close.
    QTest::keyClick(okButton(dialog), Qt::Key_Escape);
    QTest::keyClick(dialog, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(form.isEnabled());
}

TEST_F(VersionDialog, ClosingMainWindowWhileOpenEndsProgram)
{
    ASSERT_NE(open(), nullptr);
    // The timer fires only once exec() is running. Closing the window before that would end no
    // loop, and exec() would then wait for the watchdog.
    QTimer::singleShot(0, &form, &QWidget::close);
    // Should the loop not end by itself, this ends it with a code the check below rejects.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(VersionDialogLifetime, OpenDialogGoesWithTheMainWindow)
{
    // The window is on the heap and outside the fixture so that the test can destroy it while the
    // dialog is still open.
    auto form = std::make_unique<TForm1>();
    form->show();
    form->findChild<QAction *>(QStringLiteral("A5"))->trigger();
    const QPointer<TForm2> dialog = Form2;
    ASSERT_FALSE(dialog.isNull());
    form.reset();
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace

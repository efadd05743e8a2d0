/*
 * Checks the way from a thrown exception to the error box on screen: the text the box shows, its
 * look and modality, and which exceptions raise one. The box is modal, so each test that opens one
 * directly sets up a ModalScript first, whose answer inspects and closes the box while the call
 * under test is still running. The count of answers afterwards tells whether a box appeared at
 * all.
 */
#include <stdexcept>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QFont>
#include <QMessageBox>

#include "platform/error_box.h"
#include "platform/guard.h"
#include "window_fixture.h"

using kawarin::platform::errorBoxText;
using kawarin::platform::guarded;

TEST(ErrorBoxText, FullStopOnlyAfterBytesAboveTheFullStop)
{
    // The last byte decides: above 0x2E a stop is added, so "/" (0x2F) gets one and "-" (0x2D)
    // does not. Japanese characters end in a UTF-8 byte of 0x80 or more, so even "。" is followed
    // by a stop. An empty message stays empty.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"ファイル a.txt は開けません", "ファイル a.txt は開けません."},
        {"文字列の大きさが メモ の制限を越えました", "文字列の大きさが メモ の制限を越えました."},
        {"終わり。", "終わり。."},
        {"ｱ", "ｱ."},               // half-width katakana is a Japanese character too
        {"Error", "Error."},
        {"file a.txt", "file a.txt."},
        {"code 42", "code 42."},
        {"path/", "path/."},        // "/" sorts right after "."
        {"done.", "done."},
        {"really!", "really!"},
        {"what \"", "what \""},
        {"50%", "50%"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"trailing ", "trailing "},
        {"line\n", "line\n"},
        {"tab\t", "tab\t"},
        {"x:", "x:."},
        {"x?", "x?."},
        {"x~", "x~."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorBoxText(c.message), c.shown);
    }
}

TEST(ErrorBox, IsAModalStopBoxWithTheTitleAndOneOkButton)
{
    // The answer copies what it sees into these locals, so the checks after the call need not
    // touch the box again.
    QMessageBox* seen = nullptr;
    QString title, text;
    QMessageBox::Icon icon{};
    int buttons = 0;
    Qt::WindowModality modality{};
    QFont font;
    const ModalScript script({[&](QWidget* modal) {
        seen = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(seen, nullptr);
        title = seen->windowTitle();
        text = seen->text();
        icon = seen->icon();
        buttons = static_cast<int>(seen->buttons().size());
        modality = seen->windowModality();
        font = seen->font();
        EXPECT_NE(seen->button(QMessageBox::Ok), nullptr);
        seen->button(QMessageBox::Ok)->click();
    }});
    kawarin::platform::showErrorBox("ファイル x は開けません");
    // Without an answered box the locals still hold their initial values, so the comparisons below
    // would mean nothing.
    ASSERT_EQ(script.answered(), 1u);
    EXPECT_EQ(title, QStringLiteral("カワリン"));
    EXPECT_EQ(text, QStringLiteral("ファイル x は開けません."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(modality, Qt::ApplicationModal);
    // The forms' font, also with no window of the program active.
    EXPECT_EQ(font.family(), QStringLiteral("ＭＳ Ｐゴシック"));
    EXPECT_EQ(font.pixelSize(), 12);
}

TEST(Guard, ShowsWhatTheBodyThrowsAndLetsTheCallerGoOn)
{
    EXPECT_EQ(errorBoxShownBy([] { guarded([] { throw std::runtime_error("壊れた"); }); }),
              QStringLiteral("壊れた."));
    EXPECT_EQ(errorBoxShownBy([] { guarded([] { throw kawarin::platform::PlatformError("no"); }); }),
              QStringLiteral("no."));
}

TEST(Guard, AnExceptionOfNoStandardKindShowsAnEmptyBox)
{
    // An int carries no message, and the empty text gets no full stop.
    const ModalScript script({[](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString());
        box->close();
    }});
    guarded([] { throw 42; });
    EXPECT_EQ(script.answered(), 1u);
}

TEST(Guard, TheSilentExceptionShowsNothing)
{
    // Should a box come up after all, this closes it, so the test fails on the count instead of
    // waiting for a user.
    const ModalScript script({[](QWidget* modal) { modal->close(); }});
    bool after = false;
    guarded([&] {
        throw kawarin::platform::SilentAbort();
        after = true;
    });
    EXPECT_FALSE(after);
    EXPECT_EQ(script.answered(), 0u);
}

// The window keeps its designed pixels at any pixel density and scale factor. The test run
// window_dpi_192 repeats these tests on a screen forced to 192 dpi with QT_SCALE_FACTOR=2;
// KAWARIN_TEST_DPI tells them which density to expect.
#include <QCheckBox>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include "window_fixture.h"

TEST_F(WindowTest, KeepsItsDesignedPixelsAtAnyDensity)
{
    const int dpi = qEnvironmentVariableIsSet("KAWARIN_TEST_DPI") ? qEnvironmentVariableIntValue("KAWARIN_TEST_DPI") : 96;
    ASSERT_EQ(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), dpi) << "the density was not forced";
    EXPECT_EQ(form->devicePixelRatio(), 1.0);
    EXPECT_EQ(form->size(), QSize(475, 427 + form->menuBar()->height()));

    auto* box = part<QCheckBox>("CheckBox1");
    EXPECT_LE(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box), 16);
    EXPECT_LE(box->sizeHint().width(), box->width()) << "the caption is cut";
    for (const char* name : {"MainList", "FList", "RList"}) {
        SCOPED_TRACE(name);
        const QPlainTextEdit* list = memo(name);
        EXPECT_LE(list->verticalScrollBar()->width(), 17);
        EXPECT_GE(list->viewport()->width(), list->width() - 2 * list->frameWidth() - 17);
        EXPECT_EQ(QFontInfo(list->font()).pixelSize(), 12);
    }
    EXPECT_LE(memo("MainList")->horizontalScrollBar()->height(), 17);
}

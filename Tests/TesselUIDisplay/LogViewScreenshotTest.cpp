// The log view with line counts, an empty tab and the scroll knob over a long log, photographed
// on the display and compared with the reviewed golden image.
#include "Logs/LogWindowView.h"

#include "ScreenshotComparison.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

namespace {

TEST(LogViewScreenshot, MatchesTheReviewedScreenshot)
{
    if (!ScreenshotComparison::available())
        GTEST_SKIP() << ScreenshotComparison::skipReason();

    LogWindowView::Inputs inputs;
    inputs.selection = LogTab::Csound;
    for (int i = 0; i < 80; ++i)
        inputs.csound.append(QStringLiteral("B %1.000 .. %2.000 T %2.000 TT %2.000 M:  0.%3  0.%4")
                                 .arg(i)
                                 .arg(i + 1)
                                 .arg(31 + i % 60)
                                 .arg(28 + i % 70));
    inputs.shell = {QStringLiteral("$ sox take.wav take-mono.wav remix 1"), QStringLiteral("done")};
    inputs.script = {QStringLiteral("started"), QStringLiteral("12 events moved")};
    // The player log stays empty: its tab reads [0].

    LogWindowView view(nullptr);
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setInputs(inputs, {});
    view.setGeometry(0, 0, 560, 320);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.logText()->verticalScrollBar()->setValue(view.logText()->verticalScrollBar()->maximum() / 3);
    QTest::qWait(300);
    ScreenshotComparison::expectMatchesGolden(QRect(0, 0, 560, 320), QStringLiteral("log-view"));

    // The empty tab in the same place.
    inputs.selection = LogTab::Player;
    view.setInputs(inputs, {});
    QTest::qWait(300);
    ScreenshotComparison::expectMatchesGolden(QRect(0, 0, 560, 320), QStringLiteral("log-view-empty-tab"));
}

} // namespace

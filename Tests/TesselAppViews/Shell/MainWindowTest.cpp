/*
 * Checks the main window's title and its Ctrl+Q shortcut on a live, shown window, then the dark
 * palette's lightness and the proxy style's tooltip delays on plain objects that need no window.
 */
#include <Style/TesselDarkPalette.h>
#include <Style/TesselProxyStyle.h>
#include <TesselApp/Shell/Views/TesselMainWindow.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

TEST(MainWindow, TitledTesselAndCtrlQRequestsQuit)
{
    TesselMainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Window shortcuts depend on the active window, so activation is awaited before the key is
    // sent.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tessel"));

    QSignalSpy quit(&window, &TesselMainWindow::quitRequested);
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
}

TEST(MainWindow, DarkPaletteAndToolTipDelay)
{
    const QPalette palette = TesselDarkPalette();
    EXPECT_LT(palette.color(QPalette::Window).lightness(), 80);
    EXPECT_GT(palette.color(QPalette::WindowText).lightness(), 180);
    EXPECT_LT(palette.color(QPalette::Base).lightness(), palette.color(QPalette::Text).lightness());

    TesselProxyStyle style(QStringLiteral("Fusion"));
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
    // Compared with a plain Fusion proxy, so only the wake-up delay may differ.
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolTip_FallAsleepDelay),
        QProxyStyle(QStringLiteral("Fusion")).styleHint(QStyle::SH_ToolTip_FallAsleepDelay));
}

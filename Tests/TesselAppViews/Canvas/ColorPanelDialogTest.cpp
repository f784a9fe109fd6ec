#include <TesselApp/Canvas/Views/ColorPanelDialog.h>

#include <QtTest/QTest>
#include <QtWidgets/QColorDialog>

#include <gtest/gtest.h>

#include <vector>

TEST(ColorPanelDialog, OneSharedPanelReportsToItsLatestClientOnly)
{
    ColorPanelDialog panel;
    ColorPanelBridge::install(&panel);
    EXPECT_EQ(ColorPanelBridge::shared(), &panel);

    std::vector<QColor> first;
    std::vector<QColor> second;
    int firstClosed = 0;
    int secondClosed = 0;

    panel.open(
        QColor(255, 0, 0), [&](const QColor &c) { first.push_back(c); }, [&] { ++firstClosed; });
    QColorDialog *dialog = panel.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->testOption(QColorDialog::NoButtons));
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->currentColor(), QColor(255, 0, 0));
    // Showing the client's colour is no pick.
    EXPECT_TRUE(first.empty());

    // The dialog may report the opacity and the channels one after the other: the last report counts.
    dialog->setCurrentColor(QColor(0, 0, 255, 128));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), QColor(0, 0, 255, 128));
    const std::size_t firstReports = first.size();

    // A new client: the same dialog; the first client's edit is closed once, before the second begins.
    panel.open(
        std::nullopt, [&](const QColor &c) { second.push_back(c); }, [&] { ++secondClosed; });
    EXPECT_EQ(firstClosed, 1);
    EXPECT_EQ(secondClosed, 0);
    EXPECT_EQ(panel.dialog(), dialog);
    EXPECT_EQ(dialog->currentColor(), QColor(0, 0, 255, 128));
    dialog->setCurrentColor(QColor(0, 255, 0));
    EXPECT_EQ(first.size(), firstReports);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), QColor(0, 255, 0));
    const std::size_t secondReports = second.size();

    dialog->close();
    QTest::qWait(10);
    EXPECT_EQ(firstClosed, 1);
    EXPECT_EQ(secondClosed, 1);
    // Closed: nobody hears the panel any more.
    dialog->setCurrentColor(QColor(1, 2, 3));
    EXPECT_EQ(second.size(), secondReports);

    ColorPanelBridge::install(nullptr);
}

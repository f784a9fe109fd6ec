// Windows over full-screen windows, and frames remembered under their name.
#include "Windows/OverFullScreen.h"
#include "Windows/TesselKitSettings.h"
#include "Windows/WindowFrameAutosave.h"

#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

// Bit 7 is the primary flag and bit 8 the auxiliary one. Applying clears the first, sets the
// second and leaves other bits alone: 385 (128 + 256 + 1) becomes 257, and 4 becomes 260.
TEST(OverFullScreen, ApplyTakesPrimaryOutAndPutsAuxiliaryIn)
{
    struct Case
    {
        int before;
        int after;
    };
    const Case cases[] = {
        {0, 1 << 8},
        {1 << 7, 1 << 8},
        {(1 << 7) | (1 << 8) | 1, (1 << 8) | 1},
        {1 << 8, 1 << 8},
        {4, 4 | (1 << 8)},
    };
    for (const Case &c : cases) {
        QWidget window;
        window.setProperty(OverFullScreen::propertyName, c.before);
        // Bit 8 alone does not decide it: 385 carries both flags and must read as not applied.
        // Comparing with 256 works because no other starting value here has bit 8 set and bit 7
        // clear.
        EXPECT_EQ(OverFullScreen::applies(&window), c.before == (1 << 8)) << c.before;
        OverFullScreen::apply(&window);
        // The second call must change nothing, so applying twice gives the same flags as applying
        // once.
        OverFullScreen::apply(&window);
        EXPECT_EQ(window.property(OverFullScreen::propertyName).toInt(), c.after) << c.before;
        EXPECT_TRUE(OverFullScreen::applies(&window));
    }
}

// Each dimension grows to the wanted size, never shrinks, and is capped by the area; then the
// frame moves only if it sticks out. The area ends at 25 + 875 = 900, so a top of 600 with a
// height of 500 would reach 1100 and moves up to 400.
TEST(WindowFrameAutosave, GrowingKeepsTheWindowOnTheVisibleScreen)
{
    const QRect screen(0, 25, 1440, 875); // y-down: the menu bar's 25 points are not available
    struct Case
    {
        const char *what;
        QRect frame;
        QSize wanted;
        // Without an area the frame comes back unchanged and the wanted size is ignored.
        std::optional<QRect> area;
        QRect grown;
    };
    const Case cases[] = {
        {"taller than the screen", {100, 200, 400, 300}, {600, 2000}, screen, {100, 25, 600, 875}},
        {"smaller than the frame", {100, 200, 800, 600}, {400, 300}, screen, {100, 200, 800, 600}},
        {"top kept", {100, 100, 400, 300}, {500, 500}, screen, {100, 100, 500, 500}},
        {"would reach below", {100, 600, 400, 200}, {400, 500}, screen, {100, 400, 400, 500}},
        {"above the area", {100, 0, 400, 200}, {400, 300}, screen, {100, 25, 400, 300}},
        {"wider than the screen", {0, 100, 400, 300}, {3000, 300}, screen, {0, 100, 1440, 300}},
        {"no screen", {100, 200, 400, 300}, {900, 900}, std::nullopt, {100, 200, 400, 300}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowFrameAutosave::grown(c.frame, c.wanted, c.area), c.grown) << c.what;
}

// gtest builds a new fixture for each test, so no remembered frame leaks from one to the next.
// Windows local to a test body are destroyed before TearDown takes the store out.
class FrameAutosaveTest : public ::testing::Test
{
protected:
    void SetUp() override { TesselKitSettings::install(settings); }
    void TearDown() override { TesselKitSettings::install(nullptr); }

    std::shared_ptr<TesselKitSettings> settings = TesselKitSettings::inMemory();
};

TEST_F(FrameAutosaveTest, TheFirstSizeIsUsedOnceAndTheFrameComesBack)
{
    const QString key = QStringLiteral("NSWindow Frame Function Graph");
    {
        QWidget window;
        window.setGeometry(50, 60, 200, 150);
        windowFrameAutosave(&window, QStringLiteral("Function Graph"), QSize(500, 400));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The stored frame is waited for, as it need not be there as soon as the window is
        // exposed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return settings->data(key).has_value(); }));
        EXPECT_EQ(window.size(), QSize(500, 400)) << "grown on the first appearance";
        window.resize(320, 240);
        window.hide();
    }
    {
        QWidget window;
        window.setGeometry(50, 60, 200, 150);
        // This first size differs from both the geometry set above and the remembered 320 by 240,
        // so the final size tells which of the three won.
        windowFrameAutosave(&window, QStringLiteral("Function Graph"), QSize(900, 700));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(320, 240); }))
            << "the remembered frame, not the first size";
    }
    {
        // Without a first size the window keeps its own size, and its frame is still remembered.
        QWidget window;
        window.setGeometry(50, 60, 210, 160);
        windowFrameAutosave(&window, QStringLiteral("Reference"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return settings->data(QStringLiteral("NSWindow Frame Reference")).has_value(); }));
        EXPECT_EQ(window.size(), QSize(210, 160));
    }
}

} // namespace

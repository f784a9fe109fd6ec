// One switch for every tool tip; a widget that carries one still takes every click.
#include "Controls/TesselTooltips.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

class TesselTooltipsTest : public ::testing::Test
{
protected:
    // The switch is shared by the whole process and most of these tests turn it off, so it is
    // turned on again for whichever test runs next.
    void TearDown() override { TesselTooltips::setEnabled(true); }
};

TEST_F(TesselTooltipsTest, TheSwitchAnnouncesOnlyRealChanges)
{
    EXPECT_STREQ(TesselTooltips::didChangeName, "tessel.tooltips.didChange");
    // The spy is connected before the first call, so a signal for setting the value already in
    // force would be counted.
    QSignalSpy spy(&TesselTooltips::shared(), &TesselTooltips::didChange);
    EXPECT_TRUE(TesselTooltips::isEnabled());
    TesselTooltips::setEnabled(true);
    EXPECT_EQ(spy.count(), 0);
    TesselTooltips::setEnabled(false);
    TesselTooltips::setEnabled(false);
    // Two calls with false give one signal, since the second changes nothing.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(TesselTooltips::isEnabled());
    TesselTooltips::setEnabled(true);
    EXPECT_EQ(spy.count(), 2);
}

// Switching off empties the widget's own tool tip, while the text stays in a host object that is a
// child of the widget. Switching on copies the stored text back, including one that was changed in
// the meantime, as Mute to Unmute here.
TEST_F(TesselTooltipsTest, HostsFollowTheSwitchAndKeepTextsChangedWhileItIsOff)
{
    QWidget window;
    auto *first = new QWidget(&window);
    auto *second = new QWidget(&window);
    auto *empty = new QWidget(&window);
    tesselTooltip(first, QStringLiteral("Mute"));
    tesselTooltip(second, QStringLiteral("Solo"));
    tesselTooltip(empty, QString());
    EXPECT_EQ(first->toolTip(), QStringLiteral("Mute"));
    EXPECT_EQ(empty->toolTip(), QString());

    TesselTooltips::setEnabled(false);
    EXPECT_EQ(first->toolTip(), QString());
    EXPECT_EQ(second->toolTip(), QString());
    tesselTooltip(first, QStringLiteral("Unmute"));
    EXPECT_EQ(first->toolTip(), QString()) << "stored, not shown";

    TesselTooltips::setEnabled(true);
    EXPECT_EQ(first->toolTip(), QStringLiteral("Unmute"));
    EXPECT_EQ(second->toolTip(), QStringLiteral("Solo"));
    EXPECT_EQ(empty->toolTip(), QString());
    // A second host would restore its own text on the next switch and compete with the first.
    EXPECT_EQ(first->children().size(), 1) << "a second call replaces the text of the one host";
}

// A button with neither a title nor an accessible name takes its tip as the name; a title or a
// given name prevents that.
TEST_F(TesselTooltipsTest, ASymbolButtonIsNamedByItsTipForAssistiveTools)
{
    QWidget window;
    auto *symbol = new QPushButton(&window);
    auto *titled = new QPushButton(QStringLiteral("Load"), &window);
    auto *named = new QPushButton(&window);
    named->setAccessibleName(QStringLiteral("Play"));
    tesselTooltip(symbol, QStringLiteral("Jump to start"));
    tesselTooltip(titled, QStringLiteral("Load the selected object"));
    tesselTooltip(named, QStringLiteral("Start playback"));
    EXPECT_EQ(symbol->accessibleName(), QStringLiteral("Jump to start"));
    EXPECT_EQ(titled->accessibleName(), QString()) << "its title names it";
    EXPECT_EQ(named->accessibleName(), QStringLiteral("Play")) << "a name given stays";
    TesselTooltips::setEnabled(false);
    // The name Jump to start also came from a tip, so it is replaced. A name taken from a tip
    // therefore has to be told apart from a given one such as Play, which stays.
    tesselTooltip(symbol, QStringLiteral("Stop"));
    EXPECT_EQ(symbol->accessibleName(), QStringLiteral("Stop")) << "named with the tips switched off too";
}

TEST_F(TesselTooltipsTest, ClicksReachTheWidgetUnderItsToolTip)
{
    QPushButton button(QStringLiteral("Play"));
    button.resize(80, 24);
    tesselTooltip(&button, QStringLiteral("Start playback"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(40, 12));
    // The second click is near a corner, so a cover over just the middle or just the edge would
    // show in the count.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(button.childAt(40, 12), nullptr) << "nothing is laid over the widget";
}

} // namespace

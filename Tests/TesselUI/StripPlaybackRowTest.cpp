// The playback row: its menu, settings, switches and badge per inputs, its callbacks, and its colours.
#include "Strips/StripPlaybackRow.h"
#include "Controls/TesselButton.h"
#include "Controls/TesselSmallMenu.h"
#include "Controls/TesselSymbolButton.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The menu puts a "none" entry ahead of these two, so "csound" is found at index 2 of the open
// list.
const QList<PlayerKindOption> kinds{
    {QStringLiteral("midi"), QStringLiteral("MIDI")}, {QStringLiteral("csound"), QStringLiteral("Csound")}};

// Finds the pixel with the highest alpha, and among equals the most saturated one, so a coloured
// stroke wins over a grey one of the same strength. The translucent background keeps the widget's
// own backdrop from being an opaque candidate everywhere.
QColor strongestPixel(QWidget &widget)
{
    widget.setAttribute(Qt::WA_TranslucentBackground);
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > best.alpha() || (c.alpha() == best.alpha() && c.saturation() > best.saturation()))
                best = c;
        }
    return best;
}

// Each case uses a fresh row, so nothing carries over from the case before. An id that is not
// among the kinds shows the dash like no choice at all, but it keeps the settings button, because
// something is selected. A readiness of 0 out of 0 hides the badge just as a missing one does.
TEST(StripPlaybackRow, ShowsWhatItIsHandedIn)
{
    struct Case
    {
        std::optional<QString> selected;
        std::optional<StripReadiness> readiness;
        QString menu;
        bool settings;
        bool badge;
    };
    const Case cases[] = {{std::nullopt, std::nullopt, QStringLiteral("\u2014"), false, false},
        {QStringLiteral("csound"), StripReadiness{5, 5}, QStringLiteral("Csound"), true, true},
        {QStringLiteral("gone"), StripReadiness{0, 0}, QStringLiteral("\u2014"), true, false},
        {QStringLiteral("midi"), StripReadiness{3, 5}, QStringLiteral("MIDI"), true, true}};
    for (const Case &c : cases) {
        StripPlaybackRow row;
        row.setInputs({kinds, c.selected, c.readiness, false, false}, {});
        // isVisible() is false for a child as long as its parent is not shown, so the row has to
        // be shown before the checks.
        row.show();
        EXPECT_EQ(row.kindMenu()->trigger()->text(), c.menu);
        EXPECT_EQ(row.settingsButton()->isVisible(), c.settings);
        EXPECT_EQ(row.badge()->isVisible(), c.badge);
        EXPECT_EQ(row.settingsButton()->toolTip(), c.menu + QStringLiteral(" settings for this strip"));
    }
    EXPECT_EQ(ReadinessBadge::toolTipText({5, 5}), QStringLiteral("All 5 events can be played"));
    EXPECT_EQ(ReadinessBadge::toolTipText({3, 5}),
        QStringLiteral("3 of 5 events can be played \u2014 the rest are missing something their player needs. "
                       "The Player Log says what, per event. Muted events are not counted."));
    EXPECT_EQ(tesselStripPlaybackPanelWidth, 104);
}

// The row only reports presses. What it displays comes from setInputs, so a click must leave the
// mute switch as it was until new inputs arrive.
TEST(StripPlaybackRow, ReportsEachPressOnceAndChangesOnlyWithNewInputs)
{
    StripPlaybackRow row;
    QStringList log;
    StripPlaybackRowCallbacks callbacks{[&log] { log << QStringLiteral("mute"); },
        [&log] { log << QStringLiteral("solo"); },
        [&log](
            const std::optional<QString> &id) { log << QStringLiteral("kind ") + id.value_or(QStringLiteral("none")); },
        [&log] { log << QStringLiteral("settings"); }};
    const StripPlaybackRowInputs inputs{kinds, QStringLiteral("midi"), std::nullopt, false, false};
    row.setInputs(inputs, callbacks);
    row.show();
    QTest::mouseClick(row.muteSwitch(), Qt::LeftButton);
    EXPECT_FALSE(row.muteSwitch()->isActive()) << "until the caller hands in the new state";
    QTest::mouseClick(row.soloSwitch(), Qt::LeftButton);
    QTest::mouseClick(row.settingsButton(), Qt::LeftButton);
    row.kindMenu()->open();
    const QList<QAbstractButton *> entries = row.kindMenu()->list()->findChildren<QAbstractButton *>();
    ASSERT_EQ(entries.size(), 3);
    QTest::mouseClick(entries[2], Qt::LeftButton);
    // The list is looked up again after reopening, so no button pointer from the first opening is
    // used. Entry 0 reports an empty id, which the callback logs as "none".
    row.kindMenu()->open();
    QTest::mouseClick(row.kindMenu()->list()->findChildren<QAbstractButton *>()[0], Qt::LeftButton);
    // Comparing the whole log also checks the order and that no press was reported twice.
    EXPECT_EQ(log,
        (QStringList{QStringLiteral("mute"), QStringLiteral("solo"), QStringLiteral("settings"),
            QStringLiteral("kind csound"), QStringLiteral("kind none")}));
    EXPECT_EQ(row.muteSwitch()->toolTip(), QStringLiteral("Mute this strip"));
    EXPECT_EQ(row.soloSwitch()->toolTip(), QStringLiteral("Solo this strip"));
    EXPECT_EQ(row.kindMenu()->toolTip(), QStringLiteral("Player kind for this strip"));
}

TEST(StripPlaybackRow, SwitchAndBadgeColours)
{
    MuteSoloSwitch mute(QStringLiteral("M"), QColor(255, 69, 58));
    mute.setActive(true);
    // Without a translucent background the grab would be opaque and the 0.85 could not be read
    // from its alpha. QColor::fromRgba keeps that alpha, while the QColor constructor taking a
    // QRgb ignores it.
    mute.setAttribute(Qt::WA_TranslucentBackground);
    // The point (3, 3) is used as a sample of the fill, clear of the letter.
    const QColor red = QColor::fromRgba(mute.grab().toImage().convertToFormat(QImage::Format_ARGB32).pixel(3, 3));
    EXPECT_GT(red.red(), 220);
    EXPECT_LT(red.green(), 90);
    EXPECT_NEAR(red.alphaF(), 0.85, 0.03);
    MuteSoloSwitch solo(QStringLiteral("S"), QColor(255, 214, 10));
    solo.setActive(true);
    const QImage soloImage = [&] {
        solo.setAttribute(Qt::WA_TranslucentBackground);
        return solo.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }();
    const QColor fill = QColor::fromRgba(soloImage.pixel(3, 3));
    EXPECT_NEAR(fill.alphaF(), 0.85, 0.03) << "yellow at 0.85";
    EXPECT_GT(fill.green(), 200);
    // The letter is black while active.
    bool black = false;
    // Glyph shapes differ between fonts, so one dark pixel anywhere in the middle is enough. The
    // yellow fill has a lightness of about (255 + 10) / 2 = 132, far above the limit of 40.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            black = black || QColor::fromRgba(soloImage.pixel(x, y)).lightness() < 40;
    EXPECT_TRUE(black);

    struct Case
    {
        StripReadiness readiness;
        int hue;
    };
    // No playable event gives a red near hue 3, and some but not all give an orange near hue 38.
    const Case cases[] = {{{0, 5}, 3}, {{3, 5}, 38}};
    for (const Case &c : cases) {
        ReadinessBadge badge;
        badge.setReadiness(c.readiness);
        // The badge stands alone with no layout to size it, so it takes its own size hint before
        // its height and pixels are read.
        badge.resize(badge.sizeHint());
        EXPECT_EQ(badge.height(), 16);
        EXPECT_NEAR(strongestPixel(badge).hue(), c.hue, 6);
        EXPECT_EQ(badge.accessibleName(), ReadinessBadge::toolTipText(c.readiness)) << "what assistive tools read";
    }
    ReadinessBadge complete;
    complete.setReadiness({5, 5});
    // A saturation of 0 means a grey without any hue, unlike the two warning colours above.
    EXPECT_EQ(complete.textColour().saturation(), 0) << "secondary when every event plays";
}

} // namespace

// Fitting a top-level window's frame, decorations included, into the screen's free area.
#include <Windows/ScreenFit.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace {

// Both geometry and expected are the inner rectangle without decorations; margins is what the
// decorations add around it on each side.
struct FitCase
{
    const char *what;
    QRect geometry;
    QMargins margins;
    QSize minimum;
    QRect expected;
};

} // namespace

// With margins of 1, 24, 1 and 1, the area of 1600 by 1000 leaves 1598 by 975 starting at (1, 24).
// A window of 900 by 560 that runs off the edges ends up at 1600 - 1 - 900 = 699 and 1000 - 1 -
// 560 = 439. A minimum size wins over the area, and then the top left corner is what stays inside.
TEST(ScreenFit, TheFrameWithItsDecorationsLiesInsideTheFreeArea)
{
    const QRect area(0, 0, 1600, 1000);
    const QMargins titled(1, 24, 1, 1);
    const FitCase cases[] = {
        {"inner size of the whole area: the title bar would push the bottom out", QRect(0, 0, 1600, 1000), titled,
            QSize(1140, 600), QRect(1, 24, 1598, 975)},
        {"placed at the origin with no room for the title bar", QRect(0, 0, 760, 860), titled, QSize(),
            QRect(1, 24, 760, 860)},
        {"runs off the right and bottom edges", QRect(1200, 700, 900, 560), titled, QSize(), QRect(699, 439, 900, 560)},
        {"already inside stays where it is", QRect(100, 100, 420, 160), titled, QSize(), QRect(100, 100, 420, 160)},
        {"a minimum larger than the area keeps the title bar reachable", QRect(300, 300, 1800, 1200), titled,
            QSize(1700, 1100), QRect(1, 24, 1700, 1100)},
        {"no frame known yet", QRect(-20, -10, 500, 300), QMargins(), QSize(), QRect(0, 0, 500, 300)},
    };
    for (const FitCase &fit : cases) {
        const QRect fitted = ScreenFit::fittedGeometry(fit.geometry, fit.margins, area, fit.minimum);
        EXPECT_EQ(fitted, fit.expected) << fit.what;
        // The 2 and 25 are the sums of the titled margins and must change with them. A minimum of
        // 1700 exceeds 1598, so that row cannot lie inside and is left out; an unset QSize is -1
        // by -1 and passes.
        if (fit.minimum.width() <= area.width() - 2 && fit.minimum.height() <= area.height() - 25) {
            EXPECT_TRUE(area.contains(fitted.marginsAdded(fit.margins))) << fit.what;
        }
    }
    // The area starts at x 1600, so the left edge is 1600 + 1, and the height of 860 is cut to 800
    // - 25 = 775.
    const QRect offset(1600, 0, 1280, 800);
    EXPECT_EQ(ScreenFit::fittedGeometry(QRect(0, 0, 760, 860), titled, offset, QSize()), QRect(1601, 24, 760, 775))
        << "a second screen's area is its own";
}

// Below the anchor is tried first, then above, then the area's bottom edge. For the strip, 780 +
// 260 passes 800, so the top is 700 - 260 = 440. Near the right edge, centring gives 1230 - 150 =
// 1080, which is pulled back to 1280 - 300 = 980. For the tall view neither side has 260 free, so
// the top is 800 - 260 = 540.
TEST(ScreenFit, APopoverOpensBelowItsAnchorOrFlipsAboveAndShiftsIntoTheArea)
{
    const QRect area(0, 0, 1280, 800);
    const QSize size(300, 260);
    const struct
    {
        const char *what;
        QRect anchor;
        QRect expected;
    } cases[] = {
        {"room below: centred under the anchor", QRect(400, 100, 200, 20), QRect(350, 120, 300, 260)},
        {"a strip at the bottom: above it", QRect(400, 700, 200, 80), QRect(350, 440, 300, 260)},
        {"near the right edge: shifted left", QRect(1200, 100, 60, 20), QRect(980, 120, 300, 260)},
        {"a tall view with room on neither side: inside the area, over it", QRect(0, 100, 1280, 650),
            QRect(490, 540, 300, 260)},
    };
    for (const auto &popover : cases) {
        const QRect placed = ScreenFit::popoverGeometry(size, popover.anchor, area);
        EXPECT_EQ(placed, popover.expected) << popover.what;
        EXPECT_TRUE(area.contains(placed)) << popover.what;
    }
}

TEST(ScreenFit, GrowingToContentRaisesAFixedSizeWrittenForANarrowerFont)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("A line of text much wider than the size this window was given"));
    layout->addWidget(label);
    // A fixed size sets the minimum and the maximum alike, so growing has to raise both; a maximum
    // left at 120 would hold the window narrow.
    window.setFixedSize(120, 40);
    ScreenFit::growToContent(window);
    EXPECT_GE(window.width(), layout->totalMinimumSize().width());
    EXPECT_GE(window.minimumWidth(), label->minimumSizeHint().width());
    EXPECT_GE(window.maximumWidth(), window.minimumWidth());
    EXPECT_GE(window.height(), 40) << "what fitted stays";
}

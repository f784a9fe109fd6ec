// Grid reference bands, the structure rows and the fold pulse: tables through the functions, frames
// of the pulse at exact times, and pixels read back with grab().
#include "ContainerKinds/FoldPulseView.h"
#include "ContainerKinds/GridReferenceContainerView.h"
#include "ContainerKinds/TreeStructureContainerView.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>

namespace {

using Bands = std::vector<GridReferenceBand>;

// Checks drawing code at three levels: pure functions against small tables, fade values at chosen
// times, and pixels of a rendered view. Views get their data through setInputs together with a
// ContainerGeometry that maps seconds and values to points, so sampling points follow from the
// numbers in each test. Sizes are chosen to make the scale round, such as 100 points a second or
// 100 points a row.
TEST(GridReference, BandsTileTheExtent)
{
    // Without references there are no bands, even though the extent is not empty.
    EXPECT_EQ(gridReferenceBands({}, 100), Bands{});
    EXPECT_EQ(gridReferenceBands({40}, 100), (Bands{{40, 0, 100}}));
    // References are sorted first, and neighbours meet halfway: (100 + 300) / 2 = 200.
    EXPECT_EQ(gridReferenceBands({300, 100}, 400), (Bands{{100, 0, 200}, {300, 200, 400}}));
    // Equal references are not merged. Each midpoint is 5, so the middle band has no width.
    EXPECT_EQ(gridReferenceBands({5, 5, 5}, 10), (Bands{{5, 0, 5}, {5, 5, 5}, {5, 5, 10}}));
}

// Paints onto a transparent image without the DrawWindowBackground flag, so an alpha of 0 means
// the view itself drew nothing there.
QImage rendered(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(GridReference, DarkLightBandsAndRedLines)
{
    GridReferenceContainerView view;
    view.resize(400, 100);
    ContainerGeometry g;
    g.size = QSizeF(400, 100);
    g.pixelsPerSecond = 100;
    // At 100 points a second the references lie at x = 100 and 300 and the bands meet at 200.
    // Pixel 50 is thus inside the first band, 250 inside the second, and 100 on a reference line.
    view.setInputs({3, 1}, GridReferenceAxis::time, g);
    const QImage image = rendered(view);
    EXPECT_EQ(qAlpha(image.pixel(50, 50)), qRound(0.45 * 255));
    EXPECT_EQ(qRed(image.pixel(50, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(250, 50)), qRound(0.3 * 255));
    EXPECT_EQ(qRed(image.pixel(250, 50)), qAlpha(image.pixel(250, 50))); // premultiplied white
    const QRgb line = image.pixel(100, 50);
    EXPECT_GT(qRed(line), qGreen(line) + 60);

    // Unflipped value axis: the first, dark band is at the top.
    ContainerGeometry v;
    v.size = QSizeF(100, 100);
    v.valueWindow = {0, 10};
    view.resize(100, 100);
    // The bands meet at 5, halfway down the view. The rows sampled, 5 and 95, stay clear of the
    // lines at 20 and 80.
    view.setInputs({2, 8}, GridReferenceAxis::value, v);
    const QImage values = rendered(view);
    EXPECT_EQ(qAlpha(values.pixel(50, 5)), qRound(0.45 * 255));
    EXPECT_EQ(qAlpha(values.pixel(50, 95)), qRound(0.3 * 255));

    // Drops the references of a view that has already painted some; nothing of the earlier bands
    // may remain.
    view.setInputs({}, GridReferenceAxis::value, v);
    EXPECT_EQ(qAlpha(rendered(view).pixel(50, 50)), 0);
}

TEST(TreeStructure, RowRectangles)
{
    ContainerGeometry g;
    g.size = QSizeF(200, 400);
    // Four units over 400 points make 100 points a row. Row 0 sits at value -1, the middle of the
    // first 100 points, and an inset of 1 at top and bottom leaves 98.
    g.valueWindow = {-4.5, -0.5};
    EXPECT_EQ(treeStructureRowRect(0, g, 1), QRectF(0, 1, 200, 98));
    EXPECT_EQ(treeStructureRowRect(3, g, 1), QRectF(0, 301, 200, 98));
    EXPECT_GE(treeStructureRowRect(4, g, 1).top(), 400);
    EXPECT_EQ(treeStructureValue(0), -1);
    EXPECT_EQ(treeStructureValue(3), -4);
    ContainerGeometry tall = g;
    // A thousand units over 400 points leave 0.4 a row, less than the two insets, so the height
    // stops at 1 instead of going negative.
    tall.valueWindow = {-1000, 0};
    EXPECT_EQ(treeStructureRowRect(0, tall, 1).height(), 1);
}

TEST(TreeStructure, BoxesInTheirRowsNoBackground)
{
    TreeStructureContainerView view;
    view.resize(200, 400);
    ContainerGeometry g;
    g.size = QSizeF(200, 400);
    g.valueWindow = {-4.5, -0.5};
    g.pixelsPerSecond = 10;
    view.setInputs({}, g);
    EXPECT_EQ(qAlpha(rendered(view).pixel(10, 50)), 0);
    // Each item gives start, duration and row. At 10 points a second the first covers x 0 to 50 in
    // row 0, and the second starts at x = 100 in row 2 with no width of its own.
    view.setInputs({{0, 5, 0}, {10, 0, 2}}, g);
    const QImage image = rendered(view);
    EXPECT_GT(qAlpha(image.pixel(25, 50)), 130); // accent at 0.55
    EXPECT_EQ(qAlpha(image.pixel(25, 150)), 0);
    EXPECT_GT(qAlpha(image.pixel(100, 250)), 0); // zero duration: still one point wide
    EXPECT_EQ(qAlpha(image.pixel(104, 250)), 0);
}

// One hub at second 1, with a leaf before it and a leaf after it. The flag decides which side
// fades out: the leaves when true, the hub when false.
FoldPulse pulse(bool convergent)
{
    return FoldPulse({1, 1, 50, false, {}}, {{0, 0.5, 10, false, {}}, {2, 1, 90, true, {}}}, convergent, {});
}

// One point for each unit of value and 100 points a second, so the view spans four seconds.
ContainerGeometry pulseGeometry()
{
    ContainerGeometry g;
    g.size = QSizeF(400, 100);
    g.valueWindow = {0, 100};
    g.pixelsPerSecond = 100;
    return g;
}

TEST(FoldPulse, FramesAtZeroFadeOutAndEnd)
{
    // The argument picks an end of the fade: false gives the opacity at the start, true the one at
    // the finish.
    EXPECT_EQ(FoldPulseView::departingOpacity(false), 0.95);
    EXPECT_EQ(FoldPulseView::departingOpacity(true), 0);
    EXPECT_EQ(FoldPulseView::arrivingOpacity(false), 0);
    EXPECT_EQ(FoldPulseView::arrivingOpacity(true), 0.95);

    struct Frame
    {
        bool convergent;
        int ms;
        double leaf;
        double hub;
        // A value of -1 marks a frame whose exact travel is not pinned down; it is only checked to
        // be beyond 0.7.
        double travelled;
    };
    // The arriving side rises evenly over 400 ms: 280 / 400 = 0.7, hence 0.95 * 0.7 = 0.665. The
    // departing side is already at 0 by then. The divergent frames are the same with leaf and hub
    // swapped.
    const std::vector<Frame> frames{{true, 0, 0.95, 0, 0}, {true, 280, 0, 0.95 * 0.7, -1}, {true, 400, 0, 0.95, 1},
        {false, 0, 0, 0.95, 0}, {false, 280, 0.95 * 0.7, 0, -1}, {false, 400, 0.95, 0, 1}};
    for (const Frame &f : frames) {
        FoldPulseView view;
        view.resize(400, 100);
        view.setInputs(pulse(f.convergent), pulseGeometry(), 16, {}, {});
        view.show();
        // Sets the time directly, so the frame does not depend on how fast the test runs.
        view.setElapsed(f.ms);
        EXPECT_NEAR(view.leafOpacity(), f.leaf, 1e-9) << f.convergent << " " << f.ms;
        EXPECT_NEAR(view.hubOpacity(), f.hub, 1e-9) << f.convergent << " " << f.ms;
        if (f.travelled >= 0)
            EXPECT_NEAR(view.travelled(), f.travelled, 1e-9);
        else
            EXPECT_GT(view.travelled(), 0.7); // travel goes on past the fade-out
    }
}

TEST(FoldPulse, AnchorRectanglesAndPixels)
{
    FoldPulseView view;
    view.resize(400, 100);
    view.setInputs(pulse(true), pulseGeometry(), 16, {}, {});
    // An item without duration still gets a width of 1.
    EXPECT_EQ(view.rectFor({1, 0, 50, false, {}}).size(), QSizeF(1, 17));
    EXPECT_EQ(view.rectFor({1, 1, 50, true, {}}).height(), 21);

    view.show();
    view.setElapsed(0);
    QImage start = rendered(view);
    // The leaf covers x 0 to 50 and the hub 100 to 200, so their centres are far enough apart to
    // be judged separately.
    const QRectF leaf = view.rectFor(pulse(true).leaves[0]);
    const QRectF hub = view.rectFor(pulse(true).hub);
    EXPECT_GT(qAlpha(start.pixel(leaf.center().toPoint())), 0);
    EXPECT_EQ(qAlpha(start.pixel(hub.center().toPoint())), 0);
    view.setElapsed(400);
    QImage end = rendered(view);
    EXPECT_EQ(qAlpha(end.pixel(leaf.center().toPoint())), 0);
    EXPECT_GT(qAlpha(end.pixel(hub.center().toPoint())), 0);

    // A selection overlay only when it differs from the item fill.
    FoldPulseView same;
    same.resize(400, 100);
    same.setInputs(pulse(true), pulseGeometry(), 16, QColor(Qt::blue), QColor(Qt::blue));
    same.show();
    same.setElapsed(400);
    FoldPulseView selected;
    selected.resize(400, 100);
    selected.setInputs(pulse(true), pulseGeometry(), 16, QColor(Qt::blue), QColor(Qt::red));
    selected.show();
    selected.setElapsed(400);
    // The hub's centre found for the first view holds here too, since these views have the same
    // size and geometry.
    const QPoint c = hub.center().toPoint();
    EXPECT_GT(qBlue(rendered(same).pixel(c)), qRed(rendered(same).pixel(c)));
    EXPECT_GT(qRed(rendered(selected).pixel(c)), qBlue(rendered(selected).pixel(c)));
}

} // namespace

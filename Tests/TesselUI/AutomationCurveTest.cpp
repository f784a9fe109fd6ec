// The automation curve: sample counts, visible segments, hit rectangles, bending, the bounded
// sample cache, the warm-up's reports, and the gestures and pixels of the two roles.
#include "ContainerKinds/AutomationCurveView.h"
#include "Container/ContainerView.h"
#include "Container/VolumeContainerView.h"
#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// A segment takes its progression from its left point, so a shape and exponent given here bend the
// curve from this point to the next. Left out, they stay empty and the segment runs straight.
ContainerEvent point(const QString &id, double start, double value, std::optional<QString> shape = {},
    std::optional<double> exponent = {})
{
    ContainerEvent e;
    e.id = id;
    e.start = start;
    e.value = value;
    e.autoShape = shape;
    e.autoExp = exponent;
    return e;
}

// A stand-in for the object model's easing: the power rule.
double powerEasing(double u, const std::optional<QString> &, double exponent)
{
    // The shape name is ignored, so the exponent alone bends the curve: exponent 2 turns u = 0.5
    // into 0.25.
    return std::pow(u, exponent);
}

TEST(AutomationCurve, SampleCounts)
{
    // Each pair is a span in seconds and the expected number of intervals at 100 points per
    // second: half the width in points, rounded up to a power of two and held between 2 and 1024.
    // A span of 0.06 gives 3, hence 4; 10.24 gives 512 and stays, while 10.26 gives 513 and jumps
    // to 1024.
    const std::vector<std::pair<double, int>> spans{
        {0.1, 8}, {10, 512}, {20, 1024}, {0.01, 2}, {0.04, 2}, {0.06, 4}, {10.24, 512}, {10.26, 1024}, {0, 2}, {-3, 2}};
    for (const auto &[span, count] : spans)
        EXPECT_EQ(automationSampleCount(100, span), count) << span;
    // Infinity lands on the upper limit and NaN on the lower. Both have to be settled before the
    // width becomes an integer, because C++ leaves that conversion undefined for them.
    EXPECT_EQ(automationSampleCount(std::numeric_limits<double>::infinity(), 1), 1024);
    EXPECT_EQ(automationSampleCount(std::numeric_limits<double>::quiet_NaN(), 1), 2);
}

TEST(AutomationCurve, VisibleSegmentsAndOrder)
{
    // Segment i runs from point i to point i + 1, and the result is a half-open range of segment
    // indices. The window 12 to 18 lies inside b to c, which is segment 1, hence {1, 2}; 5 to 25
    // touches all three, hence {0, 3}.
    const ContainerEvents points{point("a", 0, 0), point("b", 10, 0), point("c", 20, 0), point("d", 30, 0)};
    using Range = std::pair<qsizetype, qsizetype>;
    EXPECT_EQ(automationVisibleSegments(points, 12, 18), (Range{1, 2}));
    EXPECT_EQ(automationVisibleSegments(points, 5, 25), (Range{0, 3}));
    EXPECT_EQ(automationVisibleSegments(points, -5, 2), (Range{0, 1}));
    EXPECT_EQ(automationVisibleSegments(points, 35, 40).first, automationVisibleSegments(points, 35, 40).second);
    EXPECT_EQ(automationVisibleSegments({points[0]}, 0, 10), (Range{0, 0}));

    // x and y share a start, so the sort has to be stable: equal starts keep their given order.
    const ContainerEvents shuffled{point("late", 5, 0), point("x", 1, 0), point("y", 1, 0)};
    const ContainerEvents sorted = automationSortedPoints(shuffled);
    EXPECT_EQ(sorted[0].id, "x");
    EXPECT_EQ(sorted[1].id, "y");
    EXPECT_EQ(sorted[2].id, "late");
}

TEST(AutomationCurve, HitRectanglesAndBending)
{
    // The rectangle leaves out 11 points at both ends: 130 - 100 - 22 = 8 wide, from the upper y
    // downwards. A flat segment still gets 8 points of height, and 22 points between the ends
    // leave no width, so there is no rectangle at all.
    EXPECT_EQ(automationSegmentHitRect(100, 40, 130, 20), QRectF(111, 20, 8, 20));
    EXPECT_EQ(automationSegmentHitRect(100, 50, 200, 50), QRectF(111, 50, 78, 8));
    EXPECT_EQ(automationSegmentHitRect(100, 50, 122, 10), std::nullopt);

    struct Bend
    {
        double start;
        double ty;
        bool flipped;
        QString shape;
        bool rising;
        double expected;
    };
    // The exponent is the start value times 10 to the power ty / 100, held between 0.01 and
    // 99.999. Dragging up 100 from 1 gives 0.1 on a rising power segment; a falling one, a rising
    // S-curve or a flipped one turns the direction and gives 10. A start of 0 would stay 0 under
    // any factor, so the lower limit lifts it.
    const std::vector<Bend> bends{{1, -100, false, "power", true, 0.1}, {1, 100, false, "power", true, 10},
        {1, -100, false, "power", false, 10}, {1, -100, false, "sCurve", true, 10}, {1, -100, true, "power", true, 10},
        {1, 300, false, "power", true, 99.999}, {1, -300, false, "power", true, 0.01},
        {0, 0, false, "power", true, 0.01}};
    for (const Bend &b : bends)
        EXPECT_NEAR(automationBentExponent(b.start, b.ty, b.flipped, b.shape, b.rising), b.expected, 1e-9)
            << b.ty << " " << b.shape.toStdString();
}

TEST(AutomationCurve, CacheIsBoundedLeastRecentlyUsedFirst)
{
    SegmentSampleCache cache;
    cache.setCapacity(SegmentSampleCache::capacityFor(1));
    EXPECT_EQ(cache.capacity(), 68u);
    int computed = 0;
    // Counts how often the cache really asks for samples. A key with 1024 intervals has 1025
    // samples, both ends included.
    const auto make = [&](SegmentSampleCache::Sample *out) {
        ++computed;
        std::fill(out, out + 1025, SegmentSampleCache::Sample{0, 0});
    };
    SegmentSampleCache::Key kept{"v", 0, 0, {}, {}, 1, 1, {}, 1024};
    cache.samples(kept, make);
    // A long drag: a new key at every step.
    for (int step = 0; step < 600; ++step) {
        SegmentSampleCache::Key k = kept;
        k.bValue = 2 + step;
        cache.samples(k, make);
        // At most ten new keys come between two uses of the kept entry, far fewer than the 68
        // places, so it never becomes the least recently used one. The final count of 601 confirms
        // it: 600 steps and a single fill for the kept key.
        if (step % 10 == 0)
            cache.samples(kept, make); // still in use: stays
    }
    EXPECT_EQ(cache.size(), 68u);
    EXPECT_TRUE(cache.contains(kept));
    SegmentSampleCache::Key old = kept;
    old.bValue = 2;
    EXPECT_FALSE(cache.contains(old));
    EXPECT_EQ(computed, 601);
}

TEST(AutomationCurve, CacheEntriesKeepTheirSamplesAcrossGrowthAndAFailedFill)
{
    SegmentSampleCache cache;
    cache.setCapacity(1000);
    // The last field is the interval count and runs from 2 to 6, so neighbouring entries hold 3 to
    // 7 samples. With unequal lengths, a wrong offset after growth shows up as foreign values or a
    // wrong size.
    const auto keyOf = [](int i) { return SegmentSampleCache::Key{"v", double(i), 0, {}, {}, 1, 1, {}, 2 + i % 5}; };
    const auto fillFor = [](int i) {
        return [i](SegmentSampleCache::Sample *out) {
            for (int k = 0; k <= 2 + i % 5; ++k)
                out[k] = {double(i), double(k)};
        };
    };
    for (int i = 0; i < 700; ++i) // the index doubles several times on the way
        cache.samples(keyOf(i), fillFor(i));
    const auto never = [](SegmentSampleCache::Sample *) { FAIL() << "computed again"; };
    for (int i : {0, 1, 17, 355, 699}) {
        const SegmentSampleCache::Samples s = cache.samples(keyOf(i), never);
        ASSERT_EQ(s.size(), std::size_t(3 + i % 5));
        EXPECT_EQ(s.front(), SegmentSampleCache::Sample(i, 0));
        EXPECT_EQ(s.back(), SegmentSampleCache::Sample(i, 2 + i % 5));
    }
    // An easing that throws leaves nothing behind, and the next fill of the key is stored.
    EXPECT_THROW(cache.samples(keyOf(700), [](SegmentSampleCache::Sample *) { throw std::runtime_error("easing"); }),
        std::runtime_error);
    // A key may count as stored only after its fill has succeeded, or a later lookup would get
    // samples that were never written.
    EXPECT_EQ(cache.size(), 700u);
    EXPECT_FALSE(cache.contains(keyOf(700)));
    EXPECT_EQ(cache.samples(keyOf(700), fillFor(700)).size(), 3u);
    EXPECT_EQ(cache.size(), 701u);
}

// Puts the calls of all callbacks into one list, so a test can check their order as well as their
// arguments. The callbacks hold a pointer to this object, which must stay alive and in place while
// a view may call them.
struct CurveLog
{
    QStringList log;
    AutomationCurveCallbacks callbacks()
    {
        AutomationCurveCallbacks c;
        c.easing = powerEasing;
        c.onSetProgression = [this](const QString &id, const QString &shape, double e) {
            log << QStringLiteral("set %1 %2 %3").arg(id, shape).arg(e);
        };
        c.onProgressionDragEnded = [this] { log << "bendEnded"; };
        c.onWarmUpProgress = [this](int done, int total) { log << QStringLiteral("warm %1/%2").arg(done).arg(total); };
        c.onWarmUpFinish = [this] { log << "warmed"; };
        c.onPan = [this](double o) { log << QStringLiteral("pan %1").arg(o); };
        c.onPanEnded = [this] { log << "panEnded"; };
        c.onCreate = [this](double t, double v) { log << QStringLiteral("create %1 %2").arg(t).arg(v); };
        return c;
    }
};

// At 100 points per second and 2 points per value unit, the four points sit at (0, 200), (100,
// 180), (200, 100) and (300, 0), with y growing downwards. The last 200 points of width are left
// for the tail.
AutomationCurveInputs curveInputs()
{
    AutomationCurveInputs in;
    in.events
        = {point("p0", 0, 0, QStringLiteral("power"), 2), point("p1", 1, 10), point("p2", 2, 50), point("p3", 3, 100)};
    in.geometry.size = QSizeF(500, 200);
    in.geometry.pixelsPerSecond = 100;
    in.geometry.valueWindow = {0, 100};
    in.automation = QStringLiteral("auto-1");
    in.valueKey = QStringLiteral("value");
    in.segmentColour = Qt::red;
    return in;
}

TEST(AutomationCurveView, WarmUpReportsOnceAndSamplesFollowTheEasing)
{
    CurveLog log;
    AutomationCurveView view(AutomationCurveView::Role::curve);
    view.resize(500, 200);
    view.setInputs(curveInputs(), log.callbacks());
    view.show();
    EXPECT_EQ(log.log, (QStringList{"warm 0/3", "warm 1/3", "warm 2/3", "warm 3/3", "warmed"}));
    log.log.clear();
    // Every segment is cached by now, so a second pass reports neither progress nor a finish.
    view.warmSampleCache();
    EXPECT_TRUE(log.log.isEmpty());

    const auto &s = view.samples(view.sortedPoints()[0], view.sortedPoints()[1]);
    ASSERT_EQ(s.size(), 65u); // 100 pt per second × 1 s ÷ 2 = 50 → 64 intervals
    // Sample 32 of 64 intervals is the middle: 0.5 squared is 0.25, and 0 + 10 × 0.25 = 2.5. The
    // next segment has no exponent and runs straight: 10 + 40 × 0.5 = 30.
    EXPECT_DOUBLE_EQ(s[32].second, 2.5);
    const auto &straight = view.samples(view.sortedPoints()[1], view.sortedPoints()[2]);
    EXPECT_DOUBLE_EQ(straight[32].second, 30);

    // A new automation warms again; without one nothing is drawn or warmed.
    AutomationCurveInputs other = curveInputs();
    other.automation.reset();
    view.setInputs(other, log.callbacks());
    EXPECT_TRUE(log.log.isEmpty());
    QImage empty(500, 200, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // Without DrawWindowBackground the image keeps its transparency, so alpha 0 means that the
    // view painted nothing there. The pixel lies on the tail that the earlier inputs would give.
    view.render(&empty, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(empty.pixel(450, 0)), 0);
}

TEST(AutomationCurveView, CurveAndTailPixels)
{
    CurveLog log;
    AutomationCurveView view(AutomationCurveView::Role::curve);
    view.resize(500, 200);
    view.setInputs(curveInputs(), log.callbacks());
    QImage image(500, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(qRed(image.pixel(450, 0)), 100); // tail at value 100 from x 300 to the edge
    EXPECT_GT(qRed(image.pixel(150, 140)), 100); // the straight segment 10 → 50 at t 1.5: value 30
    EXPECT_EQ(qAlpha(image.pixel(150, 20)), 0);
}

TEST(AutomationCurveView, StripsPaintExactlyWhatOnePathPaints)
{
    // Steep, translucent segments across several strips, some shorter and some longer than a strip:
    // a pixel painted twice where strips or segments meet would come out more opaque.
    AutomationCurveInputs in = curveInputs();
    in.events.clear();
    // The starts don't rise with i: point 3 starts at 2.1 s and point 4 at 0.4 s. The expected
    // path therefore has to go through sortedPoints().
    for (int i = 0; i < 24; ++i)
        in.events << point(
            QString::number(i), i * (0.1 + 0.2 * (i % 4)), (i * 37) % 101, QStringLiteral("power"), 0.3 + (i % 5));
    in.geometry.size = QSizeF(700, 200);
    in.geometry.scrollSeconds = 0.37;
    // Alpha 140 painted twice gives about 203, so an overlap is easy to tell from a single stroke.
    in.segmentColour = QColor(200, 40, 90, 140);
    CurveLog log;
    AutomationCurveView view(AutomationCurveView::Role::curve);
    view.resize(700, 200);
    view.setInputs(in, log.callbacks());
    QImage painted(700, 200, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    view.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);

    QImage expected(700, 200, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(in.segmentColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const ContainerGeometry &g = in.geometry;
        QPainterPath path;
        const ContainerEvents &points = view.sortedPoints();
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            // Taking the view's own samples limits the comparison to the painting.
            const auto &s = view.samples(points.at(i), points.at(i + 1));
            // Each segment is a subpath of one path, which a single drawPath() strokes as a whole:
            // where segments meet or cross, the colour is blended once.
            path.moveTo(g.x(s.front().first), g.y(s.front().second));
            for (std::size_t k = 1; k < s.size(); ++k)
                path.lineTo(g.x(s[k].first), g.y(s[k].second));
        }
        painter.drawPath(path);
        const double xL = g.x(points.constLast().start);
        if (700 > xL)
            painter.drawLine(QPointF(xL, g.y(points.constLast().value)), QPointF(700, g.y(points.constLast().value)));
    }
    int differing = 0;
    int drawn = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 700; ++x) {
            drawn += qAlpha(expected.pixel(x, y)) > 0;
            differing += painted.pixel(x, y) != expected.pixel(x, y);
        }
    // Two empty images would also be equal, so a minimum of drawn pixels is required first.
    EXPECT_GT(drawn, 2000);
    EXPECT_EQ(differing, 0);
}

// Mended: a lane with no segment (no point, or one) gave every click to its hit layer, which handed
// it to the lane instead of the point cards' canvas beneath: the first point could not be made.
TEST(AutomationCurveView, ALaneWithoutASegmentLeavesItsClicksToTheCanvas)
{
    for (const qsizetype points : {0, 1, 4}) {
        AutomationCurveInputs curve = curveInputs();
        curve.events = curve.events.mid(0, points);
        ContainerInputs cards;
        cards.events = curve.events;
        cards.geometry = curve.geometry;
        cards.config.barHeight = 8;
        ContainerRecorder recorder;
        VolumeContainerView lane;
        lane.resize(500, 200);
        lane.setInputs(cards, recorder.callbacks());
        CurveLog log;
        auto *gestures = new AutomationCurveView(AutomationCurveView::Role::gestures, &lane);
        gestures->setGeometry(lane.rect());
        gestures->setInputs(curve, log.callbacks());
        gestures->raise();
        lane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&lane));
        // On the second segment's hit area of the four points, far from any card.
        // Through the window, as the pointer does: the widget on top at the point takes it.
        QTest::mouseDClick(lane.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        if (points == 4) {
            // The click at (150, 150) gives t = 1.5 and value (200 - 150) / 2 = 25: the pointer's
            // height, not the curve's value of 30 there.
            EXPECT_TRUE(log.log.contains("create 1.5 25")) << log.log.join(", ").toStdString();
            EXPECT_FALSE(recorder.edits().contains("ended New Event"));
        } else {
            EXPECT_TRUE(recorder.edits().contains("ended New Event"))
                << points << " points: " << recorder.edits().join(", ").toStdString();
        }
    }
}

TEST(AutomationCurveView, GesturesOnTheHitAreas)
{
    CurveLog log;
    AutomationCurveInputs in = curveInputs();
    in.geometry.scrollSeconds = 0;
    AutomationCurveView view(AutomationCurveView::Role::gestures);
    view.resize(500, 200);
    view.setInputs(in, log.callbacks());
    ASSERT_EQ(view.hitAreas().size(), 3);
    EXPECT_EQ(view.hitAreas()[0].rect, QRectF(11, 180, 78, 20));
    EXPECT_TRUE(view.mask().contains(QPoint(50, 190)));
    EXPECT_FALSE(view.mask().contains(QPoint(5, 199))); // the point card stays reachable

    const MenuEntries menu = view.segmentMenu(1);
    ASSERT_EQ(menu.size(), 5);
    EXPECT_EQ(menu[4].title, "S-Curve (steep)");
    menu[4].action();
    EXPECT_EQ(log.log.takeLast(), "set p1 sCurve 6");

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    EXPECT_EQ(log.log.takeLast(), "create 1.5 25");

    // Bend the rising segment 1 (exponent absent → 1): up 100 pt gives 0.1.
    const QPointF start(150, 150);
    view.segmentDragChanged(1, start, start + QPointF(0, -100), Qt::ControlModifier);
    view.segmentDragEnded();
    // The whole log is compared, so the double-click before must not have started a bend or a pan
    // of its own.
    EXPECT_EQ(log.log, (QStringList{"set p1 power 0.1", "bendEnded"}));
    log.log.clear();

    // Alt pans; Alt with Ctrl bends after one pan end.
    view.segmentDragChanged(1, start, start + QPointF(0, 50), Qt::AltModifier);
    // The bend counts the whole way from the start, not from the change of modifier: 60 points
    // give 10^0.6 = 3.98107, where the last 10 alone would give 1.26. The pan before it was 50
    // points at 2 points per unit, hence 25.
    view.segmentDragChanged(1, start, start + QPointF(0, 60), Qt::AltModifier | Qt::ControlModifier);
    view.segmentDragEnded();
    EXPECT_EQ(log.log, (QStringList{"pan 25", "panEnded", "set p1 power 3.98107", "bendEnded"}));
    log.log.clear();
    // Without Alt or Ctrl the drag is neither a pan nor a bend, and its end is not reported
    // either.
    view.segmentDragChanged(1, start, start + QPointF(0, 60), Qt::NoModifier);
    view.segmentDragEnded();
    EXPECT_TRUE(log.log.isEmpty());
}

} // namespace

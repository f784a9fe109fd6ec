// The master fader: its law and texts, dragging that follows the pointer, the double-click reset,
// the live position that hides outside changes, and the short column.
#include "Meters/MasterFaderView.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A fader bound to a gain variable that a test can also change behind its back. Only what the view
// writes goes into written, which keeps the two sources apart. The binding and the clock point
// back at this object, so it must stay where it was built.
struct Fader
{
    float gain = 1;
    std::vector<float> written;
    double time = 1000;
    std::unique_ptr<MasterFaderView> view;

    explicit Fader(int height = 200, float initial = 1)
        : gain(initial)
    {
        view = std::make_unique<MasterFaderView>(MasterFaderView::GainBinding{[this] { return gain; },
            [this](float value) {
                gain = value;
                written.push_back(value);
            }});
        view->setClock([this] { return time; });
        view->resize(int(MasterFaderView::width), height);
    }

    // thumbCenterY counts from the top of the track, so the track's own offset is added to get
    // view coordinates. The point is worked out afresh on each call and moves with the gain; a
    // drag that needs its starting point has to keep a copy.
    QPointF thumb() const
    {
        const QRectF track = view->trackColumn();
        return QPointF(track.center().x(), track.top() + view->thumbCenterY());
    }
    double travel() const { return view->travel(); }

    // Delivers the event straight to the view and returns once it is handled, so the view need not
    // be shown. Positions keep their fractions, which the half-pixel and sixth-of-the-travel moves
    // depend on.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void move(QPointF at) { send(QEvent::MouseMove, at, Qt::LeftButton); }
    // No button is held any more: Qt reports the state after the event, and for a release that
    // excludes the button let go.
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::NoButton); }
    void click(QPointF at)
    {
        press(at);
        release(at);
    }
};

TEST(MasterFaderView, TheLawMapsPositionsAndDecibelsThroughTheAnchors)
{
    // The seven anchors stand a sixth apart, at −72, −48, −24, −12, −6, 0 and +6 dB, with straight
    // lines between them. 0.75 is halfway from 4/6 to 5/6 and gives −3; 0.25 is halfway from 1/6
    // to 2/6 and gives −36. Values beyond the ends are clamped.
    EXPECT_DOUBLE_EQ(MasterFaderView::dBForPosition(0.75), -3);
    EXPECT_DOUBLE_EQ(MasterFaderView::positionForDB(-36), 0.25);
    EXPECT_DOUBLE_EQ(MasterFaderView::dBForPosition(-1), -72);
    EXPECT_DOUBLE_EQ(MasterFaderView::dBForPosition(2), 6);
    EXPECT_DOUBLE_EQ(MasterFaderView::positionForDB(12), 1);
    EXPECT_DOUBLE_EQ(MasterFaderView::positionForDB(0), 5.0 / 6);
    // The logarithm of 0 is not finite, and 1e-8 would be −160 dB; both are raised to −72. Upwards
    // there is no such limit here: a gain of 4 gives 12.04, and only the position stops at 1.
    EXPECT_EQ(MasterFaderView::dBForGain(0), -72);
    EXPECT_EQ(MasterFaderView::dBForGain(1e-8f), -72);
    EXPECT_NEAR(MasterFaderView::dBForGain(4), 12.04, 0.01);

    struct Case
    {
        double dB;
        const char *text;
    };
    // The sign follows the rounded value: 0.04 becomes a plain 0.0, while 0.06 becomes +0.1.
    for (const Case &c : std::vector<Case>{{-72, "\u2212\u221E"}, {-80, "\u2212\u221E"}, {0.04, "0.0"}, {0.06, "+0.1"},
             {6, "+6.0"}, {-3, "-3.0"}, {0, "0.0"}})
        EXPECT_EQ(MasterFaderView::formattedLevel(c.dB), QString::fromUtf8(c.text)) << c.dB;

    QStringList scale;
    for (const auto &label : MasterFaderView::tickLabels())
        scale << label.sign + label.magnitude;
    EXPECT_EQ(scale.join(u' '), QStringLiteral("\u2212\u221E \u221248 \u221224 \u221212 \u22126 0 +6"));
}

TEST(MasterFaderView, ExtremeGainsShowAtTheEnds)
{
    struct Case
    {
        float gain;
        double position;
        const char *text;
    };
    // The text goes with the position shown, not with the gain: 4 is about +12 dB but reads +6.0,
    // the top of the scale.
    for (const Case &c :
        std::vector<Case>{{4, 1, "+6.0"}, {0, 0, "\u2212\u221E"}, {1e-8f, 0, "\u2212\u221E"}, {1, 5.0 / 6, "0.0"}}) {
        Fader fader(200, c.gain);
        EXPECT_DOUBLE_EQ(fader.view->displayedPosition(), c.position) << c.gain;
        EXPECT_EQ(fader.view->valueText(), QString::fromUtf8(c.text)) << c.gain;
    }
}

TEST(MasterFaderView, DraggingFollowsThePointerAndWritesOnEveryMove)
{
    Fader fader(200, 1);
    const QPointF start = fader.thumb();
    const double travel = fader.travel();
    ASSERT_GT(travel, 100);
    fader.press(start);
    ASSERT_EQ(fader.written.size(), 1u) << "a press is a drag without movement";
    // The value goes from gain to position and back, so it may differ in the last digits.
    EXPECT_NEAR(fader.written[0], 1, 1e-6) << "it rewrites the gain unchanged";

    // Downwards lowers the level. A sixth of the travel is one anchor step, from 0 dB at 5/6 to −6
    // dB at 4/6.
    fader.move(start + QPointF(0, travel / 6));
    EXPECT_NEAR(fader.view->displayedPosition(), 4.0 / 6, 1e-9);
    EXPECT_NEAR(MasterFaderView::dBForGain(fader.gain), -6, 1e-4);
    EXPECT_NEAR(fader.thumb().y(), start.y() + travel / 6, 1e-9) << "the thumb stays under the pointer";

    // Aims a whole travel above the start, beyond the end; the position stops at 1, and 10^(6 /
    // 20) = 1.9953.
    fader.move(start - QPointF(0, travel));
    EXPECT_NEAR(fader.gain, 1.9953, 1e-4) << "position 1 is +6 dB";
    fader.move(start + QPointF(0, 2 * travel));
    // The lowest position writes an exact 0; converting −72 dB would leave about 0.00025.
    EXPECT_EQ(fader.gain, 0) << "position 0 is silence";
    EXPECT_EQ(fader.view->valueText(), QStringLiteral("\u2212\u221E"));
    fader.release(start + QPointF(0, 2 * travel));
    // One write for the press and one for each of the three moves; the release adds none.
    EXPECT_EQ(fader.written.size(), 4u);
    EXPECT_FALSE(fader.view->liveDragPosition());

    // The next drag starts from the gain as it is now, changed elsewhere meanwhile.
    fader.time += 10;
    fader.gain = 0.5f;
    fader.press(fader.thumb());
    fader.move(fader.thumb());
    EXPECT_NEAR(fader.gain, 0.5f, 1e-4);
    fader.release(fader.thumb());
}

TEST(MasterFaderView, ADoubleClickResetsToUnityAndAThirdClickStartsAfresh)
{
    Fader fader(200, 0.25f);
    // The style hint is in milliseconds, the test clock in seconds.
    const double interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
    const QPointF at = fader.thumb();
    fader.click(at);
    fader.time += interval / 2;
    // Within the time and about 2.8 pixels away, which still counts as the same spot; the case
    // further down with 3 and 3, about 4.2 pixels, does not.
    fader.click(at + QPointF(2, 2));
    EXPECT_EQ(fader.gain, 1) << "position 5/6 writes exactly 1";
    EXPECT_EQ(fader.view->valueText(), QStringLiteral("0.0"));
    EXPECT_FALSE(fader.view->liveDragPosition()) << "the fader shows the gain it just wrote";

    fader.gain = 0.5f;
    fader.time += interval / 4;
    fader.click(fader.thumb());
    EXPECT_NEAR(fader.gain, 0.5f, 1e-4) << "a third quick click does not reset again";

    struct Case
    {
        double delay;
        QPointF offset;
    };
    // Each case breaks one condition and keeps the other: the first is late but on the spot, the
    // second in time but too far off.
    for (const Case &c : std::vector<Case>{{interval * 1.5, {0, 0}}, {interval / 2, {3, 3}}}) {
        Fader other(200, 0.25f);
        other.click(other.thumb());
        other.time += c.delay;
        other.click(other.thumb() + c.offset);
        EXPECT_NEAR(other.gain, 0.25f, 1e-4) << "too late or too far: no reset";
    }
}

TEST(MasterFaderView, ALivePositionHidesOutsideChangesUntilRelease)
{
    Fader fader(200, 1);
    fader.press(fader.thumb());
    const double held = fader.view->displayedPosition();
    fader.gain = 0.1f;
    // Fired by hand, so the tick count shows directly whether the call was taken up or ignored.
    fader.view->syncTimerFired();
    EXPECT_EQ(fader.view->externalSyncTick(), 0) << "nothing happens while a position is live";
    EXPECT_DOUBLE_EQ(fader.view->displayedPosition(), held);
    fader.release(fader.thumb());
    fader.view->syncTimerFired();
    EXPECT_EQ(fader.view->externalSyncTick(), 1);
    // The release wrote nothing, so the gain of 0.1 set from outside is still there, and 20 ×
    // log10(0.1) = −20 dB.
    EXPECT_NEAR(fader.view->displayedPosition(), MasterFaderView::positionForDB(-20), 1e-6);

    // The timer runs only while the fader is visible.
    fader.view->show();
    EXPECT_TRUE(fader.view->isSyncing());
    fader.view->hide();
    EXPECT_FALSE(fader.view->isSyncing());
}

TEST(MasterFaderView, OnAShortColumnEachPointMovesAWholeUnit)
{
    Fader fader(40, 1);
    // With no room to travel, the position cannot be found by dividing by the travel; one pixel
    // then counts as the full range.
    ASSERT_LE(fader.view->trackColumn().height(), MasterFaderView::thumbHeight);
    const QPointF at = fader.thumb();
    fader.press(at);
    // Half a pixel therefore takes 0.5 off the starting 5/6. A whole pixel either way passes an
    // end and is clamped, to silence below and +6 dB above.
    fader.move(at + QPointF(0, 0.5));
    EXPECT_NEAR(fader.view->displayedPosition(), 5.0 / 6 - 0.5, 1e-9);
    EXPECT_NEAR(fader.thumb().y(), at.y(), 1e-9) << "the thumb stays put";
    fader.move(at + QPointF(0, 1));
    EXPECT_EQ(fader.gain, 0);
    fader.move(at - QPointF(0, 1));
    EXPECT_NEAR(fader.gain, 1.9953, 1e-4);
    fader.release(at);
}

TEST(MasterFaderView, TicksStandWhereTheThumbCentreTakesEachAnchor)
{
    Fader fader(300, 1);
    for (const auto &label : MasterFaderView::tickLabels()) {
        // Turns the tick's position into a gain, from which the view has to find its way back to
        // the same height.
        fader.gain = float(std::pow(10.0, MasterFaderView::dBForPosition(label.position) / 20));
        if (label.position == 0)
            fader.gain = 0;
        // Half a pixel is allowed for a tick placed on a whole pixel, and a little more for the
        // rounding of the float gain.
        EXPECT_NEAR(fader.view->tickY(label.position), fader.view->thumbCenterY(), 0.5 + 1e-3) << label.position;
    }
    EXPECT_EQ(
        fader.view->toolTipText(), QStringLiteral("Master volume \u2014 drag to set, double-click to reset to 0 dB"));
    EXPECT_EQ(fader.view->sizeHint().width(), 62);

    // The grip runs from the selection colour at the bottom to yellow at the top.
    const auto near = [](const QColor &a, const QColor &b) {
        // One step per component is tolerated, as mixing colours rounds to whole numbers.
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
            && std::abs(a.blue() - b.blue()) <= 1;
    };
    EXPECT_TRUE(near(MasterFaderView::gripColour(0), MasterFaderView::selectionColour()));
    EXPECT_TRUE(near(MasterFaderView::gripColour(1), MasterFaderView::yellow()));
    const QColor middle = MasterFaderView::gripColour(0.5);
    EXPECT_TRUE(middle.red() == 255 && middle.green() > 122 && middle.green() < 214) << middle.name().toStdString();
}

} // namespace

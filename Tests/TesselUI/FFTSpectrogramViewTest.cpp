// The spectrogram view on a synchronous executor: when it renders, debounces, keeps its cached
// render, patches columns and drops late results; the colour popover's reports.
#include "ContainerKinds/FFTColourPopover.h"
#include "ContainerKinds/FFTContainerView.h"
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace {

// A steady tone as raw float magnitudes: the zeroed buffer holds 200 frames of 129 bins, frame
// after frame, and bins 31 to 33 of each frame are set to 1. The figures must agree with one
// another: 256 / 2 + 1 = 129 bins, 200 frames × 128 samples / 8000 Hz = 3.2 s, and bin 32 lies at
// 32 × 8000 / 256 = 1000 Hz.
FFTSnapshot tone(std::int64_t version = 1)
{
    const int frames = 200;
    const int bins = 129;
    QByteArray bytes(frames * bins * 4, '\0');
    auto *m = reinterpret_cast<float *>(bytes.data());
    for (int f = 0; f < frames; ++f)
        for (int b = 31; b <= 33; ++b)
            m[f * bins + b] = 1; // about 1000 Hz at 8 kHz, 256 points
    return FFTSnapshot(0, 3.2, 8000, 256, 128, bins, frames, bytes, 1, std::nullopt, std::nullopt, version);
}

// A viewport 100 wide at 100 points per second shows exactly 1 s, so scroll offsets in the tests
// read directly as fractions of a view. The value window 0 to 4000 reaches half the sample rate.
FFTSpectrogramInputs inputs(double scrollSeconds = 0.5)
{
    ContainerGeometry g;
    g.size = QSizeF(100, 80);
    g.pixelsPerSecond = 100;
    g.scrollSeconds = scrollSeconds;
    g.valueWindow = {0, 4000};
    return FFTContainerView::inputs(FFTAxisScale::linear, tone(), g, -78, 440, Qt::red, Qt::yellow);
}

// Runs each render job inside the call that sends it, so a test can read the job count and the
// cached render on its next line. The executor captures this, so the object must stay where it was
// made. The inputs are set while the view is still hidden.
struct SyncView
{
    FFTContainerView view;
    QList<std::function<void()>> deferred;
    bool defer = false;
    SyncView()
    {
        view.resize(100, 80);
        view.setExecutor([this](std::function<void()> work) {
            if (defer)
                deferred << std::move(work);
            else
                work();
        });
        view.setInputs(inputs(), {});
    }
};

TEST(FFTSpectrogramView, OneRenderWhenShownThenScrollsWithinHalfAViewRenderNothing)
{
    SyncView s;
    EXPECT_EQ(s.view.jobsSent(), 0);
    s.view.show();
    EXPECT_EQ(s.view.jobsSent(), 1);
    ASSERT_TRUE(s.view.cached());
    EXPECT_EQ(s.view.cached()->width, 300); // three viewports
    // One viewport of 1 s is kept on each side of the visible one: 0.5 − 1 = −0.5 s.
    EXPECT_DOUBLE_EQ(s.view.cached()->startSeconds, -0.5);

    // Confirm the width once (the first change after showing is debounced).
    s.view.setInputs(inputs(0.6), {});
    s.view.debounceElapsed();
    const int afterConfirm = s.view.jobsSent();
    s.view.setInputs(inputs(0.9), {}); // 0.4 s of a 1 s view
    EXPECT_EQ(s.view.jobsSent(), afterConfirm);
    s.view.setInputs(inputs(1.2), {}); // beyond half a view
    EXPECT_EQ(s.view.jobsSent(), afterConfirm + 1);
    EXPECT_DOUBLE_EQ(s.view.lastJob()->startSeconds, 0.2);
}

TEST(FFTSpectrogramView, WidthBurstsGiveOneRequest)
{
    SyncView s;
    s.view.show();
    const int shown = s.view.jobsSent();
    for (int w : {120, 140, 160, 180})
        s.view.resize(w, 80);
    // Nothing is sent while the widths are still changing, and the one later job carries the last
    // width, 180.
    EXPECT_EQ(s.view.jobsSent(), shown);
    s.view.debounceElapsed();
    EXPECT_EQ(s.view.jobsSent(), shown + 1);
    EXPECT_EQ(s.view.lastJob()->forViewportWidth, 180);
}

TEST(FFTSpectrogramView, ChangedFramesGiveAPatchJob)
{
    SyncView s;
    s.view.show();
    s.view.setInputs(inputs(0.5), {});
    FFTSpectrogramInputs edited = inputs(0.5);
    // Together these say that content version 2 differs from version 1, the one already rendered,
    // in frames 50 to 52 alone, which is what allows a patch in place of a whole render.
    edited.snapshot.contentVersion = 2;
    edited.snapshot.changedSinceVersion = 1;
    edited.snapshot.changedFrames = FFTSnapshot::FrameRange{50, 52};
    for (int b = 60; b <= 62; ++b)
        reinterpret_cast<float *>(edited.snapshot.magnitudes.data())[51 * 129 + b] = 1;
    const QByteArray before = s.view.cached()->pixels;
    s.view.setInputs(edited, {});
    s.view.debounceElapsed();
    // The columns follow as (0.808 + 0.5) × 100 = 130.8 and (0.856 + 0.5) × 100 = 135.6, widened
    // to whole columns with one more on each side: 129 and 137. The end is exclusive, so column
    // 137 is among those checked below as unchanged.
    ASSERT_TRUE(s.view.lastJob()->patchColumns);
    // Frame 50 starts at 0.808 s, frame 53 at 0.856 s; the cache starts at −0.5 s at 100 pt/s.
    EXPECT_EQ(*s.view.lastJob()->patchColumns, (std::pair<int, int>{129, 137}));
    const QByteArray after = s.view.cached()->pixels;
    for (int x : {0, 100, 128, 137, 299}) // outside the patch nothing changed
        for (int y = 0; y < 80; ++y)
            ASSERT_EQ(after.mid((y * 300 + x) * 4, 4), before.mid((y * 300 + x) * 4, 4)) << x << " " << y;
    EXPECT_NE(after, before);
}

TEST(FFTSpectrogramView, ResultsAfterTheViewIsGoneAreDropped)
{
    std::function<void()> late;
    {
        auto *view = new FFTContainerView;
        view->resize(100, 80);
        // The job is kept rather than run, so it outlives the view that sent it.
        view->setExecutor([&late](std::function<void()> work) { late = std::move(work); });
        view->setInputs(inputs(), {});
        view->show();
        EXPECT_TRUE(late);
        delete view;
    }
    late(); // must neither crash nor touch the deleted view
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST(FFTSpectrogramView, TheColourPopoverOfAViewAtTheScreensBottomOpensAboveItWithDoneInReach)
{
    SyncView s;
    FFTSpectrogramInputs empty = inputs();
    empty.snapshot = FFTSnapshot();
    s.view.setInputs(empty, {});
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The view ends about 20 points above the bottom of the available area, too little room for
    // the popover below it.
    s.view.setGeometry(area.left() + 100, area.bottom() - 140, 400, 120);
    s.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.view));
    QTest::mouseDClick(&s.view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    FFTColourPopover *popover = s.view.colourPopover();
    ASSERT_TRUE(popover);
    const QRect placed = popover->frameGeometry();
    EXPECT_TRUE(area.contains(placed)) << "popover at " << placed.y() << " height " << placed.height();
    EXPECT_LE(placed.bottom(), s.view.geometry().top()) << "above the view, not over it";
    const QRect done(popover->doneButton()->mapToGlobal(QPoint(0, 0)), popover->doneButton()->size());
    EXPECT_TRUE(area.contains(done));
    // The picker the Mid well opens makes the popover much taller: it is placed again inside the
    // screen, with Done in reach.
    const QSize before = popover->size();
    popover->midWell()->click();
    // The growth is awaited first; otherwise the old, small popover would already satisfy the
    // placement check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover->height() > before.height(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(popover->frameGeometry()); }, 2000))
        << "grown popover at " << popover->frameGeometry().y() << " height " << popover->frameGeometry().height();
    const QRect grownDone(popover->doneButton()->mapToGlobal(QPoint(0, 0)), popover->doneButton()->size());
    EXPECT_TRUE(area.contains(grownDone));
    popover->doneButton()->click();
}

TEST(FFTSpectrogramView, TheColourPopoverReportsBothColoursAndClosesOnce)
{
    SyncView s;
    QList<std::pair<QColor, QColor>> changes;
    int ends = 0;
    FFTSpectrogramCallbacks callbacks;
    callbacks.onColoursChange = [&](const QColor &m, const QColor &h) { changes << std::make_pair(m, h); };
    callbacks.onColoursEditEnd = [&] { ++ends; };
    FFTSpectrogramInputs empty = inputs();
    empty.snapshot = FFTSnapshot();
    s.view.setInputs(empty, callbacks);
    s.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.view));
    QTest::mouseDClick(&s.view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40)); // "no FFT data" too
    FFTColourPopover *popover = s.view.colourPopover();
    ASSERT_TRUE(popover);
    popover->midWell()->click();
    popover->picker()->setCurrentColor(QColor(10, 20, 30, 100));
    popover->picker()->setCurrentColor(QColor(40, 50, 60));
    popover->highWell()->click();
    popover->picker()->setCurrentColor(QColor(70, 80, 90));
    // Three picks give three reports, so switching from the Mid to the High well reports nothing
    // by itself.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0], std::make_pair(QColor(10, 20, 30), QColor(Qt::yellow))); // opaque
    EXPECT_EQ(changes[2], std::make_pair(QColor(40, 50, 60), QColor(70, 80, 90)));
    popover->doneButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);

    // Opening and closing without a change: one end, no change.
    QTest::mouseDClick(&s.view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    QCoreApplication::processEvents();
    ASSERT_TRUE(s.view.colourPopover());
    // Hidden directly instead of through Done, which must still report one end.
    s.view.colourPopover()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(changes.size(), 3);
}

TEST(FFTSpectrogramView, TheToneIsDrawnAtItsRow)
{
    SyncView s;
    s.view.show();
    QImage image(100, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawWindowBackground is left out so that the transparent image keeps the view's own alpha,
    // 0.85 × 255 rounded to 217. Row 30 stands for 4000 × (1 − 30 / 80) = 2500 Hz, where the tone
    // is silent. Red and yellow both have full red, so the red channel finds the tone in either
    // colour.
    s.view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // 1000 Hz of 0 … 4000 on 80 rows: row 60; the background elsewhere.
    EXPECT_GT(qRed(image.pixel(50, 60)), 200);
    EXPECT_LT(qRed(image.pixel(50, 30)), 10);
    EXPECT_EQ(qAlpha(image.pixel(50, 30)), qRound(0.85 * 255));
}

} // namespace

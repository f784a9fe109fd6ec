// The gallery's "strips" page on the display: the strips driven with the pointer and the keyboard
// as a composer would, every callback checked against what the page's model recorded.
#include "StripsGalleryPage.h"

#include "Controls/TesselButton.h"
#include "Controls/TesselSmallMenu.h"
#include "Strips/LayerCell.h"
#include "Strips/ReorderGrip.h"
#include "Strips/SnapButton.h"
#include "Texture/TesselAppearanceSettings.h"
#include "Timeline/TimeRulerView.h"
#include "Timeline/TimeScrollBar.h"

#include "TesselTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test gets its own page, shown and exposed, with an empty log, so an expected log holds
// only what the test's own input caused. The helpers go through the page's model at each call
// rather than keeping pointers, because a reorder changes which layer sits at a given row.
class StripsGallery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no body meets the null page
        // this leaves.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            GTEST_SKIP() << "needs the Xvfb display of the test fixture";
        page = std::make_unique<StripsGalleryPage>();
        page->setWindowTitle(QStringLiteral("strips"));
        page->setGeometry(0, 0, 900, 600);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QApplication::setActiveWindow(page.get());
        page->refresh();
        // Lets pending layout and paint events run before the log is cleared, so callbacks they
        // may cause are not counted against the test.
        QTest::qWait(50);
        page->log.clear();
    }

    StripView *strip(int i) const { return page->strips[i].view; }
    // l is a position in the model's present order: after a reorder the same l finds another
    // layer's cell.
    LayerCell *cell(int s, int l) const { return strip(s)->cell(page->strips[s].inputs.rows[l].id); }
    QStringList ids(int s) const
    {
        QStringList result;
        for (const LayerRow &row : page->strips[s].inputs.rows)
            result << row.id;
        return result;
    }

    std::unique_ptr<StripsGalleryPage> page;
};

TEST_F(StripsGallery, ShowsThreeStripsUnderARulerAndOverAScrollBar)
{
    EXPECT_EQ(page->strips.size(), 3);
    EXPECT_LT(page->ruler()->geometry().bottom(), strip(0)->y());
    EXPECT_GT(page->scrollBar()->y(), strip(2)->geometry().bottom());
    double widest = 0;
    for (int i = 0; i < 3; ++i)
        widest = std::max(widest, strip(i)->controlsMinimumWidth());
    // int() drops the fraction, so a widest need of 180.6 is expected as a header 180 pixels wide.
    EXPECT_EQ(strip(1)->header()->width(), int(widest)) << "every header as wide as the widest need";
    const QString artifacts
        = QDir(TesselTest::servicesDirectory()).absoluteFilePath(QStringLiteral("../test-artifacts"));
    // Saving a pixmap does not create missing folders, so the folder has to exist first.
    QDir().mkpath(artifacts);
    EXPECT_TRUE(page->grab().save(artifacts + QStringLiteral("/kit-gallery-strips.png")));
}

TEST_F(StripsGallery, RenameWithReturnAndAbandonWithEscape)
{
    QTest::mouseDClick(strip(0)->titleLabel(), Qt::LeftButton);
    ASSERT_TRUE(strip(0)->titleEditor()->hasFocus());
    // Nothing is cleared before typing, yet the title must come out as exactly "Choir": the editor
    // has to open so that the first key replaces the old title.
    QTest::keyClicks(strip(0)->titleEditor(), QStringLiteral("Choir"));
    QTest::keyClick(strip(0)->titleEditor(), Qt::Key_Return);
    EXPECT_EQ(page->log, QStringList{QStringLiteral("S1 rename Choir")});
    EXPECT_EQ(strip(0)->shownTitle(), QStringLiteral("Choir"));
    QTest::mouseDClick(strip(1)->titleLabel(), Qt::LeftButton);
    QTest::keyClicks(strip(1)->titleEditor(), QStringLiteral("Lost"));
    QTest::keyClick(strip(1)->titleEditor(), Qt::Key_Escape);
    // Still the one entry from the first strip: Escape reports nothing, and the label goes back to
    // the title in the inputs.
    EXPECT_EQ(page->log.size(), 1);
    EXPECT_EQ(strip(1)->shownTitle(), QStringLiteral("Drums"));
}

TEST_F(StripsGallery, DraggingAGripReordersUnderThePointer)
{
    ReorderGrip *grip = cell(0, 0)->grip();
    // Events go to the window, not to a widget, so positions are mapped to the page; Qt then finds
    // the receiver itself, as with a real pointer.
    const QPoint start = grip->mapTo(page.get(), grip->rect().center());
    const QStringList before = ids(0);
    QWindow *window = page->windowHandle();
    // Looks the cell up when called, so the second target is taken from the order the first
    // reorder left behind.
    auto over = [this](int layer) {
        LayerCell *target = cell(0, layer);
        return target->mapTo(page.get(), QPoint(target->width() / 2, target->height() / 2));
    };
    // QDrag::exec runs its own loop: the pointer moves from inside it.
    QTimer::singleShot(150, [&] {
        // The waits let the page apply one reorder before the next target is looked up. The
        // release is over row 2, where the dragged layer itself lies by then, so it adds no third
        // callback.
        QTest::mouseMove(window, over(1));
        QTest::qWait(120);
        QTest::mouseMove(window, over(2));
        QTest::qWait(120);
        QTest::mouseRelease(window, Qt::LeftButton, {}, over(2));
    });
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    // Moves of 3, 6, 9 and 12 pixels; the last goes beyond Qt's default drag start distance of 10.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(window, start + QPoint(0, step * 3));
    // Must outlast the timer's 150 + 120 + 120 ms: its lambda holds this function's locals by
    // reference, so it may not run after the test returns.
    QTest::qWait(600);
    const QStringList reorders = page->log.filter(QStringLiteral("reorder"));
    ASSERT_FALSE(reorders.isEmpty()) << page->log.join(u',').toStdString();
    // The number is an insertion point counted with the dragged row still in place: moving row 0
    // below row 1 gives 2, not 1.
    EXPECT_EQ(reorders.first(), QStringLiteral("S1 reorder %1 2").arg(before[0]));
    EXPECT_EQ(ids(0).last(), before[0]) << "the first layer ends at the bottom";
    EXPECT_EQ(reorders.size(), 2) << "one callback per row entered";
    EXPECT_FALSE(strip(0)->draggingLayerID()) << "cleared when the drag ended";
}

TEST_F(StripsGallery, DraggingTheBottomEdgeResizes)
{
    // In window positions: the handle moves down with the live heights.
    QWidget *handle = strip(0)->resizeHandle();
    const QPoint at = handle->mapTo(page.get(), QPoint(60, 3));
    QWindow *window = page->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseMove(window, at + QPoint(0, 10));
    QTest::mouseMove(window, at + QPoint(0, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(0, 30));
    // The press reports the present height, 200, and each move adds the whole travel since the
    // press: 200 + 10, then 200 + 30. The final height comes before "live none", so it is already
    // in the model when the live one is dropped.
    EXPECT_EQ(page->log,
        (QStringList{QStringLiteral("S1 live 200"), QStringLiteral("S1 live 210"), QStringLiteral("S1 live 230"),
            QStringLiteral("S1 height 230"), QStringLiteral("S1 live none")}));
    EXPECT_EQ(strip(0)->height(), 230);
}

TEST_F(StripsGallery, SnapPopoverTickAndType)
{
    SnapButton *button = cell(0, 0)->snapButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(button->popover(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->popover()));
    // Clicks at the tick, near the left edge; the default position, the middle, can miss a check
    // box that is wider than its label.
    QTest::mouseClick(
        button->popover()->xBox(), Qt::LeftButton, {}, QPoint(6, button->popover()->xBox()->height() / 2));
    QLineEdit *step = button->popover()->xStep();
    ASSERT_TRUE(step->isEnabled()) << "the page handed in the new row";
    QTest::mouseClick(step, Qt::LeftButton);
    // Without the selection the digits would be added to the 100 already there.
    step->selectAll();
    QTest::keyClicks(step, QStringLiteral("250"));
    QTest::keyClick(step, Qt::Key_Return);
    const QString id = page->strips[0].inputs.rows[0].id;
    // Both reports carry the full setting: the tick sends the step still at 100, and Return sends
    // the same fields with only the step changed.
    EXPECT_EQ(page->log,
        (QStringList{QStringLiteral("S1 snap %1 1 100 0 1").arg(id), QStringLiteral("S1 snap %1 1 250 0 1").arg(id)}));
}

TEST_F(StripsGallery, PlaybackRowReportsAndFollowsTheInputs)
{
    StripPlaybackRow *row = page->strips[0].playerRow;
    row->kindMenu()->open();
    ASSERT_NE(row->kindMenu()->list(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row->kindMenu()->list()));
    const QList<QAbstractButton *> entries = row->kindMenu()->list()->findChildren<QAbstractButton *>();
    ASSERT_EQ(entries.size(), 3);
    QTest::mouseClick(entries[1], Qt::LeftButton);
    QTest::mouseClick(row->muteSwitch(), Qt::LeftButton);
    QTest::mouseClick(row->soloSwitch(), Qt::LeftButton);
    EXPECT_EQ(
        page->log, (QStringList{QStringLiteral("kind 0 midi"), QStringLiteral("mute 0"), QStringLiteral("solo 0")}));
    // The clicks changed only the page's model. The switches show their inputs and do not flip
    // themselves, so they stay off until refresh() hands the new state back.
    EXPECT_FALSE(row->muteSwitch()->isActive());
    EXPECT_FALSE(row->soloSwitch()->isActive());
    page->refresh();
    EXPECT_TRUE(row->muteSwitch()->isActive());
    EXPECT_TRUE(row->soloSwitch()->isActive());
    EXPECT_EQ(row->kindMenu()->trigger()->text(), QStringLiteral("MIDI"));
}

TEST_F(StripsGallery, WheelsScrollTimeOverTheRulerAndLayersOverTheHeader)
{
    // Sends the event straight to the receiver, with an empty pixel delta, so the distance has to
    // come from the angle as with a notched wheel.
    auto wheel = [](QWidget *receiver, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(
            at, receiver->mapToGlobal(QPointF(at)), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &event);
    };
    // Starts away from 0 so that scrolling back has room and is not stopped at the beginning.
    page->scrollSeconds = 10;
    page->refresh();
    wheel(page->ruler(), QPoint(200, 10), QPoint(0, 120), Qt::ShiftModifier);
    EXPECT_EQ(page->log, QStringList{QStringLiteral("horizontal 15")});
    // One notch of 120 eighths of a degree is reported as 15 pixels; at 50 pixels per second that
    // is 0.3 s, so the scroll goes from 10 to 9.7.
    EXPECT_DOUBLE_EQ(page->scrollSeconds, 10 - 15 / 50.0);
    EXPECT_DOUBLE_EQ(page->ruler()->timeGeometry().scrollSeconds, page->scrollSeconds);

    QScrollArea *list = strip(2)->layerList();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "six layers in a short strip";
    wheel(list->viewport(), QPoint(40, 20), QPoint(0, -120), {});
    EXPECT_GT(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(page->log.size(), 1) << "a plain vertical wheel is left to the list";

    // The scroll bar: a thumb drag and a track click write the scroll.
    page->log.clear();
    TimeScrollBar *bar = page->scrollBar();
    const TimeScrollBarLayout layout = bar->layout();
    const QPoint thumb(int(layout.thumbLeft() + layout.thumbWidth / 2), bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    QTest::mouseMove(bar, thumb + QPoint(40, 0));
    QTest::qWait(50);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(40, 0));
    // Press, move and release together make a single entry.
    ASSERT_EQ(page->log.size(), 1);
    // 9.7 is where the wheel left the scroll, so the drag to the right must have moved it later.
    EXPECT_GT(page->scrollSeconds, 9.7);
    // Three pixels from the right end, which must be track and not thumb for the click to be
    // reported.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
    EXPECT_EQ(page->log.size(), 2);
}

} // namespace

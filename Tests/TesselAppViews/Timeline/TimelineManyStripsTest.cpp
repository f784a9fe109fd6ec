// Pieces of thousands of strips and of a strip of thousands of layers in the real document window:
// opened, shown and closed in main-thread time that grows with their number (against a tenth of the
// piece in the same run, so a busy machine slows both), a long layer stack drawn by a few canvases
// and a long layer list making its rows as they come into view; the strips body holding the strips
// near the view alone, wherever it is scrolled; and strips and layers added past where a window once
// stopped, saved, and opened again.
#include "DocumentWindowsFixture.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/Strips/DocumentStrips.h>
#include <TesselApp/Timeline/Views/LayerContentView.h>
#include <TesselApp/Timeline/Views/StripContentView.h>
#include <TesselApp/Timeline/Views/TimelinePaneView.h>

#include <TesselCore/TCHeapSettings.h>

#include <Container/ContainerStackView.h>
#include <Controls/TesselSymbolButton.h>
#include <Strips/StripView.h>

#include <TimelineStrips.h>

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <ctime>

namespace {

double threadSeconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

class TimelineManyStrips : public DocumentWindowsFixture
{
protected:
    QString write(const QString &name, int strips, int layers)
    {
        TesselDocument made;
        fillTimelineStrips(made, {strips, layers, 2, 120, 3, false, [](int, int, int e) {
                                      return TimelineEventPlace{e * 0.5, 0.3, -30};
                                  }});
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(made.snapshot(std::nullopt).value_or(QByteArray())) <= 0)
            return {};
        return path;
    }

    /// The window of a piece of `strips` strips of one layer, once every strip has its view.
    DocumentWindow *openWhole(const QString &name, int strips)
    {
        const QString path = write(name, strips, 1);
        if (path.isEmpty())
            return nullptr;
        one->open(path);
        DocumentWindow *window = shownWindow();
        if (!window || !TesselTest::waitUntil([&] { return window->timeline().stripViews().size() == strips; }, 120000))
            return nullptr;
        return window;
    }

    /// The main thread's seconds from the open until every strip has its view, and from the close
    /// until the last view is gone.
    std::pair<double, double> openAndClose(
        const QString &path, int strips, const std::function<void(DocumentWindow &)> &shown)
    {
        const double started = threadSeconds();
        one->open(path);
        DocumentWindow *window = shownWindow();
        if (!window)
            return {-1, -1};
        if (!TesselTest::waitUntil([&] { return window->timeline().stripViews().size() == strips; }, 120000))
            return {-1, -1};
        QApplication::processEvents();
        const double opened = threadSeconds() - started;
        shown(*window);
        // The views go from the last; the first is the last to go.
        const QPointer<StripView> first = window->timeline().stripViews().first();
        const double closing = threadSeconds();
        controller->close(*window->record());
        if (!TesselTest::waitUntil(
                [&] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return windows->windows().isEmpty() && first.isNull();
                },
                120000))
            return {-1, -1};
        return {opened, threadSeconds() - closing};
    }

    /// Ten times as many: linear costs about ten times, the square a hundred.
    static void expectLinear(std::pair<double, double> tenth, std::pair<double, double> whole, const char *what)
    {
        ASSERT_GT(tenth.first, 0) << "the smaller piece opened and closed";
        ASSERT_GT(whole.first, 0) << "the larger piece opened and closed";
        EXPECT_LT(whole.first, 30 * tenth.first + 0.5)
            << "open: " << tenth.first << " s for 200 " << what << ", " << whole.first << " for 2,000";
        EXPECT_LT(whole.second, 30 * tenth.second + 0.5)
            << "close: " << tenth.second << " s for 200 " << what << ", " << whole.second << " for 2,000";
    }
};

} // namespace

TEST_F(TimelineManyStrips, ThousandsOfStripsOpenAndCloseInTimeThatGrowsWithTheirNumber)
{
    const QString small = write(QStringLiteral("Small.tessel"), 200, 1);
    const QString large = write(QStringLiteral("Large.tessel"), 2000, 1);
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(large.isEmpty());
    const auto [smallOpen, smallClose] = openAndClose(small, 200, [](DocumentWindow &) {});
    const auto [largeOpen, largeClose] = openAndClose(large, 2000, [](DocumentWindow &window) {
        // Every strip in its place, in the document's order.
        const QList<StripView *> views = window.timeline().stripViews();
        for (qsizetype i = 1; i < views.size(); ++i)
            ASSERT_GT(views[i]->y(), views[i - 1]->y());
    });
    expectLinear({smallOpen, smallClose}, {largeOpen, largeClose}, "strips");
}

TEST_F(TimelineManyStrips, AStripOfThousandsOfLayersIsDrawnByAFewCanvasesAndOpensInTimeThatGrowsWithThem)
{
    const QString small = write(QStringLiteral("Few.tessel"), 1, 200);
    const QString large = write(QStringLiteral("Many.tessel"), 1, 2000);
    const auto [smallOpen, smallClose] = openAndClose(small, 1, [](DocumentWindow &) {});
    const auto [largeOpen, largeClose] = openAndClose(large, 1, [](DocumentWindow &window) {
        StripContentView *content = window.timeline().content(QStringLiteral("S0"));
        ASSERT_TRUE(content);
        ASSERT_TRUE(TesselTest::waitUntil([&] { return content->layerViews().size() == 2000; }));
        int shownLayers = 0;
        for (const LayerContentView *layer : content->layerViews())
            shownLayers += layer->isVisible();
        EXPECT_EQ(shownLayers, 1) << "the active layer alone is a canvas of its own";
        ASSERT_EQ(content->stackViews().size(), 1);
        EXPECT_EQ(content->stackViews().first()->layers().size(), 1999u);
        EXPECT_NE(content->activeCanvas(), nullptr) << "the active layer still edits";
        StripView *strip = window.timeline().stripView(QStringLiteral("S0"));
        ASSERT_TRUE(strip);
        EXPECT_LT(strip->cellsMade(), 200) << "the layer list makes the rows near its view";
        EXPECT_NE(strip->cell(QStringLiteral("Q0-0L")), nullptr);
    });
    expectLinear({smallOpen, smallClose}, {largeOpen, largeClose}, "layers");
}

// A closed window leaves the screen with what it showed hidden, however the close came (the window
// manager's is delivered inside the window's own event, which must not see its native window end),
// and counts as hidden while its strip views end over the turns after; then it goes and the heap is
// trimmed.
TEST_F(TimelineManyStrips, AClosedWindowLeavesTheScreenHoweverItWasClosed)
{
    constexpr int count = 300;
    const QString path = write(QStringLiteral("Closed.tessel"), count, 1);
    ASSERT_FALSE(path.isEmpty());
    const std::vector<std::pair<const char *, std::function<void(DocumentWindow &)>>> closes{
        {"the window manager's close", [](DocumentWindow &window) { window.windowHandle()->close(); }},
        {"File > Close", [](DocumentWindow &window) { window.closeAction()->trigger(); }},
        {"the controller", [this](DocumentWindow &window) { controller->close(*window.record()); }},
    };
    for (const auto &[how, close] : closes) {
        one->open(path);
        const QPointer<DocumentWindow> window = shownWindow();
        ASSERT_TRUE(window) << how;
        ASSERT_TRUE(TesselTest::waitUntil([&] { return window->timeline().stripViews().size() == count; }, 120000))
            << how;
        QWidget *pane = &window->timeline();
        ASSERT_TRUE(pane->isVisible()) << how;
        const int trims = TCHeapTrimCount();
        close(*window);
        ASSERT_TRUE(TesselTest::waitUntil([&] { return !window || !window->windowHandle(); })) << how;
        ASSERT_TRUE(window) << how << ": the window waits for its strip views";
        EXPECT_TRUE(windows->windows().isEmpty()) << how;
        EXPECT_FALSE(window->isVisible()) << how << ": off the screen, the window counts as hidden";
        EXPECT_FALSE(pane->isVisible()) << how << ": what the window showed is hidden";
        EXPECT_TRUE(TesselTest::waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return window.isNull() && TCHeapTrimCount() > trims;
        })) << how
            << ": the window went and the heap was trimmed";
    }
}

// An edit of a piece of thousands of strips hands new inputs to the strips near the view alone; a
// strip far from it takes what it missed when it comes near, through undo and a reorder as well.
TEST_F(TimelineManyStrips, AnEditOfThousandsOfStripsRedoesTheStripsNearTheViewAndTheRestAsTheyComeIntoIt)
{
    constexpr int count = 2000;
    DocumentWindow *window = openWhole(QStringLiteral("Edited.tessel"), count);
    ASSERT_TRUE(window);
    TimelinePaneView &pane = window->timeline();
    DocumentStrips &strips = window->record()->document().strips();
    const auto titleOf = [&](const QString &id) {
        StripView *view = pane.stripView(id);
        return view ? view->inputs().title : QString();
    };
    // Within a view's height of the view, as many as fit in three views of the shortest strips.
    const int near = 3 * pane.stripsScroll()->viewport()->height() / 60 + 8;
    const auto editRedoesNearOnly
        = [&](const char *what, const std::function<void()> &edit, const std::function<bool()> &shown) {
              QApplication::processEvents();
              const int before = pane.stripRefreshes();
              edit();
              // Each edit redoes the strips in view at least.
              ASSERT_TRUE(TesselTest::waitUntil([&] { return pane.stripRefreshes() > before && shown(); })) << what;
              QApplication::processEvents();
              EXPECT_LT(pane.stripRefreshes() - before, near) << what << ": strip views given new inputs";
          };

    editRedoesNearOnly(
        "a rename of the first", [&] { strips.renameStrip(QStringLiteral("S0"), QStringLiteral("First")); },
        [&] { return titleOf(QStringLiteral("S0")) == QStringLiteral("First"); });
    const QString last = QStringLiteral("S%1").arg(count - 1);
    editRedoesNearOnly(
        "a rename of the last", [&] { strips.renameStrip(last, QStringLiteral("Last")); }, [] { return true; });
    EXPECT_NE(titleOf(last), QStringLiteral("Last")) << "far from the view, it waits";
    // Moved up to second place, it is near the view and shows what it missed.
    editRedoesNearOnly(
        "a move of the last to the top", [&] { strips.moveStrip(last, 1); },
        [&] { return titleOf(last) == QStringLiteral("Last"); });
    EXPECT_LT(pane.stripView(last)->y(), pane.stripView(QStringLiteral("S1"))->y());
    const QString named = QStringLiteral("Strip %1").arg(count - 1);
    editRedoesNearOnly(
        "an undo of the rename", [&] { window->undoManager().undo(); }, [&] { return titleOf(last) == named; });
    // Back at the end, renamed again out of view; scrolled to, it shows the name.
    strips.moveStrip(last, count);
    ASSERT_EQ(strips.strips().last().id, last);
    editRedoesNearOnly(
        "a redo of the rename", [&] { window->undoManager().redo(); }, [] { return true; });
    EXPECT_EQ(strips.strip(last)->name, QStringLiteral("Last"));
    QScrollBar *bar = pane.stripsScroll()->verticalScrollBar();
    ASSERT_TRUE(
        TesselTest::waitUntil([&] { return pane.stripView(last)->y() > pane.stripView(QStringLiteral("S1"))->y(); }));
    bar->setValue(bar->maximum());
    EXPECT_TRUE(TesselTest::waitUntil([&] {
        return pane.stripView(last)->isVisible() && titleOf(last) == QStringLiteral("Last");
    })) << "scrolled into view, the last strip shows the name redo gave it";
    const QList<StripView *> views = pane.stripViews();
    for (qsizetype i = 1; i < views.size(); ++i)
        ASSERT_GT(views[i]->y(), views[i - 1]->y()) << "every strip in the document's order";
}

// Qt walks every child of a widget at each of its paints and every item of its layout at each
// activation: the strips body holds the strips near the view alone, wherever the view is scrolled, and
// a strip that comes into view shows its content at once.
TEST_F(TimelineManyStrips, TheStripsBodyHoldsTheStripsNearTheViewAloneWhereverItIsScrolled)
{
    constexpr int count = 2000;
    DocumentWindow *window = openWhole(QStringLiteral("Scrolled.tessel"), count);
    ASSERT_TRUE(window);
    TimelinePaneView &pane = window->timeline();
    QScrollArea *scroll = pane.stripsScroll();
    QWidget *body = scroll->widget();
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Within a view's height of the view, as many as fit in three views of the shortest strips.
    const int near = 3 * scroll->viewport()->height() / 60 + 8;
    const struct
    {
        const char *where;
        int value;
    } places[]
        = {{"the top", 0}, {"the bottom", bar->maximum()}, {"the middle", bar->maximum() / 2}, {"the top again", 0}};
    for (const auto &place : places) {
        bar->setValue(place.value);
        EXPECT_TRUE(TesselTest::waitUntil([&] {
            const QRect shown(-body->pos(), scroll->viewport()->size());
            int meeting = 0;
            for (StripView *view : pane.stripViews()) {
                if (!QRect(view->mapTo(body, QPoint()), view->size()).intersects(shown))
                    continue;
                ++meeting;
                const StripContentView *content = pane.content(view->inputs().stripID.value_or(QString()));
                if (!view->isVisible() || !content || content->isStale())
                    return false;
            }
            return meeting > 0;
        })) << place.where
            << ": every strip in view is shown and drawn";
        QApplication::processEvents();
        EXPECT_LT(body->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), near + 8)
            << place.where << ": the widgets Qt walks at each paint of the body";
        EXPECT_LT(body->layout()->count(), near) << place.where << ": the items Qt walks at each layout";
    }
    const QList<StripView *> views = pane.stripViews();
    for (qsizetype i = 1; i < views.size(); ++i)
        ASSERT_GT(views[i]->mapTo(body, QPoint()).y(), views[i - 1]->mapTo(body, QPoint()).y())
            << "every strip in the document's order";
}

// What the window's own commands make, the window opens again once saved.
TEST_F(TimelineManyStrips, StripsAndLayersAddedPastFiveHundredAndAThousandSaveAndOpenAgain)
{
    const QString path = write(QStringLiteral("Grown.tessel"), 499, 1);
    one->open(path);
    DocumentWindow *window = shownWindow();
    ASSERT_TRUE(window);
    auto *addStrip = window->findChild<QAction *>(QStringLiteral("addStripAction"));
    ASSERT_TRUE(addStrip);
    for (int i = 0; i < 3; ++i)
        addStrip->trigger();
    TesselDocument &document = window->record()->document();
    ASSERT_EQ(document.strips().strips().size(), 502);
    const QString grownID = document.strips().strips().first().id;
    ASSERT_TRUE(TesselTest::waitUntil([&] { return window->timeline().stripView(grownID) != nullptr; }));
    StripView *first = window->timeline().stripView(grownID);
    for (int i = 0; i < 1001; ++i)
        first->addLayerButton()->click();
    ASSERT_EQ(document.strips().strip(grownID)->layers.size(), 1002);
    window->saveAction()->trigger();
    ASSERT_TRUE(TesselTest::waitUntil([&] { return !controller->isSaving() && !window->isWindowModified(); }, 60000));
    controller->close(*window->record());
    ASSERT_TRUE(TesselTest::waitUntil([&] { return windows->windows().isEmpty(); }));

    one->open(path);
    window = shownWindow();
    ASSERT_TRUE(window) << "the saved file opens";
    TesselDocument &again = window->record()->document();
    EXPECT_EQ(again.strips().strips().size(), 502);
    ASSERT_TRUE(again.strips().strip(grownID));
    EXPECT_EQ(again.strips().strip(grownID)->layers.size(), 1002);
}

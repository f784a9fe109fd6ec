// Scroll and zoom steps of the timeline in a real document window under Xvfb: a wheel step moves
// each canvas's kept picture and paints only the band it uncovers, and after twenty random steps
// the screen holds exactly what one whole repaint of the window gives, the paper texture included;
// a vertical notch copies the strips shown and paints the band it uncovers; past the pictures'
// budget a layer draws through the shared scratch to the same pixels.
#include "DocumentWindowsFixture.h"
#include "TesselTestSupport.h"

#include <TesselApp/Document/TesselDocument.h>
#include <TesselApp/MainWindow/Views/ContentView.h>
#include <TesselApp/MainWindow/Views/DocumentWindow.h>
#include <TesselApp/Preferences/TesselPreferences.h>
#include <TesselApp/Shell/ApplicationPreferences.h>
#include <TesselApp/Shell/Views/PreferencesServices.h>
#include <TesselApp/Timeline/TimelinePaneModel.h>
#include <TesselApp/Timeline/Views/LayerContentView.h>
#include <TesselApp/Timeline/Views/StripContentView.h>
#include <TesselApp/Timeline/Views/TimelinePaneView.h>

#include <Container/ContainerView.h>
#include <Container/KeptPicture.h>
#include <Texture/TesselAppearanceSettings.h>

#include <TimelineStrips.h>
#include <WheelNotch.h>

#include <QtGui/QAction>
#include <QtGui/QPaintEvent>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

class TimelineStepsInTheWindow : public DocumentWindowsFixture
{
protected:
    void SetUp() override
    {
        DocumentWindowsFixture::SetUp();
        TesselAppearanceSettings::shared().setBackgroundTextureEnabled(true);
    }

    DocumentWindow *openWindow()
    {
        one->newDocument();
        DocumentWindow *window = shownWindow();
        if (!window)
            return nullptr;
        QTest::qWait(20);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window) ? window : nullptr;
    }

    /// Three strips of two layers over two minutes, the cards' edges off the pixel grid.
    static void fill(TesselDocument &document)
    {
        fillTimelineStrips(document, {3, 2, 300, 180, 120, true, [](int s, int l, int e) {
                                          return TimelineEventPlace{e * 0.4 + 0.0137 * (e % 7) + 0.05 * l,
                                              0.08 + 0.03 * (e % 5), -60.0 + ((e + 11 * s) * 7 % 66)};
                                      }});
    }

    /// Twelve strips of one layer over two minutes, taller together than the view.
    static void fillTall(TesselDocument &document)
    {
        fillTimelineStrips(
            document, {12, 1, 200, 240, 120, true, [](int s, int, int e) {
                           return TimelineEventPlace{e * 0.5 + 0.021 * (e % 3), 0.2, -60.0 + ((e + s) * 5 % 60)};
                       }});
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(15);
        }
    }

    /// Waits until the pane has made the views of every strip (a few are made at each turn), then
    /// paints the window whole, so that a step that follows starts with nothing left to paint.
    static bool shownWhole(TimelinePaneView &pane, TesselDocument &document)
    {
        const QList<Strip> strips = document.strips().strips();
        if (!TesselTest::waitUntil([&] {
                return std::all_of(strips.cbegin(), strips.cend(),
                    [&](const Strip &strip) { return pane.content(strip.id) != nullptr; });
            }))
            return false;
        settle();
        pane.window()->repaint();
        settle();
        return true;
    }

    static QImage shown(QWidget *widget)
    {
        QWidget *window = widget->window();
        const QPoint at = widget->mapTo(window, QPoint(0, 0));
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    /// How what the screen showed after the steps (`stepped`) differs from one whole repaint of the
    /// window, every canvas drawn anew; an empty text when it does not.
    static std::string wholeRepaintDifference(TimelinePaneView &pane, TesselDocument &document, const QImage &stepped);

    static QList<ContainerView *> canvases(TimelinePaneView &pane, TesselDocument &document)
    {
        QList<ContainerView *> out;
        for (const Strip &strip : document.strips().strips())
            if (StripContentView *content = pane.content(strip.id))
                for (LayerContentView *layer : content->layerViews())
                    out << layer->canvas();
        return out;
    }
};

/// The union of what every widget in `root`, `root` included, is asked to paint, in window points.
class PaintedUnder : public QObject
{
public:
    explicit PaintedUnder(QWidget *root)
        : m_root(root)
    {
        qApp->installEventFilter(this);
    }
    ~PaintedUnder() override { qApp->removeEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && (widget == m_root || m_root->isAncestorOf(widget)))
            painted
                += static_cast<QPaintEvent *>(event)->region().translated(widget->mapTo(widget->window(), QPoint()));
        return false;
    }

private:
    QWidget *m_root;
};

/// The first differing pixel, or an empty text.
std::string firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "the sizes differ";
    int differing = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0)
                first = "at " + std::to_string(x) + "," + std::to_string(y);
    return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ, first " + first;
}

std::string TimelineStepsInTheWindow::wholeRepaintDifference(
    TimelinePaneView &pane, TesselDocument &document, const QImage &stepped)
{
    for (ContainerView *canvas : canvases(pane, document))
        canvas->redraw();
    QWidget *window = pane.window();
    window->update();
    for (QWidget *child : window->findChildren<QWidget *>())
        child->update();
    settle();
    return firstDifference(stepped, shown(&pane));
}

} // namespace

TEST_F(TimelineStepsInTheWindow, TwentyRandomScrollAndZoomStepsLeaveWhatOneWholeRepaintPaints)
{
    DocumentWindow *window = openWindow();
    ASSERT_TRUE(window);
    TesselDocument &document = *window->contentView().document();
    fill(document);
    TimelinePaneView &pane = window->timeline();
    pane.model().setPixelsPerSecond(40);
    pane.model().setScrollSeconds(30);
    settle();
    const QList<ContainerView *> all = canvases(pane, document);
    ASSERT_EQ(all.size(), 6);
    ASSERT_GT(pane.stripsArea()->height(), 100);

    std::mt19937 random(20261227);
    int moves = 0;
    for (int step = 0; step < 20; ++step) {
        const int before = all.first()->pictureMoves();
        // The last six are wheel steps, so that the pictures end moved several times over.
        if (step < 14 && random() % 4 == 0) {
            QAction *zoom = random() % 2 ? pane.zoomInAction() : pane.zoomOutAction();
            if (zoom->isEnabled())
                zoom->trigger();
        } else {
            // A wheel turn of whole points, either way, over the first strip.
            const int points = int(random() % 80) - 40;
            QWidget *target = pane.content(QStringLiteral("S0"));
            const QPoint local = target->mapTo(window, QPoint(200, 60));
            QWheelEvent wheel(local, window->mapToGlobal(local), QPoint(points == 0 ? 1 : points, 0), QPoint(),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target->window()->windowHandle(), &wheel);
        }
        settle();
        moves += all.first()->pictureMoves() - before;
    }
    EXPECT_GE(moves, 8) << "most wheel steps move the pictures";
    const QImage stepped = shown(&pane);

    EXPECT_EQ(wholeRepaintDifference(pane, document, stepped), "");
}

// Over the strips a vertical notch copies what is shown, cursor and edge lines with it, and paints
// only the band it uncovers; notches down and back up leave what one whole repaint paints.
TEST_F(TimelineStepsInTheWindow, AVerticalNotchPaintsOnlyTheBandItUncoversAndLeavesWhatAWholeRepaintPaints)
{
    DocumentWindow *window = openWindow();
    ASSERT_TRUE(window);
    TesselDocument &document = *window->contentView().document();
    fillTall(document);
    TimelinePaneView &pane = window->timeline();
    pane.model().setPixelsPerSecond(40);
    pane.model().rulerDragEnded({80, 5});
    ASSERT_TRUE(shownWhole(pane, document));
    auto *scroll = pane.findChild<QScrollArea *>(QStringLiteral("stripsScroll"));
    ASSERT_TRUE(scroll);
    QWidget *viewport = scroll->viewport();
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    const QRect shownRect(viewport->mapTo(window, QPoint()), viewport->size());
    for (int step = 0; step < 10; ++step) {
        const bool down = step < 6;
        const int before = bar->value();
        PaintedUnder paints(pane.findChild<QWidget *>(QStringLiteral("stripsBody")));
        // Sent where the pointer is and passed up to the scroll area, as the server's notches are.
        sendWheelNotch(window, viewport->mapTo(window, viewport->rect().center()), down);
        settle();
        const int moved = bar->value() - before;
        ASSERT_EQ(moved > 0, down) << step;
        const QRect uncovered = down ? shownRect.adjusted(0, shownRect.height() - moved, 0, 0)
                                     : shownRect.adjusted(0, 0, 0, -shownRect.height() - moved);
        EXPECT_FALSE(paints.painted.isEmpty()) << step;
        EXPECT_TRUE(uncovered.contains(paints.painted.boundingRect()))
            << step << ": painted " << paints.painted.boundingRect().y() << "+"
            << paints.painted.boundingRect().height() << ", uncovered " << uncovered.y() << "+" << uncovered.height();
    }
    const QImage stepped = shown(&pane);
    const int cursorX = int(pane.model().controlsWidth()) + 80;
    const QPoint inPane = pane.mapFrom(window, shownRect.topLeft());
    const TesselPreferences *prefs = ApplicationPreferences::instance();
    const QColor cursor = prefs ? prefs->playbackCursorColour().toQColor() : QColor(255, 149, 0);
    for (const int y : {5, shownRect.height() / 2, shownRect.height() - 5})
        EXPECT_EQ(stepped.pixelColor(cursorX, inPane.y() + y), cursor) << "the cursor at " << y;

    EXPECT_EQ(wholeRepaintDifference(pane, document, stepped), "");
}

TEST_F(TimelineStepsInTheWindow, AStripScrolledOutOfViewDuringStepsComesBackOnTheCurrentTimeAxis)
{
    DocumentWindow *window = openWindow();
    ASSERT_TRUE(window);
    TesselDocument &document = *window->contentView().document();
    fillTall(document);
    TimelinePaneView &pane = window->timeline();
    pane.model().setPixelsPerSecond(40);
    ASSERT_TRUE(shownWhole(pane, document));
    auto *scroll = pane.findChild<QScrollArea *>(QStringLiteral("stripsScroll"));
    ASSERT_TRUE(scroll);
    StripContentView *last = pane.content(QStringLiteral("S11"));
    ASSERT_TRUE(last);
    const auto inView = [&](QWidget *widget) {
        return QRect(widget->mapTo(scroll->viewport(), QPoint()), widget->size())
            .intersects(scroll->viewport()->rect());
    };
    ASSERT_FALSE(inView(last)) << "the last strip starts below the view";

    pane.zoomInAction()->trigger();
    for (int step = 0; step < 6; ++step)
        pane.model().scrollHorizontally(step % 2 ? -25.0 : 40.0);
    settle();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    ASSERT_TRUE(inView(last));
    const ContainerGeometry base = pane.model().baseGeometry();
    EXPECT_DOUBLE_EQ(last->geometry().scrollSeconds, base.scrollSeconds);
    EXPECT_DOUBLE_EQ(last->geometry().effectivePixelsPerSecond(), base.effectivePixelsPerSecond());
    const QImage stepped = shown(&pane);

    EXPECT_EQ(wholeRepaintDifference(pane, document, stepped), "");
}

// A strip of many overlaid layers keeps pictures for as many as the budget allows and draws the rest
// through the shared scratch: after wheel steps the screen holds what it holds once every layer keeps
// its picture, the inactive layers dimmed, so each is laid over the others as one.
TEST_F(TimelineStepsInTheWindow, AStripOfManyLayersKeepsPicturesWithinTheBudgetAndShowsWhatKeptPicturesShow)
{
    ApplicationPreferences preferences(makePreferencesServices());
    DocumentWindow *window = openWindow();
    ASSERT_TRUE(window);
    TesselPreferences &prefs = ApplicationPreferences::shared();
    struct Back
    {
        TesselPreferences &prefs;
        bool dimmed = prefs.dimInactiveLayers();
        ~Back()
        {
            prefs.setDimInactiveLayers(dimmed);
            KeptPicture::setBudgetBytes(std::nullopt);
        }
    } back{prefs};
    prefs.setDimInactiveLayers(true);
    ASSERT_LT(prefs.inactiveLayerOpacity(), 1.0);
    TimelinePaneView &pane = window->timeline();
    const double scale = window->devicePixelRatioF();
    // Room for about ten of the strip's canvases.
    const qint64 canvasBytes = qint64(std::ceil(pane.width() * scale) * std::ceil(264 * scale)) * 4;
    KeptPicture::setBudgetBytes(KeptPicture::keptBytes() + 10 * canvasBytes);
    TesselDocument &document = *window->contentView().document();
    // Cards longer than their spacing, so that a layer's own cards overlap.
    fillTimelineStrips(
        document, {1, 60, 40, 264, 120, false, [](int, int l, int e) {
                       return TimelineEventPlace{e * 0.5 + 0.013 * l, 0.9, -60.0 + ((e + 3 * l) * 7 % 60)};
                   }});
    pane.model().setPixelsPerSecond(40);
    settle();
    const QList<ContainerView *> all = canvases(pane, document);
    ASSERT_EQ(all.size(), 60);
    const auto keeping = [&all] {
        return std::count_if(all.cbegin(), all.cend(), [](const ContainerView *c) { return c->keepsPicture(); });
    };
    EXPECT_LE(KeptPicture::keptBytes(), KeptPicture::budgetBytes());
    EXPECT_GT(keeping(), 0);
    EXPECT_LT(keeping(), 20) << "most layers keep no picture";

    for (const int points : {37, -12, 25}) {
        QWidget *target = pane.content(QStringLiteral("S0"));
        const QPoint local = target->mapTo(window, QPoint(200, 60));
        QWheelEvent wheel(local, window->mapToGlobal(local), QPoint(points, 0), QPoint(), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QApplication::sendEvent(window->windowHandle(), &wheel);
        settle();
    }
    EXPECT_LE(KeptPicture::keptBytes(), KeptPicture::budgetBytes());
    const QImage stepped = shown(&pane);

    KeptPicture::setBudgetBytes(std::numeric_limits<qint64>::max() / 2);
    EXPECT_EQ(wholeRepaintDifference(pane, document, stepped), "");
    EXPECT_EQ(keeping(), 60);
}

// Scrolled through a piece taller than the view, with room in the budget for one picture more than
// those shown: the canvases scrolled away give theirs up, and every canvas in view keeps one.
TEST_F(TimelineStepsInTheWindow, CanvasesScrolledAwayGiveTheirPicturesToThoseThatComeIntoView)
{
    DocumentWindow *window = openWindow();
    ASSERT_TRUE(window);
    struct BudgetBack
    {
        ~BudgetBack() { KeptPicture::setBudgetBytes(std::nullopt); }
    } back;
    TesselDocument &document = *window->contentView().document();
    fillTall(document);
    TimelinePaneView &pane = window->timeline();
    pane.model().setPixelsPerSecond(40);
    settle();
    auto *scroll = pane.findChild<QScrollArea *>(QStringLiteral("stripsScroll"));
    ASSERT_TRUE(scroll);
    const QList<ContainerView *> first = canvases(pane, document);
    ASSERT_FALSE(first.isEmpty());
    const auto inView = [&](const QWidget *widget) {
        return QRect(widget->mapTo(scroll->viewport(), QPoint()), widget->size())
            .intersects(scroll->viewport()->rect());
    };
    const double scale = window->devicePixelRatioF();
    const qint64 canvasBytes
        = qint64(std::ceil(first.first()->width() * scale) * std::ceil(first.first()->height() * scale)) * 4;
    KeptPicture::setBudgetBytes(KeptPicture::keptBytes() + canvasBytes);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 600);
    bar->setValue(bar->maximum());
    settle();

    int inSight = 0;
    for (const ContainerView *canvas : canvases(pane, document)) {
        if (!inView(canvas))
            continue;
        ++inSight;
        EXPECT_TRUE(canvas->keepsPicture()) << "a canvas in view at " << canvas->mapTo(window, QPoint()).y();
    }
    EXPECT_GT(inSight, 0);
    EXPECT_LE(KeptPicture::keptBytes(), KeptPicture::budgetBytes());
    EXPECT_EQ(wholeRepaintDifference(pane, document, shown(&pane)), "");
}

#include "TesselApp/Timeline/Views/TimelinePaneView.h"

#include "TesselApp/Canvas/TesselCanvas.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselEventClipboard.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/Views/QuestionKeyboard.h"
#include "TesselApp/Strips/ContainerTypes.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Timeline/StripAssembly.h"
#include "TesselApp/Timeline/Views/LayerContentView.h"
#include "TesselApp/Timeline/Views/StripContentView.h"
#include "TesselApp/Timeline/Views/StripGearButton.h"
#include "TesselApp/Timeline/Views/StripOptionsPopover.h"
#include "TesselApp/Timeline/Views/StripPoolOutline.h"
#include "TesselApp/Timeline/Views/StripSettingsPopover.h"
#include "TesselApp/Timeline/Views/TimelineKeyMonitor.h"
#include "TesselApp/Timeline/Views/TimelineOverlays.h"
#include "TesselApp/Timeline/Views/TimelineTransportBar.h"

#include <Container/ContainerView.h>
#include <Controls/TesselHorizontalDivider.h>
#include <Controls/TesselSymbol.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>
#include <Input/FirstResponderGuard.h>
#include <Input/MousePress.h>
#include <Pool/PoolDragTracker.h>
#include <Pool/StripDropTargetRegistry.h>
#include <Pool/StripDropTargetReporter.h>
#include <Strips/LayerCell.h>
#include <Strips/StripDropDelegate.h>
#include <Strips/StripPlaybackRow.h>
#include <Strips/StripView.h>
#include <Texture/TesselNoiseTexture.h>
#include <Timeline/FrameCoalescer.h>
#include <Timeline/TimeRulerView.h>
#include <Timeline/TimeScrollBar.h>
#include <Timeline/TimelineScrollCatcher.h>

#include <Windows/ScreenFit.h>

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLayoutItem>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace {

double s_measuredMinimumWidth = 470;

/// The strip views one sync makes at most; a piece of more strips has the rest made at the turns after.
constexpr int stripsMadePerTurn = 8;

QIcon symbolIcon(const QString &symbol, const QPalette &palette)
{
    QColor ink = palette.color(QPalette::WindowText);
    ink.setAlphaF(0.75);
    return TesselSymbol::sharedIcon(QStringLiteral("timeline/%1/%2").arg(symbol).arg(ink.rgba(), 0, 16),
        [&] { return QIcon(QPixmap::fromImage(TesselSymbolButton::tinted(symbol, ink, QSize(16, 16), 2))); });
}

QColor cursorColour(const TesselPreferences *prefs)
{
    if (!prefs)
        return QColor(255, 149, 0);
    const TesselColour c = prefs->playbackCursorColour();
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity));
}

} // namespace

/// The strips body's column: the strips top to bottom at their fixed heights. It keeps each strip's
/// height and place, and reads a height again only for a strip added or one that says it took a new
/// one (`rowChanged`): Qt tells a layout that some child changed, not which, and weighing every strip
/// at each of the turns that make a piece of thousands of strips made opening it quadratic. A pass
/// moves only the strips whose place changed.
///
/// The strips far from the view stand in a hidden holder at the body's origin, so that they keep the
/// places they have in the body: Qt walks every child of a widget at each paint and every item of a
/// layout at each activation, and with thousands of strips in the body each turn that made a few more
/// walked them all. For the same reason Qt is shown no items: the column places its rows itself.
class StripColumnLayout : public QLayout
{
public:
    explicit StripColumnLayout(QWidget *body)
        : QLayout(body)
        , m_holder(new QWidget(body))
    {
        setContentsMargins(0, 0, 0, 0);
        setSpacing(0);
        m_holder->setObjectName(QStringLiteral("stripsHeld"));
        m_holder->setGeometry(0, 0, 0, 0);
        m_holder->hide();
    }
    ~StripColumnLayout() override
    {
        for (const Row &row : m_rows)
            delete row.item;
    }

    /// Puts `widget` at `index` (past the end: last). A widget new to the column is held out of the body.
    void insertWidget(int index, QWidget *widget)
    {
        holdIfNew(widget);
        insertRow(index, new QWidgetItemV2(widget));
    }
    /// Puts the rows in the order of `widgets`, with a row for each widget new to the column, in one
    /// pass from the first that differs: a strip moved far, as from the top to the bottom, moved each
    /// strip between one place at a time, each looked up among all the rows.
    template <typename Widget> void arrange(const QList<Widget *> &widgets)
    {
        size_t first = 0;
        while (first < m_rows.size() && first < size_t(widgets.size()) && m_rows[first].widget == widgets[first])
            ++first;
        if (first == m_rows.size() && first == size_t(widgets.size()))
            return;
        QHash<const QWidget *, Row> moved;
        moved.reserve(qsizetype(m_rows.size() - first));
        for (size_t i = first; i < m_rows.size(); ++i)
            moved.insert(m_rows[i].widget, m_rows[i]);
        m_rows.resize(first);
        for (qsizetype i = qsizetype(first); i < widgets.size(); ++i) {
            QWidget *widget = widgets[i];
            if (const auto it = moved.constFind(widget); it != moved.cend()) {
                m_rows.push_back(*it);
                moved.erase(it);
                continue;
            }
            holdIfNew(widget);
            Row row;
            row.item = new QWidgetItemV2(widget);
            row.widget = widget;
            m_rows.push_back(row);
        }
        for (const Row &row : std::as_const(moved))
            delete row.item;
        m_indexValid = false;
        touch(int(first));
        invalidate();
    }
    /// A widget new to the column waits in the holder until it comes near the view.
    void holdIfNew(QWidget *widget)
    {
        if (widget->parentWidget() != parentWidget() && widget->parentWidget() != m_holder)
            widget->setParent(m_holder);
    }
    /// Takes a row's widget out of the body, hidden.
    void hold(QWidget *widget)
    {
        if (!widget->isHidden())
            widget->hide();
        if (widget->parentWidget() != m_holder)
            widget->setParent(m_holder);
    }
    /// Brings a held widget into the body, hidden still; answers whether it came.
    bool bring(QWidget *widget)
    {
        if (widget->parentWidget() != m_holder)
            return false;
        widget->setParent(parentWidget());
        return true;
    }
    /// Drops the row of `widget`, if it has one (its widget may be going: only its address is read).
    void takeRow(const QWidget *widget)
    {
        const int index = rowOf(widget);
        if (index < 0)
            return;
        delete m_rows[size_t(index)].item;
        m_index.remove(widget);
        m_rows.erase(m_rows.begin() + index);
        // The rows below move up one.
        if (index != int(m_rows.size()))
            m_indexValid = false;
        touch(index);
        invalidate();
    }
    /// A strip's widget took a new height.
    void rowChanged(const QWidget *widget)
    {
        const int index = rowOf(widget);
        if (index < 0)
            return;
        m_rows[index].measured = false;
        touch(index);
        invalidate();
    }
    /// The widgets of the rows that meet the band from `top` to `bottom`, top first, where this layout
    /// places them.
    template <typename Visit> void forEachWithin(int top, int bottom, Visit visit)
    {
        measure();
        const int offset = geometry().y();
        auto it = std::partition_point(m_rows.begin(), m_rows.end(),
            [top, offset](const Row &row) { return offset + row.y + row.height <= top; });
        for (; it != m_rows.end() && offset + it->y <= bottom; ++it)
            if (it->height > 0 && it->widget)
                visit(it->widget);
    }

    template <typename Visit> void forEachWidget(Visit visit) const
    {
        for (const Row &row : m_rows)
            if (row.widget)
                visit(row.widget);
    }
    int rows() const { return int(m_rows.size()); }
    int rowOf(const QWidget *widget) const
    {
        if (!m_indexValid) {
            m_index.clear();
            m_index.reserve(qsizetype(m_rows.size()));
            for (size_t i = 0; i < m_rows.size(); ++i)
                if (m_rows[i].widget)
                    m_index.insert(m_rows[i].widget, int(i));
            m_indexValid = true;
        }
        return m_index.value(widget, -1);
    }

    void addItem(QLayoutItem *item) override { insertRow(int(m_rows.size()), item); }
    int count() const override { return 0; }
    QLayoutItem *itemAt(int) const override { return nullptr; }
    QLayoutItem *takeAt(int) override { return nullptr; }
    bool isEmpty() const override { return m_rows.empty(); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    QSize minimumSize() const override
    {
        measure();
        return {0, m_total};
    }
    QSize sizeHint() const override
    {
        measure();
        return {m_hintWidth, m_total};
    }
    QSize maximumSize() const override { return {QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX}; }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        measure();
        if (rect.x() != m_placedIn.x() || rect.y() != m_placedIn.y() || rect.width() != m_placedIn.width())
            m_placeFrom = 0;
        m_placedIn = rect;
        for (size_t i = m_placeFrom; i < m_rows.size(); ++i) {
            Row &row = m_rows[i];
            if (row.empty)
                continue;
            const QRect place(rect.x(), rect.y() + row.y, rect.width(), row.height);
            if (place != row.placed) {
                row.item->setGeometry(place);
                row.placed = place;
            }
        }
        m_placeFrom = m_rows.size();
    }

private:
    struct Row
    {
        QLayoutItem *item = nullptr;
        QWidget *widget = nullptr;
        int y = 0;
        int height = 0;
        bool measured = false;
        bool empty = false;
        QRect placed;
    };

    void insertRow(int index, QLayoutItem *item)
    {
        index = std::clamp(index, 0, int(m_rows.size()));
        Row row;
        row.item = item;
        row.widget = item->widget();
        m_rows.insert(m_rows.begin() + index, row);
        // A strip added at the end, as opening a piece adds them, keeps the index of the others.
        if (m_indexValid && index + 1 == int(m_rows.size()) && item->widget())
            m_index.insert(item->widget(), index);
        else
            m_indexValid = false;
        touch(index);
        invalidate();
    }
    void touch(int index)
    {
        m_measureFrom = std::min(m_measureFrom, size_t(index));
        m_placeFrom = std::min(m_placeFrom, size_t(index));
    }
    /// Heights read again where they changed, and the places from the first change down.
    void measure() const
    {
        if (m_measureFrom >= m_rows.size()) {
            m_measureFrom = m_rows.size();
            m_total = m_rows.empty() ? 0 : m_rows.back().y + m_rows.back().height;
            return;
        }
        int y = m_measureFrom == 0 ? 0 : m_rows[m_measureFrom - 1].y + m_rows[m_measureFrom - 1].height;
        for (size_t i = m_measureFrom; i < m_rows.size(); ++i) {
            Row &row = m_rows[i];
            if (!row.measured) {
                row.measured = true;
                row.empty = row.item->isEmpty();
                if (row.empty) {
                    row.height = 0;
                } else {
                    const QSize hint = row.item->sizeHint();
                    row.height = std::max(
                        row.item->minimumSize().height(), std::min(hint.height(), row.item->maximumSize().height()));
                    m_hintWidth = std::max(m_hintWidth, hint.width());
                }
            }
            row.y = y;
            y += row.height;
        }
        m_total = y;
        m_measureFrom = m_rows.size();
    }

    mutable std::vector<Row> m_rows;
    mutable size_t m_measureFrom = 0;
    size_t m_placeFrom = 0;
    QRect m_placedIn;
    mutable int m_total = 0;
    mutable int m_hintWidth = 0;
    mutable QHash<const QWidget *, int> m_index;
    mutable bool m_indexValid = true;
    QWidget *m_holder = nullptr;
};


/// Ends the strip views of a closed pane where they stand, as many at each turn as fit a few
/// milliseconds, then the body that held them, and then tells who waits for it. Taking thousands of
/// strips out of the window at once walked every widget they hold (the repaint manager's lists, the
/// window's focus chain) and froze it for most of a second; each view's end walks only its own.
class TimelinePaneView::StripsDisposal : public QObject
{
public:
    StripsDisposal(QWidget *body, QObject *owner)
        : QObject(owner)
        , m_body(body)
    {
        // Hidden with the window it stays in: a hide of its own would walk all it holds once more.
        // The column knows its strips, those in the body and those it holds out of it; it goes
        // first, so that no view's end looks for its row among the others'.
        if (auto *column = static_cast<StripColumnLayout *>(body->layout())) {
            m_views.reserve(column->rows());
            column->forEachWidget([this](QWidget *widget) {
                if (auto *view = qobject_cast<StripView *>(widget))
                    m_views << view;
            });
        }
        delete body->layout();
        QTimer::singleShot(0, this, [this] { turn(); });
        // A quit does not wait for the turns: who waits is told at once, as a close was before.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { tell(); });
    }

    void whenDone(std::function<void()> then) { m_then.push_back(std::move(then)); }

private:
    void turn()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(8);
        // From the last: each leaves its parent's list of children at its end.
        while (!m_views.isEmpty() && std::chrono::steady_clock::now() < until)
            delete m_views.takeLast().data();
        if (!m_views.isEmpty()) {
            QTimer::singleShot(0, this, [this] { turn(); });
            return;
        }
        delete m_body.data();
        deleteLater();
        tell();
    }

    void tell()
    {
        const std::vector<std::function<void()>> then = std::exchange(m_then, {});
        for (const std::function<void()> &call : then)
            call();
    }

    QPointer<QWidget> m_body;
    QList<QPointer<StripView>> m_views;
    std::vector<std::function<void()>> m_then;
};

double TimelinePaneView::measuredMinimumWidth()
{
    return s_measuredMinimumWidth;
}

TimelinePaneView::TimelinePaneView(TesselDocument &document, std::function<TesselAudioHost *()> host, QWidget *parent)
    : TimelinePaneView(document, std::make_unique<DocumentPlaybackTarget>(document, std::move(host)), parent)
{ }

TimelinePaneView::TimelinePaneView(
    TesselDocument &document, std::unique_ptr<TimelinePlaybackTarget> playback, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_playback(std::move(playback))
{
    setObjectName(QStringLiteral("timelinePane"));
    setFocusPolicy(Qt::StrongFocus);
    m_model = new TimelinePaneModel(document, *m_playback, ApplicationPreferences::instance(), this);
    m_assembly = std::make_unique<StripAssembly>(document, *m_model, ApplicationPreferences::instance());
    buildRows();

    m_zoomIn = new QAction(symbolIcon(QStringLiteral("plus.magnifyingglass"), palette()), QString(), this);
    m_zoomIn->setObjectName(QStringLiteral("timeZoomInAction"));
    m_zoomIn->setToolTip(QStringLiteral("Zoom in (time axis)"));
    m_zoomOut = new QAction(symbolIcon(QStringLiteral("minus.magnifyingglass"), palette()), QString(), this);
    m_zoomOut->setObjectName(QStringLiteral("timeZoomOutAction"));
    m_zoomOut->setToolTip(QStringLiteral("Zoom out (time axis)"));
    connect(m_zoomIn, &QAction::triggered, m_model, &TimelinePaneModel::zoomIn);
    connect(m_zoomOut, &QAction::triggered, m_model, &TimelinePaneModel::zoomOut);

    // Wheel deltas add up and pinch factors multiply within one turn; one write per turn.
    m_scrollCoalescer = FrameCoalescer<double>::make(
        [](const std::optional<double> &pending, const double &next) { return pending.value_or(0) + next; });
    m_pinchCoalescer = FrameCoalescer<Pinch>::make([](const std::optional<Pinch> &pending, const Pinch &next) {
        return Pinch{(pending ? pending->factor : 1) * next.factor, next.y};
    });
    m_catcher = new TimelineScrollCatcher(this);
    const QPointer<TimelinePaneView> self(this);
    m_catcher->setHandlers(
        [self](double dx) {
            if (self)
                self->m_scrollCoalescer->submit(dx, [self](const double &sum) {
                    if (self)
                        self->m_model->scrollHorizontally(sum);
                });
        },
        {},
        [self](double magnification, double x, double y, bool option) {
            if (!self)
                return;
            if (!option) {
                self->m_model->pinch(magnification, x);
                return;
            }
            self->m_pinchCoalescer->submit(Pinch{1 + magnification, y}, [self](const Pinch &merged) {
                if (self)
                    self->m_model->pinchValueWindow(merged.factor, merged.y);
            });
        });

    TimelineKeyMonitor::Actions actions;
    actions.isPlaying = [self] { return self && self->m_playback->isPlaying(); };
    actions.togglePlayback = [self] {
        if (self)
            self->m_model->togglePlayback();
    };
    actions.tap = [self] { return self && self->m_model->tapDuringPlayback(0); };
    m_keys = std::make_unique<TimelineKeyMonitor>(std::move(actions));

    // The pool's drags over the rows: the hover outlines the row, a drop loads the object there.
    PoolDragTracker &tracker = PoolDragTracker::shared();
    connect(&tracker, &PoolDragTracker::hoverChanged, this, [this, &tracker] {
        const std::optional<PoolDragTracker::Hover> &hover = tracker.hover();
        setPoolHover(hover ? std::optional(StripPoolHover{hover->objectID, hover->target}) : std::nullopt);
    });
    connect(&tracker, &PoolDragTracker::dropped, this, [this](const PoolDragTracker::Drop &drop) {
        if (m_document)
            m_document->strips().loadPoolDrop(drop.objectID, drop.target);
    });

    m_cursorTimer.setTimerType(Qt::PreciseTimer);
    m_cursorTimer.setInterval(cursorFrameMilliseconds);
    connect(&m_cursorTimer, &QTimer::timeout, this, &TimelinePaneView::cursorFrame);

    connect(m_model, &TimelinePaneModel::timeAxisChanged, this, &TimelinePaneView::refreshTimeAxis);
    connect(m_model, &TimelinePaneModel::panelsChanged, this, &TimelinePaneView::refreshPanels);
    connect(m_model, &TimelinePaneModel::playheadChanged, this, &TimelinePaneView::refreshCursor);
    connect(m_model, &TimelinePaneModel::focusRequested, this, [this] { setFocus(Qt::OtherFocusReason); });
    connect(m_model, &TimelinePaneModel::pendingRemovalChanged, this, &TimelinePaneView::showRemoval);
    connect(m_model, &TimelinePaneModel::valueWindowChanged, this, [this](const QString &stripID) {
        if (StripContentView *content = m_contents.value(stripID))
            content->refresh();
    });
    connect(m_model, &TimelinePaneModel::stripStateChanged, this, &TimelinePaneView::scheduleSync);
    connect(m_model, &TimelinePaneModel::stripHeightsChanged, this, &TimelinePaneView::scheduleSync);

    DocumentStrips &strips = document.strips();
    m_connections = {
        connect(&strips, &DocumentStrips::stripsChanged, this, &TimelinePaneView::scheduleSync),
        connect(&strips, &DocumentStrips::activeStripIDChanged, this, &TimelinePaneView::scheduleSync),
        connect(&document.playback(), &DocumentPlayback::isPlayingChanged, this, &TimelinePaneView::followPlaying),
        connect(&document.playback(), &DocumentPlayback::readinessChanged, this, &TimelinePaneView::scheduleSync),
        connect(&document, &TesselDocument::documentWillChange, this, &TimelinePaneView::scheduleSync),
        // The edited canvas offers its paste key once something is copied.
        connect(&TesselEventClipboard::shared(), &TesselEventClipboard::changed, this, &TimelinePaneView::scheduleSync),
        // The layers' Load buttons follow the pool selection.
        connect(&document.pool(), &DocumentPool::selectedTreeNodeIDsChanged, this, &TimelinePaneView::scheduleSync),
    };
    if (TesselPreferences *prefs = ApplicationPreferences::instance())
        m_connections << connect(prefs, &TesselPreferences::preferenceChanged, this, [this] {
            refreshCursor();
            refreshGuides();
        });
    syncStrips();
    refreshPanels();
    refreshTimeAxis();
}

TimelinePaneView::~TimelinePaneView()
{
    detachDocument();
}

void TimelinePaneView::buildRows()
{
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);

    // Ruler row: the toggle CW wide, then the ruler.
    m_rulerRow = new QWidget;
    m_rulerRow->setObjectName(QStringLiteral("rulerRow"));
    m_rulerRow->setFixedHeight(int(TimelinePaneModel::rulerHeight));
    m_rulerRow->setAutoFillBackground(true);
    m_rulerRow->setBackgroundRole(QPalette::Button);
    auto *rulerLayout = new QHBoxLayout(m_rulerRow);
    rulerLayout->setContentsMargins(0, 0, 0, 0);
    rulerLayout->setSpacing(0);
    // Flat, clickable over the whole column, the symbol at its own size in the middle.
    m_controlsToggle = new QToolButton;
    m_controlsToggle->setObjectName(QStringLiteral("layerControlsToggle"));
    m_controlsToggle->setAutoRaise(true);
    m_controlsToggle->setFocusPolicy(Qt::NoFocus);
    m_controlsToggle->setIcon(symbolIcon(QStringLiteral("list.bullet.rectangle"), palette()));
    m_controlsToggle->setIconSize(QSize(16, 16));
    m_controlsToggle->setFixedHeight(int(TimelinePaneModel::rulerHeight));
    connect(m_controlsToggle, &QAbstractButton::clicked, this, [this] { m_model->toggleStripControls(); });
    rulerLayout->addWidget(m_controlsToggle);
    m_ruler = new TimeRulerView;
    m_ruler->setObjectName(QStringLiteral("timelineRuler"));
    m_ruler->installEventFilter(this);
    rulerLayout->addWidget(m_ruler, 1);
    tesselNoiseTexture(m_rulerRow);
    m_rows->addWidget(m_rulerRow);

    // Strips area: the scrolled strips under the edge, the cursor, the guide lines and labels.
    m_stripsArea = new QWidget;
    m_stripsArea->setObjectName(QStringLiteral("stripsArea"));
    m_stripsArea->setAutoFillBackground(true);
    m_stripsArea->installEventFilter(this);
    m_scroll = new QScrollArea(m_stripsArea);
    m_scroll->setObjectName(QStringLiteral("stripsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripsBody = new QWidget;
    m_stripsBody->setObjectName(QStringLiteral("stripsBody"));
    m_stripsLayout = new StripColumnLayout(m_stripsBody);
    m_scroll->setWidget(m_stripsBody);
    m_stripsBody->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TimelinePaneView::revealPendingStrip);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
        [this](int value) { m_model->setStripsScrollOffsetY(value); });
    // The edge, the cursor and the guide lines run the body's height and move with it: a vertical
    // scroll then copies what is shown and paints the uncovered band alone, which a sibling above
    // the scroll area would forbid. The labels stand at the area's top and bottom, shown only with text.
    m_stripsEdge = new ControlsEdgeOverlay(m_stripsBody);
    m_cursor = new PlaybackCursorOverlay(m_stripsBody);
    m_guideLines = new GuideLineOverlay(m_model->guideXTracker(), m_stripsBody);
    m_topLabels = new GuideTimeLabelOverlay(m_model->guideXTracker(), m_stripsArea);
    m_bottomLabels = new GuideTimeLabelOverlay(m_model->guideXTracker(), m_stripsArea);
    m_rows->addWidget(m_stripsArea, 1);

    // Scroll-bar row: a spacer CW wide and 14 high, then the bar, 4 points free above and below.
    m_scrollRow = new QWidget;
    m_scrollRow->setObjectName(QStringLiteral("scrollBarRow"));
    m_scrollRow->setFixedHeight(int(TimelinePaneModel::scrollBarRowHeight));
    m_scrollRow->setAutoFillBackground(true);
    m_scrollRow->setBackgroundRole(QPalette::Button);
    auto *scrollLayout = new QHBoxLayout(m_scrollRow);
    scrollLayout->setContentsMargins(0, 4, 0, 4);
    scrollLayout->setSpacing(0);
    m_scrollSpacer = new QWidget;
    m_scrollSpacer->setFixedHeight(14);
    scrollLayout->addWidget(m_scrollSpacer);
    m_scrollBar = new TimeScrollBar;
    m_scrollBar->setObjectName(QStringLiteral("timeScrollBar"));
    const QPointer<TimelinePaneModel> model(m_model);
    m_scrollBar->setOnOffsetChanged([model](double offset) {
        if (model)
            model->setScrollSeconds(offset);
    });
    scrollLayout->addWidget(m_scrollBar, 1);
    m_scrollEdge = new ControlsEdgeOverlay(m_scrollRow);
    tesselNoiseTexture(m_scrollRow);
    m_rows->addWidget(m_scrollRow);

    m_divider = new TesselHorizontalDivider;
    m_rows->addWidget(m_divider);

    m_transport = new TimelineTransportBar(*m_document, *m_model);
    m_transport->setOnMeasured([self = QPointer<TimelinePaneView>(this)](double width) {
        if (width == s_measuredMinimumWidth)
            return;
        s_measuredMinimumWidth = width;
        if (self)
            emit self->measuredMinimumWidthChanged(width);
    });
    m_rows->addWidget(m_transport);
}

void TimelinePaneView::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_cursorTimer.stop();
    m_keys->remove();
    disconnect(&PoolDragTracker::shared(), nullptr, this, nullptr);
    for (const QPointer<StripContentView> &content : std::as_const(m_contents))
        if (content)
            content->detachDocument();
    if (m_settingsPopover)
        m_settingsPopover->close();
    if (m_transport)
        m_transport->detachDocument();
    if (m_removalBox)
        m_removalBox->close();
    m_document = nullptr;
    // The strip views end a few at each turn, and the window waits for them (whenStripsReleased):
    // its own teardown would end thousands of them at once. The overlays stay with the pane, whose
    // model they read.
    if (m_stripsBody && !m_disposal) {
        for (QWidget *overlay : std::initializer_list<QWidget *>{m_stripsEdge, m_cursor, m_guideLines})
            overlay->setParent(m_stripsArea);
        QWidget *body = std::exchange(m_stripsBody, nullptr);
        m_stripsLayout = nullptr;
        m_disposal = new StripsDisposal(body, this);
    }
}

void TimelinePaneView::whenStripsReleased(std::function<void()> then)
{
    if (m_disposal)
        m_disposal->whenDone(std::move(then));
    else
        then();
}

// Strips.

void TimelinePaneView::scheduleSync()
{
    m_syncEvery = true;
    m_sync.request();
}

StripViewCallbacks TimelinePaneView::stripCallbacks(const QString &stripID)
{
    StripViewCallbacks c = m_assembly->callbacks(stripID);
    const QPointer<TimelinePaneView> self(this);
    c.onControlsMinimumWidth = [self, stripID](double width) {
        if (!self)
            return;
        // Each strip reports as it is made: only a narrowing of the widest looks at every strip.
        const double before = self->m_reportedControlsWidths.value(stripID, ControlsMinWidthKey::defaultValue);
        self->m_reportedControlsWidths.insert(stripID, width);
        if (width >= self->m_widestControls)
            self->m_widestControls = ControlsMinWidthKey::reduce(self->m_widestControls, width);
        else if (before >= self->m_widestControls)
            self->findWidestControls();
        self->m_model->reportControlsWidth(self->m_widestControls);
    };
    // Rows scrolled into a long layer list take pool drops as the others do.
    c.onLayerCellsMade = [self, stripID] {
        if (!self || !self->m_document)
            return;
        StripView *view = self->m_strips.find(stripID);
        const Strip *strip = self->m_document->strips().strip(stripID);
        if (view && strip)
            self->reportDropTargets(view, *strip);
    };
    return c;
}

void TimelinePaneView::findWidestControls()
{
    double widest = ControlsMinWidthKey::defaultValue;
    for (double w : std::as_const(m_reportedControlsWidths))
        widest = ControlsMinWidthKey::reduce(widest, w);
    m_widestControls = widest;
}

StripView *TimelinePaneView::makeStripView(const QString &id)
{
    auto *view = new StripView;
    view->setObjectName(QStringLiteral("strip-") + id);
    // Shown once it is placed near the view (see refreshStaleShown).
    QSizePolicy policy = view->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    view->setSizePolicy(policy);
    view->hide();
    auto *content = new StripContentView(*m_document, *m_model, id);
    view->setContent(content);
    m_contents.insert(id, content);
    auto *row = new StripPlaybackRow;
    view->setPlayerRow(row);
    m_playbackRows.insert(id, row);
    const QPointer<TimelinePaneView> self(this);
    auto *gear = new StripGearButton(
        QStringLiteral("Strip options \u2014 parameter & value range"), [self, id]() -> QWidget * {
            if (!self || !self->m_document)
                return nullptr;
            return new StripOptionsPopover(*self->m_document, *self->m_model, id, self);
        });
    view->setOptionsButton(gear);
    auto *outline = new StripPoolOutline(view);
    m_outlines.insert(id, outline);
    connect(view, &StripView::heightApplied, this, [this, view] {
        if (m_stripsLayout)
            m_stripsLayout->rowChanged(view);
    });
    // The column shows Qt no items: it is told itself when a strip goes.
    connect(view, &QObject::destroyed, this, [this, view] {
        if (m_stripsLayout)
            m_stripsLayout->takeRow(view);
    });
    return view;
}

void TimelinePaneView::placeMadeStrip(int index, StripView *view)
{
    m_stripsLayout->insertWidget(index, view);
}

void TimelinePaneView::bringNear(StripView *view)
{
    // Under the overlays: raising them over a new strip repaints all they cover.
    if (m_stripsLayout->bring(view))
        view->stackUnder(m_stripsEdge);
}

void TimelinePaneView::syncStrips()
{
    if (!m_document)
        return;
    const QList<Strip> &strips = m_document->strips().strips();
    // A turn that only goes on making strips looks at those still to make alone: nothing of the
    // document changed since the others took their inputs, and looking at each again at every turn
    // made opening a piece of many strips quadratic.
    const bool every = std::exchange(m_syncEvery, false);
    int fresh = 0;
    bool left = false;
    if (!every) {
        // Every strip above the first still to make has its view, in the column's order.
        int index = int(std::min(m_firstUnmade, strips.size()));
        qsizetype at = index;
        for (; at < strips.size(); ++at) {
            const Strip &strip = strips[at];
            if (m_strips.find(strip.id)) {
                ++index;
                continue;
            }
            if (fresh == stripsMadePerTurn) {
                left = true;
                break;
            }
            ++fresh;
            StripView *view = m_strips.add(strip.id, [this](const QString &id) { return makeStripView(id); });
            placeMadeStrip(index++, view);
            refreshStripView(view, strip);
        }
        m_firstUnmade = at;
    } else {
        QSet<QString> ids;
        ids.reserve(strips.size());
        for (const Strip &strip : strips)
            ids.insert(strip.id);
        // The strips' own widths go with them.
        const qsizetype reported = m_reportedControlsWidths.size();
        for (auto it = m_reportedControlsWidths.begin(); it != m_reportedControlsWidths.end();)
            it = ids.contains(it.key()) ? std::next(it) : m_reportedControlsWidths.erase(it);
        if (m_reportedControlsWidths.size() != reported)
            findWidestControls();
        // Making a strip's views is the cost of opening a piece of many strips: a few are made at each
        // turn, those at the top first, which is where the window shows them.
        QList<QString> made;
        QList<const Strip *> madeStrips;
        QList<bool> isFresh;
        made.reserve(strips.size());
        madeStrips.reserve(strips.size());
        isFresh.reserve(strips.size());
        m_firstUnmade = strips.size();
        for (qsizetype at = 0; at < strips.size(); ++at) {
            const Strip &strip = strips[at];
            const bool making = !m_strips.find(strip.id);
            if (making) {
                if (fresh == stripsMadePerTurn) {
                    m_firstUnmade = std::min(m_firstUnmade, at);
                    left = true;
                    continue;
                }
                ++fresh;
            }
            made << strip.id;
            madeStrips << &strip;
            isFresh << making;
        }
        const QList<StripView *> views
            = m_strips.sync(made, [this](const QString &id) { return makeStripView(id); });
        for (auto it = m_contents.begin(); it != m_contents.end();)
            it = it.value() ? std::next(it) : m_contents.erase(it);
        m_stripOrder.clear();
        m_stripOrder.reserve(strips.size());
        for (const Strip &strip : strips)
            m_stripOrder << strip.id;
        for (auto it = m_staleStrips.begin(); it != m_staleStrips.end();)
            it = m_strips.find(*it) ? std::next(it) : m_staleStrips.erase(it);
        m_stripsLayout->arrange(views);
        for (qsizetype i = 0; i < views.size(); ++i) {
            StripView *view = views[i];
            const Strip &strip = *madeStrips[i];
            // A strip far from the view keeps its room, and takes the rest of its inputs when it comes
            // near it (see refreshStaleShown): an edit of a piece of thousands of strips then redoes the
            // strips near the view, not every strip.
            if (!isFresh[i] && view->isHidden()) {
                // The view keeps room for its header's content, as it does when it takes its inputs.
                const int height =
                    std::max(int(std::lround(m_model->shownStripHeight(strip))), view->headerMinimumHeight());
                if (view->minimumHeight() != height || view->maximumHeight() != height) {
                    view->setFixedHeight(height);
                    m_stripsLayout->rowChanged(view);
                }
                m_staleStrips.insert(strip.id);
                if (StripContentView *content = m_contents.value(strip.id))
                    content->setStale();
                continue;
            }
            refreshStripView(view, strip);
        }
    }
    if (fresh > 0)
        m_staleShown.request();
    placeBodyOverlays();
    refreshSettingsPopover();
    // No strips: nothing at all, no ruler, bar or transport.
    const bool any = !strips.isEmpty();
    for (QWidget *row :
        {m_rulerRow, m_stripsArea, m_scrollRow, static_cast<QWidget *>(m_divider), static_cast<QWidget *>(m_transport)})
        row->setVisible(any);
    revealAddedStrip(m_stripOrder);
    if (left)
        m_sync.request();
}

void TimelinePaneView::refreshStripView(StripView *view, const Strip &strip)
{
    m_staleStrips.remove(strip.id);
    ++m_stripRefreshes;
    // The inputs carry the strip's height; the view keeps room for its header's content.
    view->setInputs(m_assembly->inputs(strip), stripCallbacks(strip.id));
    const QPointer<TesselDocument> doc = m_document;
    const QPointer<TimelinePaneModel> model = m_model;
    view->setStripDropDelegate(StripDropDelegate{strip.id, m_stripOrder, &m_model->draggingStripID(),
        [doc](const QString &dragged, int offset) {
            if (doc)
                doc->strips().moveStrip(dragged, offset);
        },
        [model] {
            if (model)
                model->setDraggingStripID(std::nullopt);
        }});
    if (StripPlaybackRow *row = m_playbackRows.value(strip.id))
        row->setInputs(m_assembly->playbackRowInputs(strip), m_assembly->playbackRowCallbacks(strip.id));
    reportDropTargets(view, strip);
    view->setPoolHover(m_poolHover);
    if (StripPoolOutline *outline = m_outlines.value(strip.id)) {
        outline->setGeometry(view->rect());
        outline->raise();
        outline->setLit(m_assembly->outlinesWholeStrip(strip, m_poolHover), m_assembly->inputs(strip).selectionColour);
    }
    // As for any refresh: the strips out of view are drawn when they come back into it, which may be
    // where this sync's layout moves them.
    if (StripContentView *content = m_contents.value(strip.id)) {
        const std::optional<QRect> shown = shownStripsRect();
        if (shown && isShown(*content, *shown)) {
            content->refresh();
        } else {
            content->setStale();
            if (isVisible())
                m_staleShown.request();
        }
    }
    if (auto *gear = view->findChild<StripGearButton *>())
        if (auto *options = qobject_cast<StripOptionsPopover *>(gear->popover()))
            options->refresh();
}

void TimelinePaneView::revealAddedStrip(const QList<QString> &ids)
{
    // A document's first strips, or a list replaced as a whole, scroll nothing.
    const QList<QString> before = std::exchange(m_syncedStripIDs, ids);
    if (before.isEmpty() || ids.size() != before.size() + 1)
        return;
    // Looked up in sets: a search of one list for each id of the other made adding a strip to
    // thousands quadratic.
    const QSet<QString> now(ids.cbegin(), ids.cend());
    const QSet<QString> was(before.cbegin(), before.cend());
    if (!std::all_of(before.begin(), before.end(), [&now](const QString &id) { return now.contains(id); }))
        return;
    const auto added = std::find_if(ids.begin(), ids.end(), [&was](const QString &id) { return !was.contains(id); });
    m_revealing = stripView(*added);
    if (m_revealing)
        QTimer::singleShot(0, this, &TimelinePaneView::revealPendingStrip);
}

void TimelinePaneView::revealPendingStrip()
{
    // Asked again as the scroll range grows to take the new row, which may come a turn later.
    if (!m_revealing || !m_scroll || !m_stripsLayout)
        return;
    // The row's place first: the sync that added it has only asked for a layout, and the body
    // grows to hold it only when the scroll area takes that layout in.
    m_stripsLayout->activate();
    const QRect placed(m_revealing->mapTo(m_stripsBody, QPoint(0, 0)), m_revealing->size());
    const int index = m_stripsLayout->rowOf(m_revealing);
    if (index < 0 || (index > 0 && placed.top() <= 0) || placed.bottom() >= m_stripsBody->height())
        return;
    m_scroll->ensureWidgetVisible(m_revealing, 0, 0);
    const QRect row(m_revealing->mapTo(m_scroll->viewport(), QPoint(0, 0)), m_revealing->size());
    const QRect shown = m_scroll->viewport()->rect();
    if (shown.contains(row.topLeft()) && (row.bottom() <= shown.bottom() || row.height() >= shown.height()))
        m_revealing.clear();
}

StripView *TimelinePaneView::stripView(const QString &stripID) const
{
    return m_strips.find(stripID);
}

StripContentView *TimelinePaneView::content(const QString &stripID) const
{
    return m_contents.value(stripID).data();
}

StripPlaybackRow *TimelinePaneView::playbackRow(const QString &stripID) const
{
    return m_playbackRows.value(stripID).data();
}

StripPoolOutline *TimelinePaneView::poolOutline(const QString &stripID) const
{
    return m_outlines.value(stripID).data();
}

StripSettingsPopover *TimelinePaneView::settingsPopover() const
{
    return m_settingsPopover.data();
}

void TimelinePaneView::refreshContents()
{
    // A long piece has most strips scrolled out of view: those are brought up to date when they come
    // back into it, so a scroll or zoom step costs what is on screen. A pane not shown yet shows
    // nothing: opening a piece builds the strips in view at the first show alone.
    const std::optional<QRect> shown = shownStripsRect();
    for (const QPointer<StripContentView> &content : std::as_const(m_contents)) {
        if (!content)
            continue;
        if (!shown || !isShown(*content, *shown))
            content->setStale();
        else
            content->refresh();
    }
}

std::optional<QRect> TimelinePaneView::shownStripsRect() const
{
    // A window not on screen yet lays out when it shows: nothing is in view until then.
    if (!isVisible() || !m_stripsBody || !m_scroll)
        return std::nullopt;
    // While the window shows, the body may not be laid out yet, every strip still at its top.
    if (m_stripsBody->height() < m_stripsLayout->minimumSize().height())
        return std::nullopt;
    return QRect(-m_stripsBody->pos(), m_scroll->viewport()->size());
}

bool TimelinePaneView::isShown(const QWidget &content, const QRect &shown) const
{
    // A strip still being placed in the body counts as shown.
    return !m_stripsBody->isAncestorOf(&content)
        || shown.intersects(QRect(content.mapTo(m_stripsBody, QPoint()), content.size()));
}

void TimelinePaneView::refreshStaleShown()
{
    const std::optional<QRect> shown = shownStripsRect();
    if (!shown)
        return;
    // Only the strips within a view's height of the view are shown; the others keep their room
    // hidden, held out of the body, so that showing, hiding, painting, laying out and closing the
    // window costs what is near the view rather than every widget of every strip.
    const QRect near = shown->adjusted(0, -shown->height(), 0, shown->height());
    // The column knows where each strip stands: the strips near the view are found there, and of the
    // others only those shown before are hidden.
    QList<QPointer<StripView>> nearViews;
    QSet<const QWidget *> nearSet;
    m_stripsLayout->forEachWithin(near.top(), near.bottom(), [&nearViews, &nearSet](QWidget *widget) {
        if (auto *view = qobject_cast<StripView *>(widget)) {
            nearViews << view;
            nearSet.insert(view);
        }
    });
    for (const QPointer<StripView> &view : std::as_const(m_nearViews))
        if (view && !nearSet.contains(view.data()))
            m_stripsLayout->hold(view);
    m_nearViews = nearViews;
    // A strip that missed syncs while far from the view takes its inputs before it shows.
    for (const QPointer<StripView> &view : std::as_const(nearViews)) {
        if (!view || !m_document)
            continue;
        bringNear(view);
        const QString id = view->inputs().stripID.value_or(QString());
        if (m_staleStrips.contains(id))
            if (const Strip *strip = m_document->strips().strip(id))
                refreshStripView(view, *strip);
        if (view->isHidden())
            view->show();
        StripContentView *content = m_contents.value(id);
        if (content && content->isStale() && isShown(*content, *shown))
            content->refresh();
    }
}

void TimelinePaneView::refreshSettingsPopover()
{
    const std::optional<QString> &open = m_model->stripSettingsStripID();
    if (m_settingsPopover && (!open || m_settingsPopover->stripID() != *open)) {
        m_settingsPopover->close();
        m_settingsPopover = nullptr;
    }
    if (!open || !m_document)
        return;
    if (!m_settingsPopover) {
        StripPlaybackRow *row = m_playbackRows.value(*open);
        if (!row)
            return;
        auto *popover = new StripSettingsPopover(*m_document, *open, this);
        popover->setAttribute(Qt::WA_DeleteOnClose);
        const QPointer<TimelinePaneModel> model(m_model);
        const QString id = *open;
        // Closing it (a click elsewhere, Escape) clears the pane's record.
        connect(popover, &StripSettingsPopover::closed, this, [model, id] {
            if (model && model->stripSettingsStripID() == id)
                model->setStripSettingsStripID(std::nullopt);
        });
        m_settingsPopover = popover;
        // Below the row, or above it near the screen's bottom; never over the row.
        ScreenFit::popUpBeside(*popover, QRect(row->mapToGlobal(QPoint(0, 0)), row->size()));
        return;
    }
    m_settingsPopover->refresh();
}

QList<StripView *> TimelinePaneView::stripViews() const
{
    QList<StripView *> out;
    if (!m_document)
        return out;
    // With no change since the last look at every strip, the column holds the views made, in the
    // document's order: no search by id for each strip.
    if (!m_syncEvery && m_stripsLayout) {
        out.reserve(m_stripsLayout->rows());
        m_stripsLayout->forEachWidget([&out](QWidget *widget) { out << static_cast<StripView *>(widget); });
        return out;
    }
    for (const Strip &strip : m_document->strips().strips())
        if (StripView *view = m_strips.find(strip.id))
            out << view;
    return out;
}

StripContentView *TimelinePaneView::activeContent() const
{
    if (!m_document)
        return nullptr;
    const std::optional<QString> &active = m_document->strips().activeStripID();
    return active ? content(*active) : nullptr;
}

ContainerView *TimelinePaneView::activeCanvas() const
{
    StripContentView *host = activeContent();
    return host ? host->activeCanvas() : nullptr;
}

std::optional<StripDropTarget> TimelinePaneView::dropTargetAt(QPointF screenPoint) const
{
    QWidget *top = window();
    return StripDropTargetRegistry::shared().target(top->mapFromGlobal(screenPoint), top);
}

void TimelinePaneView::reportDropTargets(StripView *view, const Strip &strip)
{
    // A reporter covers its row and follows its size; it lets every click through.
    const auto cover = [this](QWidget *row, const StripDropTarget &target) {
        auto *reporter = row->findChild<StripDropTargetReporter *>(QString(), Qt::FindDirectChildrenOnly);
        if (!reporter) {
            reporter = new StripDropTargetReporter(row);
            row->installEventFilter(this);
        }
        reporter->setTarget(target);
        reporter->setGeometry(row->rect());
        reporter->lower();
        reporter->show();
    };
    cover(view, StripDropTarget::strip(strip.id));
    for (const StripLayer &layer : strip.layers)
        if (LayerCell *cell = view->cell(layer.id))
            cover(cell, StripDropTarget::layer(strip.id, layer.id));
}

void TimelinePaneView::setPoolHover(const std::optional<StripPoolHover> &hover)
{
    if (m_poolHover == hover)
        return;
    m_poolHover = hover;
    if (!m_document)
        return;
    // The strips far from the view take the hover when they come near it.
    for (const Strip &strip : m_document->strips().strips()) {
        StripView *view = m_strips.find(strip.id);
        if (!view)
            continue;
        if (view->isHidden()) {
            m_staleStrips.insert(strip.id);
            continue;
        }
        view->setPoolHover(hover);
        if (StripPoolOutline *outline = m_outlines.value(strip.id))
            outline->setLit(m_assembly->outlinesWholeStrip(strip, hover), m_assembly->inputs(strip).selectionColour);
    }
}

// Layout.

void TimelinePaneView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_model->setOfferedSize(QSizeF(size()));
    refreshTimeAxis();
}

void TimelinePaneView::placeStripsArea()
{
    const QRect area = m_stripsArea->rect();
    m_scroll->setGeometry(area);
    const int labelHeight = m_topLabels->height();
    m_topLabels->setGeometry(0, 0, area.width(), labelHeight);
    m_bottomLabels->setGeometry(0, std::max(0, area.height() - labelHeight), area.width(), labelHeight);
    m_topLabels->raise();
    m_bottomLabels->raise();
    m_scrollEdge->setGeometry(m_scrollRow->rect());
    m_scrollEdge->raise();
}

void TimelinePaneView::placeBodyOverlays()
{
    const std::array<QWidget *, 3> overlays{m_stripsEdge, m_cursor, m_guideLines};
    for (QWidget *overlay : overlays)
        overlay->setGeometry(m_stripsBody->rect());
    // Every raise repaints the whole overlay, so only when a strip came in above them.
    QList<QWidget *> topmost;
    const QObjectList &kids = m_stripsBody->children();
    for (auto it = kids.crbegin(); it != kids.crend() && topmost.size() < qsizetype(overlays.size()); ++it)
        if ((*it)->isWidgetType())
            topmost.prepend(static_cast<QWidget *>(*it));
    if (!std::equal(overlays.begin(), overlays.end(), topmost.begin(), topmost.end()))
        for (QWidget *overlay : overlays)
            overlay->raise();
}

void TimelinePaneView::refreshTimeAxis()
{
    // A strip's layout may still ask between the close and the window's deletion; the model
    // would read the document that went.
    if (m_document == nullptr)
        return;
    const ContainerGeometry g = m_model->baseGeometry();
    m_ruler->setInputs(g, TimelinePaneModel::rulerHeight);
    m_scrollBar->setInputs(
        m_model->scrollSeconds(), m_model->visibleSeconds(), m_model->totalSeconds(), scrollBarThickness);
    m_zoomOut->setEnabled(m_model->canZoomOut());
    refreshContents();
    refreshCursor();
    refreshGuides();
}

void TimelinePaneView::refreshPanels()
{
    const double cw = m_model->controlsWidth();
    m_controlsToggle->setFixedWidth(int(std::lround(cw)));
    tesselTooltip(m_controlsToggle,
        m_model->showStripControls() ? QStringLiteral("Hide layer controls") : QStringLiteral("Show layer controls"));
    m_scrollSpacer->setFixedWidth(int(std::lround(cw)));
    m_stripsEdge->setControlsWidth(cw);
    m_scrollEdge->setControlsWidth(cw);
    scheduleSync();
    refreshTimeAxis();
}

void TimelinePaneView::refreshCursor()
{
    const TesselPreferences *prefs = ApplicationPreferences::instance();
    const std::optional<double> x = m_model->cursorX(m_model->cursorSeconds());
    const double width = prefs ? prefs->playbackCursorWidth() : 1;
    m_cursor->setCursor(x ? std::optional(*x + m_model->controlsWidth()) : std::nullopt, width, cursorColour(prefs));
}

void TimelinePaneView::refreshGuides()
{
    const TesselPreferences *prefs = ApplicationPreferences::instance();
    const bool show = !prefs || prefs->showGuides();
    const double cw = m_model->controlsWidth();
    const double content = m_model->contentWidth();
    const ContainerGeometry g = m_model->baseGeometry();
    m_guideLines->setInputs(show, cw, content);
    const auto timeAtX = [g](double x) { return g.time(x); };
    m_topLabels->setInputs(show, cw, content, timeAtX);
    m_bottomLabels->setInputs(show, cw, content, timeAtX);
}

// Playback.

void TimelinePaneView::followPlaying()
{
    if (m_playback->isPlaying())
        m_cursorTimer.start();
    else
        m_cursorTimer.stop();
    refreshCursor();
}

void TimelinePaneView::cursorFrame()
{
    if (!m_playback->isPlaying()) {
        m_cursorTimer.stop();
        refreshCursor();
        return;
    }
    const double t = m_playback->interpolatedCurrentTime();
    m_model->autoScrollForPlayback(t, m_model->visibleSeconds());
    refreshCursor();
}

// Removal.

void TimelinePaneView::showRemoval()
{
    if (!m_model->stripPendingRemoval()) {
        if (m_removalBox)
            m_removalBox->close();
        return;
    }
    if (m_removalBox) {
        m_removalBox->setText(m_model->removalTitle());
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, QString(), m_model->removalTitle(), QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("stripRemovalBox"));
    box->setInformativeText(TimelinePaneModel::removalMessage());
    QPushButton *remove = box->addButton(QStringLiteral("Remove Strip"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("removeStripButton"));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(remove);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_removalBox = box;
    const QPointer<TimelinePaneModel> model(m_model);
    connect(box, &QMessageBox::finished, this, [model, box, remove] {
        if (!model)
            return;
        if (box->clickedButton() == remove)
            model->confirmRemoval();
        else
            model->cancelRemoval();
    });
    box->open();
    QuestionKeyboard::keep(box);
}

// Events.

void TimelinePaneView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // What changed while hidden is drawn for the strips in view; the others wait to be scrolled in.
    refreshStaleShown();
    if (!m_shownOnce) {
        m_shownOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
    m_keys->install();
    MousePress::install();
}

void TimelinePaneView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_keys->remove();
}

void TimelinePaneView::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (!text.isEmpty() && text.front() == m_model->jumpToStartKey()
        && !FirstResponderGuard::aTextFieldElsewhereHasRealFocus()) {
        m_model->jumpToStart();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TimelinePaneView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stripsArea && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        placeStripsArea();
        return false;
    }
    if (watched == m_stripsBody && event->type() == QEvent::Resize)
        placeBodyOverlays();
    if ((watched == m_stripsBody && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        || (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)) {
        refreshStaleShown();
        return false;
    }
    if (event->type() == QEvent::Resize && watched->isWidgetType()) {
        if (auto *reporter = watched->findChild<StripDropTargetReporter *>(QString(), Qt::FindDirectChildrenOnly))
            reporter->setGeometry(static_cast<QWidget *>(watched)->rect());
        if (auto *outline = watched->findChild<StripPoolOutline *>(QString(), Qt::FindDirectChildrenOnly))
            outline->setGeometry(static_cast<QWidget *>(watched)->rect());
    }
    if (watched == m_ruler) {
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseMove
            && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                break;
            m_rulerPress = mouse->position();
            m_model->rulerDragChanged(*m_rulerPress, *m_rulerPress);
            return true;
        case QEvent::MouseMove:
            if (!m_rulerPress)
                break;
            m_model->rulerDragChanged(*m_rulerPress, mouse->position());
            return true;
        case QEvent::MouseButtonRelease:
            if (!m_rulerPress || mouse->button() != Qt::LeftButton)
                break;
            m_rulerPress.reset();
            m_model->rulerDragEnded(mouse->position());
            return true;
        default:
            break;
        }
        return false;
    }
    return false;
}

/*
 * Builds a page of three strips between a shared time ruler and a shared scroll bar, and stands in
 * for the application's model behind them. Views report user actions through callbacks, which
 * write a line to the log and, where the action changes something, update the page's stored state.
 * Most of those then call refresh(), which hands the whole state back to the views; mute, solo and
 * player kind wait for the next refresh. Scroll position, scale and header width are shared by all
 * strips, which keeps them aligned with the ruler.
 */
#include "StripsGalleryPage.h"

#include "Timeline/TimeRulerView.h"
#include "Timeline/TimeScrollBar.h"
#include "Timeline/TimelineScrollCatcher.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// The values are positional, so they have to follow the order LayerRow expects. Only the id, name,
// type and unit differ between layers.
LayerRow layer(const QString &id, const QString &name, const QString &type, const QString &unit)
{
    return LayerRow{id, name, type, false, false, 100, false, 1, unit};
}

// The length of the timeline, which bounds horizontal scrolling and sets the scroll bar's range.
constexpr double totalSeconds = 120;

} // namespace

StripsGalleryPage::StripsGalleryPage(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_rulerRow = new QWidget(this);
    auto *rulerRow = new QHBoxLayout(m_rulerRow);
    // Indents the ruler by the width of the strip headers, so that time 0 lines up with the lanes.
    // refresh() replaces this starting value with the current header width.
    rulerRow->setContentsMargins(int(tesselStripControlsWidth), 0, 0, 0);
    m_ruler = new TimeRulerView(m_rulerRow);
    rulerRow->addWidget(m_ruler);
    column->addWidget(m_rulerRow);

    const QStringList types{QStringLiteral("Volume"), QStringLiteral("Pitch"), QStringLiteral("Notes")};
    const QList<PlayerKindOption> kinds{
        {QStringLiteral("midi"), QStringLiteral("MIDI")}, {QStringLiteral("csound"), QStringLiteral("Csound")}};
    const QStringList titles{QStringLiteral("Voices"), QStringLiteral("Drums"), QString()};
    // The strips differ on purpose: the first has the load button and grid, the second no grid
    // available and a chosen player, the third no title, less height and twice the layers.
    for (int i = 0; i < 3; ++i) {
        StripModel model;
        model.inputs.title = titles[i];
        model.inputs.stripID = QStringLiteral("S%1").arg(i + 1);
        model.inputs.containerTypes = types;
        model.inputs.height = i == 2 ? 120 : 200;
        model.inputs.showLoadButton = i == 0;
        model.inputs.loadButtonHelp = QStringLiteral("Select something in the tree first");
        model.inputs.gridAvailable = i != 1;
        model.inputs.showGrid = i == 0;
        const int layers = i == 2 ? 6 : 3;
        // Types repeat every three layers, and the Notes ones have no unit. For i = 2 and l = 5
        // this gives id S3L6, name Layer 6, type Notes and an empty unit.
        for (int l = 0; l < layers; ++l)
            model.inputs.rows.append(layer(QStringLiteral("S%1L%2").arg(i + 1).arg(l + 1),
                QStringLiteral("Layer %1").arg(l + 1), types[l % 3], l % 3 == 2 ? QString() : QStringLiteral("dB")));
        model.inputs.activeID = model.inputs.rows.first().id;
        model.playback = {kinds, i == 1 ? std::optional<QString>(QStringLiteral("csound")) : std::nullopt,
            StripReadiness{i == 1 ? 3 : 4, 4}, false, false};
        model.view = new StripView(this);
        model.playerRow = new StripPlaybackRow;
        model.view->setPlayerRow(model.playerRow);
        auto *content = new QLabel(QStringLiteral("lanes of %1").arg(model.inputs.stripID.value()));
        content->setAlignment(Qt::AlignCenter);
        model.view->setContent(content);
        column->addWidget(model.view);
        // The list stores a copy, so the model must be complete, view and player row included,
        // before it is appended.
        strips.append(model);
    }
    // The stretch takes the spare height, which keeps the strips together at the top and the
    // scroll bar at the bottom.
    column->addStretch(1);
    m_scrollBar = new TimeScrollBar(this);
    column->addWidget(m_scrollBar);

    m_scrollBar->setOnOffsetChanged([this](double offset) {
        log << QStringLiteral("scroll %1").arg(offset);
        scrollSeconds = offset;
        refresh();
    });
    m_catcher = new TimelineScrollCatcher(this);
    m_catcher->setHandlers(
        [this](double dx) {
            log << QStringLiteral("horizontal %1").arg(dx);
            // Pixels become seconds, and a positive dx moves back in time: at 10 pixels per
            // second, 50 pixels take the offset from 20 to 15. The clamp stops it at both ends of
            // the timeline.
            scrollSeconds = std::clamp(scrollSeconds - dx / pixelsPerSecond, 0.0, totalSeconds);
            refresh();
        },
        {}, [this](double m, double, double, bool) { log << QStringLiteral("magnify %1").arg(m); });
    // Comes last because refresh() uses the ruler, the scroll bar and every strip.
    refresh();
}

// Takes the ruler's width at the moment of the call, so the result is meant for immediate use and
// not for keeping. The height of 22 matches the one refresh() gives the ruler.
ContainerGeometry StripsGalleryPage::geometry() const
{
    ContainerGeometry g;
    g.pixelsPerSecond = pixelsPerSecond;
    g.scrollSeconds = scrollSeconds;
    g.size = QSizeF(m_ruler->width(), 22);
    return g;
}

void StripsGalleryPage::refresh()
{
    m_rulerRow->layout()->setContentsMargins(int(controlsWidth), 0, 0, 0);
    m_ruler->setInputs(geometry(), 22);
    const double visible = m_ruler->width() / pixelsPerSecond;
    // The total is never smaller than the visible part: if 150 seconds fit on a timeline of 120,
    // the range becomes 150.
    m_scrollBar->setInputs(scrollSeconds, visible, std::max(totalSeconds, visible), 9);
    for (int i = 0; i < strips.size(); ++i) {
        StripModel &model = strips[i];
        // A copy, so that the shared header width and a height still being dragged are shown
        // without being written into the stored inputs.
        StripViewInputs shown = model.inputs;
        shown.controlsWidth = controlsWidth;
        if (model.liveHeight)
            shown.height = *model.liveHeight;
        model.view->setInputs(shown, callbacksFor(i));
        StripPlaybackRowCallbacks playback;
        // The handlers capture the index and look the strip up again, because the reference held
        // in this loop is gone by the time they run.
        playback.onToggleMuted = [this, i] {
            log << QStringLiteral("mute %1").arg(i);
            strips[i].playback.muted = !strips[i].playback.muted;
        };
        playback.onToggleSolo = [this, i] {
            log << QStringLiteral("solo %1").arg(i);
            strips[i].playback.solo = !strips[i].playback.solo;
        };
        playback.onSelectKind = [this, i](const std::optional<QString> &kind) {
            log << QStringLiteral("kind %1 %2").arg(i).arg(kind.value_or(QStringLiteral("none")));
            strips[i].playback.selectedKind = kind;
        };
        playback.onOpenSettings = [this, i] { log << QStringLiteral("settings %1").arg(i); };
        model.playerRow->setInputs(model.playback, playback);
    }
}

// Each callback logs first and then changes the strip's stored state, so the log holds the actions
// in the order they came.
StripViewCallbacks StripsGalleryPage::callbacksFor(int index)
{
    StripViewCallbacks c;
    // The explicit reference return type matters: with a deduced one the callbacks would edit a
    // copy of the rows.
    auto rows = [this, index]() -> QList<LayerRow> & { return strips[index].inputs.rows; };
    // Gives -1 for an unknown id. The callbacks below index with the result directly, so they rely
    // on an id taken from this strip's own rows.
    auto find = [rows](const QString &id) {
        QList<LayerRow> &list = rows();
        for (int i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return i;
        return -1;
    };
    const QString prefix = QStringLiteral("S%1 ").arg(index + 1);
    c.onActivateLayer = [this, index, prefix](const QString &id) {
        log << prefix + QStringLiteral("activate ") + id;
        strips[index].inputs.activeID = id;
        refresh();
    };
    c.onRenameStrip = [this, index, prefix](const QString &title) {
        log << prefix + QStringLiteral("rename ") + title;
        strips[index].inputs.title = title;
        refresh();
    };
    c.onReorderLayer = [this, rows, find, prefix](const QString &id, int to) {
        log << prefix + QStringLiteral("reorder %1 %2").arg(id).arg(to);
        QList<LayerRow> &list = rows();
        const int from = find(id);
        const LayerRow moved = list.takeAt(from);
        // The target is a gap counted before the row is taken out, so it drops by one when the row
        // came from above it. Moving A in A B C to 2 inserts at 1 and gives B A C; moving C to 0
        // gives C A B.
        list.insert(to > from ? to - 1 : to, moved);
        refresh();
    };
    c.onSetSnap = [this, rows, find, prefix](const QString &id, bool x, double xs, bool y, double ys) {
        log << prefix + QStringLiteral("snap %1 %2 %3 %4 %5").arg(id).arg(x).arg(xs).arg(y).arg(ys);
        LayerRow &row = rows()[find(id)];
        row.snapXEnabled = x;
        row.snapXStep = xs;
        row.snapYEnabled = y;
        row.snapYStep = ys;
        refresh();
    };
    c.onToggleLayerHidden = [this, rows, find, prefix](const QString &id) {
        log << prefix + QStringLiteral("hide ") + id;
        LayerRow &row = rows()[find(id)];
        row.hidden = !row.hidden;
        refresh();
    };
    c.onSetContainerType = [this, rows, find, prefix](const QString &id, const QString &type) {
        log << prefix + QStringLiteral("type %1 %2").arg(id, type);
        rows()[find(id)].typeName = type;
        refresh();
    };
    // The height during a drag is kept apart from the stored one and wins in refresh() while it is
    // set. An empty value ends the drag and brings the stored height back.
    c.onLiveResizeHeight = [this, index, prefix](std::optional<double> height) {
        log << prefix + (height ? QStringLiteral("live %1").arg(*height) : QStringLiteral("live none"));
        strips[index].liveHeight = height;
        refresh();
    };
    c.onResizeHeight = [this, index, prefix](double height) {
        log << prefix + QStringLiteral("height %1").arg(height);
        strips[index].inputs.height = height;
        refresh();
    };
    c.onToggleShowGrid = [this, index, prefix](bool on) {
        log << prefix + QStringLiteral("grid %1").arg(on);
        strips[index].inputs.showGrid = on;
        refresh();
    };
    c.onAddLayer = [this, prefix] { log << prefix + QStringLiteral("add"); };
    c.onRemoveLayer = [this, prefix](const QString &id) { log << prefix + QStringLiteral("remove ") + id; };
    c.onRemoveStrip = [this, prefix] { log << prefix + QStringLiteral("remove strip"); };
    c.onLoadSelection = [this, prefix](const QString &id) { log << prefix + QStringLiteral("load ") + id; };
    c.onZoomValueIn = [this, prefix] { log << prefix + QStringLiteral("zoom in"); };
    c.onZoomValueOut = [this, prefix] { log << prefix + QStringLiteral("zoom out"); };
    c.onResetValueWindow = [this, prefix] { log << prefix + QStringLiteral("reset"); };
    // The other strips leave this callback empty.
    if (index == 0)
        c.onBirdsEye = [this, prefix] { log << prefix + QStringLiteral("birds eye"); };
    c.canAcceptPoolObject = [](const QString &, const QString &) { return true; };
    // As the timeline does: every header as wide as the widest need of any strip.
    c.onControlsMinimumWidth = [this, index](double width) {
        // The latest need of each strip is kept and the widest worked out afresh, so the headers
        // can also become narrower again.
        needs[index] = width;
        double widest = ControlsMinWidthKey::defaultValue;
        for (const double need : needs)
            widest = ControlsMinWidthKey::reduce(widest, need);
        // An unchanged width must stop here: refresh() calls setInputs() on the views, and a view
        // that reports again would otherwise start an endless round.
        if (widest <= 0 || widest == controlsWidth)
            return;
        controlsWidth = widest;
        // Queued, so that a report made from within refresh() does not enter it a second time.
        // With the page as context, the pending call is dropped if the page is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { refresh(); }, Qt::QueuedConnection);
    };
    // The id is copied when the callback is made, so dragging does not look at the strip list; a
    // strip without an id gives an empty string.
    c.onDragStrip = [id = strips[index].inputs.stripID.value_or(QString())] { return id; };
    return c;
}

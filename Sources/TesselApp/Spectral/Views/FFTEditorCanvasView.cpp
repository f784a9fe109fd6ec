/*
 * Lays the spectrogram, its painted overlays, the playhead and a notice over each other in one
 * pointer-taking widget, and frames that with a time ruler and scroll bars. Mouse, wheel, ruler
 * and scroll-bar input goes out to the shared FFTEditorCanvasState or its FFTEditorState; nothing
 * is redrawn from the input itself except the cursor. Signals from those two objects come back as
 * repaints or as fresh inputs for the child widgets. Both widgets hold the canvas state by
 * reference, so it has to outlive them.
 */
#include "TesselApp/Spectral/Views/FFTEditorCanvasView.h"

#include "TesselApp/Spectral/Views/FFTEditorCanvasDrawing.h"
#include "TesselApp/Spectral/Views/FFTEditorCursors.h"
#include "TesselApp/Spectral/Views/FFTPlayheadLine.h"
#include "TesselApp/Spectral/Views/FFTVerticalScrollBar.h"

#include "TesselApp/Preferences/TesselColour.h"
#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Spectral/FFTEditorTexts.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"

#include "TesselUI/ContainerKinds/FFTSpectrogramView.h"
#include "TesselUI/Controls/TesselHorizontalDivider.h"
#include "TesselUI/Controls/TesselTooltips.h"
#include "TesselUI/Input/ContainerModifiers.h"
#include "TesselUI/Texture/TesselNoiseTexture.h"
#include "TesselUI/Timeline/TimeRulerView.h"
#include "TesselUI/Timeline/TimeScrollBar.h"
#include "TesselUI/Timeline/TimelineScrollCatcher.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <chrono>

namespace {

/// A mouse-transparent layer that paints through a function.
class PaintedLayer : public QWidget
{
public:
    // The function runs at each paint event, long after construction, so whatever it captures must
    // live as long as the layer.
    PaintedLayer(QWidget *parent, std::function<void(QPainter &)> paint)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt then fills no background of its own, so the layers beneath stay visible between the
        // strokes.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// The line is a one-wide widget filled by Qt: autofill paints with the Window role, so that role
// is given the Mid colour.
QWidget *verticalDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

// Recolours the widget it is given and hands the same one back, so a call can wrap a `new`
// expression in the layout code.
QWidget *controlBackground(QWidget *widget)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    widget->setPalette(palette);
    tesselNoiseTexture(widget);
    return widget;
}

// Without a preferences object the colour comes from a default-constructed FFTSpectrogramInputs,
// so a usable colour is returned either way.
QColor preferenceColour(bool mid)
{
    if (TesselPreferences *prefs = ApplicationPreferences::instance())
        return (mid ? prefs->defaultFFTMidColour() : prefs->defaultFFTHighColour()).toQColor();
    return mid ? FFTSpectrogramInputs().defaultMidColour : FFTSpectrogramInputs().defaultHighColour;
}

// A monotonic clock, so a change of the system time cannot make the ants jump. Its zero point is
// arbitrary; only the passing of time counts.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// MARK: The stack

std::optional<double> fftPreviewTime(const FFTEditorState &state)
{
    FFTPreviewEngine *engine = state.engine();
    return engine ? engine->currentTime(true) : std::nullopt;
}

// Qt stacks sibling widgets in the order they are created, so the order of construction here is
// the drawing order: spectrogram at the bottom, then overlay, ants, marker, playhead and notice.
// Moving a `new` changes what covers what.
FFTSpectrogramStack::FFTSpectrogramStack(FFTEditorCanvasState &canvas, QWidget *parent)
    : QWidget(parent)
    , m_canvas(canvas)
    , m_spectrogram(new FFTSpectrogramView(this))
    , m_antsTimer(new QTimer(this))
    , m_antsClock(steadySeconds)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover branch of
    // mouseMoveEvent would not run.
    setMouseTracking(true);
    m_spectrogram->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay = new PaintedLayer(this, [this](QPainter &painter) {
        // The geometry is worked out at each paint from the stack's size, so the three drawings
        // share one mapping and none of it can go stale.
        const FFTEditorGeometry g = m_canvas.currentGeometry(size());
        FFTEditorCanvasDrawing::drawGrid(painter, m_canvas, g);
        FFTEditorCanvasDrawing::drawSelectionFill(painter, m_canvas, g);
        FFTEditorCanvasDrawing::drawToolPreview(painter, m_canvas, g);
    });
    // m_antsClock is called at paint time, so a clock given later through setAntsClock takes
    // effect with the next repaint.
    m_ants = new PaintedLayer(this, [this](QPainter &painter) {
        FFTEditorCanvasDrawing::drawAnts(painter, m_canvas, m_canvas.currentGeometry(size()), m_antsClock());
    });
    m_marker = new PaintedLayer(this, [this](QPainter &painter) {
        FFTEditorCanvasDrawing::drawStartMarker(painter, m_canvas, m_canvas.currentGeometry(size()));
    });
    m_playhead = new FFTPlayheadLine(this);
    // Both settings are callbacks: the time is fetched, and turned into an x for the stack's
    // current size, whenever the line asks.
    m_playhead->setTimeSource([this] { return fftPreviewTime(m_canvas.state()); });
    m_playhead->setPosition([this](double t) { return m_canvas.timeX(t, size()); });
    m_notice = new QLabel(this);
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setWordWrap(true);
    m_notice->setMaximumWidth(360);
    m_notice->setStyleSheet(QStringLiteral("QLabel { color: orange; background: rgba(0, 0, 0, 184); border-radius: 5px;"
                                           " padding: 5px 8px; font-size: 11px; }"));
    m_notice->hide();

    // Integer division gives 41 ms, about 24 ticks a second; at 16 points a second the dashes move
    // about 0.66 points per tick. The precise type matters because Qt's default coarse timers may
    // stray by some 5 percent.
    m_antsTimer->setTimerType(Qt::PreciseTimer);
    m_antsTimer->setInterval(1000 / 24);
    connect(m_antsTimer, &QTimer::timeout, m_ants, qOverload<>(&QWidget::update));

    m_catcher = new TimelineScrollCatcher(this);
    m_catcher->setHandlers([this](double dx) { m_canvas.scrolledHorizontally(dx); },
        [this](double dy) { m_canvas.scrolledVertically(dy); },
        [this](double m, double x, double y, bool option) {
            m_canvas.magnified(m, {x, y}, option);
        });

    // State changes are sorted by cost: what only alters a drawing updates a single layer, while a
    // new snapshot goes through refreshSpectrogram, which rebuilds the inputs.
    FFTEditorState &state = m_canvas.state();
    connect(&state, &FFTEditorState::selectionChanged, this, &FFTSpectrogramStack::followSelection);
    connect(&state, &FFTEditorState::lassoVerticesChanged, m_overlay, qOverload<>(&QWidget::update));
    connect(&state, &FFTEditorState::startTimeChanged, m_marker, qOverload<>(&QWidget::update));
    connect(&state, &FFTEditorState::noticeChanged, this, &FFTSpectrogramStack::refreshNotice);
    connect(&state, &FFTEditorState::sessionChanged, this, &FFTSpectrogramStack::refreshNotice);
    connect(&state, &FFTEditorState::isPlayingChanged, this,
        [this] { m_playhead->setRunning(m_canvas.state().isPlaying()); });
    connect(&m_canvas, &FFTEditorCanvasState::changed, m_overlay, qOverload<>(&QWidget::update));
    connect(&m_canvas, &FFTEditorCanvasState::snapshotChanged, this, &FFTSpectrogramStack::refreshSpectrogram);
    // A pointer to applyCursor would lose its default argument, hence the lambda.
    connect(&m_canvas, &FFTEditorCanvasState::panningChanged, this, [this] { applyCursor(); });
    // The signals report later changes only, so a selection or notice that exists already has to
    // be picked up here.
    followSelection();
    refreshNotice();
}

// m_pressButton keeps its last value after a release, so it counts as held only while m_press is
// set; otherwise a finished right-button drag would go on colouring the modifiers.
FFTEditorModifiers FFTSpectrogramStack::modifiers(Qt::KeyboardModifiers handled) const
{
    const ContainerModifiers m = ContainerModifiers::current(handled, m_press ? m_pressButton : Qt::NoButton);
    return {m.command, m.option, m.control, m.shift};
}

// The timer runs only while something is selected. It is not started again when active, since
// QTimer::start on a running timer restarts its interval and quick selection changes would keep
// putting the next tick off.
void FFTSpectrogramStack::followSelection()
{
    if (m_canvas.state().selection().isEmpty())
        m_antsTimer->stop();
    else if (!m_antsTimer->isActive())
        m_antsTimer->start();
    // Needed for an empty selection too: the timer has just stopped, and the last dashes and fill
    // must still be wiped.
    repaintOverlays();
    applyCursor();
}

void FFTSpectrogramStack::repaintOverlays()
{
    m_overlay->update();
    m_ants->update();
    m_marker->update();
}

// Builds a complete set of inputs from the canvas and editor state on each call, so no value
// lingers from the previous one. The overlays are repainted at the end because they are placed by
// the same geometry.
void FFTSpectrogramStack::refreshSpectrogram()
{
    const FFTEditorState &state = m_canvas.state();
    const ContainerGeometry time = m_canvas.timelineGeometry(size());
    const FFTEditorGeometry g = m_canvas.currentGeometry(size());
    FFTSpectrogramInputs inputs;
    inputs.scale = state.logFrequency() ? FFTAxisScale::log : FFTAxisScale::linear;
    inputs.snapshot = m_canvas.snapshot();
    inputs.geometry.pixelsPerSecond = time.pixelsPerSecond;
    inputs.geometry.scrollSeconds = time.scrollSeconds;
    inputs.geometry.size = size();
    inputs.geometry.valueWindow = {g.valueWindow.first, g.valueWindow.second};
    inputs.floorDB = state.floorDB();
    inputs.contrast = state.contrast();
    inputs.referenceHz = m_canvas.referenceHz();
    // The object's own colour wins if it is present and parses as hex; a missing or unparsable one
    // falls back to the preference. The key and the flag must name the same colour, as the flag
    // picks the fallback.
    auto colour = [&](const char *key, bool mid) {
        const auto text = m_canvas.objectColour(key);
        const auto parsed = text ? TesselColour::fromHex(*text) : std::nullopt;
        return parsed ? parsed->toQColor() : preferenceColour(mid);
    };
    inputs.defaultMidColour = colour("fftMidColour", true);
    inputs.defaultHighColour = colour("fftHighColour", false);
    inputs.verticalOverdraw = 1;
    // Content version 0 gives the message of a spectrum still being prepared; any other version
    // means that a snapshot arrived, so emptiness is then reported as having no data.
    inputs.emptyMessage = m_canvas.snapshot().contentVersion != 0 ? QStringLiteral("no FFT data")
                                                                  : QStringLiteral("Preparing the spectrum…");
    m_spectrogram->setInputs(inputs, {});
    repaintOverlays();
}

// The state's own notice takes precedence over the one about the preview. The session is
// dereferenced when there is no such notice, so the state must have one by then.
void FFTSpectrogramStack::refreshNotice()
{
    const FFTEditorState &state = m_canvas.state();
    const std::optional<QString> text
        = state.notice() ? state.notice() : FFTEditorTexts::previewUnavailableNotice(*state.session());
    if (!text) {
        m_notice->hide();
        return;
    }
    m_notice->setText(*text);
    // The size has to be settled before the move, as the label hangs from the bottom edge: in a
    // stack 600 high, a label 40 high goes to y = 600 − 40 − 8 = 552.
    m_notice->adjustSize();
    m_notice->move(8, height() - m_notice->height() - 8);
    m_notice->raise();
    m_notice->show();
}

// Does nothing while the pointer is elsewhere, except during a pan, which may carry the pointer
// outside the widget and must keep its hand.
void FFTSpectrogramStack::applyCursor(std::optional<Qt::KeyboardModifiers> held)
{
    if (!underMouse() && !m_canvas.isPanning())
        return;
    setCursor(
        FFTEditorCursors::cursor(m_canvas.cursor(modifiers(held.value_or(QGuiApplication::keyboardModifiers())))));
}

// The stack has no layout, so the full-size layers are fitted by hand. The notice is placed again
// as well, because its position depends on the height.
void FFTSpectrogramStack::resizeEvent(QResizeEvent *)
{
    // The cast gives the braced list a single element type; without it the loop would not compile.
    for (QWidget *layer : {static_cast<QWidget *>(m_spectrogram), m_overlay, m_ants, m_marker})
        layer->setGeometry(rect());
    m_canvas.setCanvasSize(size());
    refreshSpectrogram();
    refreshNotice();
}

// The right button is let in beside the gestures that LogicalModifiers accepts.
void FFTSpectrogramStack::mousePressEvent(QMouseEvent *event)
{
    if (!LogicalModifiers::startsGesture(event->button(), event->buttons()) && event->button() != Qt::RightButton)
        return;
    // The first button owns the gesture until its own release; a second one pressed meanwhile
    // changes nothing.
    if (m_press)
        return;
    m_pressButton = event->button();
    m_press = event->position();
    // A press is reported at once as a drag of zero length, both points being equal, so the canvas
    // learns of it before any movement.
    m_canvas.dragChanged(event->position(), *m_press, modifiers(event->modifiers()));
}

// While the gesture's button is held, each move is sent with the original press point and no hover
// is reported; otherwise the move is a hover and may change the cursor.
void FFTSpectrogramStack::mouseMoveEvent(QMouseEvent *event)
{
    if (m_press && event->buttons().testFlag(m_pressButton)) {
        m_canvas.dragChanged(event->position(), *m_press, modifiers(event->modifiers()));
        return;
    }
    m_canvas.hoverMoved(event->position());
    applyCursor();
}

void FFTSpectrogramStack::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != m_pressButton || !m_press)
        return;
    // m_press stays set while dragEnded runs, so a cursor update it causes still counts the button
    // as held. The applyCursor after the reset then works with the button released.
    const QPointF press = *m_press;
    m_canvas.dragEnded(event->position(), press);
    m_press.reset();
    applyCursor();
}

void FFTSpectrogramStack::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Set without applyCursor's pointer test, since the event itself says that the pointer is
    // here.
    setCursor(FFTEditorCursors::cursor(m_canvas.cursor(modifiers(QGuiApplication::keyboardModifiers()))));
}

void FFTSpectrogramStack::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // An empty position tells the canvas that nothing is hovered any more; the last point would
    // otherwise remain.
    m_canvas.hoverMoved(std::nullopt);
    if (!m_canvas.isPanning())
        setCursor(Qt::ArrowCursor);
}

// MARK: The canvas area

FFTEditorCanvasView::FFTEditorCanvasView(FFTEditorCanvasState &canvas, QWidget *parent)
    : QWidget(parent)
    , m_canvas(canvas)
    , m_ruler(new TimeRulerView)
    , m_stack(new FFTSpectrogramStack(canvas))
    , m_scrollBar(new TimeScrollBar)
    , m_frequency(new FFTVerticalScrollBar)
{
    // The member widgets were created without a parent. Adding them to the layouts makes them
    // children of this view or of a row inside it, which then owns them.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    m_ruler->setFixedHeight(22);
    controlBackground(m_ruler);
    tesselTooltip(m_ruler, QStringLiteral("Click to set where playback starts; drag up or down to zoom the time axis"));
    // The ruler's mouse events are handled in eventFilter, which turns them into canvas calls.
    m_ruler->installEventFilter(this);
    m_ruler->setCursor(Qt::ArrowCursor);
    column->addWidget(m_ruler);
    column->addWidget(new TesselHorizontalDivider);
    column->addWidget(m_stack, 1);
    column->addWidget(new TesselHorizontalDivider);
    auto *scrollRow = controlBackground(new QWidget);
    scrollRow->setFixedHeight(22);
    auto *scrollLayout = new QHBoxLayout(scrollRow);
    scrollLayout->setContentsMargins(8, 4, 8, 4);
    scrollLayout->addWidget(m_scrollBar);
    tesselTooltip(scrollRow, QStringLiteral("Scroll through the spectrum"));
    column->addWidget(scrollRow);
    row->addLayout(column, 1);
    row->addWidget(verticalDivider(this));
    auto *frequencyColumn = controlBackground(new QWidget);
    frequencyColumn->setFixedWidth(22);
    auto *frequencyLayout = new QVBoxLayout(frequencyColumn);
    // 23 at each end is the 22 of the ruler or scroll row plus one for the divider, so the
    // frequency scroller spans the same height as the spectrogram.
    frequencyLayout->setContentsMargins(0, 23, 0, 23);
    frequencyLayout->setSpacing(0);
    frequencyLayout->addWidget(m_frequency, 1, Qt::AlignHCenter);
    row->addWidget(frequencyColumn);

    // The bars only write to the state. Their own positions come back through its signals and
    // refresh, so a limit applied by the state shows in the bar.
    m_scrollBar->setOnOffsetChanged([this](double seconds) { m_canvas.setTimeScrollOffset(seconds); });
    m_frequency->setOnOffsetChanged([this](double position) { m_canvas.state().scrollFrequencyTo(position); });

    FFTEditorState &state = canvas.state();
    // The signals can share one list because they have the same pointer type; one with other
    // parameters needs its own connect.
    for (auto signal : {&FFTEditorState::firstVisibleFrameChanged, &FFTEditorState::framesPerPointChanged,
             &FFTEditorState::axisChanged, &FFTEditorState::logFrequencyChanged, &FFTEditorState::floorDBChanged,
             &FFTEditorState::contrastChanged, &FFTEditorState::sessionChanged})
        connect(&state, signal, this, &FFTEditorCanvasView::refresh);
    connect(&canvas, &FFTEditorCanvasState::canvasSizeChanged, this, &FFTEditorCanvasView::refresh);
    refresh();
}

// The size is the canvas state's, which covers the spectrogram alone; this widget's own size also
// includes the ruler and the bars.
void FFTEditorCanvasView::refresh()
{
    const QSizeF size = m_canvas.canvasSize();
    m_ruler->setInputs(m_canvas.timelineGeometry(size), 22);
    const auto scroll = m_canvas.timeScroll(size.width());
    m_scrollBar->setInputs(scroll.offset, scroll.visible, scroll.total, 9);
    const auto frequency = m_canvas.frequencyScroll();
    // The total is 1, so the frequency offset and visible span are fractions of the whole axis,
    // whereas the time bar gets its total from the canvas.
    m_frequency->setInputs(frequency.offset, frequency.visible, 1, 9);
    tesselTooltip(m_frequency, frequency.toolTip);
    m_stack->refreshSpectrogram();
}

// Works out the spectrogram's share from the size of the whole view; the stack sets its actual
// size again in its own resizeEvent.
void FFTEditorCanvasView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_canvas.setCanvasSize(FFTEditorCanvasState::spectrogramSize(size()));
}

// Returning true keeps an event from the ruler. Cases that break, such as another button or a move
// without a press, fall through to the base class and reach the ruler as usual.
bool FFTEditorCanvasView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ruler)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The press point is kept for the whole drag, and a plain click already sends one call
        // with both points equal.
        m_rulerPress = mouse->position();
        m_canvas.rulerDragChanged(mouse->position(), *m_rulerPress);
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_rulerPress)
            break;
        m_canvas.rulerDragChanged(mouse->position(), *m_rulerPress);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_rulerPress || mouse->button() != Qt::LeftButton)
            break;
        // The press is forgotten first, since rulerDragEnded needs only the release point and
        // later moves must count as plain ones.
        m_rulerPress.reset();
        m_canvas.rulerDragEnded(mouse->position());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

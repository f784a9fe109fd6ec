/*
 * Lays out the spectral editor's pane and keeps its controls in step with the editing state.
 * Clicks and typed values go straight to FFTEditorState. Its change signals come back to
 * refreshControls, which runs the closures that the builder functions put in m_refreshers while
 * making their widgets, so no control holds a value of its own that matters. A change to the
 * spectrum itself takes another path: revisionChanged asks for one new canvas snapshot per turn of
 * the event loop and restarts a 600 ms timer that writes the session back to its object. Hiding
 * the view stops playback and does that write at once. The canvas state must exist before the bars
 * are built, and the first refresh must come after all of them.
 */
#include "TesselApp/Spectral/Views/FFTEditorView.h"

#include "TesselApp/Spectral/Views/FFTEditorCanvasView.h"
#include "TesselApp/Spectral/Views/FFTEditorFields.h"

#include "TesselApp/Shell/ApplicationPreferences.h"
#include "TesselApp/Shell/HelpTopicPresenter.h"
#include "TesselApp/Spectral/FFTEditorKeys.h"
#include "TesselApp/Spectral/FFTEditorMenuModel.h"
#include "TesselApp/Spectral/FFTEditorTexts.h"
#include "TesselApp/Spectral/FFTPreviewEngine.h"

#include "TesselUI/Controls/TesselButton.h"
#include "TesselUI/Controls/TesselGreyToggle.h"
#include "TesselUI/Controls/TesselHorizontalDivider.h"
#include "TesselUI/Controls/TesselKitColours.h"
#include "TesselUI/Controls/TesselSmallMenu.h"
#include "TesselUI/Controls/TesselSymbol.h"
#include "TesselUI/Controls/TesselTooltips.h"
#include "TesselUI/Layout/TesselFlowLayout.h"
#include "TesselUI/Meters/LevelMeterBar.h"
#include "TesselUI/Texture/TesselNoiseTexture.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Tool = FFTEditorState::Tool;

// Has no default case, so a compiler that warns about unhandled enumerators points here when a
// tool is added. A value outside the cases gives an empty name.
QString symbolOf(Tool tool)
{
    switch (tool) {
    case Tool::Rectangle:
        return QStringLiteral("rectangle.dashed");
    case Tool::Time:
        return QStringLiteral("timeline.selection");
    case Tool::Band:
        return QStringLiteral("arrow.up.and.down.square");
    case Tool::Brush:
        return QStringLiteral("scribble.variable");
    case Tool::Wand:
        return QStringLiteral("wand.and.stars");
    case Tool::Partial:
        return QStringLiteral("alternatingcurrent");
    case Tool::Transient:
        return QStringLiteral("bolt.fill");
    case Tool::Bridge:
        return QStringLiteral("point.topleft.down.to.point.bottomright.curvepath");
    case Tool::Lasso:
        return QStringLiteral("lasso");
    }
    return {};
}

/// One tool of the palette: its symbol in a 26 × 22 rounded box, filled while it is the tool.
class ToolButton : public QAbstractButton
{
public:
    // The button keeps no checked state. A click only sets the tool on the state; the highlight
    // moves when toolChanged leads to a repaint, so a tool chosen by other means shows just as
    // well. The state is held by reference and must outlive the button.
    ToolButton(FFTEditorState &state, Tool tool)
        : m_state(state)
        , m_tool(tool)
    {
        setFixedSize(26, 22);
        setCursor(Qt::ArrowCursor);
        tesselTooltip(this, FFTEditorState::toolHelp(tool));
        connect(this, &QAbstractButton::clicked, this, [this] { m_state.setTool(m_tool); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at paint time, which is why update() is all a tool change needs to call.
        const bool current = m_state.tool() == m_tool;
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.6f);
        // Half a pixel in on each side, so that the one-pixel outline is centred on pixels instead
        // of straddling two and blurring.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (current) {
            QColor fill = secondary;
            // Multiplies the alpha already set: 0.6 × 0.25 gives a fill of about 0.15, and the
            // border below comes to 0.6 × 0.45 = 0.27.
            fill.setAlphaF(secondary.alphaF() * 0.25f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, 5, 5);
        }
        QColor border = secondary;
        border.setAlphaF(secondary.alphaF() * 0.45f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 5, 5);
        const QColor ink = current ? palette().color(QPalette::WindowText) : secondary;
        // A 12 × 12 box at (7, 5) has its middle at (13, 11), the centre of the 26 × 22 button.
        TesselSymbol::paint(painter, QRectF(7, 5, 12, 12), symbolOf(m_tool), ink);
    }

private:
    FFTEditorState &m_state;
    Tool m_tool;
};

// Takes a palette role, not a fixed colour, so the ink follows the palette and a refresher can
// switch it later. The label has no parent until a layout that belongs to a widget takes it.
QLabel *smallLabel(
    const QString &text, int pixels, bool semibold = false, QPalette::ColorRole role = QPalette::WindowText)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixels);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(role);
    return label;
}

// Stacks a small heading over the content. addLayout hands the content layout and its widgets over
// to the box, so the layout passed in must not already belong to another one.
QWidget *titled(const QString &title, QLayout *content, int spacing)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(smallLabel(title, 9, true, QPalette::PlaceholderText));
    column->addLayout(content);
    return box;
}

// Made without a parent, so the caller can either set it on a widget or nest it in another layout.
// The margins are zeroed because a layout set on a widget would otherwise take the style's own.
QHBoxLayout *row(int spacing)
{
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(spacing);
    return r;
}

// A plain QWidget paints no background by default. Auto-fill with the Window role recoloured to
// Mid is what makes the line visible.
QWidget *verticalRule()
{
    auto *line = new QWidget;
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Mid));
    line->setPalette(p);
    return line;
}

QString printf1(const char *format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

} // namespace

// The state is kept by reference and captured by many closures, so it must outlive the view. The
// canvas state is made in the initialiser list because the left bar's zoom buttons use it.
FFTEditorView::FFTEditorView(
    FFTEditorState &state, const QString &objectName, bool reservesToolSettings, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_objectName(objectName)
    , m_reservesToolSettings(reservesToolSettings)
    , m_canvas(new FFTEditorCanvasState(state, this))
    , m_flushTimer(new QTimer(this))
{
    // With no preferences instance the canvas keeps the reference pitch it started with.
    if (TesselPreferences *prefs = ApplicationPreferences::instance())
        m_canvas->setReferenceHz(prefs->referenceTuningHz());
    // Both the Play button and hideEvent go through this one function, and both test it before
    // calling.
    m_togglePlay = [&state] { state.togglePlay(); };
    m_canvas->setPlayheadSource([&state] { return fftPreviewTime(state); });
    // Takes the keyboard focus from whichever widget in this window holds it, such as a number
    // field being typed in. focusWidget() is null when there is none.
    m_canvas->setClearFocus([this] {
        if (QWidget *focused = window()->focusWidget())
            focused->clearFocus();
    });
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeTopBar());
    column->addWidget(new TesselHorizontalDivider);
    auto *middle = row(0);
    middle->addWidget(makeLeftBar());
    middle->addWidget(verticalRule());
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    m_canvasView = new FFTEditorCanvasView(*m_canvas);
    m_canvasView->setMinimumSize(320, 240);
    // The stretch of 1 gives spare height to the canvas, while the transport bar below keeps its
    // fixed height.
    right->addWidget(m_canvasView, 1);
    right->addWidget(new TesselHorizontalDivider);
    right->addWidget(makeTransportBar());
    middle->addLayout(right, 1);
    column->addLayout(middle, 1);

    // start() on a running timer begins its wait again, so a run of edits less than 600 ms apart
    // is written once, 600 ms after the last of them.
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(600);
    connect(m_flushTimer, &QTimer::timeout, this, &FFTEditorView::flush);

    // The braced list needs one common type, so a signal with a different signature can't join it
    // and needs its own connect. A control whose refresher reads a new property must have that
    // property's signal here, or it goes stale until something else changes.
    for (auto signal : {&FFTEditorState::toolChanged, &FFTEditorState::selectionChanged,
             &FFTEditorState::brushSizeChanged, &FFTEditorState::brushFeatherChanged,
             &FFTEditorState::wandToleranceDBChanged, &FFTEditorState::wandMaxWidthFramesChanged,
             &FFTEditorState::transientSearchPointsChanged, &FFTEditorState::transientToleranceChanged,
             &FFTEditorState::transientThicknessChanged, &FFTEditorState::axisChanged,
             &FFTEditorState::logFrequencyChanged, &FFTEditorState::floorDBChanged, &FFTEditorState::contrastChanged,
             &FFTEditorState::peaksOnlyChanged, &FFTEditorState::normaliseColumnsChanged,
             &FFTEditorState::factorChanged, &FFTEditorState::gateDBChanged, &FFTEditorState::noiseProfileChanged,
             &FFTEditorState::gateAgainstFloorChanged, &FFTEditorState::floorOffsetDBChanged,
             &FFTEditorState::seriesWidthBinsChanged, &FFTEditorState::seriesToleranceCentsChanged,
             &FFTEditorState::expandFramesChanged, &FFTEditorState::expandBinsChanged,
             &FFTEditorState::fadeAmountChanged, &FFTEditorState::fadeIsRelativeChanged,
             &FFTEditorState::loopSelectionChanged, &FFTEditorState::startTimeChanged,
             &FFTEditorState::isPlayingChanged, &FFTEditorState::sessionChanged, &FFTEditorState::engineChanged})
        connect(&state, signal, this, &FFTEditorView::refreshControls);
    // Connected after refreshControls, and slots run in order of connection, so the controls are
    // refreshed before the meter is replaced. The refreshers must therefore not count on m_meter
    // being the new engine's.
    connect(&state, &FFTEditorState::engineChanged, this, &FFTEditorView::rebuildMeter);
    // The meter is handled apart from the refreshers because it comes and goes with the engine and
    // may be null here.
    connect(&state, &FFTEditorState::isPlayingChanged, this, [this] {
        if (m_meter)
            m_meter->setPlaying(m_state.isPlaying());
    });
    // Each step of the playhead runs the whole list of refreshers, not just the one for the time
    // label, so a refresher should stay cheap.
    connect(&state.playhead(), &FFTPlayheadClock::timeChanged, this, &FFTEditorView::refreshControls);
    connect(m_canvas, &FFTEditorCanvasState::hoverChanged, this, &FFTEditorView::refreshReadout);

    // The snapshot follows the revision and the two display switches.
    for (auto signal :
        {&FFTEditorState::peaksOnlyChanged, &FFTEditorState::normaliseColumnsChanged, &FFTEditorState::sessionChanged})
        connect(&state, signal, this, &FFTEditorView::scheduleSnapshot);
    // Binds to the session the state holds now, so it has to run again after each replacement.
    // Qt::UniqueConnection keeps a repeated sessionChanged for the same session from connecting
    // twice; Qt supports it for member functions but not for lambdas, so revisionChanged must stay
    // a method.
    auto followSession = [this] {
        connect(m_state.session().get(), &FFTEditSession::revisionChanged, this, &FFTEditorView::revisionChanged,
            Qt::UniqueConnection);
    };
    followSession();
    connect(&state, &FFTEditorState::sessionChanged, this, followSession);
    connect(&state, &FFTEditorState::lassoCloseRequestsChanged, m_canvas, &FFTEditorCanvasState::closeLasso);
    // Vertices laid down with one tool are dropped on a change, so a half-drawn lasso does not
    // reappear under the next tool.
    connect(&state, &FFTEditorState::toolChanged, this, [this] { m_state.setLassoVertices({}); });
    // The connections above report changes only, so the starting values have to be filled in by
    // hand once the widgets exist.
    refreshControls();
    refreshReadout();
}

FFTEditorView::~FFTEditorView() = default;

// Makes a button and files it in m_buttons under its title, where button() finds it. Callers whose
// title is shared, such as "+" and "Fit", set another object name afterwards. The view is the
// connection's context, so the action can't run once the view is gone.
TesselButton *FFTEditorView::actionButton(const QString &title, std::function<void()> action, const QString &tip)
{
    auto *button = new TesselButton(TesselButton::Style::action, title);
    button->setObjectName(title);
    if (!tip.isEmpty())
        tesselTooltip(button, tip);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    m_buttons << button;
    return button;
}

// Matches the object name, not the visible text, so the gate button is found as "Gate" even while
// it reads "Gate All". The first match in order of creation wins, and an unknown name gives null.
TesselButton *FFTEditorView::button(const QString &title) const
{
    for (TesselButton *b : m_buttons)
        if (b->objectName() == title)
            return b;
    return nullptr;
}

// MARK: Top bar

QWidget *FFTEditorView::makeTopBar()
{
    // The closures below capture s by reference. As s is itself a reference they refer to the
    // state object, not to this local, and stay valid after the function returns.
    FFTEditorState &s = m_state;
    auto *bar = new QWidget;
    auto *line = row(0);
    bar->setLayout(line);
    auto *groups = new QWidget;
    auto *flow = new TesselFlowLayout(14, 6, groups);
    flow->setContentsMargins(12, 8, 12, 8);
    // Ties a button to the selection: it is enabled while something is selected. Returning the
    // button lets the call be wrapped around its creation inside addWidget.
    auto emptyOff = [this](TesselButton *b) {
        m_refreshers.push_back([this, b] { b->setEnabled(!m_state.selection().isEmpty()); });
        return b;
    };
    // Does the same for a number field, which reads its getter again on each refresh and so picks
    // up values changed elsewhere.
    auto field = [this](FFTNumberField *f) {
        m_refreshers.push_back([f] { f->refresh(); });
        return f;
    };

    // Change
    auto *change = row(6);
    change->addWidget(emptyOff(actionButton(
        QStringLiteral("Isolate"), [&s] { s.isolate(); },
        QStringLiteral("Erase everything else within the selection's own stretch of time, and deselect — what you had "
                       "selected is all that is left there (⇧⌘I)"))));
    change->addWidget(emptyOff(actionButton(QStringLiteral("Erase"), [&s] { s.erase(); })));
    // Left out of emptyOff on purpose, since with nothing selected it works on the whole spectrum.
    change->addWidget(actionButton(
        QStringLiteral("Keep Peaks"), [&s] { s.keepOnlyPeaks(); },
        QStringLiteral("Erase everything but each column's peaks, in the selection or, with nothing selected, "
                       "everywhere — the \"Peaks only\" view made permanent")));
    // Uses the reciprocal of the factor that Gain uses, so one field drives both: where gainFactor
    // gives 4, Gain multiplies by 4 and Attenuate by 0.25. The string passed along is the edit's
    // name.
    change->addWidget(emptyOff(actionButton(QStringLiteral("Attenuate"),
        [&s] { s.apply(1.0f / FFTEditorKeys::gainFactor(s.factor()), QStringLiteral("Attenuate")); })));
    change->addWidget(emptyOff(actionButton(
        QStringLiteral("Gain"), [&s] { s.apply(FFTEditorKeys::gainFactor(s.factor()), QStringLiteral("Gain")); })));
    change->addWidget(emptyOff(actionButton(
        QStringLiteral("Heal"), [&s] { s.heal(); },
        QStringLiteral("Replace the selection with what surrounds it, filled in from its edges along time and "
                       "frequency — for a click, a cough or a phone"))));
    // The lower limit sits just above 1 because a factor of 1 would make both Gain and Attenuate
    // do nothing.
    change->addWidget(field(new FFTNumberField(
        QStringLiteral("×"), 46, 1.0001, 64, [&s] { return s.factor(); }, [&s](double v) { s.setFactor(v); })));
    flow->addWidget(titled(QStringLiteral("Change"), change, 3));
    flow->addSeparator()->setFixedHeight(26);

    // Gate
    auto *gate = row(6);
    auto *gateButton = actionButton(QStringLiteral("Gate"), [&s] { s.gate(); });
    // The button stays enabled without a selection, as the gate then covers everything, and its
    // text says which of the two will happen.
    m_refreshers.push_back([this, gateButton] {
        gateButton->setText(m_state.selection().isEmpty() ? QStringLiteral("Gate All") : QStringLiteral("Gate"));
    });
    gate->addWidget(gateButton);
    // This field and the plain level field below share one place in the row; the refresher further
    // down shows one and hides the other.
    auto *offset = field(new FFTNumberField(
        QStringLiteral("dB above floor"), 40, -30, 60, [&s] { return s.floorOffsetDB(); },
        [&s](double v) { s.setFloorOffsetDB(v); }));
    tesselTooltip(offset, QStringLiteral("Everything below the learned floor plus this much is taken"));
    auto *level = field(new FFTNumberField(
        QStringLiteral("dB"), 52, -120, -1, [&s] { return s.gateDB(); }, [&s](double v) { s.setGateDB(v); }));
    gate->addWidget(offset);
    gate->addWidget(level);
    gate->addWidget(emptyOff(actionButton(
        QStringLiteral("Learn Floor"), [&s] { s.learnNoiseFloor(); },
        QStringLiteral("Select a stretch of nothing but noise, then learn the floor from it, bin by bin"))));
    auto *versus = new TesselGreyToggle(QStringLiteral("vs floor"), TesselGreyToggle::Size::mini);
    versus->setCheckable(true);
    tesselTooltip(versus, QStringLiteral("Gate against the learned floor curve rather than one level"));
    connect(versus, &QAbstractButton::toggled, this, [&s](bool on) { s.setGateAgainstFloor(on); });
    gate->addWidget(versus);
    // The floor curve counts only when it is both asked for and learned. With the switch on but no
    // profile, the plain level field shows and the switch itself is hidden. setChecked emits
    // toggled when the check changes, and the handler then writes back the value just read, so the
    // two agree.
    m_refreshers.push_back([this, offset, level, versus] {
        const bool profile = m_state.noiseProfile().has_value();
        const bool againstFloor = m_state.gateAgainstFloor() && profile;
        offset->setVisible(againstFloor);
        level->setVisible(!againstFloor);
        versus->setVisible(profile);
        versus->setChecked(m_state.gateAgainstFloor());
    });
    flow->addWidget(titled(QStringLiteral("Gate"), gate, 3));
    flow->addSeparator()->setFixedHeight(26);

    // Partials
    auto *partials = row(6);
    auto *fundamental = smallLabel({}, 11);
    // 80 wide, or its longest text's width in a wider font, so the row keeps still as it changes.
    fundamental->setFixedWidth(
        std::max(80, fundamental->fontMetrics().horizontalAdvance(QStringLiteral("select a partial")) + 2));
    partials->addWidget(fundamental);
    // Collected so that one refresher can switch all four together; it captures the list by value,
    // as this local is gone by then.
    QList<TesselButton *> finders;
    // Runs in parallel with tips below: entry i of one belongs to entry i of the other. An added
    // range needs its tip at the same place and a higher bound in the loop.
    const std::pair<const char *, FFTEditorState::PartialRange> ranges[] = {
        {"Find All", FFTEditorState::PartialRange::AllPartials},
        {"Above", FFTEditorState::PartialRange::AbovePartial},
        {"Below", FFTEditorState::PartialRange::BelowPartial},
        {"Above Fundamental", FFTEditorState::PartialRange::AsFundamental},
    };
    const char *const tips[] = {"Select the whole series this partial belongs to, over the time you have selected",
        "This partial and everything above it", "This partial and everything below it, down to the fundamental",
        "Take what is selected AS the fundamental — no search for a lower one — and select it and every multiple "
        "above it"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Copied out so the closure holds the value itself and not a reference into the local
        // array.
        const auto range = ranges[i].second;
        finders << actionButton(
            QString::fromUtf8(ranges[i].first), [&s, range] { s.findPartials(range); }, QString::fromUtf8(tips[i]));
        partials->addWidget(finders.back());
    }
    // The search starts from the fundamental found in the selection, so without one the four
    // buttons are off and the label shows a greyed hint in place of the frequency.
    m_refreshers.push_back([this, fundamental, finders] {
        const auto hz = m_state.selectionFundamental();
        fundamental->setText(hz ? printf1("%.1f Hz", *hz) : QStringLiteral("select a partial"));
        fundamental->setForegroundRole(hz ? QPalette::WindowText : QPalette::PlaceholderText);
        for (TesselButton *b : finders)
            b->setEnabled(hz.has_value());
    });
    // Edits the same value as the "max ± bins" slider of the Partial and Bridge tools in the left
    // bar. A change in either place reaches the other through the refreshers.
    partials->addWidget(field(new FFTNumberField(
        QStringLiteral("max ± bins"), 42, 1, 32, [&s] { return s.seriesWidthBins(); },
        [&s](double v) { s.setSeriesWidthBins(v); })));
    auto *cents = field(new FFTNumberField(
        QStringLiteral("± cents"), 42, 5, 200, [&s] { return s.seriesToleranceCents(); },
        [&s](double v) { s.setSeriesToleranceCents(v); }));
    tesselTooltip(cents,
        QStringLiteral("How far from an exact multiple of the fundamental a peak may sit and still count as a partial "
                       "(a little more is allowed per partial number, for inharmonic strings)"));
    partials->addWidget(cents);
    flow->addWidget(titled(QStringLiteral("Partials"), partials, 3));

    // The stretch gives the flowing groups the full width, which pushes the help button to the
    // right edge.
    line->addWidget(groups, 1);
    auto *help = new TesselButton(TesselButton::Style::smallIcon);
    help->setIcon(QIcon(TesselSymbol::pixmap(
        QStringLiteral("questionmark.circle"), 16, palette().color(QPalette::WindowText), devicePixelRatioF())));
    // The button shows an icon and has no title, so it is named by hand for button() to find.
    help->setObjectName(QStringLiteral("help"));
    tesselTooltip(help, QStringLiteral("The FFT Editor chapter of the manual"));
    connect(help, &QAbstractButton::clicked, this, [] { HelpTopicPresenter::showTopic(helpTopic()); });
    m_buttons << help;
    line->addWidget(help, 0, Qt::AlignVCenter);
    line->addSpacing(12);
    return bar;
}

// MARK: Left bar

QWidget *FFTEditorView::makeToolPalette()
{
    FFTEditorState &s = m_state;
    // Hides QWidget::palette() for the rest of this function, where the name means the tool box.
    auto *palette = new QWidget;
    auto *column = new QVBoxLayout(palette);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    const auto &tools = FFTEditorState::allTools();
    QList<ToolButton *> buttons;
    // Adding 4 before dividing by 5 rounds up. Nine tools give (9 + 4) / 5 = 2 rows, the first
    // with indices 0 to 4 and the second with 5 to 8, where std::min stops the loop at the end of
    // the list.
    for (std::size_t r = 0; r < (tools.size() + 4) / 5; ++r) {
        auto *line = row(6);
        for (std::size_t i = r * 5; i < std::min((r + 1) * 5, tools.size()); ++i) {
            auto *b = new ToolButton(s, tools[i]);
            b->setObjectName(FFTEditorState::toolID(tools[i]));
            buttons << b;
            line->addWidget(b);
        }
        // Takes up the space left over, so a short last row lines up with the left edge instead of
        // spreading out.
        line->addStretch(1);
        column->addLayout(line);
    }
    // A repaint is enough, since paintEvent asks the state which tool is current.
    m_refreshers.push_back([buttons] {
        for (ToolButton *b : buttons)
            b->update();
    });

    // The edit feather row, hidden for the brush, which has its own.
    auto *feather = new QWidget;
    auto *featherRow = row(4);
    feather->setLayout(featherRow);
    auto *featherLabel = smallLabel(QStringLiteral("Feather"), 10, false, QPalette::WindowText);
    featherLabel->setFixedWidth(44);
    featherRow->addWidget(featherLabel);
    auto *amount = new FFTNumberField(
        {}, 40, 0, 64, [&s] { return s.fadeAmount(); }, [&s](double v) { s.setFadeAmount(v); });
    // The visible label is a separate widget, so assistive technology would not link it to the
    // field. The name is set on the inner line edits because they are what takes the focus.
    for (QLineEdit *edit : amount->findChildren<QLineEdit *>())
        edit->setAccessibleName(featherLabel->text());
    featherRow->addWidget(amount);
    auto *unit = new TesselSmallMenu;
    unit->setFixedWidth(66);
    // The amount is reset along with the unit because the two scales don't compare: 2 bins carried
    // over as a share would mean 200 %. The unit is set first, as the next line reads it back to
    // choose 0.1, a tenth of the selection, or 2 bins.
    unit->setOnSelect([&s](const std::optional<QString> &id) {
        if (!id)
            return;
        s.setFadeIsRelative(*id == QLatin1String("rel"));
        s.setFadeAmount(s.fadeIsRelative() ? 0.1 : 2);
    });
    featherRow->addWidget(unit);
    featherRow->addStretch(1);
    tesselTooltip(feather,
        QStringLiteral(
            "How far every selection's edges fade out when an edit is made, in bins or as a share of the selection"));
    column->addWidget(feather);
    // When room is reserved the row stays even for the brush, so the height of the palette does
    // not change with the tool.
    m_refreshers.push_back([this, feather, amount, unit] {
        feather->setVisible(m_reservesToolSettings || m_state.tool() != Tool::Brush);
        // The limits depend on the unit, half the selection or 64 bins, and are set before the
        // value is read again so that it is shown under the right ones.
        amount->setRange(0, m_state.fadeIsRelative() ? 0.5 : 64);
        amount->refresh();
        unit->setInputs({{QStringLiteral("abs"), QStringLiteral("bins")}, {QStringLiteral("rel"), QStringLiteral("%")}},
            m_state.fadeIsRelative() ? QStringLiteral("rel") : QStringLiteral("abs"), QStringLiteral("—"), std::nullopt,
            TesselSmallMenuSize::action);
    });

    // The current tool's settings; the measuring copy keeps the room of three rows.
    struct Setting
    {
        // The tools a row is shown for. One row may serve several, as the band width does for
        // Partial and Bridge.
        std::vector<Tool> tools;
        const char *unit;
        // Pointers to the state's getter and setter, which let one loop build all the rows. A
        // property has to use double on both sides to fit in the table.
        double (FFTEditorState::*get)() const;
        void (FFTEditorState::*set)(double);
        // lo, hi and step belong to the slider, fieldLo and fieldHi to the typed value. The field
        // reaches further: the brush slider runs from 2 to 30, but up to 1500 can be typed.
        double lo, hi, step, fieldLo, fieldHi;
        const char *tip;
    };
    // Transient has the most rows, three, and the reserved height further down is worked out from
    // that. A fourth row for one tool would need that figure raised as well.
    const Setting settings[] = {
        {{Tool::Brush}, "pt", &FFTEditorState::brushSize, &FFTEditorState::setBrushSize, 2, 30, 1, 2, 1500,
            "The brush's size on screen"},
        {{Tool::Brush}, "feather", &FFTEditorState::brushFeather, &FFTEditorState::setBrushFeather, 0, 80, 1, 0, 4000,
            "How far beyond its size the brush fades out, in points on screen — 0 paints a hard edge"},
        {{Tool::Partial, Tool::Bridge}, "max ± bins", &FFTEditorState::seriesWidthBins,
            &FFTEditorState::setSeriesWidthBins, 1, 32, 1, 1, 1600,
            "How wide a band the partial may be given — the same limit Find All uses, and the widest a bridge is "
            "drawn"},
        {{Tool::Transient}, "search pt", &FFTEditorState::transientSearchPoints,
            &FFTEditorState::setTransientSearchPoints, 5, 300, 1, 5, 15000,
            "How far either side of the click to look for the attack, in points on screen"},
        {{Tool::Transient}, "tol", &FFTEditorState::transientTolerance, &FFTEditorState::setTransientTolerance, 0, 1,
            0.05, 0, 50, "How much of the attack's peak rise a neighbouring column needs to belong to it"},
        {{Tool::Transient}, "± frames", &FFTEditorState::transientThickness, &FFTEditorState::setTransientThickness, 0,
            20, 1, 0, 1000, "Extra frames either side"},
        {{Tool::Wand}, "± dB", &FFTEditorState::wandToleranceDB, &FFTEditorState::setWandToleranceDB, 0, 30, 0.5, 0,
            1500, "How far from the clicked level a cell may be and still be taken — also for Select Similar and Grow"},
        {{Tool::Wand}, "frames", &FFTEditorState::wandMaxWidthFrames, &FFTEditorState::setWandMaxWidthFrames, 1, 2000,
            1, 1, 100000, "How far along time the wand may run from the click"},
    };
    auto *settingsBox = new QWidget;
    auto *settingsColumn = new QVBoxLayout(settingsBox);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    settingsColumn->setSpacing(4);
    for (const Setting &setting : settings) {
        // Copied into locals because the closures outlive the table, which is gone when this
        // function returns.
        auto get = setting.get;
        auto set = setting.set;
        auto *slider = new FFTSliderField(
            QString::fromUtf8(setting.unit), setting.lo, setting.hi, setting.step, setting.fieldLo, setting.fieldHi,
            [&s, get] { return (s.*get)(); }, [&s, set](double v) { (s.*set)(v); });
        slider->setObjectName(QString::fromUtf8(setting.unit));
        tesselTooltip(slider, QString::fromUtf8(setting.tip));
        settingsColumn->addWidget(slider);
        const std::vector<Tool> shownFor = setting.tools;
        // All rows exist from the start and are shown or hidden by tool. A tool with no entry in
        // the table, such as Rectangle, leaves them all hidden.
        m_refreshers.push_back([this, slider, shownFor] {
            slider->setVisible(std::find(shownFor.begin(), shownFor.end(), m_state.tool()) != shownFor.end());
            slider->refresh();
        });
    }
    if (m_reservesToolSettings) {
        // Three rows' worth of room whatever the tool.
        const int rowHeight = FFTSliderField(
            {}, 0, 1, 1, 0, 1, [] { return 0.0; }, [](double) {})
                                  .sizeHint()
                                  .height();
        // Three rows and the two gaps between them, where 4 repeats the spacing set on
        // settingsColumn. Rows 20 high give 3 × 20 + 8 = 68.
        settingsBox->setMinimumHeight(3 * rowHeight + 2 * 4);
    }
    column->addWidget(settingsBox);
    return palette;
}

QWidget *FFTEditorView::makeLeftBar()
{
    // Builds the bar from top to bottom in the order shown on screen. The readout and the meter
    // block are kept as members because they are refilled outside the refreshers.
    FFTEditorState &s = m_state;
    auto *bar = new QWidget;
    // 190 wide, or as wide as its rows need in a wider font ("Logarithmic" beside the zoom buttons).
    bar->setMinimumWidth(190);
    bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolPalette());
    column->addWidget(new TesselHorizontalDivider);

    // The selection's extent.
    auto *summary = new QLabel;
    summary->setTextFormat(Qt::RichText);
    summary->setFixedWidth(170);
    summary->setContentsMargins(10, 6, 10, 6);
    QFont ten = summary->font();
    ten.setPixelSize(10);
    summary->setFont(ten);
    m_refreshers.push_back([this, summary] {
        const auto &shape = m_state.session()->shape();
        // The texts are escaped because they are placed inside HTML. Passing both to one arg()
        // call fills %1 and %2 together, so a percent sign in the first can't be taken for a
        // placeholder.
        summary->setText(
            QStringLiteral("<table cellspacing=0 cellpadding=0><tr><td width=38><font color=gray>sel</font></td>"
                           "<td>%1</td></tr><tr><td></td><td>%2</td></tr></table>")
                .arg(FFTEditorTexts::selectionTimeSummary(m_state.selection(), shape).toHtmlEscaped(),
                    FFTEditorTexts::selectionFrequencySummary(m_state.selection(), shape).toHtmlEscaped()));
    });
    column->addWidget(summary);

    auto *expand = row(4);
    auto *shrink = actionButton(
        QStringLiteral("−"), [&s] { s.expandSelection(false); },
        QStringLiteral("Shrink the selection by these amounts"));
    auto *grow = actionButton(
        QStringLiteral("+"), [&s] { s.expandSelection(true); },
        QStringLiteral("Grow the selection by these amounts, on both axes"));
    // The "−" and "+" titles occur again in the Time and Frequency rows, so each pair gets names
    // of its own; otherwise button() would return the first pair for all of them.
    shrink->setObjectName(QStringLiteral("shrink"));
    grow->setObjectName(QStringLiteral("grow"));
    expand->addWidget(shrink);
    expand->addWidget(grow);
    auto *frames = new FFTNumberField(
        QStringLiteral("fr"), 28, 0, 512, [&s] { return s.expandFrames(); }, [&s](double v) { s.setExpandFrames(v); });
    tesselTooltip(frames, QStringLiteral("Frames either side, in time"));
    auto *bins = new FFTNumberField(
        QStringLiteral("bins"), 28, 0, 128, [&s] { return s.expandBins(); }, [&s](double v) { s.setExpandBins(v); });
    tesselTooltip(bins, QStringLiteral("Bins either side, in frequency"));
    expand->addWidget(frames);
    expand->addWidget(bins);
    expand->addStretch(1);
    m_refreshers.push_back([this, shrink, grow, frames, bins] {
        const bool selected = !m_state.selection().isEmpty();
        shrink->setEnabled(selected);
        grow->setEnabled(selected);
        frames->refresh();
        bins->refresh();
    });
    // titled() zeroes the margins of its inner layout, so the inset goes on the widget around it.
    auto *expandSection = titled(QStringLiteral("Expand selection"), expand, 5);
    expandSection->setContentsMargins(10, 0, 10, 6);
    column->addWidget(expandSection);
    column->addWidget(new TesselHorizontalDivider);

    m_readout = new QLabel;
    m_readout->setTextFormat(Qt::RichText);
    m_readout->setFont(ten);
    // A fixed size keeps the controls below from moving as the readout changes under the pointer.
    // The extra 20 is the margin of 10 above and below the text.
    m_readout->setFixedSize(190, 58 + 20);
    m_readout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_readout->setContentsMargins(10, 10, 10, 10);
    column->addWidget(m_readout);
    column->addWidget(new TesselHorizontalDivider);

    // Time, Frequency and View.
    auto *controls = new QWidget;
    auto *sections = new QVBoxLayout(controls);
    sections->setContentsMargins(10, 10, 10, 10);
    sections->setSpacing(12);
    auto *time = row(6);
    // The same steps as the View menu's Zoom In and Zoom Out, over the canvas's own width.
    auto timeStep = [this](bool in) { FFTEditorMenuModel::zoom(m_state, in, m_canvas->canvasSize().width()); };
    auto *timeOut = actionButton(QStringLiteral("−"), [timeStep] { timeStep(false); });
    auto *timeIn = actionButton(QStringLiteral("+"), [timeStep] { timeStep(true); });
    timeOut->setObjectName(QStringLiteral("time −"));
    timeIn->setObjectName(QStringLiteral("time +"));
    time->addWidget(timeOut);
    time->addWidget(timeIn);
    // Stores a scale of 0 instead of one worked out from the canvas width, and moves the view back
    // to the first frame.
    auto *timeFit = actionButton(QStringLiteral("Fit"), [&s] {
        s.setFramesPerPoint(0);
        s.setFirstVisibleFrame(0);
    });
    timeFit->setObjectName(QStringLiteral("time Fit"));
    time->addWidget(timeFit);
    time->addStretch(1);
    sections->addWidget(titled(QStringLiteral("Time"), time, 5));

    auto *frequency = row(6);
    // Changes a copy and hands it back through setAxis, so the state learns of the change and can
    // tell its listeners.
    auto zoomAxis = [&s](double factor) {
        FFTFrequencyAxis axis = s.axis();
        axis.zoom(factor);
        s.setAxis(axis);
    };
    // A factor above 1 zooms out. The two factors are reciprocals, 1.5 × 2/3 = 1, so one step each
    // way cancels out unless a limit steps in. Writing 2.0 matters, as 2 / 3 in integers would be
    // 0.
    auto *freqOut = actionButton(QStringLiteral("−"), [zoomAxis] { zoomAxis(1.5); });
    auto *freqIn = actionButton(QStringLiteral("+"), [zoomAxis] { zoomAxis(2.0 / 3); });
    freqOut->setObjectName(QStringLiteral("frequency −"));
    freqIn->setObjectName(QStringLiteral("frequency +"));
    frequency->addWidget(freqOut);
    frequency->addWidget(freqIn);
    auto *freqFit = actionButton(QStringLiteral("Fit"), [&s] { FFTEditorMenuModel::fitFrequency(s); });
    freqFit->setObjectName(QStringLiteral("frequency Fit"));
    frequency->addWidget(freqFit);
    auto *scale = new TesselSmallMenu;
    tesselTooltip(
        scale, QStringLiteral("How the frequency axis is drawn: every octave the same height, or Hz evenly spaced"));
    // The menu may report no choice at all, in which case the axis stays as it is.
    scale->setOnSelect([&s](const std::optional<QString> &id) {
        if (id)
            s.setLogFrequency(*id == QLatin1String("log"));
    });
    frequency->addWidget(scale);
    frequency->addStretch(1);
    m_refreshers.push_back([this, scale] {
        scale->setInputs(
            {{QStringLiteral("log"), QStringLiteral("Logarithmic")}, {QStringLiteral("lin"), QStringLiteral("Linear")}},
            m_state.logFrequency() ? QStringLiteral("log") : QStringLiteral("lin"), QStringLiteral("—"), std::nullopt,
            TesselSmallMenuSize::action);
    });
    sections->addWidget(titled(QStringLiteral("Frequency"), frequency, 5));

    auto *view = new QVBoxLayout;
    view->setSpacing(5);
    // Maps a property onto a whole-number slider of 1000 steps. For Floor, from -120 to -24,
    // position 500 gives -120 + 96 × 0.5 = -72 dB. Title, value text and slider are built and
    // refreshed together.
    auto labelledSlider = [this, view](const QString &title, double lo, double hi, const char *format,
                              double (FFTEditorState::*get)() const, void (FFTEditorState::*set)(double)) {
        auto *line = row(4);
        auto *label = smallLabel(title, 10);
        label->setFixedWidth(44);
        line->addWidget(label);
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(title);
        slider->setAccessibleName(title);
        slider->setFixedWidth(76);
        slider->setRange(0, 1000);
        line->addWidget(slider);
        auto *value = smallLabel({}, 10);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(value, 1);
        view->addLayout(line);
        // Marks a move made by the refresher, so that valueChanged does not write it back. Without
        // it the slider's rounding would alter the state: a floor of -80 lands on position 417,
        // which reads back as -79.968. It is shared because both closures outlive this call.
        auto refreshing = std::make_shared<bool>(false);
        connect(slider, &QSlider::valueChanged, this, [this, lo, hi, set, refreshing](int position) {
            if (!*refreshing)
                (m_state.*set)(lo + (hi - lo) * position / 1000.0);
        });
        m_refreshers.push_back([this, slider, value, lo, hi, format, get, refreshing] {
            const double v = (m_state.*get)();
            *refreshing = true;
            // The clamp keeps the handle on the track for a value outside the range, while the
            // text below still shows the true value.
            slider->setValue(static_cast<int>(std::round((std::clamp(v, lo, hi) - lo) / (hi - lo) * 1000)));
            *refreshing = false;
            value->setText(printf1(format, v));
        });
    };
    labelledSlider(
        QStringLiteral("Floor"), -120, -24, "%.0f dB", &FFTEditorState::floorDB, &FFTEditorState::setFloorDB);
    labelledSlider(QStringLiteral("Contrast"), 0.3, 3, "%.2f", &FFTEditorState::contrast, &FFTEditorState::setContrast);
    // Needs no guard like the sliders', because a bool survives the round trip unchanged: the
    // handler writes back what was just read.
    auto toggle = [this, view](const QString &title, const QString &tip, bool (FFTEditorState::*get)() const,
                      void (FFTEditorState::*set)(bool)) {
        auto *t = new TesselGreyToggle(title, TesselGreyToggle::Size::mini);
        t->setObjectName(title);
        t->setCheckable(true);
        tesselTooltip(t, tip);
        connect(t, &QAbstractButton::toggled, this, [this, set](bool on) { (m_state.*set)(on); });
        m_refreshers.push_back([this, t, get] { t->setChecked((m_state.*get)()); });
        view->addWidget(t);
    };
    toggle(QStringLiteral("Peaks only"),
        QStringLiteral("Draw only each column's local maxima — the partials without their skirts"),
        &FFTEditorState::peaksOnly, &FFTEditorState::setPeaksOnly);
    toggle(QStringLiteral("Normalise columns"),
        QStringLiteral("Scale every column to its own loudest bin, so quiet passages show their structure"),
        &FFTEditorState::normaliseColumns, &FFTEditorState::setNormaliseColumns);
    sections->addWidget(titled(QStringLiteral("View"), view, 5));
    column->addWidget(controls);
    column->addStretch(1);
    column->addWidget(new TesselHorizontalDivider);

    // The title and the analysis summary.
    auto *title = new QWidget;
    auto *titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(10, 10, 10, 10);
    titleColumn->setSpacing(2);
    titleColumn->addWidget(smallLabel(m_objectName, 11, true));
    auto *lines = smallLabel({}, 9, false, QPalette::PlaceholderText);
    titleColumn->addWidget(lines);
    // The session is fetched again on each refresh because it can be replaced. A windowType that
    // is not text is passed on as an empty string.
    m_refreshers.push_back([this, lines] {
        const TCValue window = m_state.session()->object()->valueForKey(QLatin1String("windowType"));
        lines->setText(
            FFTEditorTexts::analysisSummary(m_state.session()->shape(), window.isText() ? window.text() : QString())
                .join(QLatin1Char('\n')));
    });
    column->addWidget(title);
    // Stays in the column for the life of the bar, while its contents are replaced with the
    // engine.
    m_meterBlock = new QWidget;
    auto *meterColumn = new QVBoxLayout(m_meterBlock);
    meterColumn->setContentsMargins(0, 0, 0, 0);
    meterColumn->setSpacing(0);
    column->addWidget(m_meterBlock);
    // Has to follow the lines above, as rebuildMeter puts its widgets in the layout of
    // m_meterBlock.
    rebuildMeter();
    return bar;
}

// Safe to call repeatedly: it removes the earlier meter if there is one, then builds a new one for
// the present engine. Deleting the meter's parent, the holder made below, takes the divider with
// it.
void FFTEditorView::rebuildMeter()
{
    // The block follows the engine: a session replacement can make one, drop it or change its channels.
    if (m_meter)
        delete m_meter->parentWidget();
    // Cleared before the early return, so that the isPlayingChanged handler does not reach a
    // deleted meter when there is no engine.
    m_meter = nullptr;
    FFTPreviewEngine *engine = m_state.engine();
    m_meterBlock->setVisible(engine != nullptr);
    if (!engine)
        return;
    // The meter's closures can be called after the engine has been destroyed. The guarded pointer
    // then reads as null and they give an empty list or do nothing.
    const QPointer<FFTPreviewEngine> guarded(engine);
    LevelMeterBar::Inputs inputs;
    inputs.levels = [guarded](double time) {
        std::vector<MeterChannelLevel> levels;
        if (guarded) {
            for (const TesselChannelLevel &l : guarded->levels(time))
                levels.push_back({l.peakDB, l.peakHoldDB, l.rmsDB, l.maxRecordedDB});
        }
        return levels;
    };
    // Ignores the channel number it is given; a click on one channel makes a single call that
    // names none.
    inputs.clearMaxRecorded = [guarded](int) {
        if (guarded)
            guarded->clearMaxRecordedLevel();
    };
    FFTEditorState &s = m_state;
    // The gain is read and written on the state, not on the engine, so it does not depend on this
    // engine living on.
    inputs.faderGain
        = MasterFaderView::GainBinding{[&s] { return s.previewGain(); }, [&s](float gain) { s.setPreviewGain(gain); }};
    inputs.channelCount = engine->channelCount();
    inputs.faderSpacing = 2;
    // Only the starting value; later changes arrive through the isPlayingChanged connection made
    // in the constructor.
    inputs.isPlaying = m_state.isPlaying();

    auto *holder = new QWidget;
    auto *holderColumn = new QVBoxLayout(holder);
    holderColumn->setContentsMargins(0, 0, 0, 0);
    holderColumn->setSpacing(0);
    holderColumn->addWidget(new TesselHorizontalDivider);
    const int n = std::max(1, engine->channelCount());
    // Two channels need 2 × 38 + 106 = 182, which leaves (190 - 182) / 2 = 4 on either side; one
    // channel needs 144 and leaves 23. From three channels up the difference is negative, std::max
    // holds the margin at 4, and the row grows wider than 190.
    const int width = n * 38 + 106;
    const int side = std::max((190 - width) / 2, 4);
    auto *meterRow = row(0);
    meterRow->setContentsMargins(side, 10, side, 10);
    m_meter = new LevelMeterBar(std::move(inputs));
    m_meter->setObjectName(QStringLiteral("previewMeter"));
    m_meter->setFixedWidth(width);
    m_meter->setMinimumHeight(120);
    m_meter->setMaximumHeight(210);
    meterRow->addWidget(m_meter);
    holderColumn->addLayout(meterRow);
    // Gives the holder its parent, which then owns the whole block.
    m_meterBlock->layout()->addWidget(holder);
}

// MARK: Transport

QWidget *FFTEditorView::makeTransportBar()
{
    FFTEditorState &s = m_state;
    auto *bar = new QWidget;
    bar->setFixedHeight(52);
    bar->setAutoFillBackground(true);
    // Recolours the Window role, which is the one auto-fill paints with, to the button colour.
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, p.color(QPalette::Button));
    bar->setPalette(p);
    tesselNoiseTexture(bar);
    auto *line = row(8);
    line->setContentsMargins(10, 0, 10, 0);
    bar->setLayout(line);
    auto *loop = new TesselGreyToggle(QStringLiteral("Loop selection"), TesselGreyToggle::Size::mini);
    loop->setCheckable(true);
    connect(loop, &QAbstractButton::toggled, this, [&s](bool on) { s.setLoopSelection(on); });
    line->addWidget(loop);
    line->addStretch(1);
    // Names the button after its first symbol. The play button thus stays "play.fill" for button()
    // even while it shows the stop icon.
    auto transportButton = [this](const QString &symbol, int size, QSize box) {
        auto *b = new TesselButton(TesselButton::Style::small);
        b->setFixedSize(box);
        b->setIconSize(QSize(size, size));
        b->setIcon(
            QIcon(TesselSymbol::pixmap(symbol, size, palette().color(QPalette::WindowText), devicePixelRatioF())));
        b->setObjectName(symbol);
        m_buttons << b;
        return b;
    };
    auto *back = transportButton(QStringLiteral("backward.end.fill"), 12, {30, 26});
    tesselTooltip(back, QStringLiteral("Back to the start"));
    connect(back, &QAbstractButton::clicked, this, [&s] { FFTEditorKeys::returnToStart(s); });
    line->addWidget(back);
    auto *play = transportButton(QStringLiteral("play.fill"), 17, {44, 32});
    connect(play, &QAbstractButton::clicked, this, [this] {
        if (m_togglePlay)
            m_togglePlay();
    });
    line->addWidget(play);
    m_transportTime = new QLabel;
    QFont big = m_transportTime->font();
    big.setPixelSize(24);
    big.setWeight(QFont::DemiBold);
    // The hint lets Qt choose another monospaced font where the named family is not installed.
    // Even digit widths and the fixed label width keep the time from jittering as it runs.
    big.setStyleHint(QFont::Monospace);
    big.setFamily(QStringLiteral("DejaVu Sans Mono"));
    m_transportTime->setFont(big);
    m_transportTime->setFixedWidth(138 + 4);
    m_transportTime->setContentsMargins(4, 0, 0, 0);
    // The transport bar's button-coloured ground: the placeholder grey does not read on it.
    QPalette timeInk = m_transportTime->palette();
    timeInk.setColor(QPalette::WindowText, TesselKitColours::secondary(timeInk));
    m_transportTime->setPalette(timeInk);
    line->addWidget(m_transportTime);
    line->addStretch(1);
    // Without an engine both loop and play are disabled, and the tooltip gives the reason for a
    // missing preview if there is one. The icon is drawn anew because it switches between play and
    // stop.
    m_refreshers.push_back([this, loop, play] {
        const bool engine = m_state.engine() != nullptr;
        loop->setEnabled(engine);
        loop->setChecked(m_state.loopSelection());
        play->setEnabled(engine);
        play->setIcon(
            QIcon(TesselSymbol::pixmap(m_state.isPlaying() ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
                17, palette().color(QPalette::WindowText), devicePixelRatioF())));
        const auto unavailable = FFTEditorTexts::previewUnavailableNotice(*m_state.session());
        tesselTooltip(play,
            m_state.session()->canPreview() ? QStringLiteral("Play what is currently in the spectrum (Space)")
                                            : unavailable.value_or(QString()));
        // Shows the running playhead when it has a time, and otherwise the point where playback
        // would start.
        m_transportTime->setText(
            FFTEditorTexts::transportTimeLabel(m_state.playhead().time().value_or(m_state.startTime())));
    });
    return bar;
}

// MARK: Jobs

void FFTEditorView::refreshControls()
{
    // Runs the closures in the order they were added. They set widget values, which can call back
    // into the state, so a refresher should only write what it has just read. None may be added
    // while this loop runs.
    for (const auto &refresh : m_refreshers)
        refresh();
}

void FFTEditorView::refreshReadout()
{
    // Empty while the pointer is not over the spectrum; a hint then takes the place of the table.
    const auto &hover = m_canvas->hover();
    if (!hover) {
        m_readout->setText(QStringLiteral("<font color=gray>point at the spectrum</font>"));
        return;
    }
    QString html = QStringLiteral("<table cellspacing=0 cellpadding=1>");
    // Labels and values are escaped since they go into rich text, and the widths match the
    // selection summary so the two columns line up.
    for (const auto &r : FFTEditorTexts::readout(*m_state.session(), *hover, m_canvas->referenceHz()))
        html += QStringLiteral("<tr><td width=38><font color=gray>%1</font></td><td>%2</td></tr>")
                    .arg(r.label.toHtmlEscaped(), r.value.toHtmlEscaped());
    m_readout->setText(html + QStringLiteral("</table>"));
}

void FFTEditorView::scheduleSnapshot()
{
    // Several changes in one turn of the event loop, such as a new session along with a display
    // switch, end up as one snapshot. The first call sets the flag and the rest return here.
    if (m_snapshotScheduled)
        return;
    m_snapshotScheduled = true;
    // A delay of zero runs this once control is back in the event loop. With the view as context
    // it is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so that a change raised during it can schedule another
        // snapshot.
        m_snapshotScheduled = false;
        m_canvas->refreshSnapshot();
    });
}

void FFTEditorView::revisionChanged()
{
    scheduleSnapshot();
    // Restarts the wait, so the write to the object is put off until editing pauses.
    m_flushTimer->start();
    refreshControls();
}

void FFTEditorView::flush()
{
    // Also called straight from hideEvent, where the timer may still be running; stopping it
    // avoids a second write shortly after.
    m_flushTimer->stop();
    m_state.session()->flushToObject();
}

void FFTEditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings the canvas up to date when the view appears, whether or not a revision has been
    // announced since it was built.
    scheduleSnapshot();
    m_flushTimer->start();
}

void FFTEditorView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The function is a toggle, so it is called only while playing; otherwise hiding the view
    // would start playback.
    if (m_state.isPlaying() && m_togglePlay)
        m_togglePlay();
    // Writes pending edits now instead of leaving them to the timer, so the object is up to date
    // as soon as the view is hidden.
    flush();
}

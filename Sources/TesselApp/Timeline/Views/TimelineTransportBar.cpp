/*
 * Builds the transport bar's widgets once and then keeps them in step with a document through
 * signals and a timer. Clicks go to the pane model, the document's view state or the log window;
 * the handlers change no widget themselves, as the connected change signals run the refresh
 * methods. While playback runs, the timer re-reads the clock, and at rest the time follows the
 * model's playhead. The document is held weakly and can be detached while the bar lives on, so the
 * methods that run later check the pointer first.
 */
#include "TesselApp/Timeline/Views/TimelineTransportBar.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Playback/Views/LogWindowController.h"
#include "TesselApp/Timeline/TimelinePaneModel.h"
#include "TesselApp/Timeline/TimelinePlaybackTarget.h"
#include "TesselApp/Timeline/Views/TransportBarLayout.h"
#include "TesselApp/Timeline/Views/TransportButton.h"

#include <Controls/TesselSmallMenu.h>
#include <Controls/TesselSymbolButton.h>
#include <Controls/TesselTooltips.h>
#include <Texture/TesselNoiseTexture.h>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace {

// The first text of each pair is the id that comes back on selection and is parsed into a panel
// kind, so it must match the raw strings of AuxiliaryPanelKind. An id that doesn't parse makes the
// choice do nothing.
const QList<TesselSmallMenuOption> &auxiliaryOptions()
{
    static const QList<TesselSmallMenuOption> options{{QStringLiteral("none"), QStringLiteral("None")},
        {QStringLiteral("meters"), QStringLiteral("Meters")}, {QStringLiteral("videoPreview"), QStringLiteral("Video")},
        {QStringLiteral("logs"), QStringLiteral("Logs")}};
    return options;
}

// The widget starts without a parent. Adding it to the bar's layout later reparents it to the bar,
// which then owns it along with everything inside it.
QWidget *group(int spacing, QHBoxLayout **layout)
{
    auto *widget = new QWidget;
    *layout = new QHBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

} // namespace

TimelineTransportBar::TimelineTransportBar(TesselDocument &document, TimelinePaneModel &model, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_model(model)
{
    setObjectName(QStringLiteral("transportBar"));
    setFixedHeight(int(TimelinePaneModel::transportBarHeight));
    setAutoFillBackground(true);
    tesselNoiseTexture(this);
    m_layout = new TransportBarLayout(gap, this);
    m_layout->setContentsMargins(padding, 0, padding, 0);

    QHBoxLayout *left = nullptr;
    m_left = group(10, &left);
    m_poolMenu = new TesselSmallMenu;
    m_poolMenu->setObjectName(QStringLiteral("poolAuxiliaryMenu"));
    left->addWidget(m_poolMenu);
    m_logs = new TesselSymbolButton(QStringLiteral("doc.text"));
    m_logs->setObjectName(QStringLiteral("logsButton"));
    left->addWidget(m_logs);

    QHBoxLayout *middle = nullptr;
    m_middle = group(8, &middle);
    m_jump = new TransportButton(QStringLiteral("backward.end.fill"), 12, QSize(30, 26));
    m_jump->setObjectName(QStringLiteral("jumpToStartButton"));
    tesselTooltip(m_jump, QStringLiteral("Jump to 00:00"));
    m_play = new TransportButton(QStringLiteral("play.fill"), 17, QSize(44, 32));
    m_play->setObjectName(QStringLiteral("playButton"));
    m_pause = new TransportButton(QStringLiteral("pause.fill"), 12, QSize(30, 26));
    m_pause->setObjectName(QStringLiteral("pauseButton"));
    tesselTooltip(m_pause, QStringLiteral("Pause"));
    m_time = new QLabel;
    m_time->setObjectName(QStringLiteral("transportTime"));
    QFont font = m_time->font();
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    m_time->setFont(font);
    // The fixed width keeps the middle group from shifting as the digits change. The extra 4 makes
    // up for the left margin set on the next line, which leaves 138 pixels for the text.
    m_time->setFixedWidth(138 + 4);
    m_time->setContentsMargins(4, 0, 0, 0);
    m_time->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QPalette secondary = m_time->palette();
    QColor ink = secondary.color(QPalette::WindowText);
    ink.setAlphaF(0.7);
    secondary.setColor(QPalette::WindowText, ink);
    m_time->setPalette(secondary);
    for (QWidget *w : {static_cast<QWidget *>(m_jump), static_cast<QWidget *>(m_play), static_cast<QWidget *>(m_pause),
             static_cast<QWidget *>(m_time)})
        middle->addWidget(w);

    QHBoxLayout *right = nullptr;
    m_right = group(6, &right);
    m_inspectorMenu = new TesselSmallMenu;
    m_inspectorMenu->setObjectName(QStringLiteral("inspectorAuxiliaryMenu"));
    right->addWidget(m_inspectorMenu);

    // TransportBarLayout places its items by index, so they must be added in the order left,
    // middle, right.
    m_layout->addWidget(m_left);
    m_layout->addWidget(m_middle);
    m_layout->addWidget(m_right);

    const QString menuHelp = QStringLiteral("Choose auxiliary panel: None, Meters, Video Preview, or Logs");
    tesselTooltip(m_poolMenu, menuHelp);
    tesselTooltip(m_inspectorMenu, menuHelp);
    // Makes the select handler for one of the two menus; `pool` is captured by value because the
    // handler outlives this call. No id, or one that names no panel kind, leaves the view state as
    // it was.
    const auto chooser = [this](bool pool) {
        return [this, pool](const std::optional<QString> &id) {
            if (!m_document || !id)
                return;
            const std::optional<AuxiliaryPanelKind> kind = auxiliaryPanelKindFromRawString(*id);
            if (!kind)
                return;
            DocumentViewState &view = m_document->viewState();
            pool ? view.setPoolAuxiliaryKind(*kind) : view.setInspectorAuxiliaryKind(*kind);
        };
    };
    m_poolMenu->setOnSelect(chooser(true));
    m_inspectorMenu->setOnSelect(chooser(false));

    // The button connections are not kept in m_connections, so they survive detachDocument. The
    // first three need only the pane model, which is held by reference and must outlive the bar.
    connect(m_jump, &QAbstractButton::clicked, this, [this] { m_model.jumpToStart(); });
    connect(m_play, &QAbstractButton::clicked, this, [this] { m_model.togglePlayback(); });
    connect(m_pause, &QAbstractButton::clicked, this, [this] { m_model.pausePlayback(); });
    connect(m_logs, &QAbstractButton::clicked, this, [this] {
        if (!m_document)
            return;
        // The tab is picked from the logs as they stand at the click, and set before the window is
        // shown.
        m_document->notices().setLogWindowTab(TransportTexts::defaultLogTab(logs()));
        LogWindowController::show(*m_document);
    });

    // 1000 / 15 is an integer division, so the interval is 66 ms, about 15 updates a second. The
    // timer is only set up here; refresh starts and stops it with playback.
    m_timeRefresh.setInterval(timeRefreshMilliseconds);
    connect(&m_timeRefresh, &QTimer::timeout, this, &TimelineTransportBar::refreshTime);
    connect(&m_model, &TimelinePaneModel::playheadChanged, this, &TimelineTransportBar::refreshTime);

    DocumentPlayback &playback = document.playback();
    // These connections start at objects reached through the document. They are kept so that
    // detachDocument can cut exactly them and leave those to the timer, the model and the buttons
    // in place.
    m_connections = {
        connect(&playback, &DocumentPlayback::isPlayingChanged, this, &TimelineTransportBar::refresh),
        // Playback that ended after its last event places the cursor as a stop by the user does.
        connect(&playback, &DocumentPlayback::autoStopSignalChanged, this,
            [this] {
                if (m_document)
                    m_model.applyStopCursorBehavior(m_document->playback().playbackStartTime);
            }),
        connect(&playback, &DocumentPlayback::scriptLogChanged, this, &TimelineTransportBar::refreshLogs),
        connect(&document.viewState(), &DocumentViewState::poolAuxiliaryKindChanged, this,
            &TimelineTransportBar::refreshMenus),
        connect(&document.viewState(), &DocumentViewState::inspectorAuxiliaryKindChanged, this,
            &TimelineTransportBar::refreshMenus),
        // Each panel menu goes with its column.
        connect(
            &document.viewState(), &DocumentViewState::columnsShownChanged, this, &TimelineTransportBar::refreshMenus),
    };
    // The logs object can be null, and then the bar hears only of script log changes. Its
    // connections join the same list so that detaching cuts them too.
    if (PlaybackLogs *logs = playback.logs())
        m_connections << connect(logs, &PlaybackLogs::playbackLogChanged, this, &TimelineTransportBar::refreshLogs)
                      << connect(logs, &PlaybackLogs::shellOutputLogChanged, this, &TimelineTransportBar::refreshLogs)
                      << connect(logs, &PlaybackLogs::csoundLogChanged, this, &TimelineTransportBar::refreshLogs);
    // The signals report only later changes, so the state at construction has to be drawn once
    // here.
    refresh();
}

void TimelineTransportBar::setOnMeasured(std::function<void(double)> onMeasured)
{
    // Invalidating asks for a new layout pass, so a new callback gets a width without waiting for
    // the bar to be resized.
    m_layout->setOnMeasured(std::move(onMeasured));
    m_layout->invalidate();
}

void TimelineTransportBar::detachDocument()
{
    // The connections go first, so no document signal can reach the bar once the pointer is null.
    // The timer has to be stopped here as well, because the signal that would have led refresh to
    // stop it is now cut. Afterwards the logs button and the menus keep their last look, since
    // their refresh methods return early.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_timeRefresh.stop();
    m_document = nullptr;
}

// Collects the current log texts into one value. Without a document they all stay at their
// defaults, and without a logs object only the script log is filled.
TransportLogs TimelineTransportBar::logs() const
{
    TransportLogs out;
    if (!m_document)
        return out;
    if (const PlaybackLogs *logs = m_document->playback().logs()) {
        out.playbackLog = logs->playbackLog();
        out.shellOutputLog = logs->shellOutputLog();
        out.csoundLog = logs->csoundLog();
    }
    out.scriptLog = m_document->playback().scriptLog();
    return out;
}

QString TimelineTransportBar::logsSymbol(bool problems, bool activity)
{
    // Problems outrank activity: (true, true) gives the bubble, (false, true) the filled page and
    // (false, false) the plain one.
    if (problems)
        return QStringLiteral("exclamationmark.bubble.fill");
    return activity ? QStringLiteral("doc.text.fill") : QStringLiteral("doc.text");
}

void TimelineTransportBar::refresh()
{
    // A detached document counts as not playing, so the bar falls back to the play symbol, a
    // disabled pause button and a stopped timer.
    const bool playing = m_document && m_document->playback().isPlaying();
    m_play->setSymbol(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"));
    tesselTooltip(m_play, playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_pause->setEnabled(playing);
    if (playing)
        m_timeRefresh.start();
    else
        m_timeRefresh.stop();
    refreshTime();
    refreshLogs();
    refreshMenus();
}

void TimelineTransportBar::refreshTime()
{
    const bool playing = m_document && m_document->playback().isPlaying();
    // During playback the time comes from the playback clock, which the timer polls. At rest it is
    // the model's playhead, whose change signal leads here.
    const double t = playing ? m_model.playback().currentTime() : m_model.playheadSeconds();
    m_time->setText(TransportTexts::timeLabel(t));
}

void TimelineTransportBar::refreshLogs()
{
    if (!m_document)
        return;
    const TransportLogs all = logs();
    const bool problems = m_document->playback().logsContainProblems();
    const bool activity = TransportTexts::hasAnyLogActivity(all);
    m_logs->setSymbol(logsSymbol(problems, activity));
    m_logs->setTone(TesselSymbolButton::Tone::secondary);
    QPalette palette = m_logs->palette();
    // The call to QWidget::palette() is qualified because the local variable hides the member
    // function. It reads the bar's own palette, so the normal colour returns once the problems are
    // gone; reading it from the button would keep the orange.
    palette.setColor(
        QPalette::WindowText, problems ? QColor(255, 149, 0) : QWidget::palette().color(QPalette::WindowText));
    m_logs->setPalette(palette);
    m_logs->setIconOpacity(problems || activity ? 1 : 0.7);
    tesselTooltip(m_logs, TransportTexts::logsHelp(all));
}

void TimelineTransportBar::refreshMenus()
{
    if (!m_document)
        return;
    const DocumentViewState &view = m_document->viewState();
    // The panel kind goes in as its raw string, the same form as the option ids. A hidden menu
    // gets its inputs too, so it is already up to date when its column is shown again.
    const auto show = [](TesselSmallMenu *menu, bool shown, AuxiliaryPanelKind kind) {
        menu->setInputs(
            auxiliaryOptions(), rawString(kind), QStringLiteral("\u2014"), std::nullopt, TesselSmallMenuSize::compact);
        menu->setVisible(shown);
    };
    show(m_poolMenu, view.showPool, view.poolAuxiliaryKind());
    show(m_inspectorMenu, view.showInspector, view.inspectorAuxiliaryKind());
    // Showing or hiding a menu can change the width of its group, so the groups have to be
    // measured and placed again.
    m_layout->invalidate();
}

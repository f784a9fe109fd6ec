/*
 * Shows a sidebar of settings panes beside the sections of the chosen one. `setPane` builds that
 * pane afresh with its own `PreferenceBindings`, and replacing the content deletes the pane before
 * it together with its bindings. The view also holds the lists of audio outputs and MIDI
 * destinations: these are fetched in the background on the first show and on notifications,
 * stored, and then announced by a signal that refreshes the matching key in the current bindings.
 * Menus following that key then ask for their options again.
 */
#include "TesselApp/Preferences/Views/SettingsView.h"

#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Preferences/Views/AnalysisPanes.h"
#include "TesselApp/Preferences/Views/AppearancePanes.h"
#include "TesselApp/Preferences/Views/ExternalProgramsPane.h"
#include "TesselApp/Preferences/Views/PlaybackPanes.h"
#include "TesselApp/Preferences/Views/PlayerPanes.h"
#include "TesselApp/Preferences/Views/PreferenceBindings.h"
#include "TesselApp/Preferences/Views/ShortcutsPane.h"

#include <TesselPlayback/DeviceServiceQuery.h>
#include <TesselPlayback/TesselMIDIDeviceMonitor.h>

#include <Preferences/PrefRow.h>
#include <Preferences/PrefSection.h>
#include <Windows/ScreenFit.h>

#include <QtCore/QFutureWatcher>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <type_traits>

namespace {

constexpr const char *willShowName = "tesselPreferencesWillShow";

// Leaves the sections for `setPane` to lay out. With no default label, a compiler that checks
// switches can point out a case left out.
QList<QWidget *> sectionsOf(SettingsView &view, PreferenceBindings &bindings, SettingsPane pane)
{
    switch (pane.value) {
    case SettingsPane::appearance:
        return AppearancePanes::appearance(bindings);
    case SettingsPane::timeline:
        return AppearancePanes::timeline(bindings);
    case SettingsPane::updates:
        return AppearancePanes::updates(bindings);
    case SettingsPane::shortcuts:
        return ShortcutsPane::sections(bindings);
    case SettingsPane::analysis:
        return AnalysisPanes::analysis(bindings);
    case SettingsPane::notation:
        return AnalysisPanes::notation(bindings);
    case SettingsPane::transport:
        return PlaybackPanes::transport(bindings);
    case SettingsPane::audio:
        return PlaybackPanes::audio(view, bindings);
    case SettingsPane::midi:
        return PlaybackPanes::midi(view, bindings);
    case SettingsPane::oscShell:
        return PlayerPanes::oscShell(bindings);
    case SettingsPane::video:
        return PlayerPanes::video(bindings);
    case SettingsPane::dmx:
        return PlayerPanes::dmx(bindings);
    case SettingsPane::externalPrograms:
        return {new ExternalProgramsPane(view.prefs())};
    }
    return {};
}

} // namespace

SettingsView::SettingsView(TesselPreferences &prefs, TesselAudioHost *audioHost, QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_prefs(prefs)
    , m_audioHost(audioHost)
{
    setObjectName(QStringLiteral("SettingsView"));
    setChildrenCollapsible(false);
    m_sidebar = new QListWidget(this);
    m_sidebar->setObjectName(QStringLiteral("settingsSidebar"));
    m_sidebar->setMinimumWidth(140);
    m_sidebar->setMaximumWidth(220);
    for (const Pane &pane : Pane::offered()) {
        auto *item = new QListWidgetItem(
            QIcon(QStringLiteral(":/TesselApp/settings/%1.svg").arg(pane.icon())), pane.rawValue(), m_sidebar);
        item->setData(Qt::UserRole, pane.rawValue());
    }
    m_detail = new QScrollArea(this);
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail->setWidgetResizable(true);
    m_detail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    addWidget(m_sidebar);
    addWidget(m_detail);
    setStretchFactor(1, 1);
    setSizes({160, 520});
    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0)
            return;
        if (const std::optional<Pane> chosen = Pane::fromRawValue(m_sidebar->item(row)->data(Qt::UserRole).toString()))
            if (!(*chosen == m_pane))
                setPane(*chosen);
    });
    setPane(Pane{Pane::appearance});

    TCNotificationCenter &centre = TCNotificationCenter::defaultCenter();
    m_willShow = centre.addObserver(
        QString::fromLatin1(willShowName), [this](const TCNotification &) { refreshDeviceLists(); });
    m_midiChanged = centre.addObserver(
        TesselMIDIDeviceMonitor::tesselMIDISetupChanged, [this](const TCNotification &) { refreshMIDIDestinations(); });
    // A device list is not a preference, so no `preferenceChanged` comes for it; the key's
    // followers are run by hand. On a pane with no follower of that key this does nothing.
    connect(this, &SettingsView::audioOutputsChanged, this, [this] {
        if (m_bindings)
            m_bindings->refresh(QStringLiteral("pref.outputDeviceUID"));
    });
    connect(this, &SettingsView::midiDestinationsChanged, this, [this] {
        if (m_bindings)
            m_bindings->refresh(QStringLiteral("pref.midiDestinationID"));
    });
}

SettingsView::~SettingsView() = default;

QString SettingsView::windowTitle(Pane pane)
{
    return QStringLiteral("Preferences – ") + pane.rawValue();
}

void SettingsView::setPane(Pane pane)
{
    m_pane = pane;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("settingsPane"));
    auto *stack = new QVBoxLayout(content);
    stack->setSpacing(sectionSpacing);
    stack->setContentsMargins(detailMargin, detailMargin, detailMargin, detailMargin);
    // A child of the content, so the bindings are deleted along with the controls their closures
    // point to.
    auto *bindings = new PreferenceBindings(m_prefs, content);
    for (QWidget *section : sectionsOf(*this, *bindings, pane))
        stack->addWidget(section);
    stack->addStretch(1);
    m_bindings = bindings;
    // `setWidget` deletes the old content and its bindings, so `m_bindings` already has the new
    // ones by then.
    m_detail->setWidget(content);
    for (int row = 0; row < m_sidebar->count(); ++row)
        if (m_sidebar->item(row)->data(Qt::UserRole).toString() == pane.rawValue()) {
            // The row only mirrors `m_pane` here, so its change is not announced. A pane the
            // sidebar does not offer matches no row, and the old selection stays.
            const QSignalBlocker quiet(m_sidebar);
            m_sidebar->setCurrentRow(row);
        }
    retitle();
    fitWindowToPane();
}

// Does nothing while the view has no host window or the host is hidden; `showEvent` calls it again
// once there is something to fit.
void SettingsView::fitWindowToPane()
{
    // A pane's rows written for a narrower font widen the window rather than scroll sideways.
    if (QWidget *host = window(); host != nullptr && host != this && host->isVisible())
        ScreenFit::growToContent(*host);
}

void SettingsView::retitle()
{
    if (QWidget *host = window(); host && host != this)
        host->setWindowTitle(windowTitle(m_pane));
    setWindowTitle(windowTitle(m_pane));
}

void SettingsView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && window() != this) {
        window()->close();
        event->accept();
        return;
    }
    QSplitter::keyPressEvent(event);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    // The view may have joined its window only after `setPane` ran, so the title and the fit are
    // done again here.
    retitle();
    fitWindowToPane();
    // Later shows do not ask again; from then on the notifications observed by the constructor do.
    if (!m_shownOnce) {
        m_shownOnce = true;
        refreshDeviceLists();
    }
}

namespace {

/// Asks `question` of a device service off the main thread, where a listing can wait on its backend
/// (JACK's library can hold one on a lock of its own), and gives `take` the answer only of the newest
/// question asked through `latest`.
template <typename Question, typename Take>
void askNewest(SettingsView *view, quint64 &latest, Question question, Take take)
{
    using Answer = std::invoke_result_t<Question>;
    // The number is fixed in the closure while `latest` moves on: if question 5 is asked before 4
    // is answered, 4 finds `latest` at 5 and is dropped.
    const quint64 query = ++latest;
    auto *watcher = new QFutureWatcher<Answer>(view);
    // Connected before `setFuture`, so that a future already finished is not missed. With the view
    // as context the closure does not run after the view is gone, so the reference to its counter
    // stays valid.
    QObject::connect(watcher, &QFutureWatcher<Answer>::finished, view, [watcher, query, &latest, take] {
        watcher->deleteLater();
        if (query == latest)
            take(watcher->result());
    });
    watcher->setFuture(askDeviceService(std::move(question)));
}

} // namespace

void SettingsView::refreshDeviceLists()
{
    // Refresh and listing form one question, so both stay off the main thread and the list is read
    // after the refresh.
    askNewest(
        this, m_audioQuery,
        [] {
            TesselAudioDevices::refresh();
            return TesselAudioDevices::availableOutputs();
        },
        [this](std::vector<TesselAudioDevice> outputs) {
            m_audioOutputs = std::move(outputs);
            emit audioOutputsChanged();
        });
    refreshMIDIDestinations();
}

void SettingsView::refreshMIDIDestinations()
{
    TesselMIDIDeviceMonitor::shared();
    // MIDI has a counter of its own, so an audio question does not outdate a MIDI one.
    askNewest(
        this, m_midiQuery, [] { return TesselMIDIDevices::availableDestinations(); },
        [this](std::vector<TesselMIDIDestination> destinations) {
            // Stored before the signal, so what it refreshes can read the new list.
            m_midiDestinations = std::move(destinations);
            emit midiDestinationsChanged();
        });
}

// The key must be that of the preference `rate` reads, as the field is refreshed by changes of
// this key alone.
PrefSection *SettingsView::automationSamplingSection(PreferenceBindings &bindings, const QString &footer,
    const QString &key, std::function<double()> rate, std::function<void(double)> setRate)
{
    auto *section = new PrefSection(QStringLiteral("Automation sampling"), footer);
    section->addRow(new PrefRow(QStringLiteral("Sampling rate"), std::nullopt,
        PreferenceBindings::withUnit(
            bindings.doubleField(key, std::move(rate), std::move(setRate), 50), QStringLiteral("Hz"))));
    return section;
}

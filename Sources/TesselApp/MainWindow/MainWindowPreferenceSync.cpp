/*
 * Copies application preferences into one document's settings and playback and into the shared
 * audio host. `windowShown` makes the full copy and takes a snapshot; from then on
 * `preferenceChanged` handles the singly copied keys by name and finds a change among the playback
 * defaults by comparing a new snapshot with the last one. Apart from that, the constructor ties
 * the document's MIDI readiness to the device monitor, with a timer for the monitor's first look
 * and an observer for later changes. Document and host are held through QPointer, so they are
 * tested before use.
 */
#include "TesselApp/MainWindow/MainWindowPreferenceSync.h"

#include "TesselApp/Csound/DocumentCsound.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Preferences/TesselPreferences.h"

#include "TesselPlayback/TesselAudioHost.h"
#include "TesselPlayback/TesselMIDIDeviceMonitor.h"

#include <QtCore/QTimer>

#include <limits>

MainWindowPreferenceSync::MainWindowPreferenceSync(
    TesselDocument &document, TesselPreferences &preferences, TesselAudioHost *host, QObject *parent)
    : QObject(parent)
    , m_document(&document)
    , m_preferences(preferences)
    , m_host(host)
{
    // Connected before the first show, so a singly copied preference reaches the document even
    // while there is no snapshot yet.
    connect(&preferences, &TesselPreferences::preferenceChanged, this, &MainWindowPreferenceSync::preferenceChanged);
    // A MIDI strip's readiness asks whether the chosen port is there: the monitor's worker has looked,
    // the main thread never lists the ports itself.
    document.playback().midiPortNames = [] { return TesselMIDIDeviceMonitor::shared().lastNames(); };
    // Set here as well as in `copyAudioHostSettings`, so that the playback knows the chosen port
    // before the window is first shown.
    document.playback().setMIDIDestinationID(preferences.midiDestinationID());
    // The monitor's first look posts nothing: the readiness is counted again once it has looked.
    if (!TesselMIDIDeviceMonitor::shared().lastNames()) {
        // The timer repeats every 250 ms until the monitor has names to give, then counts the
        // readiness once and goes away.
        auto *firstLook = new QTimer(this);
        firstLook->setInterval(250);
        connect(firstLook, &QTimer::timeout, this, [this, firstLook] {
            if (!TesselMIDIDeviceMonitor::shared().lastNames())
                return;
            // `deleteLater` waits for the event loop: deleting the timer here would destroy the
            // sender in the middle of its own signal.
            firstLook->deleteLater();
            if (m_document)
                m_document->playback().noteReadinessSetupChange();
        });
        firstLook->start();
    }
    // Takes over after the first look, which the timer above reports once.
    m_midiChanged = TCNotificationCenter::defaultCenter().addObserver(
        TesselMIDIDeviceMonitor::tesselMIDISetupChanged, [this](const TCNotification &) {
            if (m_document)
                m_document->playback().noteReadinessSetupChange();
        });
}

// 512 comes back as 512 frames and 0 as 0; a missing value, -1 or 4294967296 gives none.
std::optional<quint32> MainWindowPreferenceSync::bufferFrames(std::optional<qint64> stored)
{
    // The limit is widened to qint64 so that the comparison is signed on both sides; the narrowing
    // below then loses no bits.
    if (!stored || *stored < 0 || *stored > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(*stored);
}

// Copies without comparing, so a document catches up with preferences that changed before its
// window was shown.
void MainWindowPreferenceSync::windowShown()
{
    if (!m_document)
        return;
    DocumentSettings &settings = m_document->settings();
    settings.defaultStripHeight = m_preferences.defaultStripHeight();
    settings.inspectorDecimalPlaces = m_preferences.inspectorDecimalPlaces();
    copyAudioHostSettings();
    // This is the state later changes are measured against; without it `preferenceChanged` would
    // go on returning before it copies any playback default.
    m_lastSnapshot = PlaybackDefaultsSnapshot::from(m_preferences);
    syncPlaybackDefaults();
}

void MainWindowPreferenceSync::copyAudioHostSettings()
{
    // The document's own destination comes before the host check, so that a window without an
    // audio host still gets it.
    if (m_document)
        m_document->playback().setMIDIDestinationID(m_preferences.midiDestinationID());
    if (!m_host)
        return;
    // The host is the application's one; the window shown last has written these.
    m_host->outputDeviceUID = m_preferences.outputDeviceUID();
    m_host->bufferSizeFrames = bufferFrames(m_preferences.audioBufferSize());
    m_host->midiDestinationID = m_preferences.midiDestinationID();
}

// The singly copied preferences are not part of the snapshot: a new strip height is copied by its
// branch, then the snapshots compare equal and no full copy follows.
void MainWindowPreferenceSync::preferenceChanged(const QString &key)
{
    if (!m_document)
        return;
    if (key == u"pref.defaultStripHeight")
        m_document->settings().defaultStripHeight = m_preferences.defaultStripHeight();
    else if (key == u"pref.inspectorDecimalPlaces")
        m_document->settings().inspectorDecimalPlaces = m_preferences.inspectorDecimalPlaces();
    else if (key == u"pref.outputDeviceUID" || key == u"pref.audioBufferSize" || key == u"pref.midiDestinationID")
        copyAudioHostSettings();
    else if (key == u"pref.referenceTuningHz")
        m_document->retunePitchesToCurrentReference();
    // Before the first show there is no snapshot to compare with, so nothing is copied.
    if (!m_lastSnapshot)
        return;
    // Whatever key arrived, the playback defaults are read again and compared, so no list of their
    // keys has to be kept here.
    PlaybackDefaultsSnapshot snapshot = PlaybackDefaultsSnapshot::from(m_preferences);
    if (snapshot == *m_lastSnapshot)
        return;
    // The new snapshot has to replace the old one, or the next change of an unrelated key would
    // again look like a changed default.
    m_lastSnapshot = std::move(snapshot);
    syncPlaybackDefaults();
}

// The fields copied here have to match those of PlaybackDefaultsSnapshot: one missing there would
// be copied only when another default changed or the window was shown again.
void MainWindowPreferenceSync::syncPlaybackDefaults()
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    DocumentSettings &s = document.settings();
    const TesselPreferences &p = m_preferences;
    ++m_copies;
    s.defaultMIDIChannel = p.defaultMIDIChannel();
    s.defaultMIDIMessage = p.defaultMIDIMessage();
    s.defaultMIDIControllerNumber = p.defaultMIDIControllerNumber();
    s.defaultMIDIValueSource = p.defaultMIDIValueSource();
    s.midiVelocityFloorDB = p.midiVelocityFloorDB();
    s.midiVelocityCeilingDB = p.midiVelocityCeilingDB();
    s.defaultOSCIPAddress = p.defaultOSCIPAddress();
    s.defaultOSCPort = p.defaultOSCPort();
    s.defaultOSCAddress = p.defaultOSCAddress();
    s.defaultOSCValueSource = p.defaultOSCValueSource();
    s.defaultDMXTransport = p.defaultDMXTransport();
    s.defaultDMXSerialDevice = p.defaultDMXSerialDevice();
    s.defaultDMXIPAddress = p.defaultDMXIPAddress();
    s.defaultDMXPort = p.defaultDMXPort();
    s.defaultDMXUniverse = p.defaultDMXUniverse();
    s.defaultDMXChannel = p.defaultDMXChannel();
    s.defaultDMXValueSource = p.defaultDMXValueSource();
    s.defaultShellKind = p.defaultShellKind();
    s.showStripReadiness = p.showStripReadiness();
    s.setAudioFileFadesEnabled(p.audioFileFadesEnabled());
    s.panLaw = p.panLaw();

    // Compared before the five assignments below, which overwrite the old values the comparison
    // needs.
    const bool fontChanged = s.defaultFontName != p.defaultFontName() || s.defaultFontSize != p.defaultFontSize()
        || s.defaultFontWeight != p.defaultFontWeight() || s.defaultFontItalic != p.defaultFontItalic()
        || s.defaultFontColour != p.defaultFontColour();
    s.defaultFontName = p.defaultFontName();
    s.defaultFontSize = p.defaultFontSize();
    s.defaultFontWeight = p.defaultFontWeight();
    s.defaultFontItalic = p.defaultFontItalic();
    s.defaultFontColour = p.defaultFontColour();
    // A show with an unchanged font passes this by, so merely opening the window again advances no
    // revision and schedules no preparation.
    if (fontChanged) {
        ++document.editRevision;
        document.editTicker().advance();
        document.csound().scheduleCsoundAutomationPrewarm();
        document.schedulePlaybackPreparation();
    }

    s.automationRateAudio = p.automationRateAudio();
    s.automationRateVideo = p.automationRateVideo();
    s.automationRateMIDI = p.automationRateMIDI();
    s.automationRateOSC = p.automationRateOSC();
    s.automationRateDMX = p.automationRateDMX();
    s.setAudioFileFadeMilliseconds(p.audioFileFadeMilliseconds());
    s.autoLinkAudioFileStartToPosition = p.autoLinkAudioFileStartToPosition();
    s.autoLinkVideoFileStartToPosition = p.autoLinkVideoFileStartToPosition();
    s.clearLogsBeforeEachRun = p.clearLogsBeforeEachRun();
    s.videoPreviewMaxWidth = p.videoPreviewMaxWidth();
    s.videoPreviewCacheFormat = p.videoPreviewCacheFormat();
    s.videoPreviewCacheLocation = p.videoPreviewCacheLocation();
}

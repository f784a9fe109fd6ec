#include "TesselApp/Preferences/DocumentSettings.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselPlayback/AudioFilePlayer.h"

#include <QtCore/QStandardPaths>

DocumentSettings::DocumentSettings(TesselDocument &document)
    : QObject(&document)
    , m_document(document)
{ }

QString DocumentSettings::initialShellKind()
{
    static const QString kind = QStandardPaths::findExecutable(QStringLiteral("zsh")).isEmpty() ? QStringLiteral("bash")
                                                                                                : QStringLiteral("zsh");
    return kind;
}

void DocumentSettings::copyFrom(const TesselPreferences &preferences)
{
    defaultStripHeight = preferences.defaultStripHeight();
    inspectorDecimalPlaces = preferences.inspectorDecimalPlaces();
    defaultMIDIChannel = preferences.defaultMIDIChannel();
    defaultMIDIMessage = preferences.defaultMIDIMessage();
    defaultMIDIControllerNumber = preferences.defaultMIDIControllerNumber();
    defaultMIDIValueSource = preferences.defaultMIDIValueSource();
    midiVelocityFloorDB = preferences.midiVelocityFloorDB();
    midiVelocityCeilingDB = preferences.midiVelocityCeilingDB();
    defaultOSCIPAddress = preferences.defaultOSCIPAddress();
    defaultOSCPort = preferences.defaultOSCPort();
    defaultOSCAddress = preferences.defaultOSCAddress();
    defaultOSCValueSource = preferences.defaultOSCValueSource();
    defaultDMXTransport = preferences.defaultDMXTransport();
    defaultDMXSerialDevice = preferences.defaultDMXSerialDevice();
    defaultDMXIPAddress = preferences.defaultDMXIPAddress();
    defaultDMXPort = preferences.defaultDMXPort();
    defaultDMXUniverse = preferences.defaultDMXUniverse();
    defaultDMXChannel = preferences.defaultDMXChannel();
    defaultDMXValueSource = preferences.defaultDMXValueSource();
    defaultShellKind = preferences.defaultShellKind();
    showStripReadiness = preferences.showStripReadiness();
    setAudioFileFadesEnabled(preferences.audioFileFadesEnabled());
    panLaw = preferences.panLaw();
    setAudioFileFadeMilliseconds(preferences.audioFileFadeMilliseconds());
    defaultFontName = preferences.defaultFontName();
    defaultFontSize = preferences.defaultFontSize();
    defaultFontWeight = preferences.defaultFontWeight();
    defaultFontItalic = preferences.defaultFontItalic();
    defaultFontColour = preferences.defaultFontColour();
    automationRateAudio = preferences.automationRateAudio();
    automationRateVideo = preferences.automationRateVideo();
    automationRateMIDI = preferences.automationRateMIDI();
    automationRateOSC = preferences.automationRateOSC();
    automationRateDMX = preferences.automationRateDMX();
    autoLinkAudioFileStartToPosition = preferences.autoLinkAudioFileStartToPosition();
    autoLinkVideoFileStartToPosition = preferences.autoLinkVideoFileStartToPosition();
    clearLogsBeforeEachRun = preferences.clearLogsBeforeEachRun();
    videoPreviewMaxWidth = preferences.videoPreviewMaxWidth();
    videoPreviewCacheFormat = preferences.videoPreviewCacheFormat();
    videoPreviewCacheLocation = preferences.videoPreviewCacheLocation();
}

void DocumentSettings::setAudioFileFadesEnabled(bool enabled)
{
    m_audioFileFadesEnabled = enabled;
    if (AudioFilePlayer *player = m_document.playback().audioFilePlayer())
        player->setFadeEnabled(enabled);
}

void DocumentSettings::setAudioFileFadeMilliseconds(double milliseconds)
{
    m_audioFileFadeMilliseconds = milliseconds;
    if (AudioFilePlayer *player = m_document.playback().audioFilePlayer())
        player->setFadeMilliseconds(milliseconds);
}

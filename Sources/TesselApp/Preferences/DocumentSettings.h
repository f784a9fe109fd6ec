/*
 * Holds one document's working values for playback and display, so that readers need not go to the
 * application's preferences. Most values are plain public fields that change silently; the two
 * audio-file fade values are private and pass through setters that emit a signal. The object is a
 * child of its document and lives as long as it does.
 */
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

class TesselDocument;
class TesselPreferences;

/// The document's copies of the playback and display preferences, copied in by the document
/// window; playback value builders, the inspector and the strips read them from here.
class DocumentSettings : public QObject
{
    Q_OBJECT

public:
    // The document becomes the parent and deletes this object, so it must not be deleted
    // separately.
    explicit DocumentSettings(TesselDocument &document);

    /// "zsh" when zsh is installed, else "bash".
    static QString initialShellKind();

    // The starting values from here on match the fallbacks in the table of TesselPreferences, so a
    // document reads the same before the first copy as with an empty store. A changed default
    // belongs in both places.
    double defaultStripHeight = 264;
    qint64 inspectorDecimalPlaces = 3;
    qint64 defaultMIDIChannel = 1;
    QString defaultMIDIMessage = QStringLiteral("noteOn");
    qint64 defaultMIDIControllerNumber = 1;
    QString defaultMIDIValueSource;
    double midiVelocityFloorDB = -80;
    double midiVelocityCeilingDB = 0;
    QString defaultOSCIPAddress = QStringLiteral("127.0.0.1");
    qint64 defaultOSCPort = 9000;
    QString defaultOSCAddress = QStringLiteral("/tessel/test");
    QString defaultOSCValueSource = QStringLiteral("volume");
    QString defaultDMXTransport = QStringLiteral("serial");
    QString defaultDMXSerialDevice;
    QString defaultDMXIPAddress = QStringLiteral("127.0.0.1");
    qint64 defaultDMXPort = 6454;
    qint64 defaultDMXUniverse = 0;
    qint64 defaultDMXChannel = 1;
    QString defaultDMXValueSource = QStringLiteral("volume");
    // Chosen by what is installed, like the fallback of the preference, and not fixed to one
    // shell.
    QString defaultShellKind = initialShellKind();
    bool showStripReadiness = true;
    QString panLaw = QStringLiteral("-3 dB (equal power)");
    QString defaultFontName;
    double defaultFontSize = 11;
    QString defaultFontWeight = QStringLiteral("regular");
    bool defaultFontItalic = false;
    QString defaultFontColour;
    double automationRateAudio = 50;
    double automationRateVideo = 30;
    double automationRateMIDI = 50;
    double automationRateOSC = 50;
    double automationRateDMX = 40;
    bool autoLinkAudioFileStartToPosition = true;
    bool autoLinkVideoFileStartToPosition = true;
    bool clearLogsBeforeEachRun = true;
    qint64 videoPreviewMaxWidth = 320;
    QString videoPreviewCacheFormat = QStringLiteral("raw");
    QString videoPreviewCacheLocation = QStringLiteral("localCacheDirectory");

    bool audioFileFadesEnabled() const { return m_audioFileFadesEnabled; }
    double audioFileFadeMilliseconds() const { return m_audioFileFadeMilliseconds; }
    /// Each announced, for a running audio-file player to follow.
    void setAudioFileFadesEnabled(bool enabled);
    // Emits even when the value is the one already held, and applies no limit to it.
    void setAudioFileFadeMilliseconds(double milliseconds);

signals:
    void audioFileFadesEnabledChanged(bool enabled);
    void audioFileFadeMillisecondsChanged(double milliseconds);

private:
    bool m_audioFileFadesEnabled = true;
    double m_audioFileFadeMilliseconds = 5;
};

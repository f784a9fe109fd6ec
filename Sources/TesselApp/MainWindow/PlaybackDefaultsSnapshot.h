#pragma once

#include <QtCore/QString>

class TesselPreferences;

/// The 38 preferences a document keeps its own copies of (players, logs, video preview, automation
/// rates, the default text font). A window copies them in again whenever a new snapshot differs from
/// the last one it saw.
struct PlaybackDefaultsSnapshot
{
    static constexpr int fieldCount = 38;

    /// Reads each of the 38 preferences once.
    static PlaybackDefaultsSnapshot from(const TesselPreferences &preferences);

    bool operator==(const PlaybackDefaultsSnapshot &) const = default;

    qint64 midiChannel = 0;
    QString midiMessage;
    qint64 midiControllerNumber = 0;
    QString midiValueSource;
    double midiVelocityFloorDB = 0;
    double midiVelocityCeilingDB = 0;
    QString oscIPAddress;
    qint64 oscPort = 0;
    QString oscAddress;
    QString oscValueSource;
    QString dmxTransport;
    QString dmxSerialDevice;
    QString dmxIPAddress;
    qint64 dmxPort = 0;
    qint64 dmxUniverse = 0;
    qint64 dmxChannel = 0;
    QString dmxValueSource;
    QString shellKind;
    bool showStripReadiness = false;
    bool audioFileFadesEnabled = false;
    QString panLaw;
    double audioFileFadeMilliseconds = 0;
    bool autoLinkAudioFileStartToPosition = false;
    bool autoLinkVideoFileStartToPosition = false;
    bool clearLogsBeforeEachRun = false;
    qint64 videoPreviewMaxWidth = 0;
    QString videoPreviewCacheFormat;
    QString videoPreviewCacheLocation;
    QString defaultFontName;
    double defaultFontSize = 0;
    QString defaultFontWeight;
    bool defaultFontItalic = false;
    QString defaultFontColour;
    double automationRateAudio = 0;
    double automationRateVideo = 0;
    double automationRateMIDI = 0;
    double automationRateOSC = 0;
    double automationRateDMX = 0;
};

#pragma once

#include "TesselApp/MainWindow/PlaybackDefaultsSnapshot.h"

#include <TesselCore/TCNotificationCenter.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <optional>

class TesselAudioHost;
class TesselDocument;
class TesselPreferences;

/// Keeps a document's copies of the application preferences in step while its window is open: on
/// every show the single copies (strip height, decimal places, the audio host's three settings) and
/// then the 38 playback defaults; afterwards each change of a preference copies what it concerns.
class MainWindowPreferenceSync : public QObject
{
    Q_OBJECT

public:
    MainWindowPreferenceSync(
        TesselDocument &document, TesselPreferences &preferences, TesselAudioHost *host, QObject *parent = nullptr);

    /// The window came on screen.
    void windowShown();
    /// Copies the 38 playback defaults into the document; a changed font also marks the document's
    /// views for refreshing and schedules the automation prewarm and the playback preparation.
    void syncPlaybackDefaults();
    /// How often `syncPlaybackDefaults` ran.
    int playbackDefaultsCopies() const { return m_copies; }

    /// A stored buffer size as the host's frame count; one that does not fit counts as none.
    static std::optional<quint32> bufferFrames(std::optional<qint64> stored);

private:
    void preferenceChanged(const QString &key);
    void copyAudioHostSettings();

    QPointer<TesselDocument> m_document;
    TesselPreferences &m_preferences;
    QPointer<TesselAudioHost> m_host;
    std::optional<PlaybackDefaultsSnapshot> m_lastSnapshot;
    TCObserverToken m_midiChanged;
    int m_copies = 0;
};

#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <memory>

class TesselAudioHost;
class TesselAudioFileReader;

/// Plays one file's sound for the preview window through the application's audio host. Nothing
/// sounds until `play`; `pause` takes the file out of the mix. A worker reads ahead into a small
/// ring (resampled to the host's rate when the rates differ) that the audio thread drains; the
/// position counts the frames actually played, so the transport clock is never touched.
class MediaPreviewPlayer : public QObject
{
    Q_OBJECT

public:
    /// Frames at the host's rate the worker keeps ahead of the audio thread.
    static constexpr int ringFrames = 1 << 15;

    /// Without a host (or a readable sound track) nothing plays and the position stays at 0.
    MediaPreviewPlayer(TesselAudioHost *host, const QString &path, QObject *parent = nullptr);
    ~MediaPreviewPlayer() override;

    bool hasAudio() const { return m_reader != nullptr; }
    /// A file without a sound track (a silent movie) plays on a steady clock over this many seconds.
    void setSilentDuration(double seconds);
    /// Seconds of the sound track; 0 without one.
    double duration() const;
    /// Seconds of the file played so far, counted from the last seek.
    double position() const;
    bool isPlaying() const { return m_playing; }
    /// Starts the host when it does not run; false with `error` set when it cannot. At the end of the
    /// file playing starts again from the beginning.
    bool play(QString *error = nullptr);
    void pause();
    void seek(double seconds);
    /// Pauses once the whole file has been played (the view's timer calls it).
    void poll();
    /// Waits until the worker has filled the ring or reached the file's end (tests).
    void waitUntilFilled();

    class Source;

signals:
    void playingChanged();

private:
    TesselAudioHost *m_host;
    std::shared_ptr<TesselAudioFileReader> m_reader;
    std::shared_ptr<Source> m_source;
    double m_start = 0;
    double m_silentDuration = 0;
    /// When the silent clock last started.
    std::chrono::steady_clock::time_point m_silentSince;
    bool m_playing = false;
};

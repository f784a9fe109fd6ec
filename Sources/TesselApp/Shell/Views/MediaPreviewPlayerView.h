#pragma once

#include <QtWidgets/QWidget>

class MediaPreviewPlayer;
class MediaPreviewVideoFrames;
class QLabel;
class QSlider;
class QTimer;
class QToolButton;
class TesselAudioHost;

/// The preview window's player: the movie picture when there is one, then play/pause, a position
/// slider and the time. Nothing plays until Play.
class MediaPreviewPlayerView : public QWidget
{
    Q_OBJECT

public:
    /// How often the slider, the time and the picture follow a playing file.
    static constexpr int tickMilliseconds = 40;

    MediaPreviewPlayerView(const QString &path, TesselAudioHost *host, QWidget *parent = nullptr);
    ~MediaPreviewPlayerView() override;

    MediaPreviewPlayer &player() const { return *m_player; }
    MediaPreviewVideoFrames &videoFrames() const { return *m_video; }
    QToolButton &playButton() const { return *m_play; }
    QSlider &positionSlider() const { return *m_slider; }
    QLabel &timeLabel() const { return *m_time; }
    /// What went wrong when Play could not start; empty otherwise.
    QLabel &failureLabel() const { return *m_failure; }
    QLabel &picture() const { return *m_picture; }

    /// "m:ss" (or "h:mm:ss" from an hour), whole seconds rounded down.
    static QString formatTime(double seconds);

    void togglePlaying();
    /// Follows the player once (the timer's tick).
    void refresh();

private:
    MediaPreviewPlayer *m_player = nullptr;
    MediaPreviewVideoFrames *m_video = nullptr;
    QLabel *m_picture = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_failure = nullptr;
    QTimer *m_timer = nullptr;
};

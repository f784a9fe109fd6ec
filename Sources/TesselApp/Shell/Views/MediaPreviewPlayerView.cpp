/*
 * Puts an audio player and a source of video frames for one file behind a play button, a slider
 * and a time label. The player's position is the single clock: each refresh polls it, updates the
 * controls and may ask for the frame at that position, which arrives through frameReady. Play and
 * pause act on the player, and its playingChanged signal then starts or stops the timer that
 * drives refresh.
 */
#include "TesselApp/Shell/Views/MediaPreviewPlayerView.h"

#include "TesselApp/Shell/MediaPreviewPlayer.h"
#include "TesselApp/Shell/MediaPreviewVideoFrames.h"

#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

MediaPreviewPlayerView::MediaPreviewPlayerView(const QString &path, TesselAudioHost *host, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mediaPreviewPlayer"));
    m_player = new MediaPreviewPlayer(host, path, this);
    m_video = new MediaPreviewVideoFrames(path, this);
    // A movie without sound still needs a length and a position to follow, so the player borrows
    // the video's duration. This has to come before the slider's range is set, which reads that
    // duration.
    if (!m_player->hasAudio() && m_video->hasVideo())
        m_player->setSilentDuration(m_video->duration());

    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("mediaPreviewPicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    // A QLabel asks for the size of its pixmap, so scaled frames would keep the window from
    // shrinking. The tiny minimum and the ignored hints leave the size to the layout.
    m_picture->setMinimumSize(1, 1);
    m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_picture->setVisible(m_video->hasVideo());
    m_play = new QToolButton;
    m_play->setObjectName(QStringLiteral("mediaPreviewPlay"));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("mediaPreviewPosition"));
    m_slider->setAccessibleName(QStringLiteral("Position"));
    // The slider counts milliseconds, so 2.5 seconds give a maximum of 2500.
    m_slider->setRange(0, int(std::lround(m_player->duration() * 1000)));
    m_time = new QLabel;
    m_time->setObjectName(QStringLiteral("mediaPreviewTime"));
    m_failure = new QLabel;
    m_failure->setObjectName(QStringLiteral("mediaPreviewFailure"));
    m_failure->setWordWrap(true);
    m_failure->hide();

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_play);
    controls->addWidget(m_slider, 1);
    controls->addWidget(m_time);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_picture, 1);
    // The stretch takes the place of the hidden picture and keeps the controls at the bottom.
    if (!m_video->hasVideo())
        layout->addStretch(1);
    layout->addWidget(m_failure);
    layout->addLayout(controls);

    m_timer = new QTimer(this);
    m_timer->setInterval(tickMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &MediaPreviewPlayerView::refresh);
    connect(m_play, &QToolButton::clicked, this, &MediaPreviewPlayerView::togglePlaying);
    // sliderMoved comes from dragging and not from setValue, so the updates made by refresh do not
    // return as seeks.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int milliseconds) {
        m_player->seek(milliseconds / 1000.0);
        refresh();
    });
    connect(m_player, &MediaPreviewPlayer::playingChanged, this, [this] {
        // The refresh after stopping matters: no further tick would change the button back to
        // Play.
        m_player->isPlaying() ? m_timer->start() : m_timer->stop();
        refresh();
    });
    connect(m_video, &MediaPreviewVideoFrames::frameReady, this, [this](const QImage &frame) {
        m_picture->setPixmap(
            QPixmap::fromImage(frame).scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
    refresh();
    // Asks for the first frame now, so the picture is not blank until Play.
    m_video->requestFrame(0);
}

MediaPreviewPlayerView::~MediaPreviewPlayerView()
{
    // The player is a child object, deleted only after this body has run. Pausing here stops
    // playback while the view's members still exist.
    m_player->pause();
}

QString MediaPreviewPlayerView::formatTime(double seconds)
{
    // Negative and non-finite times count as 0. 75.9 becomes 1:15, and 3725 becomes 1:02:05.
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(std::floor(seconds)) : 0;
    const QString secondsText = QStringLiteral("%1").arg(whole % 60, 2, 10, QLatin1Char('0'));
    if (whole < 3600)
        return QStringLiteral("%1:%2").arg(whole / 60).arg(secondsText);
    return QStringLiteral("%1:%2:%3").arg(whole / 3600).arg(whole / 60 % 60, 2, 10, QLatin1Char('0')).arg(secondsText);
}

void MediaPreviewPlayerView::togglePlaying()
{
    if (m_player->isPlaying()) {
        m_player->pause();
        return;
    }
    QString error;
    const bool playing = m_player->play(&error);
    // A successful start also clears the message left by an earlier failure.
    m_failure->setText(playing ? QString() : error);
    m_failure->setVisible(!playing);
}

void MediaPreviewPlayerView::refresh()
{
    // Polled first, so that the button, the slider and the time below read the player's state
    // after the update.
    m_player->poll();
    m_play->setText(m_player->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const double position = m_player->position();
    // While the user holds the slider its handle is left alone, or ticks would drag it from under
    // the pointer.
    if (!m_slider->isSliderDown())
        m_slider->setValue(int(std::lround(position * 1000)));
    m_time->setText(formatTime(position) + QStringLiteral(" / ") + formatTime(m_player->duration()));
    // Dragging asks for frames even while paused, so the picture follows the handle. Otherwise a
    // paused view keeps the frame it has.
    if (m_player->isPlaying() || m_slider->isSliderDown())
        m_video->requestFrame(position);
}

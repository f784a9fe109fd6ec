#pragma once

#include <TesselPlayback/VideoPlayer.h>

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <vector>

class QPainter;
class QTimer;
class TesselAudioHost;
class TesselDocument;
class TesselPreferences;

/// What the video strips show at one moment, composited from the preview caches' small frames
/// into a canvas of the render size, letterboxed into the view. While the document plays it
/// follows the audio host's clock at 60 Hz; otherwise it shows the document's preview time and
/// redraws when the document changes.
class VideoPreviewView : public QWidget
{
    Q_OBJECT

public:
    /// One canvas to draw: the frames in drawing order, its size in render pixels and background.
    struct Canvas
    {
        std::vector<VideoPlayer::ActiveFrame> frames;
        QSizeF size{1, 1};
        QColor background = Qt::black;
        bool lackedCache = false;
    };

    static constexpr const char *missingCacheText = "No preview cache";

    VideoPreviewView(TesselDocument &document, TesselAudioHost *audioHost, TesselPreferences *preferences,
        QWidget *parent = nullptr);

    /// The playhead while playing, else the preview time.
    double shownTime() const;
    Canvas canvas(double time) const;
    bool isFollowingPlayhead() const;

    /// The canvas's rectangle in `space`: its aspect ratio, as large as fits, centred.
    static QRectF canvasRect(QSizeF canvasSize, const QRectF &space);
    /// Draws the canvas into `space`; answers how many frames were drawn.
    static int paint(QPainter &painter, const QRectF &space, const Canvas &canvas);

    /// What the last repaint drew, for checks.
    int lastDrawnFrameCount() const { return m_lastDrawn; }
    bool lastShowedBadge() const { return m_lastBadge; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followPlayback();

    QPointer<TesselDocument> m_document;
    QPointer<TesselAudioHost> m_audioHost;
    QPointer<TesselPreferences> m_preferences;
    QTimer *m_frameTimer = nullptr;
    int m_lastDrawn = 0;
    bool m_lastBadge = false;
};

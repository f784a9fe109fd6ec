/*
 * Paints the video frames of one moment into a letterboxed canvas. Each repaint picks a time,
 * gathers the frames and canvas settings for it, and hands them to a static paint routine that
 * needs no widget state. Repaints come from a timer while the document plays and the view is
 * visible, and otherwise from change signals. The geometry helpers count y upwards from the bottom
 * edge, so rectangles are flipped before they reach the painter.
 */
#include "TesselApp/Video/Views/VideoPreviewView.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"
#include "TesselApp/Preferences/TesselPreferences.h"
#include "TesselApp/Strips/DocumentStrips.h"
#include "TesselApp/Video/VideoFrameImage.h"
#include "TesselApp/Video/VideoPreviewCompositor.h"

#include <TesselPlayback/TesselAudioHost.h>
#include <TesselPlayback/VideoCompositionGeometry.h>

#include <QtCore/QTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include <algorithm>

VideoPreviewView::VideoPreviewView(
    TesselDocument &document, TesselAudioHost *audioHost, TesselPreferences *preferences, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_audioHost(audioHost)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("videoPreviewView"));
    // Painting covers only the canvas, so Qt has to fill the widget's background first or the bars
    // beside it would keep stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_frameTimer = new QTimer(this);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    // Integer division makes this 16 ms. The timer stays idle until followPlayback starts it, at
    // the latest when the view is shown.
    m_frameTimer->setInterval(1000 / 60);
    connect(m_frameTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));

    const auto redraw = [this] { update(); };
    DocumentPlayback &playback = document.playback();
    connect(&playback, &DocumentPlayback::isPlayingChanged, this, &VideoPreviewView::followPlayback);
    connect(&playback, &DocumentPlayback::videoPreviewTimeChanged, this, redraw);
    connect(&document, &TesselDocument::documentWillChange, this, redraw);
    connect(&document.strips(), &DocumentStrips::stripsChanged, this, redraw);
    if (preferences)
        connect(preferences, &TesselPreferences::preferenceChanged, this, redraw);
}

bool VideoPreviewView::isFollowingPlayhead() const
{
    return m_frameTimer->isActive();
}

// Called on showing and whenever playing starts or stops. The final update draws the right moment
// even when the timer was just stopped, since the shown time then switches to the preview time.
void VideoPreviewView::followPlayback()
{
    if (m_document && m_document->playback().isPlaying() && isVisible())
        m_frameTimer->start();
    else
        m_frameTimer->stop();
    update();
}

void VideoPreviewView::showEvent(QShowEvent *event)
{
    followPlayback();
    QWidget::showEvent(event);
}

void VideoPreviewView::hideEvent(QHideEvent *event)
{
    // Stopped directly, not through followPlayback: a minimised window still counts as visible to
    // Qt, so that check could keep the timer running.
    m_frameTimer->stop();
    QWidget::hideEvent(event);
}

double VideoPreviewView::shownTime() const
{
    if (!m_document)
        return 0;
    // Without an audio host there is no clock to follow, so even a playing document falls back to
    // its preview time.
    if (m_document->playback().isPlaying() && m_audioHost)
        return m_audioHost->currentTime();
    return m_document->playback().videoPreviewTime();
}

VideoPreviewView::Canvas VideoPreviewView::canvas(double time) const
{
    Canvas result;
    if (m_preferences) {
        // At least 1 on each side, so that a preference of 0 cannot give a canvas without an
        // aspect ratio.
        result.size = QSizeF(double(std::max<qint64>(1, m_preferences->defaultVideoRenderWidth())),
            double(std::max<qint64>(1, m_preferences->defaultVideoRenderHeight())));
        result.background = m_preferences->defaultVideoBackgroundColour().toQColor();
    }
    if (!m_document)
        return result;
    DocumentPlayback &playback = m_document->playback();
    std::vector<VideoPlayer::ActiveFrame> frames = playback.currentVideoFrames(time);
    QStringList frontToBack;
    for (const Strip &strip : m_document->strips().strips())
        frontToBack.append(strip.id);
    result.frames = VideoPreviewCompositor::orderedForCompositing(std::move(frames), frontToBack);
    result.lackedCache = playback.currentVideoFramesLackedCache();
    return result;
}

// For a 1920 by 1080 canvas in a space 480 wide and 400 high, the fit is 480 by 270, lying 65
// above the bottom. The top is then 400 - 65 - 270 = 65 below the space's own top.
QRectF VideoPreviewView::canvasRect(QSizeF canvasSize, const QRectF &space)
{
    const QRectF fit = VideoCompositionGeometry::containRect(canvasSize, space.size());
    // The fit's origin is the space's bottom-left corner.
    return QRectF(
        space.left() + fit.x(), space.top() + space.height() - fit.y() - fit.height(), fit.width(), fit.height());
}

int VideoPreviewView::paint(QPainter &painter, const QRectF &space, const Canvas &canvas)
{
    const QRectF rect = canvasRect(canvas.size, space);
    // Written as a negated comparison so that a NaN side is turned away as well as zero or
    // negative ones.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return 0;
    painter.save();
    // Keeps frames that are zoomed or moved past the canvas edge from painting over the letterbox
    // bars.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, canvas.background);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QSizeF size = rect.size();
    int drawn = 0;
    for (const VideoPlayer::ActiveFrame &frame : canvas.frames) {
        const std::optional<QImage> image = VideoFrameImage::fromRGB(frame.rgb, frame.width, frame.height);
        if (!image)
            continue;
        // Rounded outwards to whole pixels, then cut to the image: a crop from 1.2 to 4.7 covers
        // pixels 1 to 4. A frame whose crop lies wholly outside the image is skipped and not
        // counted as drawn.
        const QRect crop = VideoCompositionGeometry::cropRect(
            QSizeF(frame.width, frame.height), frame.sourceX, frame.sourceY, frame.sizeX, frame.sizeY)
                               .toAlignedRect()
                               .intersected(image->rect());
        if (crop.isEmpty())
            continue;
        const QRectF target = VideoCompositionGeometry::targetRect(
            size, QSizeF(crop.size()), frame.targetX, frame.targetY, frame.sizeX, frame.sizeY, frame.zoom);
        if (!(target.width() > 0) || !(target.height() > 0))
            continue;
        // The target counts y upwards from the canvas's bottom edge.
        const QRectF placed(rect.left() + target.x(), rect.top() + size.height() - target.y() - target.height(),
            target.width(), target.height());
        // Opacity is a percentage here: 50 paints at 0.5, and anything above 100 counts as fully
        // opaque.
        painter.setOpacity(std::clamp(frame.opacity / 100, 0.0, 1.0));
        painter.drawImage(placed, *image, QRectF(crop));
        ++drawn;
    }
    // Otherwise the badge would be painted with the opacity of the last frame drawn.
    painter.setOpacity(1);
    if (canvas.lackedCache) {
        QFont font = QGuiApplication::font();
        font.setPixelSize(12);
        const QString text = QString::fromUtf8(missingCacheText);
        const QFontMetricsF metrics(font);
        const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
        // Six pixels of padding on each side: text of 100 by 15 gets a badge of 112 by 27, and the
        // text is later drawn in the badge shrunk by the same six.
        QRectF badge(QPointF(0, 0), textSize + QSizeF(12, 12));
        badge.moveCenter(rect.center());
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.5f));
        painter.drawRoundedRect(badge, 4, 4);
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
        painter.drawText(badge.adjusted(6, 6, -6, -6), Qt::AlignCenter, text);
    }
    painter.restore();
    return drawn;
}

void VideoPreviewView::paintEvent(QPaintEvent *)
{
    // The frames' bytes stay alive in the canvas until the painting is done.
    const Canvas shown = canvas(shownTime());
    QPainter painter(this);
    m_lastDrawn = paint(painter, QRectF(rect()), shown);
    m_lastBadge = shown.lackedCache;
}

/*
 * Shows a spectrogram from a cached image that is rendered away from the GUI thread. Changes of
 * inputs or size build a layout, wait while the width settles, and ask for a render only if the
 * cache no longer covers the view. A job goes into a channel that holds one running and one
 * waiting job; finished() stores the result and starts the one waiting. Painting only places the
 * cached image for the current scroll and zoom, so an older image may be shown until the new one
 * arrives. The channel is shared with the running work and can outlive the view.
 */
#include "ContainerKinds/FFTSpectrogramView.h"

#include "Container/PaintOpacity.h"
#include "ContainerKinds/FFTColourPopover.h"
#include "ContainerKinds/SpectrogramRenderer.h"
#include "Values/HexColour.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>
#include <limits>

namespace {
QThreadPool &renderPool()
{
    // One pool for every spectrogram, so that many views never flood the machine.
    static QThreadPool *pool = [] {
        // Created at the first call and never deleted. Eight ideal threads give four workers, and
        // a single one still gives one.
        auto *p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        return p;
    }();
    return *pool;
}

int wholePixels(double size)
{
    // NaN, infinite and tiny sizes become 1, so no image dimension is zero. Otherwise it rounds
    // up, 300.2 to 301, with a cap that keeps the conversion to int in range.
    if (!std::isfinite(size) || size <= 1)
        return 1;
    return int(std::min(std::ceil(size), 1.0e6));
}

SpectrogramRenderer::RGB components(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return {rgb.redF(), rgb.greenF(), rgb.blueF()};
}
} // namespace

FFTSpectrogramView::FFTSpectrogramView(QWidget *parent)
    : QWidget(parent)
    , m_debounce(new QTimer(this))
{
    setObjectName(QStringLiteral("fftSpectrogram"));
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(120);
    connect(m_debounce, &QTimer::timeout, this, &FFTSpectrogramView::debounceElapsed);
    // The default way to run a job. The work itself finds out which thread it is on, so an
    // executor that runs it inline is handled too.
    m_executor = [](std::function<void()> work) { renderPool().start(std::move(work)); };
}

FFTSpectrogramView::~FFTSpectrogramView()
{
    // A render still under way holds its own reference to the channel; the flag tells it to drop
    // the result.
    m_channel->cancelled = true;
}

QColor FFTSpectrogramView::midColour() const
{
    // A missing colour and one that does not parse both fall back to the default.
    if (m_inputs.snapshot.midColourHex)
        if (const std::optional<QColor> c = HexColour::fromHex(*m_inputs.snapshot.midColourHex))
            return *c;
    return m_inputs.defaultMidColour;
}

QColor FFTSpectrogramView::highColour() const
{
    if (m_inputs.snapshot.highColourHex)
        if (const std::optional<QColor> c = HexColour::fromHex(*m_inputs.snapshot.highColourHex))
            return *c;
    return m_inputs.defaultHighColour;
}

SpectrogramRenderKey FFTSpectrogramView::currentKey() const
{
    return layout().key;
}

FFTSpectrogramView::Layout FFTSpectrogramView::layout() const
{
    Layout l;
    const ContainerGeometry &g = m_inputs.geometry;
    l.width = wholePixels(width());
    l.height = wholePixels(height());
    // The key holds what the picture depends on. The scroll position stays outside it, so that
    // scrolling can reuse the same render, and so does the width.
    l.key = {m_inputs.snapshot, m_inputs.scale, m_inputs.floorDB, m_inputs.contrast, m_inputs.referenceHz,
        QColor(Qt::black), midColour(), highColour(), g.pixelsPerSecond, {g.valueWindow.lower, g.valueWindow.upper},
        g.timeShift, l.height};
    // The first visible second in the snapshot's own time: a scroll of 10 with a shift of 2 gives
    // 8.
    l.visibleStart = g.scrollSeconds - g.timeShift;
    l.visibleSeconds = width() / g.effectivePixelsPerSecond();
    return l;
}

void FFTSpectrogramView::setInputs(const FFTSpectrogramInputs &inputs, const FFTSpectrogramCallbacks &callbacks)
{
    FFTSpectrogramInputs stored = inputs;
    // Negative and NaN overdraw become 0. This has to come before the comparison, as a NaN never
    // equals itself and each call would then look like a change.
    if (!(stored.verticalOverdraw > 0))
        stored.verticalOverdraw = 0;
    const bool same = m_inputs == stored;
    m_inputs = std::move(stored);
    // Replaced even when the inputs are equal, and passed on to an open popover, so no outdated
    // callback is used.
    m_callbacks = callbacks;
    if (m_popover)
        m_popover->setOnChange(m_callbacks.onColoursChange);
    if (same)
        return;
    layoutChanged();
    update();
}

void FFTSpectrogramView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChanged();
}

void FFTSpectrogramView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Until the first show the stream is closed, and layoutChanged and requestRenderIfNeeded
    // return at once: nothing is rendered for a view that has not been shown.
    if (m_streamOpen)
        return;
    m_streamOpen = true;
    m_channel->cancelled = false;
    const Layout l = layout();
    // Recorded so that a following layoutChanged with the same layout does nothing. This first
    // request goes out without the delay and leaves m_lastConfirmedWidth as it is.
    m_lastLayoutJob = SpectrogramRenderJob{l.key, l.visibleStart, l.width, l.width, l.key.valueWindow, l.height, {}, 0};
    requestRenderIfNeeded(l.key, l.visibleStart, l.visibleSeconds, l.width);
}

void FFTSpectrogramView::layoutChanged()
{
    if (!m_streamOpen)
        return;
    const Layout l = layout();
    // Serves only for comparison with the last layout; the job really sent is wider and may be
    // taller.
    const SpectrogramRenderJob job{l.key, l.visibleStart, l.width, l.width, l.key.valueWindow, l.height, {}, 0};
    if (m_lastLayoutJob == job)
        return;
    m_lastLayoutJob = job;
    // At a width already confirmed, scrolling and zooming ask for a render without delay.
    if (m_lastConfirmedWidth == l.width) {
        requestRenderIfNeeded(l.key, l.visibleStart, l.visibleSeconds, l.width);
        return;
    }
    // The width is still settling: only the last change of a burst goes out, 120 ms later.
    m_timerGeneration = ++m_pendingGeneration;
    m_pendingLayout = l;
    m_debounce->start();
}

void FFTSpectrogramView::debounceElapsed()
{
    if (!m_pendingLayout || m_timerGeneration != m_pendingGeneration)
        return;
    const Layout l = *std::exchange(m_pendingLayout, std::nullopt);
    // From here on, changes at this width skip the timer.
    m_lastConfirmedWidth = l.width;
    requestRenderIfNeeded(l.key, l.visibleStart, l.visibleSeconds, l.width);
}

std::pair<SpectrogramRenderKey::Window, int> FFTSpectrogramView::tallWindow(
    const SpectrogramRenderKey &key, double overdraw)
{
    // Extends the window by the overdraw at both ends and the height in proportion, so the scale
    // stays the same: 0 to 100 at height 200 with an overdraw of 0.5 becomes −50 to 150 at height
    // 400.
    const double e = (key.valueWindow.second - key.valueWindow.first) * overdraw;
    const int height = std::max(1, int(std::round((2 * overdraw + 1) * key.height)));
    return {{key.valueWindow.first - e, key.valueWindow.second + e}, height};
}

void FFTSpectrogramView::requestRenderIfNeeded(
    const SpectrogramRenderKey &key, double visibleStart, double visibleSeconds, int viewportWidth)
{
    if (!m_streamOpen)
        return;
    const double s = key.valueWindow.second - key.valueWindow.first;
    const double o = m_inputs.verticalOverdraw;
    bool covers = false;
    if (const std::optional<SpectrogramCachedRender> &c = m_cached) {
        const double cachedSpan = c->key.valueWindow.second - c->key.valueWindow.first;
        const double pps = key.pixelsPerSecond;
        // The cache must match in size and zoom and leave half a viewport spare on both sides. For
        // a view of 4 seconds starting at 10, the render spans 6 to 18, so it serves starts from 8
        // to 12. The spans are compared with a tolerance because panning the window can change
        // their last digits.
        covers = c->forViewportWidth == viewportWidth && c->key.height == key.height && c->key.pixelsPerSecond == pps
            && key.matchesIgnoringZoom(c->key) && std::fabs(cachedSpan - s) <= s * 1e-9
            && visibleStart >= c->startSeconds + visibleSeconds / 2
            && visibleStart + visibleSeconds <= c->startSeconds + c->width / pps - visibleSeconds / 2;
        if (covers) {
            if (o > 0) {
                // Half of the overdraw, counted up to one span, must remain as reserve: for a
                // window of 0 to 100 and an overdraw of 0.5 the margin is 25, so a cache of −50 to
                // 150 serves windows between −25 and 125.
                const double m = 0.5 * s * std::min(o, 1.0);
                covers = key.valueWindow.first >= c->valueWindow.first + m
                    && key.valueWindow.second <= c->valueWindow.second - m;
            } else {
                // Without overdraw there is no reserve, so any shift of the value window needs a
                // new render.
                covers = key.valueWindow == c->key.valueWindow;
            }
        }
        if (covers) {
            const FFTSnapshot &now = key.snapshot;
            if (now == c->key.snapshot)
                return;
            const std::int64_t version = c->key.snapshot.contentVersion;
            // Redrawing only the changed columns works if the new snapshot names its changes
            // relative to exactly the cached version. Otherwise control falls through to the full
            // render below.
            if (version != 0 && now.changedSinceVersion == version && now.changedFrames) {
                const double ppsGuarded = ContainerGeometry::guarded(pps);
                const double x0 = ppsGuarded * (now.time(now.changedFrames->first) - c->startSeconds);
                const double x1 = ppsGuarded * (now.time(now.changedFrames->second + 1) - c->startSeconds);
                const auto pixel = [](double v) {
                    // Converting a double outside int's range is undefined, so infinities and huge
                    // values are limited first; NaN ends up at the negative limit.
                    return std::isfinite(v) ? std::clamp(v, -1.0e9, 1.0e9) : (v > 0 ? 1.0e9 : -1.0e9);
                };
                // One extra pixel is taken on each side and the range is cut to the image: 100.4
                // to 120.2 becomes columns 99 up to 122. A change wholly outside the image gives
                // an empty range.
                const int lo = std::max(0, int(std::min(pixel(std::floor(x0)) - 1, double(c->width))));
                const int hi = std::max(lo, int(std::min(pixel(std::ceil(x1)) + 1, double(c->width))));
                send({key, c->startSeconds, c->width, viewportWidth, c->valueWindow, c->height, std::make_pair(lo, hi),
                    version});
                return;
            }
        }
    }
    const auto [window, height] = tallWindow(key, o);
    // Three viewports wide, starting one viewport before the visible part, which leaves room to
    // scroll either way.
    send({key, visibleStart - visibleSeconds, 3 * viewportWidth, viewportWidth, window, height, {}, 0});
}

void FFTSpectrogramView::send(const SpectrogramRenderJob &job)
{
    ++m_jobsSent;
    m_lastJob = job;
    {
        std::lock_guard lock(m_channel->mutex);
        m_channel->waiting = job; // the newest replaces one still waiting
        // Nothing to start here: finished() calls runNext, which then picks up the waiting job.
        // The lock is released before the call below because runNext takes it again.
        if (m_channel->running)
            return;
    }
    runNext();
}

void FFTSpectrogramView::runNext()
{
    SpectrogramRenderJob job;
    {
        std::lock_guard lock(m_channel->mutex);
        if (!m_channel->waiting || m_channel->running)
            return;
        // Taking the job and marking the channel as running happen under one lock, so two jobs
        // cannot run at once.
        job = *std::exchange(m_channel->waiting, std::nullopt);
        m_channel->running = true;
    }
    const FFTSnapshot &s = job.key.snapshot;
    // Nothing to draw, but the job still has to pass through finished() to clear the running flag;
    // the cache is kept.
    if (s.isEmpty()) {
        finished(job, std::nullopt);
        return;
    }
    SpectrogramRenderer::Request request;
    request.snapshot = s;
    request.scale = job.key.scale;
    request.floorDB = job.key.floorDB;
    request.contrast = job.key.contrast;
    request.referenceHz = job.key.referenceHz;
    request.low = components(job.key.low);
    request.mid = components(job.key.mid);
    request.high = components(job.key.high);
    request.width = job.width;
    request.height = job.height;
    request.columns = {0, job.width};
    // The cache may have been replaced while the job waited. Only if it is still the image the
    // patch was worked out for are its pixels reused; otherwise the columns stay at full width and
    // everything is rendered.
    if (job.patchColumns && m_cached) {
        const SpectrogramCachedRender &c = *m_cached;
        if (c.key.snapshot.contentVersion == job.patchFromVersion && c.startSeconds == job.startSeconds
            && c.width == job.width && c.height == job.height && c.valueWindow == job.valueWindow
            && c.key.pixelsPerSecond == job.key.pixelsPerSecond && job.key.matchesIgnoringZoom(c.key)) {
            request.columns = *job.patchColumns;
            request.into = c.pixels;
        }
    }
    ContainerGeometry &g = request.geometry;
    g.pixelsPerSecond = job.key.pixelsPerSecond;
    // Adding the shift here cancels the one set below, so that column 0 falls on the job's start
    // time.
    g.scrollSeconds = job.startSeconds + job.key.timeShift;
    g.size = QSizeF(job.width, job.height);
    g.valueWindow = {job.valueWindow.first, job.valueWindow.second};
    g.timeShift = job.key.timeShift;

    const std::shared_ptr<Channel> channel = m_channel;
    // The view may be destroyed while the render runs, so the work holds a guarded pointer to it,
    // but a shared one to the channel.
    const QPointer<FFTSpectrogramView> self(this);
    m_executor([request = std::move(request), job, channel, self] {
        std::optional<SpectrogramRenderer::Result> result = SpectrogramRenderer::render(request);
        std::optional<std::pair<QByteArray, QImage>> out;
        if (result)
            out = std::make_pair(std::move(result->pixels), std::move(result->image));
        const auto deliver = [job, channel, self, out = std::move(out)] {
            // Without a view to receive the result, only the running flag is cleared.
            if (channel->cancelled || !self) {
                std::lock_guard lock(channel->mutex);
                channel->running = false;
                return;
            }
            self->finished(job, out);
        };
        // Inline work delivers directly. From a worker thread the delivery is queued on the
        // application object, which brings it to the GUI thread without needing the view as
        // receiver.
        if (self && QThread::currentThread() == self->thread())
            deliver();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), deliver, Qt::QueuedConnection);
    });
}

void FFTSpectrogramView::finished(const SpectrogramRenderJob &job, std::optional<std::pair<QByteArray, QImage>> result)
{
    {
        std::lock_guard lock(m_channel->mutex);
        // Must be cleared before runNext below, which returns while a job counts as running.
        m_channel->running = false;
    }
    // A render without a result leaves the previous image in place.
    if (result) {
        SpectrogramCachedRender c;
        c.pixels = std::move(result->first);
        c.image = std::move(result->second);
        c.pixmap = QPixmap::fromImage(c.image); // premultiplied once, for blitting
        c.key = job.key;
        c.startSeconds = job.startSeconds;
        c.width = job.width;
        c.forViewportWidth = job.forViewportWidth;
        c.valueWindow = job.valueWindow;
        c.height = job.height;
        m_cached = std::move(c);
        update();
    }
    runNext();
}

void FFTSpectrogramView::drawEdgeSmear(QPainter &painter, const QPixmap &image, const QRectF &rect, QSizeF canvas)
{
    // Fills the strips beside the placed image by stretching its outermost row or column of
    // pixels. The strips are only as long as the image's own sides, so the corners keep the
    // background.
    if (image.isNull() || !(rect.width() > 0) || !(rect.height() > 0))
        return;
    const int iw = image.width();
    const int ih = image.height();
    if (rect.top() > 0)
        painter.drawPixmap(QRectF(rect.left(), 0, rect.width(), rect.top()), image, QRectF(0, 0, iw, 1));
    if (canvas.height() > rect.bottom())
        painter.drawPixmap(QRectF(rect.left(), rect.bottom(), rect.width(), canvas.height() - rect.bottom()), image,
            QRectF(0, ih - 1, iw, 1));
    if (rect.left() > 0)
        painter.drawPixmap(QRectF(0, rect.top(), rect.left(), rect.height()), image, QRectF(0, 0, 1, ih));
    if (canvas.width() > rect.right())
        painter.drawPixmap(QRectF(rect.right(), rect.top(), canvas.width() - rect.right(), rect.height()), image,
            QRectF(iw - 1, 0, 1, ih));
}

void FFTSpectrogramView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(PaintOpacity::of(*this));
    const QSizeF canvas = size();
    painter.fillRect(QRectF(QPointF(0, 0), canvas), QColor(0, 0, 0, qRound(0.85 * 255)));
    if (m_inputs.snapshot.isEmpty()) {
        QFont font = this->font();
        font.setPointSizeF(10);
        painter.setFont(font);
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.55);
        painter.setPen(secondary);
        painter.drawText(rect(), Qt::AlignCenter, m_inputs.emptyMessage);
        return;
    }
    const Layout l = layout();
    // A render at another zoom is still drawn, scaled into place; if the keys differ otherwise,
    // only the dark background shows.
    if (!m_cached || !l.key.matchesIgnoringZoom(m_cached->key))
        return;
    const SpectrogramCachedRender &c = *m_cached;
    const double upper = l.key.valueWindow.second;
    // Keeps an empty or reversed window from dividing by zero or a negative span; positions that
    // overflow as a result are caught by the finiteness check.
    const double span = std::max(upper - l.key.valueWindow.first, std::numeric_limits<double>::denorm_min());
    const double pps = l.key.pixelsPerSecond;
    // An image starting at 6 seconds in a view starting at 10, with 50 pixels per second, is
    // placed at x = −200. If the zoom has doubled since the render, it is drawn twice as wide.
    const QRectF placed((c.startSeconds - l.visibleStart) * pps,
        (upper - c.valueWindow.second) / span * canvas.height(), pps / c.key.pixelsPerSecond * c.width,
        (c.valueWindow.second - c.valueWindow.first) / span * canvas.height());
    if (!std::isfinite(placed.x()) || !std::isfinite(placed.y()) || !std::isfinite(placed.width())
        || !std::isfinite(placed.height()))
        return;
    painter.setClipRect(QRectF(QPointF(0, 0), canvas));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    drawEdgeSmear(painter, c.pixmap, placed, canvas);
    painter.drawPixmap(placed, c.pixmap, QRectF(c.pixmap.rect()));
}

void FFTSpectrogramView::openColourPopover()
{
    if (m_popover)
        return;
    m_popover = new FFTColourPopover(midColour(), highColour(), this);
    m_popover->setOnChange(m_callbacks.onColoursChange);
    const QPointer<FFTSpectrogramView> self(this);
    // The callback is looked up at closing time, so the one installed last is called, and none if
    // the view is gone by then.
    m_popover->setOnClosed([self] {
        if (self && self->m_callbacks.onColoursEditEnd)
            self->m_callbacks.onColoursEditEnd();
    });
    m_popover->popUp(QRect(mapToGlobal(QPoint(0, 0)), size()));
}

void FFTSpectrogramView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Left unaccepted so that the parent widgets receive the double-click as well.
    event->ignore();
    if (m_inputs.allowsColourPicker)
        openColourPopover();
}

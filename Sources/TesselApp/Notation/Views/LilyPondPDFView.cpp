/*
 * Shows PDF pages in a scrolled column, using images rendered on one background thread. Each
 * request carries a revision: a shared atomic lets the worker abandon a stale job, and the view
 * checks the number again before applying queued results. A job delivers page sizes and links
 * first, which set the layout, then the images one by one. Painting, link lookup and layout all
 * take their rectangles from the same function, so they agree.
 */
#include "TesselApp/Notation/Views/LilyPondPDFView.h"

#include <poppler-qt6.h>

#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <algorithm>
#include <cmath>

namespace {
constexpr int pageGap = 8;
} // namespace

// Holds no page data of its own: it reads the view's list on each event, so new pages need only a
// resize and a repaint.
class LilyPondPDFView::Canvas : public QWidget
{
public:
    explicit Canvas(LilyPondPDFView &view)
        : m_view(view)
    {
        setObjectName(QStringLiteral("pdfCanvas"));
        // Without tracking, move events come only while a button is held, and the cursor would not
        // change over a link.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect exposed = event->rect();
        for (qsizetype i = 0; i < m_view.m_pages.size(); ++i) {
            const QRectF rect = m_view.pageRect(i);
            if (!rect.intersects(exposed))
                continue;
            const QImage &image = m_view.m_pages[i].image;
            // A page whose image has not come yet is drawn as a blank sheet.
            if (image.isNull())
                painter.fillRect(rect, Qt::white);
            else
                painter.drawImage(rect, image);
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const QString url = m_view.linkAt(event->position());
        if (!url.isEmpty() && m_view.linkClicked)
            m_view.linkClicked(url);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        setCursor(m_view.linkAt(event->position()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }

private:
    LilyPondPDFView &m_view;
};

LilyPondPDFView::LilyPondPDFView(QWidget *parent)
    : QScrollArea(parent)
    , m_latest(std::make_shared<std::atomic<quint64>>(0))
    , m_worker(new QThreadPool(this))
{
    setObjectName(QStringLiteral("pdfView"));
    // One render worker: pages arrive in order and a new PDF waits for the old job to notice.
    m_worker->setMaxThreadCount(1);
    setWidget(new Canvas(*this));
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(palette);
    setBackgroundRole(QPalette::Window);
}

LilyPondPDFView::~LilyPondPDFView()
{
    // A running job sees the changed number at its next check, queued jobs are removed, and the
    // wait makes sure that none is still running when the members go.
    m_latest->store(0);
    m_worker->clear();
    m_worker->waitForDone();
}

bool LilyPondPDFView::isRendered() const
{
    // The empty case is tested first because all_of answers true for an empty list.
    return !m_pages.isEmpty()
        && std::all_of(m_pages.begin(), m_pages.end(), [](const Page &page) { return !page.image.isNull(); });
}

QRectF LilyPondPDFView::pageRect(qsizetype index) const
{
    // The index must be valid. With pages of 600 by 800 points at scale 1.5, each takes 900 by
    // 1200 pixels; the first starts at y = 8 and the second at 8 + 1200 + 8 = 1216.
    double y = pageGap;
    for (qsizetype i = 0; i < index; ++i)
        y += std::round(m_pages[i].points.height() * m_scale) + pageGap;
    const QSizeF size(
        std::round(m_pages[index].points.width() * m_scale), std::round(m_pages[index].points.height() * m_scale));
    return {QPointF(pageGap, y), size};
}

QString LilyPondPDFView::linkAt(const QPointF &point) const
{
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const QRectF rect = pageRect(i);
        if (!rect.contains(point))
            continue;
        // Link areas are fractions of the page, so they hold at any scale. On a 900 by 1200 page
        // placed at (8, 8), the point (458, 308) becomes (0.5, 0.25).
        const QPointF normalised((point.x() - rect.left()) / rect.width(), (point.y() - rect.top()) / rect.height());
        for (const PageLink &link : m_pages[i].links)
            if (link.area.contains(normalised))
                return link.url;
        return {};
    }
    return {};
}

void LilyPondPDFView::setPDF(const QString &path, quint64 revision)
{
    if (path == m_path && revision == m_revision)
        return;
    m_path = path;
    m_revision = revision;
    // Published before any new job starts, so a job for the previous PDF stops at its next check,
    // even when an empty path means that no job follows.
    m_latest->store(revision);
    if (path.isEmpty()) {
        m_pages.clear();
        relayout();
        emit pagesChanged();
        return;
    }
    render(revision);
}

void LilyPondPDFView::render(quint64 revision)
{
    // A hidden view has no width of its own yet: the first score waits for the real one to fit to.
    if (!m_fitted && !isVisible()) {
        m_renderWhenShown = true;
        return;
    }
    m_renderWhenShown = false;
    // Everything the job needs is copied here, because widgets may be used only on the main
    // thread.
    const QPointer<LilyPondPDFView> self(this);
    const std::shared_ptr<std::atomic<quint64>> latest = m_latest;
    const QString path = m_path;
    const double ratio = devicePixelRatioF();
    // A score runs past the view's height, so its vertical scroll bar is counted in before it shows.
    const int bar
        = verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // The lower bound keeps the scale positive in a very narrow view. A 916 pixel viewport with
    // its bar already showing leaves 900, which gives a 600 point page the scale 1.5.
    const double viewportWidth = std::max(100, viewport()->width() - bar - 2 * pageGap);
    const bool fitted = m_fitted;
    const double keptScale = m_scale;
    m_worker->start([self, latest, path, ratio, viewportWidth, fitted, keptScale, revision] {
        if (latest->load() != revision)
            return;
        const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked()) {
            // Signals and members belong to the main thread, so the worker posts its results
            // there.
            QMetaObject::invokeMethod(self, [self, revision] {
                if (self && self->m_revision == revision)
                    emit self->failedToOpen();
            });
            return;
        }
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
        QList<Page> pages;
        for (int i = 0; i < document->numPages(); ++i) {
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            Page info;
            if (page) {
                info.points = page->pageSizeF();
                // Only Browse links are known to be LinkBrowse objects, so the type test has to
                // come before the cast.
                for (const std::unique_ptr<Poppler::Link> &link : page->links())
                    if (link->linkType() == Poppler::Link::Browse)
                        info.links.append(
                            {link->linkArea().normalized(), static_cast<Poppler::LinkBrowse *>(link.get())->url()});
            }
            // A page that could not be loaded still gets an entry, so that list positions match
            // page numbers when images arrive.
            pages.append(info);
        }
        // The first document fits the width; later ones keep the reader's scale.
        const double scale = fitted || pages.isEmpty() || pages.first().points.width() <= 0
            ? keptScale
            : viewportWidth / pages.first().points.width();
        QMetaObject::invokeMethod(self, [self, revision, pages, scale] {
            if (!self || self->m_revision != revision)
                return;
            if (!self->m_fitted) {
                self->m_scale = scale;
                self->m_fitted = true;
            }
            self->pagesArrived(revision, pages);
        });
        for (int i = 0; i < document->numPages(); ++i) {
            // Checked before each page, so an outdated job finishes at most the page it is on.
            if (latest->load() != revision)
                return;
            const std::unique_ptr<Poppler::Page> page = document->page(i);
            if (!page)
                continue;
            // PDF points are 1/72 inch. Scale 1.5 on a display with ratio 2 gives 216 dpi, so 600
            // points become 1800 device pixels, drawn 900 wide.
            const double dpi = 72.0 * scale * ratio;
            QImage image = page->renderToImage(dpi, dpi);
            image.setDevicePixelRatio(ratio);
            QMetaObject::invokeMethod(self, [self, revision, i, image] {
                if (self)
                    self->imageArrived(revision, i, image);
            });
        }
    });
}

void LilyPondPDFView::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    if (!m_renderWhenShown)
        return;
    // The window's layout gives the viewport its width on the turn after the show.
    QTimer::singleShot(0, this, [this] {
        // Tested again because the view may have been hidden, or the render already started,
        // before this turn came.
        if (m_renderWhenShown && isVisible())
            render(m_revision);
    });
}

void LilyPondPDFView::pagesArrived(quint64 revision, const QList<Page> &pages)
{
    if (revision != m_revision)
        return;
    // The reader's place survives a recompile: the scroll bars keep their values.
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    // Until the new images arrive the old ones stand in, page for page.
    QList<Page> next = pages;
    // Only a page of the same size lends its image; another would be stretched to the new
    // rectangle.
    for (qsizetype i = 0; i < next.size() && i < m_pages.size(); ++i)
        if (m_pages[i].points == next[i].points)
            next[i].image = m_pages[i].image;
    m_pages = next;
    relayout();
    // The relayout can change the bars' range and value, so the saved position is set afterwards;
    // a shorter score clamps it.
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    emit pagesChanged();
}

void LilyPondPDFView::imageArrived(quint64 revision, int index, const QImage &image)
{
    if (revision != m_revision || index < 0 || index >= m_pages.size())
        return;
    m_pages[index].image = image;
    // Only this page's area is repainted.
    widget()->update(pageRect(index).toAlignedRect());
    emit pageRendered(index);
}

void LilyPondPDFView::relayout()
{
    double width = 0;
    double height = pageGap;
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const QRectF rect = pageRect(i);
        width = std::max(width, rect.right() + pageGap);
        height = rect.bottom() + pageGap;
    }
    // The area does not resize its widget, so this size sets the scroll range. The explicit update
    // covers new pages of unchanged size, where resizing alone repaints nothing.
    widget()->resize(int(std::ceil(width)), int(std::ceil(height)));
    widget()->update();
}

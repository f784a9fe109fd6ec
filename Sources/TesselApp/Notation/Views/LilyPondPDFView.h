#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QScrollArea>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

/// The engraved score: every page of a PDF one under the other in a scroll area, drawn from page
/// images a worker renders with poppler (the main thread only blits). A click inside a link's area
/// hands the link's text on. A new PDF keeps the reader's place and scale; the first one fits the
/// width the view has once shown.
class LilyPondPDFView : public QScrollArea
{
    Q_OBJECT

public:
    struct PageLink
    {
        /// Normalised to the page (0…1, top-left origin).
        QRectF area;
        QString url;
    };
    struct Page
    {
        QSizeF points;
        QList<PageLink> links;
        QImage image;
    };

    explicit LilyPondPDFView(QWidget *parent = nullptr);
    ~LilyPondPDFView() override;

    /// Shows the PDF at `path`; the same path and revision again does nothing.
    void setPDF(const QString &path, quint64 revision);
    QString path() const { return m_path; }
    /// Pixels per point.
    double scale() const { return m_scale; }
    const QList<Page> &pages() const { return m_pages; }
    /// Whether every page's image has arrived.
    bool isRendered() const;
    /// The page rectangles in the canvas, in widget pixels.
    QRectF pageRect(qsizetype index) const;
    QWidget *canvas() const { return widget(); }
    /// The link's text at a point of the canvas; empty when none.
    QString linkAt(const QPointF &canvasPoint) const;

    std::function<void(const QString &url)> linkClicked;

signals:
    void pagesChanged();
    void pageRendered(int index);
    void failedToOpen();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class Canvas;
    friend class Canvas;

    void pagesArrived(quint64 revision, const QList<Page> &pages);
    void imageArrived(quint64 revision, int index, const QImage &image);
    void relayout();
    void render(quint64 revision);

    QString m_path;
    quint64 m_revision = 0;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    QList<Page> m_pages;
    double m_scale = 1;
    bool m_fitted = false;
    bool m_renderWhenShown = false;
    QThreadPool *m_worker;
};

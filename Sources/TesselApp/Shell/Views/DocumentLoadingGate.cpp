/*
 * Holds a document's content back behind a landing page while its cached data is loaded. The first
 * setDocumentURL() starts hydration on a later turn of the event loop, and finishHydration() then
 * switches the page, emits hydrated() and replays a location that came in meanwhile. Two flags
 * carry the state: m_hydrating sends new locations to m_pendingURL, and m_isHydrated turns later
 * calls into cache writes. The document is held weakly, so a missing one ends the work early.
 */
#include "TesselApp/Shell/Views/DocumentLoadingGate.h"

#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

DocumentLoadingGate::DocumentLoadingGate(TesselDocument &document, QWidget *content, QWidget *parent)
    : QStackedWidget(parent)
    , m_document(&document)
    , m_content(content)
{
    setObjectName(QStringLiteral("documentLoadingGate"));
    m_landing = new QWidget(this);
    m_landing->setObjectName(QStringLiteral("landingView"));
    // Logo, name and a small spinner, 10 apart, in the middle of whatever room there is.
    auto *layout = new QVBoxLayout(m_landing);
    layout->setSpacing(10);
    layout->addStretch(1);
    if (const std::optional<QPixmap> logo = landingLogo()) {
        auto *image = new QLabel(m_landing);
        image->setObjectName(QStringLiteral("landingLogo"));
        image->setFixedSize(80, 80);
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(logo->scaled(80 * image->devicePixelRatio(), 80 * image->devicePixelRatio(),
            Qt::KeepAspectRatio, Qt::SmoothTransformation));
        layout->addWidget(image, 0, Qt::AlignHCenter);
    }
    auto *title = new QLabel(QStringLiteral("Tessel"), m_landing);
    title->setObjectName(QStringLiteral("landingName"));
    QFont font = title->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *progress = new QProgressBar(m_landing);
    progress->setObjectName(QStringLiteral("landingSpinner"));
    progress->setRange(0, 0); // indeterminate
    progress->setTextVisible(false);
    progress->setFixedSize(80, 6);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    addWidget(m_landing);
    addWidget(m_content);
    setCurrentWidget(m_landing);
}

std::optional<QPixmap> DocumentLoadingGate::landingLogo()
{
    // Drawn large enough for the 80-point frame at twice the pixel density.
    QSvgRenderer icon(QString::fromLatin1(applicationIconPath));
    if (!icon.isValid())
        return std::nullopt;
    QPixmap logo(QSize(256, 256));
    // A new pixmap's pixels are uninitialised, so they are cleared before the icon is drawn over
    // them.
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    icon.render(&painter);
    return logo;
}

void DocumentLoadingGate::detachDocument()
{
    m_document = nullptr;
}

void DocumentLoadingGate::setDocumentURL(const std::optional<QString> &url)
{
    if (!m_document)
        return;
    if (m_hydrating) {
        // Only the latest location is kept. The outer optional says whether one is waiting; the
        // inner one may itself be empty, for a document without a location.
        m_pendingURL = url;
        return;
    }
    m_document->setCurrentDocumentURL(url);
    if (m_isHydrated) {
        // Without a folder for this location nothing is written.
        if (const std::optional<QString> folder = TesselObjectDataCache::directoryURL(url))
            m_document->objectData().writeCachedDataForAllObjects(*folder);
        return;
    }
    // Set before the timer fires, so that a second call in between is parked and does not start
    // another hydration.
    m_hydrating = true;
    // The walk over the objects that hydration starts with waits for a turn of its own: the
    // gate is made while the window is built, a turn long enough for a large document already.
    QTimer::singleShot(0, this, [this, url] {
        // The document can go between the call and this turn. The gate then stays on its landing
        // page, as m_isHydrated is still false.
        if (!m_document) {
            m_hydrating = false;
            return;
        }
        // Hydration may finish after the gate is gone, so the callback holds a weak pointer
        // instead of this.
        const QPointer<DocumentLoadingGate> self(this);
        m_document->objectData().hydrateCachedDataIfNeeded(url, [self, url] {
            if (self)
                self->finishHydration(url);
        });
    });
}

void DocumentLoadingGate::finishHydration(const std::optional<QString> &url)
{
    // Both flags change before the signal and the replay below; with m_hydrating still set,
    // setDocumentURL() would only park the location again.
    m_hydrating = false;
    m_isHydrated = true;
    setCurrentWidget(m_content);
    emit hydrated();
    if (m_pendingURL) {
        // Copied out and cleared before the replay. If B and then C arrive while A is hydrating,
        // only C is replayed, and it takes the cache-writing branch; if A itself arrived last,
        // there is nothing left to do.
        const std::optional<QString> next = *m_pendingURL;
        m_pendingURL.reset();
        if (next != url)
            setDocumentURL(next);
    }
}

#include "TesselApp/Shell/Views/DocumentLoadingGate.h"

#include "TesselApp/Document/DocumentObjectData.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Document/TesselObjectDataCache.h"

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
    auto *layout = new QVBoxLayout(m_landing);
    layout->addStretch(1);
    auto *title = new QLabel(QStringLiteral("Tessel"), m_landing);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 2.0);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto *progress = new QProgressBar(m_landing);
    progress->setRange(0, 0); // indeterminate
    progress->setTextVisible(false);
    progress->setMaximumWidth(240);
    layout->addWidget(progress, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    addWidget(m_landing);
    addWidget(m_content);
    setCurrentWidget(m_landing);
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
        m_pendingURL = url;
        return;
    }
    m_document->setCurrentDocumentURL(url);
    if (m_isHydrated) {
        if (const std::optional<QString> folder = TesselObjectDataCache::directoryURL(url))
            m_document->objectData().writeCachedDataForAllObjects(*folder);
        return;
    }
    m_hydrating = true;
    const QPointer<DocumentLoadingGate> self(this);
    m_document->objectData().hydrateCachedDataIfNeeded(url, [self, url] {
        if (self)
            self->finishHydration(url);
    });
}

void DocumentLoadingGate::finishHydration(const std::optional<QString> &url)
{
    m_hydrating = false;
    m_isHydrated = true;
    setCurrentWidget(m_content);
    emit hydrated();
    if (m_pendingURL) {
        const std::optional<QString> next = *m_pendingURL;
        m_pendingURL.reset();
        if (next != url)
            setDocumentURL(next);
    }
}

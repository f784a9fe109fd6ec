/*
 * Fills the panel with one content widget at a time and keeps the log view fed. A kind change goes
 * through setKind to rebuild, which drops the old content, makes the new and, for logs, subscribes
 * to the document's feed. Notices from the feed and tab choices both end in refreshLogs, which
 * reads the document afresh and hands the view new inputs and actions.
 */
#include "TesselApp/MainWindow/Views/AuxiliaryPanelView.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/Views/DocumentLogFeed.h"
#include "TesselApp/Playback/Views/DocumentMeterStrip.h"

#include <Logs/LogWindowView.h>
#include <Texture/TesselNoiseTexture.h>

#include <QtWidgets/QVBoxLayout>

AuxiliaryPanelView::VideoPreviewFactory &AuxiliaryPanelView::videoPreviewFactory()
{
    // Handed out by reference, so assigning to the result installs the factory for every panel.
    static VideoPreviewFactory factory;
    return factory;
}

AuxiliaryPanelView::AuxiliaryPanelView(
    TesselDocument &document, TesselAudioHost *host, std::function<void(double)> onMinimumWidthChange, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_host(host)
    , m_onMinimumWidthChange(std::move(onMinimumWidthChange))
{
    setObjectName(QStringLiteral("auxiliaryPanel"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tesselNoiseTexture(this);
}

AuxiliaryPanelView::~AuxiliaryPanelView()
{
    // A log view taken off screen needs no width any more.
    if (m_kind == AuxiliaryPanelKind::logs && m_onMinimumWidthChange)
        m_onMinimumWidthChange(0);
}

void AuxiliaryPanelView::setKind(AuxiliaryPanelKind kind)
{
    // Repeating a kind does nothing while its content stands, but rebuilds when the content has
    // gone or was never made.
    if (kind == m_kind && (m_content || kind == AuxiliaryPanelKind::none))
        return;
    const bool leavesLogs = m_kind == AuxiliaryPanelKind::logs && kind != AuxiliaryPanelKind::logs;
    // Set before rebuild, which reads it. A width still arriving from the old log view is then
    // dropped, so the 0 sent below stays the last word.
    m_kind = kind;
    rebuild();
    if (leavesLogs && m_onMinimumWidthChange)
        m_onMinimumWidthChange(0);
}

LogWindowView *AuxiliaryPanelView::logView() const
{
    // Null also while rebuild is still making the view, so an early notice from the feed does
    // nothing.
    return m_kind == AuxiliaryPanelKind::logs ? qobject_cast<LogWindowView *>(m_content.data()) : nullptr;
}

void AuxiliaryPanelView::rebuild()
{
    delete m_logFollower;
    m_logFollower = nullptr;
    if (m_content)
        delete m_content.data();
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    QWidget *made = nullptr;
    switch (m_kind) {
    case AuxiliaryPanelKind::none:
        break;
    case AuxiliaryPanelKind::meters:
        // The strip keeps its own inset; without an audio host there is nothing to meter.
        made = m_host ? static_cast<QWidget *>(new DocumentMeterStrip(document, *m_host)) : new QWidget;
        made->setProperty("tesselMeterChannels", DocumentMeterStrip::channelCount(document));
        break;
    case AuxiliaryPanelKind::videoPreview:
        made = videoPreviewFactory() ? videoPreviewFactory()(document, m_host) : new QWidget;
        break;
    case AuxiliaryPanelKind::logs: {
        auto *logs = new LogWindowView;
        made = logs;
        // Stands for the subscription, so that it can be dropped without the panel itself going.
        m_logFollower = new QObject(this);
        DocumentLogFeed::follow(document, m_logFollower, [this] { refreshLogs(); });
        break;
    }
    }
    if (made) {
        made->setParent(this);
        layout->addWidget(made, 1);
        // Must come before refreshLogs, which finds the view through m_content.
        m_content = made;
        if (m_kind == AuxiliaryPanelKind::logs)
            refreshLogs();
    }
}

void AuxiliaryPanelView::refreshLogs()
{
    LogWindowView *logs = logView();
    if (!logs || !m_document)
        return;
    LogWindowView::Actions actions = DocumentLogFeed::actions(*m_document, [this] { refreshLogs(); });
    // The callbacks are handed to the view, so they check a guarded pointer instead of trusting
    // that the panel still exists.
    const QPointer<AuxiliaryPanelView> self(this);
    actions.onSelect = [self](LogTab tab) {
        if (!self)
            return;
        self->m_logTab = tab;
        self->refreshLogs();
    };
    actions.onMinimumWidthChange = [self](double width) {
        if (self && self->m_kind == AuxiliaryPanelKind::logs && self->m_onMinimumWidthChange)
            self->m_onMinimumWidthChange(width);
    };
    logs->setInputs(DocumentLogFeed::inputs(*m_document, m_logTab), std::move(actions));
}

void AuxiliaryPanelView::detachDocument()
{
    // The content stays in place; with the document null, rebuild and refreshLogs stop early.
    delete m_logFollower;
    m_logFollower = nullptr;
    m_document = nullptr;
}

/*
 * Stacks the inspector rows, a drag handle and an auxiliary panel in one column, and replaces the
 * panel whenever the channel count may have changed. Tree and pool changes reach
 * syncMeterChannelCount through m_sync, an output setup change reaches it directly. From there
 * control runs to the host, then makePanel, then layOutPanel. Resizing, a new panel kind and a
 * drag of the handle enter at layOutPanel, which works from the shared m_panelHeight and
 * m_columnHeight. Once detachDocument has cleared m_document, both syncing and laying out return
 * early.
 */
#include "TesselApp/MainWindow/Views/InspectorMeterPane.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/MainWindow/InspectorColumnRules.h"
#include "TesselApp/MainWindow/Views/AuxiliaryPanelView.h"
#include "TesselApp/MainWindow/Views/InspectorRowsView.h"
#include "TesselApp/MainWindow/Views/PaneResizeHandle.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselPlayback/TesselAudioHost.h>

#include <QtWidgets/QVBoxLayout>

#include <cmath>

InspectorMeterPane::InspectorMeterPane(TesselDocument &document, HostLookup host, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
    , m_host(std::move(host))
{
    setObjectName(QStringLiteral("inspectorColumn"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_rows = new InspectorRowsView(document, this);
    layout->addWidget(m_rows, 1);
    m_handle = new PaneResizeHandle(this);
    layout->addWidget(m_handle);
    setMinimumWidth(baseMinimumWidth);
    // The panel's height follows the column, never the other way round: the layout's sum of
    // fixed heights must not hold the column up.
    setMinimumHeight(1);

    DocumentViewState &view = document.viewState();
    m_connections.append(
        connect(&view, &DocumentViewState::inspectorAuxiliaryKindChanged, this, &InspectorMeterPane::layOutPanel));
    // The connections are kept in m_connections so that detachDocument can cut them while the
    // document still lives.
    const auto sync = [this](const auto *sender, auto signal) {
        m_connections.append(connect(sender, signal, this, &InspectorMeterPane::syncMeterChannelCount));
    };
    // An undo or a batch changes the tree once per object: one sync (and one new panel) for them all.
    const auto later = [this](const auto *sender, auto signal) {
        m_connections.append(connect(sender, signal, this, [this] { m_sync.request(); }));
    };
    later(&document.strips(), &DocumentStrips::stripsChanged);
    later(&document.pool(), &DocumentPool::structureRevisionChanged);
    sync(&view, &DocumentViewState::outputSetupChanged);
    // Run at once rather than through m_sync, so that m_panel exists when the constructor returns;
    // auxiliaryPanel() dereferences it.
    syncMeterChannelCount();
}

ObjectInspectorView &InspectorMeterPane::inspectorView() const
{
    return m_rows->inspectorView();
}

void InspectorMeterPane::syncMeterChannelCount()
{
    if (!m_document)
        return;
    TesselDocument &document = *m_document;
    const long long count = InspectorColumnRules::meterChannelCount(
        document.inspector().maxLinkedAudioFileChannelCount(), document.viewState().outputSetup().channels);
    // The host is looked up at each sync, so one installed later is picked up then. Without a host
    // the trigger still grows and the panel is still replaced. The count is set before makePanel,
    // which hands the same host to the new panel.
    if (TesselAudioHost *host = m_host ? m_host() : nullptr)
        host->setWideChannelCount(int(count));
    ++m_trigger;
    makePanel();
}

void InspectorMeterPane::makePanel()
{
    // A fresh panel, so that the meters are made for the new count.
    delete m_panel;
    // The panel reports the width it needs, which is rounded up and held at the base minimum:
    // 243.2 gives 244, while 150 gives 200.
    const QPointer<InspectorMeterPane> self(this);
    m_panel = new AuxiliaryPanelView(*m_document, m_host ? m_host() : nullptr, [self](double width) {
        if (self)
            self->setMinimumWidth(std::max(baseMinimumWidth, int(std::ceil(width))));
    });
    m_panel->setParent(this);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_panel);
    layOutPanel();
}

void InspectorMeterPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Stored before laying out, because layOutPanel passes m_columnHeight on to the handle.
    m_columnHeight = height();
    layOutPanel();
}

void InspectorMeterPane::layOutPanel()
{
    if (!m_document || !m_panel)
        return;
    const AuxiliaryPanelKind kind = m_document->viewState().inspectorAuxiliaryKind();
    m_panel->setKind(kind);
    const QPointer<InspectorMeterPane> self(this);
    // The new height is stored and the layout run again, which calls place once more with that
    // height. The guarded pointer covers a callback that outlives the column.
    PaneResizeHandle::place(
        *m_handle, *m_panel, kind != AuxiliaryPanelKind::none, m_panelHeight, m_columnHeight, [self](double height) {
            if (!self)
                return;
            self->m_panelHeight = height;
            self->layOutPanel();
        });
}

void InspectorMeterPane::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_rows->detachDocument();
    if (m_panel)
        m_panel->detachDocument();
    // Cleared last. A sync already requested from m_sync may still run after this, and stops at
    // the null check.
    m_document = nullptr;
}

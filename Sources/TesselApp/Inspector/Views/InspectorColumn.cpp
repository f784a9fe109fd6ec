/*
 * Feeds an ObjectInspectorView from the document's inspector and sends its edits back. Changes in
 * the pool, the strip selection, the edit ticker and the visible absolute values all lead to
 * scheduleRefresh, which gathers a burst of signals into one refreshNow on a later pass of the
 * event loop. Each refresh hands the view a full set of inputs and callbacks. After detachDocument
 * the column stays empty.
 */
#include "TesselApp/Inspector/Views/InspectorColumn.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/DocumentInspector.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <Inspector/ObjectInspectorView.h>

#include <QtCore/QTimer>
#include <QtWidgets/QVBoxLayout>

InspectorColumn::InspectorColumn(TesselDocument &document, QWidget *parent)
    : QWidget(parent)
    , m_document(&document)
{
    setObjectName(QStringLiteral("inspectorColumn"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ObjectInspectorView(this);
    layout->addWidget(m_view);
    setMinimumWidth(200);

    DocumentPool &pool = document.pool();
    m_connections.append(
        connect(&pool, &DocumentPool::structureRevisionChanged, this, &InspectorColumn::scheduleRefresh));
    m_connections.append(
        connect(&pool, &DocumentPool::selectedTreeNodeIDsChanged, this, &InspectorColumn::scheduleRefresh));
    m_connections.append(
        connect(&document.strips(), &DocumentStrips::selectionChanged, this, &InspectorColumn::scheduleRefresh));
    m_connections.append(
        connect(&document.editTicker(), &EditRevisionTicker::tickChanged, this, &InspectorColumn::scheduleRefresh));
    m_connections.append(connect(&document.inspector(), &DocumentInspector::absoluteValueVisibleKeysChanged, this,
        &InspectorColumn::scheduleRefresh));
    refreshNow();
}

// Cuts the signals first, then empties the view, which also hands it callbacks that no longer
// refer to the document.
void InspectorColumn::detachDocument()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_document = nullptr;
    m_view->setInputs(ObjectInspectorInputs{}, ObjectInspectorCallbacks{});
}

void InspectorColumn::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change signalled while it runs schedules another one
        // instead of being lost.
        m_refreshScheduled = false;
        refreshNow();
    });
}

void InspectorColumn::refreshNow()
{
    // A refresh scheduled before detachDocument can still fire after it and must then do nothing.
    if (!m_document)
        return;
    DocumentInspector &inspector = m_document->inspector();
    ObjectInspectorInputs inputs;
    inputs.title = inspector.inspectorTitle();
    inputs.rows = inspector.inspectorRows();
    inputs.emptyMessage = inspector.inspectorEmptyMessage();
    inputs.inspectedObjectID = inspector.inspectedID();

    // The view keeps the callback beyond this call, so it holds the document weakly; an edit
    // arriving after the document is gone is dropped.
    const QPointer<TesselDocument> weak(m_document);
    ObjectInspectorCallbacks callbacks;
    callbacks.onEdit = [weak](const QString &key, const QString &value) {
        if (!weak)
            return;
        // The selection is counted when the edit arrives, not when the callback was made.
        if (weak->strips().selection().size() >= 2)
            weak->inspector().setParameterForSelection(key, value);
        else
            weak->inspector().setParameter(key, value);
    };
    m_view->setInputs(std::move(inputs), std::move(callbacks));
}

#pragma once

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class ObjectInspectorView;
class TesselDocument;

/// The inspector column of the document window, fed by the inspector facet's title, rows and
/// message; an edit goes to the inspected object, or to every selected event when several are.
class InspectorColumn : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorColumn(TesselDocument &document, QWidget *parent = nullptr);

    ObjectInspectorView &inspectorView() const { return *m_view; }

    /// Reads the inspector again (coalesced to one per turn otherwise).
    void refreshNow();
    /// Lets go of the document before it is released.
    void detachDocument();

private:
    void scheduleRefresh();

    QPointer<TesselDocument> m_document;
    ObjectInspectorView *m_view = nullptr;
    NextTurn m_refresh{this, [this] { refreshNow(); }};
    QList<QMetaObject::Connection> m_connections;
};

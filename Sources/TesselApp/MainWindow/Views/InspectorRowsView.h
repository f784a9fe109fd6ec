#pragma once

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class CsoundInstrumentClassPickerRow;
class EditRevisionTicker;
class ObjectInspectorView;
class TesselDocument;
class TesselHorizontalDivider;

/// The upper part of the inspector column: the kit's object inspector fed from the inspector
/// facet, every action one document operation; beneath it, for events of a KLV strip, the divider
/// and the Csound class picker.
class InspectorRowsView : public QWidget
{
    Q_OBJECT

public:
    explicit InspectorRowsView(TesselDocument &document, QWidget *parent = nullptr);

    ObjectInspectorView &inspectorView() const { return *m_view; }
    /// Made when the picker is first shown, then shown only while it is.
    TesselHorizontalDivider *divider() const { return m_divider; }
    CsoundInstrumentClassPickerRow *pickerRow() const { return m_picker; }
    /// The top-level object whose ticker the rows follow now, or none for the document's.
    const std::optional<QString> &followedObject() const { return m_followed; }

    /// Reads the inspector again (coalesced to one per turn otherwise).
    void refreshNow();
    void scheduleRefresh();
    void detachDocument();

private:
    void followObjectTicker();

    QPointer<TesselDocument> m_document;
    ObjectInspectorView *m_view = nullptr;
    TesselHorizontalDivider *m_divider = nullptr;
    CsoundInstrumentClassPickerRow *m_picker = nullptr;
    std::optional<QString> m_followed;
    QMetaObject::Connection m_objectTicker;
    NextTurn m_refresh{this, [this] { refreshNow(); }};
    QList<QMetaObject::Connection> m_connections;
};

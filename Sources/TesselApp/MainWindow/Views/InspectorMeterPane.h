#pragma once

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class AuxiliaryPanelView;
class InspectorRowsView;
class ObjectInspectorView;
class PaneResizeHandle;
class TesselAudioHost;
class TesselDocument;

/// The inspector column of the document window: the inspector rows, then the handle and the
/// auxiliary panel of the inspector column. It keeps the audio host's meter count in step with
/// the document (the output's channels or the widest linked audio file, at least 1), making a new
/// panel at each sync.
class InspectorMeterPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr int baseMinimumWidth = 200;
    using HostLookup = std::function<TesselAudioHost *()>;

    explicit InspectorMeterPane(TesselDocument &document, HostLookup host = {}, QWidget *parent = nullptr);

    InspectorRowsView &rowsView() const { return *m_rows; }
    ObjectInspectorView &inspectorView() const;
    PaneResizeHandle &resizeHandle() const { return *m_handle; }
    AuxiliaryPanelView &auxiliaryPanel() const { return *m_panel; }
    double auxiliaryPaneHeight() const { return m_panelHeight; }
    /// Grows by one at every meter sync.
    int meterChannelCountTrigger() const { return m_trigger; }

    /// Sets the host's wide channel count and makes a new panel.
    void syncMeterChannelCount();
    void detachDocument();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void makePanel();
    void layOutPanel();

    QPointer<TesselDocument> m_document;
    HostLookup m_host;
    InspectorRowsView *m_rows = nullptr;
    PaneResizeHandle *m_handle = nullptr;
    AuxiliaryPanelView *m_panel = nullptr;
    double m_panelHeight = 220;
    double m_columnHeight = 0;
    int m_trigger = 0;
    QList<QMetaObject::Connection> m_connections;
    NextTurn m_sync{this, [this] { syncMeterChannelCount(); }};
};

#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class ContainerView;
class QVBoxLayout;
class TesselDocument;
class VolumeContainerView;

/// Until the timeline pane hosts them: one event lane per visible layer of the active strip, each
/// as tall as the strip, only the active layer's lane editable. Every edit goes to the canvas facet.
class ActiveStripLanes : public QWidget
{
    Q_OBJECT

public:
    explicit ActiveStripLanes(TesselDocument &document, QWidget *parent = nullptr);

    /// Builds every lane's inputs again from the document.
    void refresh();
    /// Lets go of the document before it is released: no lane reaches into it afterwards.
    void detachDocument();
    QList<VolumeContainerView *> lanes() const;
    /// The canvas of the active layer's lane, if it is shown.
    ContainerView *activeCanvas() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRefresh();

    TesselDocument *m_document = nullptr;
    QList<QMetaObject::Connection> m_connections;
    QVBoxLayout *m_layout = nullptr;
    QList<QPointer<VolumeContainerView>> m_lanes;
    QPointer<ContainerView> m_activeCanvas;
    bool m_refreshScheduled = false;
};

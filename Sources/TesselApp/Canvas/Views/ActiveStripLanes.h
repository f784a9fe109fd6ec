#pragma once

#include "TesselApp/Canvas/Views/LayerKindViews.h"

#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <utility>

class ContainerView;
struct Strip;
class QVBoxLayout;
class TesselDocument;
class VolumeContainerView;

/// One event lane per visible layer of a strip (the active one unless pinned to another), each as
/// tall as the strip, only the active strip's active layer editable. Every edit goes to the canvas
/// facet. The timeline pane puts one in each strip's content until the strips have their own.
class ActiveStripLanes : public QWidget
{
    Q_OBJECT

public:
    explicit ActiveStripLanes(TesselDocument &document, QWidget *parent = nullptr);

    /// Builds every lane's inputs again from the document.
    void refresh();
    /// Shows this strip whether or not it is the active one; none follows the active strip.
    void setStripID(const std::optional<QString> &stripID);
    /// The value window to draw a strip with; without one, the strip's own or its type's default.
    void setValueWindowSource(std::function<std::pair<double, double>(const Strip &)> source);
    /// The zoom and scroll to draw with; without them, the document's view state.
    void setTimeAxis(double pixelsPerSecond, double scrollSeconds);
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
    std::optional<QString> m_stripID;
    std::function<std::pair<double, double>(const Strip &)> m_valueWindowSource;
    std::optional<std::pair<double, double>> m_timeAxis;
    QList<QMetaObject::Connection> m_connections;
    QVBoxLayout *m_layout = nullptr;
    QList<QPointer<VolumeContainerView>> m_lanes;
    QPointer<ContainerView> m_activeCanvas;
    NextTurn m_refresh{this, [this] { refresh(); }};
    /// The views a layer's container type adds around its cards.
    LayerKindViews m_kinds;
};

#pragma once

#include "TesselApp/Timeline/StripAssembly.h"
#include "TesselApp/Timeline/StripValueWindowPanScope.h"

#include <Layout/KeyedChildren.h>
#include <Layout/NextTurn.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <optional>

class AlignedRulerOverlay;
class ContainerStackView;
class ContainerGridView;
class ContainerOutOfBoundsView;
class ContainerView;
class FoldPulseView;
class InactiveStripCatcher;
class LayerContentView;
class TesselDocument;
class TimelinePaneModel;
struct InactiveStripTarget;

/// The canvas area of one strip: the aligned ruler when the active object starts later, then, back
/// to front, the out-of-range shading, the visible layers (the first frontmost), the value grid, the
/// fold pulse and, over a strip that is not the active one, the catcher. Only the active layer of the
/// active strip takes the pointer. The value window shown is the strip's pan scope's.
class StripContentView : public QWidget
{
    Q_OBJECT

public:
    StripContentView(
        TesselDocument &document, TimelinePaneModel &pane, const QString &stripID, QWidget *parent = nullptr);
    ~StripContentView() override;

    const QString &stripID() const { return m_stripID; }
    /// Builds every child's inputs again from the document and the pane.
    void refresh();
    void scheduleRefresh() { m_refresh.request(); }
    /// Left out of a refresh while scrolled out of view; refreshed when it comes back.
    void setStale() { m_stale = true; }
    bool isStale() const { return m_stale; }
    /// Lets go of the document before it is released.
    void detachDocument();

    /// Up to this many visible layers, each is drawn by its own view; past it, see `stackViews()`.
    static constexpr qsizetype layersDrawnApart = 64;

    /// The layer views, back to front; those drawn in a stack view are hidden.
    QList<LayerContentView *> layerViews() const;
    /// The canvases that draw runs of inactive layers of a strip of many, back to front.
    QList<ContainerStackView *> stackViews() const;
    LayerContentView *layerView(const QString &layerID) const;
    /// The active layer's editable canvas, when this is the active strip.
    ContainerView *activeCanvas() const;
    InactiveStripCatcher *catcher() const { return m_catcher; }
    ContainerGridView *grid() const { return m_grid; }
    ContainerOutOfBoundsView *outOfBounds() const { return m_outOfBounds; }
    FoldPulseView *pulse() const { return m_pulse; }
    AlignedRulerOverlay *ruler() const { return m_ruler; }
    /// The strip's geometry as last drawn (below the ruler row).
    const ContainerGeometry &geometry() const { return m_geometry; }
    StripValueWindowPanScope &panScope() { return m_panScope; }
    /// The catcher's target: the active layer, else the first; none without layers.
    std::optional<InactiveStripTarget> catcherTarget() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void pan(double offset);
    void panEnded();
    void makeCatcher();

    QPointer<TesselDocument> m_document;
    QPointer<TimelinePaneModel> m_pane;
    QString m_stripID;
    StripAssembly m_assembly;
    StripValueWindowPanScope m_panScope;
    ContainerGeometry m_geometry;
    std::int64_t m_ownPresses = 0;
    QList<QMetaObject::Connection> m_connections;

    AlignedRulerOverlay *m_ruler = nullptr;
    ContainerOutOfBoundsView *m_outOfBounds = nullptr;
    KeyedChildren<QString, LayerContentView> m_layers;
    QList<QString> m_order;
    QList<ContainerStackView *> m_stacks;
    ContainerGridView *m_grid = nullptr;
    FoldPulseView *m_pulse = nullptr;
    InactiveStripCatcher *m_catcher = nullptr;
    bool m_stale = false;
    NextTurn m_refresh{this, [this] { refresh(); }};
};

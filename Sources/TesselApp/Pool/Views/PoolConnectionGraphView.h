#pragma once

#include "TesselApp/Pool/Views/PoolGraphAutoLayoutCache.h"

#include <PoolGraph/PoolGraphScene.h>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVariantAnimation;
class TesselDocument;

/// The connections of one document's pool objects, laid out by themselves and following every edit.
/// A click selects a node's object, a drag moves the node for as long as the view lives, a right click
/// offers "Reveal in Pool", and a single object selected elsewhere scrolls its node into the middle.
class PoolConnectionGraphView : public QWidget
{
    Q_OBJECT

public:
    explicit PoolConnectionGraphView(TesselDocument &document, QWidget *parent = nullptr);

    /// Shows the pool with the node's object revealed; by default the document's own reveal.
    std::function<void(const QString &nodeID)> revealInPool;
    /// Where the graph is read from on each refresh; by default the document's inspector.
    std::function<PoolConnectionGraph()> readGraph;

    bool isSelected(const QString &id) const;
    void select(const QString &id);
    std::optional<QString> selectedNodeID(const PoolConnectionGraph &graph) const;

    /// The graph as last read, and the scene drawn from the cached and dragged positions.
    const PoolConnectionGraph &graph() const { return m_graph; }
    PoolGraphScene scene() const;
    PoolGraphAutoLayoutCache &layoutCache() { return m_layoutCache; }
    QWidget *canvas() const;
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *emptyState() const { return m_emptyState; }
    const PoolGraphLayout::Positions &dragged() const { return m_dragged; }

    /// The capsule a node is drawn in, around its label; none without a position.
    std::optional<QRectF> nodeCapsule(const PoolGraphScene &scene, const PoolGraphNode &node) const;
    /// The node under a canvas point; the later node wins where capsules overlap.
    std::optional<QString> nodeAt(QPointF canvasPoint) const;
    /// Moves a node as a drag by `translation` from where it stood when the drag began.
    void dragNode(const QString &id, QPointF translation);
    void endDrag(const QString &id);

    /// Reads the graph again and redraws.
    void refresh();

    /// A node's label as it fits its capsule, and the capsule's size.
    struct NodeText
    {
        QString elided;
        QSizeF capsule;
    };
    const NodeText &nodeText(const QString &label, bool child) const;

private:
    class Canvas;
    void scrollToSelection();

    TesselDocument &m_document;
    mutable PoolGraphAutoLayoutCache m_layoutCache;
    PoolConnectionGraph m_graph;
    mutable QHash<QString, NodeText> m_nodeTexts;
    PoolGraphLayout::Positions m_dragged;
    PoolGraphLayout::Positions m_dragStart;
    std::optional<QString> m_clickedNodeID;
    std::optional<QString> m_watchedID;
    bool m_watching = false;
    bool m_watchQueued = false;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_emptyState = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    Canvas *m_canvas = nullptr;
    QVariantAnimation *m_scroll = nullptr;
};

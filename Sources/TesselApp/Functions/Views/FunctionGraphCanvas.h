#pragma once

#include "TesselApp/Functions/FunctionGraphEditor.h"

#include <Layout/NextTurn.h>

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <optional>

class GraphNodeCard;
class QAbstractButton;
class QPainter;
class QScrollArea;

/// The drawing surface of the graph editor, inside a scroll area: the node cards at their
/// positions, the wires between their ports (a transparent overlay above the cards draws them,
/// the wire being dragged and the port dots), the selected wire's remove button, and drops of
/// functions and saved graphs. It keeps nothing of the graph itself: it shows the editor's state,
/// reports the visible size and the measured frames back to it, and turns clicks and drops into
/// the editor's operations.
class FunctionGraphCanvas : public QWidget
{
    Q_OBJECT

public:
    static constexpr double room = 120;

    FunctionGraphCanvas(FunctionGraphEditor &editor, QScrollArea *scrollArea, QWidget *parent = nullptr);
    ~FunctionGraphCanvas() override;

    GraphNodeCard *card(const QString &nodeID) const { return m_cards.value(nodeID); }
    QWidget *overlay() const { return m_overlay; }
    /// The selected wire's remove button (hidden without a selection).
    QAbstractButton *removeWireButton() const { return m_removeWire; }
    /// Hands the cards' frames to the editor now instead of at the next turn.
    void gatherFramesNow();
    /// The wire whose 14-point band holds the point (the topmost), or none.
    std::optional<QString> wireAt(const QPointF &point) const;
    /// The wires, pending line and dots inside `clip`, as the overlay paints them.
    void paintOverlay(QPainter &painter, const QRectF &clip) const;
    /// The line of the wire being dragged: the secondary colour, or green or red over an input.
    QColor pendingColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Wire
    {
        QString id;
        QPointF from;
        QPointF to;
        QPainterPath path;
        QRectF bounds;
        /// Made at the first hit test of this geometry.
        mutable std::optional<QPainterPath> band;
    };

    void syncCards();
    void updateSize();
    void rebuildWires() const;
    void placeRemoveButton();
    static QRect shadowArea(const QRect &card);
    static QRect wireArea(const QRectF &bounds);
    QColor inputColour(const QString &nodeID, const QString &purpose) const;

    FunctionGraphEditor &m_editor;
    QScrollArea *m_scrollArea;
    QHash<QString, GraphNodeCard *> m_cards;
    QWidget *m_overlay = nullptr;
    QAbstractButton *m_removeWire = nullptr;
    mutable QList<Wire> m_wires;
    mutable bool m_wiresStale = true;
    /// The frames the overlay last drew its dots at, and what changed since.
    mutable QHash<QString, QRectF> m_shownFrames;
    mutable QRegion m_overlayDirty;
    std::optional<QString> m_shownSelection;
    NextTurn m_gather{this, [this] { gatherFramesNow(); }};
};

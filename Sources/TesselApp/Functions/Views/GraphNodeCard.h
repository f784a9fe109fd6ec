#pragma once

#include "TesselApp/Functions/FunctionGraphEditor.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class GraphPortDot;
class QLabel;
class QVBoxLayout;
class QAbstractButton;

/// One node of the graph editor's canvas as a card: the header (title, the saved-graph badge, the
/// remove button), one row per input with its port dot, one row per parameter with its control,
/// and the output row with the dot that wires start from. Dragging the header moves the node;
/// dragging from the output dot makes a wire. Every change goes through the editor. A child of the
/// canvas, centred on the node's position.
class GraphNodeCard : public QWidget
{
    Q_OBJECT

public:
    GraphNodeCard(FunctionGraphEditor &editor, const FunctionGraphEditor::Node &node, QWidget *canvas);

    const QString &nodeID() const { return m_node.id; }
    const FunctionGraphEditor::Node &node() const { return m_node; }
    /// Shows a new value of the node: rows are remade only when ports or parameters changed, a
    /// field being typed in keeps its text, and the card moves to the new position.
    void setNode(const FunctionGraphEditor::Node &node);
    /// The card's, its input dots' and its output dot's frames in canvas coordinates, under their
    /// anchor keys.
    void collectFrames(QHash<QString, QRectF> &frames) const;

    QWidget *header() const { return m_header; }
    QAbstractButton *removeButton() const { return m_remove; }
    GraphPortDot *outputDot() const { return m_outputDot; }
    GraphPortDot *inputDot(const QString &purpose) const { return m_inputDots.value(purpose); }
    /// The control of a parameter (a field's frame holds the line edit), or null.
    QWidget *parameterControl(const QString &key) const { return m_controls.value(key); }
    /// "Sequence" for "TesselObject"; other type names as they are.
    static QString typeDisplayName(const QString &type);

signals:
    /// The card or one of its dots moved or changed size on the canvas.
    void framesMoved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Shape;
    void build();
    void refreshValues();
    void place();
    QWidget *parameterRow(const TesselParameter &parameter);
    QPointF toCanvas(const QPointF &global) const;
    bool nearOutputDot(const QPointF &local) const;

    FunctionGraphEditor &m_editor;
    FunctionGraphEditor::Node m_node;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_title = nullptr;
    QAbstractButton *m_remove = nullptr;
    GraphPortDot *m_outputDot = nullptr;
    QHash<QString, GraphPortDot *> m_inputDots;
    QHash<QString, QWidget *> m_controls;
    QHash<QString, std::function<void()>> m_refreshers;
    // The header drag.
    std::optional<QPointF> m_pressAt;
    std::optional<QPointF> m_moveStart;
    bool m_moving = false;
    // The wire drag from the output dot.
    bool m_connecting = false;
};

#pragma once

#include <QtCore/QPersistentModelIndex>
#include <QtCore/QPoint>
#include <QtWidgets/QListView>

#include <optional>

class DocumentTreeView;
class QMimeData;

/// The rows of the pool list: selection from Qt's list, the list's own keys, the drag source on
/// the names, the drop areas of the rows and the drop indicator over them.
class PoolListView : public QListView
{
    Q_OBJECT

public:
    /// The drag starts once a press on a name moves further than this (a move of exactly this is a click).
    static constexpr double dragThreshold = 4;
    /// The private type a row drag carries beside its plain text.
    static constexpr const char *nodeMimeType = "application/x-tessel-pool-node";

    explicit PoolListView(DocumentTreeView &view, QWidget *parent = nullptr);

    /// Local file paths of a drop, in order; empty when it carries none.
    static QStringList localFiles(const QMimeData &mime);
    /// The tool tip over a point of the rows: a name's locked keys; none elsewhere.
    std::optional<QString> toolTipAt(QPoint position) const;
    /// Whether a press that started at `from` and is now at `to` is a drag.
    static bool beyondThreshold(QPointF from, QPointF to);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void dragAt(QDropEvent *event);
    void leaveArea();
    void paintIndicator();

    DocumentTreeView &m_view;
    std::optional<QPointF> m_namePress;
    QString m_pressedID;
    std::optional<QString> m_area;
};

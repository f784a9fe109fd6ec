#pragma once

#include "Pool/DocumentTreeLogic.h"

#include <QtWidgets/QWidget>

#include <optional>

class DocumentTreeView;

/// The 22 pt header of the pool list: one sort cell per shown column at the rows' spans; a press
/// sorts, a right-click offers the column menu.
class PoolListHeader : public QWidget
{
    Q_OBJECT

public:
    struct Cell
    {
        DocumentTreeLogic::SortKey key;
        QString title;
        std::optional<QString> shortTitle;
        QRectF rect;
    };

    explicit PoolListHeader(DocumentTreeView &view, QWidget *parent = nullptr);

    /// The shown cells, in order, where they lie now.
    QList<Cell> cells() const;
    /// The text a cell shows in its width: its title, else its short title, else nothing.
    QString shownTitle(const Cell &cell) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    std::optional<Cell> cellAt(QPointF position) const;

    DocumentTreeView &m_view;
};

#pragma once

#include "Values/ContainerGeometry.h"
#include "Values/TreeStructureBox.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>

/// The row of a fold level across the whole canvas, `inset` inside it at top and bottom, at least
/// 1 pt high.
QRectF treeStructureRowRect(qint64 foldLevel, const ContainerGeometry &geometry, double inset);

/// How an object's descendants nest in time: one accent box per descendant in the row of its
/// depth. Display only, no background.
class TreeStructureContainerView : public QWidget
{
public:
    explicit TreeStructureContainerView(QWidget *parent = nullptr);

    void setInputs(const QList<TreeStructureBox> &boxes, const ContainerGeometry &geometry);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<TreeStructureBox> m_boxes;
    ContainerGeometry m_geometry;
    bool m_hasInputs = false;
};

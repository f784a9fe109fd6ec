#pragma once

#include "Values/ContainerGeometry.h"
#include "Values/GridReferenceBand.h"

#include <QtWidgets/QWidget>

#include <vector>

/// Alternating dark and light bands around reference times or values, with a red line through
/// each. Display only.
class GridReferenceContainerView : public QWidget
{
public:
    explicit GridReferenceContainerView(QWidget *parent = nullptr);

    void setInputs(
        const std::vector<double> &referencePoints, GridReferenceAxis axis, const ContainerGeometry &geometry);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> m_points;
    GridReferenceAxis m_axis = GridReferenceAxis::value;
    ContainerGeometry m_geometry;
    bool m_hasInputs = false;
};

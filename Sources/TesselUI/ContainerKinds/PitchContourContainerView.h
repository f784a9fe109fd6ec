#pragma once

#include "ContainerKinds/ContourColourOpener.h"
#include "Values/ContainerGeometry.h"
#include "Values/PitchContourSnapshot.h"

#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

/// A pitch track as a step line on the layer's pitch axis, broken where a frame has no pitch. A
/// double-click recolours it.
class PitchContourContainerView : public QWidget
{
public:
    explicit PitchContourContainerView(QWidget *parent = nullptr);

    /// The newest callbacks are always installed.
    void setInputs(const PitchContourSnapshot &snapshot, const ContainerGeometry &geometry, const QColor &defaultColour,
        const ContourColourCallbacks &callbacks);

    static QPainterPath contourPath(
        const PitchContourSnapshot &snapshot, const ContainerGeometry &geometry, double width);
    QColor lineColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    PitchContourSnapshot m_snapshot;
    ContainerGeometry m_geometry;
    QColor m_defaultColour;
    ContourColourCallbacks m_callbacks;
    bool m_hasInputs = false;
};

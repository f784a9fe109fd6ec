#pragma once

#include "Inspector/InspectorSelfLinkGutter.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

/// The gutter's lines, drawn over the inspector's column and taking no mouse events: the parameter
/// links at 0.5, the pending drag at 1 with round caps and joins, each ending in an arrow head.
class InspectorGutterOverlay : public QWidget
{
public:
    explicit InspectorGutterOverlay(QWidget *parent);

    struct Drawing
    {
        QList<SelfLinkLane> assignments;
        InspectorSelfLinkGutter::Frames frames;
        std::optional<QString> draggingKey;
        std::optional<QPointF> cursor;
        QColor colour;
        friend bool operator==(const Drawing &, const Drawing &) = default;
    };
    void setDrawing(Drawing drawing);
    const Drawing &drawing() const { return m_drawing; }
    /// How many link lines the last paint drew (those with both frames measured).
    int drawnLinkCount() const { return m_drawnLinks; }
    bool drewDragLine() const { return m_drewDrag; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Drawing m_drawing;
    int m_drawnLinks = 0;
    bool m_drewDrag = false;
};

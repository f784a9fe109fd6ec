#pragma once

#include "Values/ContainerGeometry.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>

#include <cstdint>
#include <functional>
#include <optional>

/// The Alt-drag that pans a layer's value window, as an event filter on the widget that holds the
/// layer view: it sees the presses the view leaves unaccepted, so the view's own Alt-drag keeps
/// priority, and it acts only from a 1 pt move, so double-clicks still reach the view. Offsets are
/// measured from the drag's start and follow the pointer.
class ValueWindowPanFilter : public QObject
{
public:
    explicit ValueWindowPanFilter(QObject *parent = nullptr);

    void setInputs(const ContainerGeometry &geometry, std::function<void(double offset, std::int64_t press)> onPan,
        std::function<void()> onPanEnded);

    /// One change of a drag that began at `start`: reports an offset while Alt is held, ends an
    /// open pan when it is not or when a new drag begins.
    void dragChanged(QPointF start, QPointF location, bool optionHeld);
    void dragEnded();
    bool isPanning() const { return m_last.has_value(); }

    /// The value offset of a vertical travel `dy`, the content following the pointer.
    static double offset(const ContainerGeometry &geometry, double dy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ContainerGeometry m_geometry;
    std::function<void(double, std::int64_t)> m_onPan;
    std::function<void()> m_onPanEnded;
    std::optional<QPointF> m_last;
    std::optional<QPointF> m_start;
    std::optional<QPointF> m_pressAt;
    Qt::MouseButton m_button = Qt::LeftButton;
    bool m_dragging = false;
    std::int64_t m_press = 0;
};

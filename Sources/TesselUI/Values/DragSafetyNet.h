#pragma once

#include <QtCore/QEvent>
#include <QtCore/Qt>

/// The events after which a reorder drag that never reached a drop target is over.
enum class DragEventKind {
    leftMouseDown,
    leftMouseUp,
    rightMouseDown,
    mouseMoved,
    leftMouseDragged,
    keyDown,
    scrollWheel,
    other
};

namespace DragSafetyNet {

inline constexpr double draggedGrace = 0.25;

inline constexpr bool isEndingEvent(DragEventKind kind)
{
    return kind != DragEventKind::other;
}

/// Whether an ending event at `eventTime` ends a drag armed at `armedAt` (seconds on one clock):
/// dragging the left mouse keeps it for the grace period, everything else ends it at once.
inline constexpr bool ends(DragEventKind kind, double eventTime, double armedAt)
{
    if (!isEndingEvent(kind))
        return false;
    return kind != DragEventKind::leftMouseDragged || eventTime - armedAt > draggedGrace;
}

/// The kind of a Qt event as the safety net sees it.
inline DragEventKind kindOf(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return button == Qt::LeftButton
            ? DragEventKind::leftMouseDown
            : (button == Qt::RightButton ? DragEventKind::rightMouseDown : DragEventKind::other);
    case QEvent::MouseButtonRelease:
        return button == Qt::LeftButton ? DragEventKind::leftMouseUp : DragEventKind::other;
    case QEvent::MouseMove:
        return buttons & Qt::LeftButton ? DragEventKind::leftMouseDragged : DragEventKind::mouseMoved;
    case QEvent::KeyPress:
        return DragEventKind::keyDown;
    case QEvent::Wheel:
        return DragEventKind::scrollWheel;
    default:
        return DragEventKind::other;
    }
}

} // namespace DragSafetyNet

/*
 * Turns the drag events of one row into changes of the column's shared drag state, and a valid
 * drop into a call of the link callback. Hovering writes the cursor point; leaving clears only
 * that point, so the dragged key is still there for the next row; dropping clears both.
 */
#include "Inspector/ParameterLinkDropDelegate.h"

ParameterLinkDropDelegate::ParameterLinkDropDelegate(InspectorRow dropRow, std::optional<QString> inspectedObjectID,
    InspectorDragState &state, std::optional<QRectF> rowFrame, InspectorRowCallbacks::LinkCall onSetParameterLink)
    : m_dropRow(std::move(dropRow))
    , m_inspectedObjectID(std::move(inspectedObjectID))
    , m_state(state)
    , m_rowFrame(rowFrame)
    , m_onSetParameterLink(std::move(onSetParameterLink))
{ }

bool ParameterLinkDropDelegate::validateDrop() const
{
    return m_state.draggingParameterKey && *m_state.draggingParameterKey != m_dropRow.key;
}

Qt::DropAction ParameterLinkDropDelegate::dropUpdated(const QPointF &location)
{
    if (!validateDrop())
        return Qt::IgnoreAction;
    if (m_rowFrame) {
        // The location is relative to the row: a frame at (10, 40) and a location of (5, 6) give
        // (15, 46).
        m_state.dragCursorPoint = m_rowFrame->topLeft() + location;
        m_state.notify();
    }
    return Qt::MoveAction;
}

void ParameterLinkDropDelegate::dropExited()
{
    m_state.dragCursorPoint.reset();
    m_state.notify();
}

bool ParameterLinkDropDelegate::performDrop()
{
    // Copied and judged before the reset below, since validateDrop refuses everything once the key
    // is gone.
    const std::optional<QString> dragged = m_state.draggingParameterKey;
    const bool valid = dragged && *dragged != m_dropRow.key;
    m_state.draggingParameterKey.reset();
    m_state.dragCursorPoint.reset();
    m_state.notify();
    if (valid && m_onSetParameterLink)
        m_onSetParameterLink(*dragged, m_inspectedObjectID.value_or(QString()), m_dropRow.dropSourceKey);
    return valid;
}

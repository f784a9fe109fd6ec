#pragma once

#include "Inspector/InspectorRowInputs.h"

#include <QtCore/Qt>

/// The drop target of one row for parameter-link drags: the column's dragged key alone says what is
/// dragged. A valid drop (a key, not the row's own) links the dragged key to the row's source key on
/// the inspected object; every drop clears the drag.
class ParameterLinkDropDelegate
{
public:
    /// The private type under which a row's drag carries its key.
    static constexpr const char *mimeType = "application/x-tessel-parameter-key";

    ParameterLinkDropDelegate(InspectorRow dropRow, std::optional<QString> inspectedObjectID, InspectorDragState &state,
        std::optional<QRectF> rowFrame, InspectorRowCallbacks::LinkCall onSetParameterLink);

    bool validateDrop() const;
    /// Moves the column's cursor to the location (row coordinates) while valid: Qt::MoveAction, else
    /// Qt::IgnoreAction (forbidden) with the cursor left alone.
    Qt::DropAction dropUpdated(const QPointF &location);
    void dropExited();
    /// Links when valid; clears the dragged key and the cursor in every case.
    bool performDrop();

private:
    InspectorRow m_dropRow;
    std::optional<QString> m_inspectedObjectID;
    InspectorDragState &m_state;
    std::optional<QRectF> m_rowFrame;
    InspectorRowCallbacks::LinkCall m_onSetParameterLink;
};

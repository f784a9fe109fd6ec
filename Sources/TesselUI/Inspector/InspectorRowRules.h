#pragma once

#include "Values/InspectorRow.h"

#include <QtCore/QString>

#include <optional>

/// The row's width estimates and choices, from character counts only, so that a long list lays out
/// without measuring text.
namespace InspectorRowRules {

/// Which view shows the value: a file name on the key line, read-only text, a choice picker, the
/// open value field, or editable text.
enum class ValueCase { fileName, readOnlyText, choices, field, text };

/// The minimum width of the key and its badges.
double leadingClusterMinWidth(const InspectorRow &row);

/// The value field's ideal width: room for the value's characters, within [26, 260].
double valueFieldIdealWidth(const QString &text);

/// The widest the value may be; none while the column has not measured the row.
std::optional<double> valueMaxWidth(const InspectorRow &row, double availableWidth);

ValueCase valueCase(const InspectorRow &row, bool editable, bool editingUI);

/// The opacity of value text: dimmed for read-only or locked rows.
double valueOpacity(const InspectorRow &row);

/// The tool tip of a linked name that selects the file: its part before " · ".
QString selectLinkedFileTooltip(const QString &linkedName);

/// Whether a click opens the value field (a Command-click never does).
bool clickEdits(const InspectorRow &row, bool editable, bool editingUI, bool commandHeld);

/// What a commit would write: the draft, when it belongs to the inspected object, is not an empty
/// draft over differing values, and was neither just written nor unchanged.
struct CommitState
{
    QString text;
    std::optional<QString> textOwnerID;
    std::optional<QString> lastCommittedText;
};
bool commitWrites(const InspectorRow &row, const std::optional<QString> &inspectedObjectID, const CommitState &state);

/// The text of the multi-selection alert.
QString multiEditTitle();
QString multiEditMessage(const QString &key);

} // namespace InspectorRowRules

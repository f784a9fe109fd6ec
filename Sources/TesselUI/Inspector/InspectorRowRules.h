#pragma once

#include "Values/InspectorRow.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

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

/// One mark of the key's cluster, in drawing order: a symbol in a colour, an optional mode mark
/// over its corner, and its tool tip (empty for none).
struct Badge
{
    enum class Role { link, inheritedLink, brokenLink, parameterLink, transferFunction, lock };
    Role role;
    QString symbol;
    QColor colour;
    double opacity = 1;
    QString tooltip;
    /// "plus" or "equal" over an automation link with a mode; empty otherwise.
    QString modeMark;
};

/// The dimmed colour of the linked kind, else of the user's link colour.
QColor linkTint(const InspectorRow &row, const QColor &linkColour);
/// The cluster's marks after the key; `secondary` is the lock's colour.
QList<Badge> leadingBadges(const InspectorRow &row, const QColor &linkColour, const QColor &secondary);
/// The tool tip of an automation link's mode mark.
QString linkModeTooltip(const std::optional<QString> &mode);
QString transferFunctionTooltip();

/// The text of the multi-selection alert.
QString multiEditTitle();
QString multiEditMessage(const QString &key);

} // namespace InspectorRowRules

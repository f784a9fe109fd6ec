/*
 * Derives the numbers, choices and texts of an inspector row from its state alone: the functions
 * keep nothing between calls, so equal inputs give equal answers. The view asks for the value's
 * case first and builds layout, painting and clicks on that answer. Width estimates, badge order
 * and click rules repeat some of the same conditions, so a change to one usually needs the
 * matching change in the others.
 */
#include "Inspector/InspectorRowRules.h"

#include "PoolGraph/PoolGraphColours.h"

#include <algorithm>

namespace InspectorRowRules {

// Counts 7.5 per character plus 4, then a fixed allowance for each mark. A 10-character label
// gives 79, and a lock raises that to 95.
double leadingClusterMinWidth(const InspectorRow &row)
{
    double width = 7.5 * double(row.displayLabel().size()) + 4;
    if (row.linkedToName)
        width += 20;
    // The broken mark is counted only inside the inherited link, just as leadingBadges nests it. A
    // row's own broken link is marked beside the linked name instead.
    if (row.inheritedLinkKind) {
        width += 20;
        if (row.linkBrokenReason)
            width += 20;
    }
    if (row.isLocked())
        width += 16;
    if (row.parameterLinkedToName) {
        width += 20;
        if (row.parameterLinkTransfer && !row.parameterLinkTransfer->isEmpty())
            width += 20;
    }
    return width;
}

double valueFieldIdealWidth(const QString &text)
{
    // Ten characters give 89. An empty text would give 14 and is raised to 26; 33 characters would
    // give 261.5 and are cut to 260.
    return std::clamp(7.5 * double(text.size()) + 14, 26.0, 260.0);
}

std::optional<double> valueMaxWidth(const InspectorRow &row, double availableWidth)
{
    // Written as a negation so that NaN is turned away together with zero and negative widths.
    if (!(availableWidth > 0))
        return std::nullopt;
    // With 200 available and a 10-character label the value gets 200 - 16 - (79 + 6) = 99. The
    // floor of 20 keeps a long key from pushing the result to zero or below.
    return std::max(availableWidth - 16 - (leadingClusterMinWidth(row) + 6), 20.0);
}

ValueCase valueCase(const InspectorRow &row, bool editable, bool editingUI)
{
    // The order of these tests is the rule: a file link wins over everything, and read-only wins
    // over choices, so a read-only row with choices shows plain text and no picker.
    if (row.linkedToName && !row.linkable)
        return ValueCase::fileName;
    if (!editable || row.readOnly)
        return ValueCase::readOnlyText;
    if (row.choices)
        return ValueCase::choices;
    if (editingUI)
        return ValueCase::field;
    return ValueCase::text;
}

double valueOpacity(const InspectorRow &row)
{
    return row.readOnly || row.isLocked() ? 0.45 : 0.8;
}

QString selectLinkedFileTooltip(const QString &linkedName)
{
    // Cuts at the first separator, so "a · b · c" gives "a"; a name without one is used whole.
    const qsizetype cut = linkedName.indexOf(QStringLiteral(" \u00B7 "));
    const QString name = cut < 0 ? linkedName : linkedName.left(cut);
    return QStringLiteral("Select \"") + name + QStringLiteral("\" in the Pool");
}

bool clickEdits(const InspectorRow &row, bool editable, bool editingUI, bool commandHeld)
{
    // Apart from the Command key, these are exactly the conditions under which valueCase answers
    // text.
    return editable && !row.readOnly && (!row.linkedToName || row.linkable) && !row.choices && !editingUI
        && !commandHeld;
}

bool commitWrites(const InspectorRow &row, const std::optional<QString> &inspectedObjectID, const CommitState &state)
{
    if (state.textOwnerID != inspectedObjectID)
        return false;
    // A field over differing values opens empty, so leaving it untouched must not blank all of
    // them.
    if (row.isMultipleValues && state.text.isEmpty())
        return false;
    // Stops a second write of the same draft while row.value still holds the old text, as when a
    // commit by Return is followed by another before new inputs arrive.
    if (state.lastCommittedText && *state.lastCommittedText == state.text)
        return false;
    return state.text != row.value;
}

QColor linkTint(const InspectorRow &row, const QColor &linkColour)
{
    return tesselDimmedLinkColour(row.linkedKind ? rawColour(*row.linkedKind) : linkColour);
}

QString linkModeTooltip(const std::optional<QString> &mode)
{
    // An absent mode equals neither text, so it falls through to the empty tool tip.
    if (mode == u"additive")
        return QStringLiteral("The curve is ADDED to this row's own value");
    if (mode == u"replacing")
        return QStringLiteral("The curve REPLACES this row's own value");
    return QString();
}

QString transferFunctionTooltip()
{
    return QStringLiteral("A transfer function is active");
}

QList<Badge> leadingBadges(const InspectorRow &row, const QColor &linkColour, const QColor &secondary)
{
    using Role = Badge::Role;
    QList<Badge> badges;
    if (row.linkedToName) {
        Badge link{Role::link, QStringLiteral("link"), linkTint(row, linkColour), 1, QString(), QString()};
        if (row.automationLinkMode) {
            link.modeMark = *row.automationLinkMode == u"additive" ? QStringLiteral("plus") : QStringLiteral("equal");
            link.tooltip = linkModeTooltip(row.automationLinkMode);
        }
        badges.append(link);
    }
    if (row.inheritedLinkKind) {
        badges.append(
            {Role::inheritedLink, QStringLiteral("link"), tesselDimmedLinkColour(rawColour(*row.inheritedLinkKind)), 1,
                QStringLiteral("Defined on an ancestor"), QString()});
        if (row.linkBrokenReason)
            badges.append({Role::brokenLink, QStringLiteral("exclamationmark.triangle.fill"), QColor(Qt::red), 1,
                *row.linkBrokenReason, QString()});
    }
    if (row.parameterLinkedToName) {
        const QColor tint = tesselDimmedLinkColour(linkColour);
        badges.append({Role::parameterLink, QStringLiteral("link"), tint, 1, QString(), QString()});
        if (row.parameterLinkTransfer && !row.parameterLinkTransfer->isEmpty())
            badges.append(
                {Role::transferFunction, QStringLiteral("function"), tint, 1, transferFunctionTooltip(), QString()});
    }
    if (row.lockState == InspectorRow::own)
        badges.append({Role::lock, QStringLiteral("lock.fill"), secondary, 1,
            QStringLiteral("Locked \u2014 right-click to unlock"), QString()});
    else if (row.lockState == InspectorRow::inherited)
        badges.append({Role::lock, QStringLiteral("lock.fill"), secondary, 0.45,
            QStringLiteral("Locked on a sequence above"), QString()});
    return badges;
}

QString multiEditTitle()
{
    return QStringLiteral("Edit this parameter on every selected object?");
}

QString multiEditMessage(const QString &key)
{
    return QStringLiteral("These objects currently have different values for \"") + key
        + QStringLiteral("\". Whatever you type will be written to all of them.");
}

} // namespace InspectorRowRules

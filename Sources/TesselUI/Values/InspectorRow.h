#pragma once

#include "Values/PoolGraphNode.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

/// One row of the inspector: a key, its value as text and what the row offers.
struct InspectorRow
{
    /// The lock badge of a row: no lock, a lock of the object itself, or one it inherits from a
    /// sequence above.
    enum LockState { none, own, inherited };

    /// The absolute-value row shown below the row of `key`.
    static QString absoluteValueRowKey(const QString &key) { return key + QStringLiteral(" (abs.)"); }

    InspectorRow() = default;
    /// The drop source key starts as the key itself.
    InspectorRow(QString rowKey, QString rowValue, bool isReadOnly)
        : key(std::move(rowKey))
        , value(std::move(rowValue))
        , readOnly(isReadOnly)
        , dropSourceKey(key)
    { }

    /// Rows are identified by their key.
    const QString &id() const { return key; }

    /// The key whose value names another object is shown by that object's name.
    QString displayLabel() const { return key == QStringLiteral("targetID") ? QStringLiteral("targetName") : key; }

    bool isLocked() const { return lockState != none; }

    /// Why the link reads nothing: the builder's broken-link reason first, else a missing source key.
    std::optional<QString> brokenLinkTooltip() const
    {
        if (linkBrokenReason)
            return linkBrokenReason;
        if (linkMissingSourceKey)
            return QStringLiteral("That automation's points carry no \"") + *linkMissingSourceKey
                + QStringLiteral("\" values, so this link reads nothing");
        return std::nullopt;
    }

    /// The key a companion row shows the absolute value of; none for ordinary rows.
    std::optional<QString> absoluteValueBaseKey() const
    {
        static const QString prefix = QStringLiteral("absolute:");
        if (isAbsoluteValueRow && dropSourceKey.startsWith(prefix))
            return dropSourceKey.mid(prefix.size());
        return std::nullopt;
    }

    QString key;
    QString value;
    bool readOnly = false;
    bool removable = false;
    bool linkable = false;
    std::optional<QString> linkedToName;
    std::optional<QString> linkMissingSourceKey;
    std::optional<QString> linkBrokenReason;
    bool isMultipleValues = false;
    std::optional<PoolGraphNode::Kind> linkedKind;
    std::optional<QString> automationLinkMode;
    std::optional<QString> linkTransfer;
    bool parameterLinkTargetable = false;
    std::optional<QString> parameterLinkedToName;
    std::optional<QString> parameterLinkTransfer;
    std::optional<QString> parameterLinkSelfSourceKey;
    bool absoluteValueEligible = false;
    bool absoluteValueVisible = false;
    bool isAbsoluteValueRow = false;
    QString dropSourceKey;
    std::optional<PoolGraphNode::Kind> inheritedLinkKind;
    std::optional<QStringList> choices;
    /// Why the last text typed into the row was refused, shown beside the field; none otherwise.
    std::optional<QString> refusal;
    LockState lockState = none;
    bool lockable = false;

    friend bool operator==(const InspectorRow &, const InspectorRow &) = default;
};

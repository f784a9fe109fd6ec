/*
 * Turns inspector rows into text with a fixed order of fields, so that a changed row shows up as a
 * changed line. render handles the list and renderRow a single row, with quoted and kindName
 * supplying the pieces. The functions keep no state, and field names, order and separators are all
 * part of the compared text.
 */
#pragma once

// Rows as text, one per line, for the golden files of the inspector's row tests: the key and the
// value, then every field that differs from a fresh row of that key.

#include "Values/InspectorRow.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace InspectorRowDump {

inline QString kindName(PoolGraphNode::Kind kind)
{
    using Kind = PoolGraphNode::Kind;
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later; a value outside the enum falls through to the question mark.
    switch (kind) {
    case Kind::sequence:
        return QStringLiteral("sequence");
    case Kind::automation:
        return QStringLiteral("automation");
    case Kind::audioFile:
        return QStringLiteral("audioFile");
    case Kind::videoFile:
        return QStringLiteral("videoFile");
    case Kind::envelope:
        return QStringLiteral("envelope");
    case Kind::alias:
        return QStringLiteral("alias");
    case Kind::fft:
        return QStringLiteral("fft");
    case Kind::pitchContour:
        return QStringLiteral("pitchContour");
    case Kind::textFile:
        return QStringLiteral("textFile");
    case Kind::midiFile:
        return QStringLiteral("midiFile");
    case Kind::musicXMLFile:
        return QStringLiteral("musicXMLFile");
    case Kind::fftFile:
        return QStringLiteral("fftFile");
    case Kind::pot:
        return QStringLiteral("pot");
    }
    return QStringLiteral("?");
}

/// Texts quoted, with tabs and line breaks spelled out so that one row stays one line.
inline QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes must go first. Done later, this step would double the ones added for the other
    // characters, and a tab would come out as two backslashes and a t.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    escaped.replace(u'\t', QStringLiteral("\\t"));
    escaped.replace(u'\n', QStringLiteral("\\n"));
    escaped.replace(u'\r', QStringLiteral("\\r"));
    return u'"' + escaped + u'"';
}

inline QString renderRow(const InspectorRow &row)
{
    // These two are written without a condition, so even a row with an empty value shows its
    // quotes.
    QStringList fields{row.key, quoted(row.value)};
    const auto flag = [&](bool set, const char *name) {
        if (set)
            fields.append(QString::fromLatin1(name));
    };
    // Tests for presence, not for content: an empty text that is set prints as name="" and stays
    // distinct from an absent one.
    const auto text = [&](const std::optional<QString> &value, const char *name) {
        if (value)
            fields.append(QString::fromLatin1(name) + u'=' + quoted(*value));
    };
    const auto kind = [&](const std::optional<PoolGraphNode::Kind> &value, const char *name) {
        if (value)
            fields.append(QString::fromLatin1(name) + u'=' + kindName(*value));
    };
    flag(row.readOnly, "readOnly");
    flag(row.removable, "removable");
    flag(row.linkable, "linkable");
    text(row.linkedToName, "linkedTo");
    text(row.linkMissingSourceKey, "missingSourceKey");
    text(row.linkBrokenReason, "broken");
    flag(row.isMultipleValues, "multipleValues");
    kind(row.linkedKind, "linkedKind");
    text(row.automationLinkMode, "mode");
    text(row.linkTransfer, "transfer");
    flag(row.parameterLinkTargetable, "parameterLinkTargetable");
    text(row.parameterLinkedToName, "parameterLinkedTo");
    text(row.parameterLinkTransfer, "parameterTransfer");
    text(row.parameterLinkSelfSourceKey, "selfSourceKey");
    flag(row.absoluteValueEligible, "absoluteEligible");
    flag(row.absoluteValueVisible, "absoluteVisible");
    flag(row.isAbsoluteValueRow, "absoluteRow");
    // Compared with the row's key, not with an empty text, so it appears only when a drop would
    // use another key.
    if (row.dropSourceKey != row.key)
        fields.append(QStringLiteral("dropSourceKey=") + quoted(row.dropSourceKey));
    kind(row.inheritedLinkKind, "inheritedKind");
    // An empty list still prints as choices=[], unlike a row without choices. Entries are joined
    // unquoted, so a comma inside one looks like a separator.
    if (row.choices)
        fields.append(QStringLiteral("choices=[") + row.choices->join(u',') + u']');
    // No lock prints nothing; of the remaining states, own is named and anything else reads as
    // inherited.
    if (row.lockState != InspectorRow::none)
        fields.append(
            row.lockState == InspectorRow::own ? QStringLiteral("lock=own") : QStringLiteral("lock=inherited"));
    flag(row.lockable, "lockable");
    return fields.join(u' ');
}

inline QString render(const QList<InspectorRow> &rows)
{
    QString text;
    // The last row ends with a line break too, and an empty list gives an empty text.
    for (const InspectorRow &row : rows)
        text += renderRow(row) + u'\n';
    return text;
}

} // namespace InspectorRowDump

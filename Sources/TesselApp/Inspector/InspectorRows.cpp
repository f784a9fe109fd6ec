/*
 * Builds the rows the inspector shows, along with its title and its message for an empty list. For
 * one object, inspectorRows gathers the visible stored keys, adds keys inherited from ancestors
 * and computed end and channel readouts, sorts them together, and then turns each key into a row.
 * Stored keys get link, lock and choice details through the helpers further down, while inherited
 * and computed keys take shorter branches. Two or more selected strips go to
 * multiSelectionInspectorRows instead.
 */
#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/DocumentViewState.h"
#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Links/DocumentLinks.h"
#include "TesselApp/Links/InspectorKeyTables.h"
#include "TesselApp/Links/TransferFunctionCache.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/LocalizedStandardComparison.h>

#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

using Kind = PoolGraphNode::Kind;

const QString automationLinkSuffix = QStringLiteral("AutomationLink");

/// The "name" of an object as shown: its text, else "untitled".
QString shownName(const TesselObject &object)
{
    const TCValue name = object.valueForKey(u"name");
    return name.isText() ? name.text() : QStringLiteral("untitled");
}

std::optional<QString> unlessIdentity(const std::optional<QString> &transfer)
{
    // An identity transfer is reported as none, so a row carries a transfer only when it changes
    // the value.
    if (TransferFunctionCache::isIdentityTransfer(transfer))
        return std::nullopt;
    return transfer;
}

} // namespace

QString DocumentInspector::inspectorTitle()
{
    const qsizetype selected = m_document.strips().selection().size();
    if (selected >= 2)
        return QString::number(selected) + QStringLiteral(" events");
    const TesselObjectPtr object = inspectedObject();
    return object != nullptr ? shownName(*object) : QStringLiteral("No selection");
}

QString DocumentInspector::inspectorEmptyMessage() const
{
    // Has to come before the inspectedID test: that function also returns nothing for a multiple
    // selection, which would then read as "Nothing selected".
    if (m_document.strips().selection().size() >= 2)
        return QStringLiteral("No parameters in common.");
    if (!inspectedID())
        return QStringLiteral("Nothing selected");
    return QStringLiteral("No parameters");
}

QList<InspectorRow> DocumentInspector::inspectorRows()
{
    (void)m_document.pool().structureRevision();
    if (m_document.strips().selection().size() >= 2)
        return multiSelectionInspectorRows();
    const TesselObjectPtr object = inspectedObject();
    return object != nullptr ? inspectorRows(*object) : QList<InspectorRow>();
}

QList<InspectorRow> DocumentInspector::inspectorRows(const TesselObject &object)
{
    const qint64 places = m_document.settings().inspectorDecimalPlaces;
    // Plain file types hide an extra set of keys and never get the computed end row.
    const bool plain = DocumentPool::plainFileTypes().contains(object.type());

    QStringList ownKeys;
    for (const QString &key : object.allKeys()) {
        if (plain && InspectorKeyTables::plainFileHidden().contains(key))
            continue;
        if (InspectorKeyTables::inspectorHidden().contains(key) || InspectorKeyTables::isHiddenBySuffix(key))
            continue;
        ownKeys.append(key);
    }
    // Holds only the keys that survived the filter. A hidden key therefore counts as not owned in
    // the tests below, even if the object stores it.
    const QSet<QString> own(ownKeys.begin(), ownKeys.end());

    QSet<QString> inheritedFileKeys;
    // A file key is inherited only when the object shows none of its own and some ancestor holds
    // one.
    for (const QString &key : {QStringLiteral("audioFile"), QStringLiteral("videoFile")}) {
        if (own.contains(key))
            continue;
        if (ObjectTreeQueries::nearestAncestor(key, object) != nullptr)
            inheritedFileKeys.insert(key);
    }
    const QStringList inheritedAutomationKeys = inheritedAutomationLinkKeys(object, ownKeys);
    const QSet<QString> inheritedAutomation(inheritedAutomationKeys.begin(), inheritedAutomationKeys.end());

    const std::optional<double> end = ObjectTreeQueries::inspectorEnd(object);
    // The end is computed only for objects that show no stored end; a stored one appears as an
    // ordinary row.
    const bool showEnd = !plain && !own.contains(QStringLiteral("end")) && end.has_value();
    // A stored channel takes precedence over the readout derived from pan.
    const std::optional<QString> readout = own.contains(QStringLiteral("channel"))
        ? std::nullopt
        : inspectorChannelReadout(object, m_document.viewState().outputSetup());

    QStringList keys = ownKeys;
    for (const QString &key : {QStringLiteral("audioFile"), QStringLiteral("videoFile")})
        if (inheritedFileKeys.contains(key))
            keys.append(key);
    keys.append(inheritedAutomationKeys);
    if (showEnd)
        keys.append(QStringLiteral("end"));
    if (readout)
        keys.append(QStringLiteral("channel"));
    // Sorting after all groups are appended puts inherited and computed rows in among the stored
    // ones instead of at the bottom.
    std::stable_sort(keys.begin(), keys.end(), localizedStandardLess);

    // Base keys whose absolute value feeds a parameter link of this object. If gain reads
    // absolute:pan, pan is added, so the absolute row of pan shows even when it has not been
    // switched on.
    QSet<QString> absoluteLinked;
    for (const QString &key : ownKeys)
        if (const std::optional<ParameterLink> link = ParameterLink::forObject(object, key);
            link && ParameterLink::isAbsoluteSourceKey(link->sourceKey))
            absoluteLinked.insert(ParameterLink::baseKey(link->sourceKey));

    // Gives a default TCValue when no ancestor holds the key, so callers must check the type
    // before using it as text.
    const auto nearestValue = [&](const QString &key) {
        const TesselObjectPtr holder = ObjectTreeQueries::nearestAncestor(key, object);
        return holder != nullptr ? holder->valueForKey(key) : TCValue();
    };

    QList<InspectorRow> rows;
    rows.reserve(keys.size());
    for (const QString &key : keys) {
        // This branch and the next three end with continue, so the lock, link and choice fields
        // set further down apply to stored keys only.
        if (inheritedFileKeys.contains(key) && !own.contains(key)) {
            InspectorRow row(key, QString(), true);
            row.inheritedLinkKind = key == u"audioFile" ? Kind::audioFile : Kind::videoFile;
            const TCValue name = nearestValue(key);
            // The row text stays empty for an inherited file; the ancestor's file name is used
            // only to check whether the link is broken.
            if (name.isText() && !name.textView().isEmpty())
                row.linkBrokenReason = brokenFileLinkReason(name.text(), key);
            rows.append(std::move(row));
            continue;
        }
        if (inheritedAutomation.contains(key) && !own.contains(key)) {
            InspectorRow row(key, inspectorValueDisplayString(nearestValue(key), places), true);
            row.inheritedLinkKind = Kind::automation;
            rows.append(std::move(row));
            continue;
        }
        if (key == u"channel" && readout && !own.contains(key)) {
            rows.append(InspectorRow(key, *readout, true));
            continue;
        }
        if (showEnd && key == u"end") {
            rows.append(InspectorRow(key, inspectorValueDisplayString(TCValue(*end), places), true));
            continue;
        }

        const TCValue stored = object.valueForKey(key);
        QString text;
        if (key == u"type") {
            // The child count feeds the type label. A top-level object with no children is counted
            // as having 1, while a child object with none keeps 0.
            const TCValue type = object.valueForKey(u"type");
            // A pool root is a sequence from the start: only an event inside one has no children.
            const qsizetype children = qsizetype(object.subObjectsCount());
            text = inspectorTypeLabel(type.isText() ? type.text() : QStringLiteral("TesselObject"),
                object.isChild() ? children : std::max<qsizetype>(children, 1));
        } else if ((key == u"targetID" || key == u"jellyID" || key == u"pantryID") && stored.isText()) {
            // These keys store an object ID. The row shows the name of that object, or the raw ID
            // when the index does not know it.
            const TesselObjectPtr named = m_document.objectIndex().value(stored.text());
            text = named != nullptr ? shownName(*named) : stored.text();
        } else {
            text = inspectorValueDisplayString(stored, places);
        }
        InspectorRow row(key, text, false);
        const auto linked = linkedName(object, key);
        // A link of the object's own wins; an inherited automation link is looked for only when
        // linkedName finds nothing.
        if (linked) {
            row.linkedToName = linked->first;
            row.linkedKind = linked->second;
        } else if (m_document.links().nearestAutomationLink(object, key)) {
            row.inheritedLinkKind = Kind::automation;
        }
        row.linkMissingSourceKey = missingAutomationSourceKey(object, key);
        if (const std::optional<ParameterLink> automation = m_document.links().automationLink(object, key)) {
            row.linkTransfer = unlessIdentity(automation->transfer);
            row.automationLinkMode = rawValue(automation->mode);
        }
        if (const std::optional<ParameterLink> link = ParameterLink::forObject(object, key)) {
            row.parameterLinkedToName = link->sourceKey;
            row.parameterLinkTransfer = unlessIdentity(link->transfer);
            // An absolute source key is translated into the key of the matching absolute row, so
            // that the link refers to a row in this list; a plain source key already is a row key.
            row.parameterLinkSelfSourceKey = ParameterLink::isAbsoluteSourceKey(link->sourceKey)
                ? InspectorRow::absoluteValueRowKey(ParameterLink::baseKey(link->sourceKey))
                : link->sourceKey;
        }
        row.parameterLinkTargetable = ParameterLink::isTargetableKey(key, object);
        row.absoluteValueEligible = object.canCreateOffsetForKey(key);
        // Eligibility is required in either case. Beyond that, the row shows when it was switched
        // on or when a parameter link reads the absolute value.
        row.absoluteValueVisible
            = row.absoluteValueEligible && (m_absoluteValueVisibleKeys.contains(key) || absoluteLinked.contains(key));
        row.lockState = DocumentPool::inspectorLockState(key, object);
        // A lock, whether own or inherited, makes the row read-only. The next field ignores the
        // lock state, so a locked row still counts as lockable.
        row.readOnly = InspectorKeyTables::inspectorReadOnly().contains(key) || row.lockState != InspectorRow::none;
        row.lockable = key != u"type" && !InspectorKeyTables::inspectorReadOnly().contains(key);
        row.removable = !InspectorKeyTables::inspectorNonRemovable().contains(key);
        row.linkable = isLinkableInspectorKey(key, object);
        row.choices = inspectorChoices(key, object);
        // For these two keys the first part of linked is the stored file name itself, which is
        // what the pool lookup needs.
        if ((key == u"audioFile" || key == u"videoFile") && linked)
            row.linkBrokenReason = brokenFileLinkReason(linked->first, key);
        // Copied out first because row is moved into the list on the next line and must not be
        // read afterwards.
        const bool absoluteVisible = row.absoluteValueVisible;
        rows.append(std::move(row));

        // Added while the list is being built, after sorting, so the absolute row sits directly
        // below the row of its key.
        if (absoluteVisible) {
            InspectorRow absolute(InspectorRow::absoluteValueRowKey(key),
                inspectorValueDisplayString(TCValue(object.absoluteValueForKey(key)), places), true);
            absolute.isAbsoluteValueRow = true;
            absolute.dropSourceKey = QStringLiteral("absolute:") + key;
            rows.append(std::move(absolute));
        }
    }
    return rows;
}

std::optional<std::pair<QString, PoolGraphNode::Kind>> DocumentInspector::linkedName(
    const TesselObject &object, const QString &key)
{
    const TCValue stored = object.valueForKey(key);
    // File keys store the file's name, so the text is returned without checking the pool;
    // brokenFileLinkReason does that check.
    if (key == u"audioFile" || key == u"videoFile") {
        if (stored.isText() && !stored.textView().isEmpty())
            return std::pair{stored.text(), key == u"audioFile" ? Kind::audioFile : Kind::videoFile};
        return std::nullopt;
    }
    if (key == u"sourceFile") {
        if (!stored.isText() || stored.textView().isEmpty())
            return std::nullopt;
        // Unlike the audio and video keys, a source file must be found in the pool, because its
        // kind is read from the file object.
        const TesselObjectPtr file = m_document.pool().sourceFile(stored.text());
        if (file == nullptr)
            return std::nullopt;
        if (const std::optional<Kind> kind = DocumentPool::sourceFileKind(*file))
            return std::pair{stored.text(), *kind};
        return std::nullopt;
    }
    // Keys with this ending get no name and never reach the automation lookup.
    if (key.endsWith(u"Link"))
        return std::nullopt;
    const std::optional<ParameterLink> link = m_document.links().automationLink(object, key);
    if (!link)
        return std::nullopt;
    const TesselObjectPtr source = m_document.objectIndex().value(link->sourceID);
    if (source == nullptr)
        return std::nullopt;
    QString name = shownName(*source) + QStringLiteral(" \u00B7 ") + link->sourceKey;
    // In additive mode the stored number acts as an offset and is appended unless it is zero. The
    // sign is written separately, hence the absolute value: source Fade, key gain, a stored -1.5
    // and two decimal places give "Fade · gain −1.50".
    if (link->mode == AutomationLinkMode::additive && stored.isNumber() && stored.realValue() != 0) {
        const double v = stored.realValue();
        name += v > 0 ? QStringLiteral(" +") : QStringLiteral(" \u2212");
        name += inspectorValueDisplayString(TCValue(std::fabs(v)), m_document.settings().inspectorDecimalPlaces);
    }
    return std::pair{name, Kind::automation};
}

std::optional<QString> DocumentInspector::brokenFileLinkReason(const QString &name, const QString &key) const
{
    const bool audio = key == u"audioFile";
    const QString kind = audio ? QStringLiteral("audio") : QStringLiteral("video");
    const TesselObjectPtr file = audio ? m_document.pool().audioFile(name) : m_document.pool().videoFile(name);
    if (file == nullptr)
        return QStringLiteral("There is no ") + kind + QStringLiteral(" file \"") + name
            + QStringLiteral("\" in the pool");
    const TCValue path = file->valueForKey(u"filePath");
    // Only a non-empty path that does not exist on disk is reported. A pool file without a path
    // gives no reason.
    if (path.isText() && !path.textView().isEmpty() && !QFileInfo::exists(path.text()))
        return QStringLiteral("The ") + kind + QStringLiteral(" file \"") + name
            + QStringLiteral("\" can't be found on disk");
    return std::nullopt;
}

QStringList DocumentInspector::inheritedAutomationLinkKeys(const TesselObject &object, const QStringList &ownKeys)
{
    // Collects base keys from the link keys of all ancestors: gainAutomationLink yields gain. The
    // size test skips a key that is nothing but the suffix, which would leave an empty base.
    QSet<QString> candidates;
    for (TesselObjectPtr ancestor = object.superObject(); ancestor != nullptr; ancestor = ancestor->superObject())
        for (const QString &key : ancestor->allKeys())
            if (key.size() > automationLinkSuffix.size() && key.endsWith(automationLinkSuffix))
                candidates.insert(key.chopped(automationLinkSuffix.size()));
    QStringList kept;
    for (const QString &base : std::as_const(candidates)) {
        if (ownKeys.contains(base) || InspectorKeyTables::inspectorHidden().contains(base))
            continue;
        // Drops a key the object links itself, and one for which the nearest-link lookup finds
        // nothing; an ancestor's link key alone is not enough.
        if (m_document.links().automationLink(object, base) || !m_document.links().nearestAutomationLink(object, base))
            continue;
        kept.append(base);
    }
    // The candidates come from a QSet in unspecified order, so sorting makes the result
    // repeatable.
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::optional<QString> DocumentInspector::missingAutomationSourceKey(const TesselObject &object, const QString &key)
{
    const std::optional<ParameterLink> link = m_document.links().automationLink(object, key);
    // Absolute source keys are not compared with the source's curves, so they are never reported
    // as missing.
    if (!link || ParameterLink::isAbsoluteSourceKey(link->sourceKey))
        return std::nullopt;
    const TesselObjectPtr source = m_document.objectIndex().value(link->sourceID);
    // A source object that cannot be found also gives nothing here; the result is only about a key
    // absent from an existing source.
    if (source == nullptr)
        return std::nullopt;
    if (DocumentLinks::automationCurveKeys(*source).contains(link->sourceKey))
        return std::nullopt;
    return link->sourceKey;
}

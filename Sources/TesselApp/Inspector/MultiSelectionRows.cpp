#include "TesselApp/Inspector/DocumentInspector.h"

#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Inspector/InspectorKeyTables.h"
#include "TesselApp/Inspector/ObjectTreeQueries.h"
#include "TesselApp/Pool/DocumentPool.h"
#include "TesselApp/Preferences/DocumentSettings.h"
#include "TesselApp/Strips/DocumentStrips.h"

#include <TesselCore/LocalizedStandardComparison.h>

namespace {

using Kind = PoolGraphNode::Kind;

const QString multipleValues = QStringLiteral("Multiple Values");

/// One aspect compared across the objects: the first text, until an object gives another.
struct Common
{
    std::optional<QString> text;
    bool differs = false;

    void take(const QString &next)
    {
        if (differs)
            return;
        if (!text)
            text = next;
        else if (*text != next)
            differs = true;
    }
    /// The common text when there is one and it is not empty.
    std::optional<QString> nonEmpty() const
    {
        if (differs || !text || text->isEmpty())
            return std::nullopt;
        return text;
    }
};

/// A transfer's text unless it is empty or "x" once trimmed; the untrimmed text is kept.
QString transferText(const std::optional<QString> &transfer)
{
    if (!transfer)
        return QString();
    const QString trimmed = transfer->trimmed();
    return trimmed.isEmpty() || trimmed == u"x" ? QString() : *transfer;
}

bool hasLinkKey(const TesselObject &object)
{
    for (const TCDictionaryEntry &entry : object.dictionary())
        if (entry.key.string().endsWith(u"Link"))
            return true;
    return false;
}

bool holds(const TesselObject &object, const TCKey &key)
{
    return object.dictionary().findKey(key) != nullptr;
}

/// Keys whose value valueForKey reads as stored. A key made once carries its hash to every
/// object's lookup, which the thousands of objects of a large selection repeat.
bool readsAsStored(const QString &key)
{
    static const QSet<QString> special{QStringLiteral("dictionary"), QStringLiteral("isFolded"),
        QStringLiteral("object"), QStringLiteral("superObject"), QStringLiteral("subObjects"),
        QStringLiteral("frequency"), QStringLiteral("frequencyB")};
    return !key.isEmpty() && !special.contains(key);
}

TCValue storedValue(const TesselObject &object, const TCKey &key, bool asStored)
{
    if (!asStored)
        return object.valueForKey(key.string());
    const TCValue *stored = object.dictionary().findKey(key);
    return stored != nullptr ? *stored : TCValue();
}

} // namespace

QList<InspectorRow> DocumentInspector::multiSelectionInspectorRows()
{
    MultiSelectionRowsKey key{m_document.strips().selection(), m_document.editRevision,
        m_document.pool().structureRevision(), m_document.pool().poolTreeRevision,
        m_document.settings().inspectorDecimalPlaces, m_absoluteValueVisibleKeys};
    if (cachedMultiSelectionRows && cachedMultiSelectionRows->first == key)
        return cachedMultiSelectionRows->second;
    QList<InspectorRow> rows = computeMultiSelectionInspectorRows();
    cachedMultiSelectionRows = std::pair{std::move(key), rows};
    return rows;
}

QList<InspectorRow> DocumentInspector::computeMultiSelectionInspectorRows()
{
    ++multiSelectionComputeCount;
    const qint64 places = m_document.settings().inspectorDecimalPlaces;
    const TesselObjectList objects = selectedObjects();
    if (objects.size() < 2)
        return {};

    bool anyPlain = false;
    std::vector<bool> linkFlags;
    linkFlags.reserve(objects.size());
    for (const TesselObjectPtr &object : objects) {
        anyPlain = anyPlain || DocumentPool::plainFileTypes().contains(object->type());
        linkFlags.push_back(hasLinkKey(*object));
    }
    const QStringList firstKeys = objects.front()->allKeys();
    std::vector<TCKey> candidates(firstKeys.begin(), firstKeys.end());
    std::vector<bool> everywhere(candidates.size(), true);
    for (std::size_t i = 1; i < objects.size(); ++i)
        for (std::size_t k = 0; k < candidates.size(); ++k)
            if (everywhere[k])
                everywhere[k] = holds(*objects[i], candidates[k]);
    QSet<QString> common;
    for (qsizetype k = 0; k < firstKeys.size(); ++k) {
        const QString &key = firstKeys[k];
        if (!everywhere[std::size_t(k)])
            continue;
        if (anyPlain && InspectorKeyTables::plainFileHidden().contains(key))
            continue;
        if (InspectorKeyTables::inspectorHidden().contains(key) || InspectorKeyTables::isHiddenBySuffix(key)
            || key == u"type")
            continue;
        common.insert(key);
    }
    QSet<QString> inheritedFileKeys;
    for (const QString &key : {QStringLiteral("audioFile"), QStringLiteral("videoFile")}) {
        if (common.contains(key))
            continue;
        const TCKey dictionaryKey(key);
        bool everyObject = true;
        for (std::size_t i = 0; i < objects.size() && everyObject; ++i)
            everyObject
                = !holds(*objects[i], dictionaryKey) && ObjectTreeQueries::nearestAncestor(key, *objects[i]) != nullptr;
        if (everyObject)
            inheritedFileKeys.insert(key);
    }
    const QStringList keys = alphabetical(common | inheritedFileKeys);

    std::vector<QSet<QString>> effectivelyLocked;
    std::vector<QSet<QString>> ownLockedTogether;
    for (const TesselObjectPtr &object : objects) {
        effectivelyLocked.push_back(object->effectivelyLockedKeys());
        QSet<QString> together;
        for (const QString &locked : object->ownLockedKeys())
            together.unite(TesselObject::keysLockedTogetherWithKey(locked));
        ownLockedTogether.push_back(std::move(together));
    }

    // One row's comparison so far. The objects are read one after the other, each for every key,
    // which keeps a large selection's lookups inside one object's values at a time.
    struct Shared
    {
        QString key;
        TCKey dictionaryKey;
        bool asStored = true;
        bool fileKey = false;
        std::optional<QString> firstText;
        TCValue firstValue;
        bool valuesDiffer = false;
        bool linkable = true;
        bool targetable = true;
        Common name, source, selfSource, parameterTransfer, automationTransfer, mode;
        std::optional<Kind> kind;
        bool kindDiffers = false;
    };
    const auto take = [&](Shared &row, const TesselObject &object, bool linkFlag) {
        const QString &key = row.key;
        const TCValue value = storedValue(object, row.dictionaryKey, row.asStored);
        if (!row.valuesDiffer) {
            if (!row.firstText) {
                row.firstValue = value;
                row.firstText = inspectorValueDisplayString(value, places);
            } else if (!(!value.isNull() && !row.firstValue.isNull() && value == row.firstValue)
                && inspectorValueDisplayString(value, places) != *row.firstText) {
                row.valuesDiffer = true;
            }
        }
        row.linkable = row.linkable && isLinkableInspectorKey(key, object, value);
        row.targetable = row.targetable && ParameterLink::isTargetableKey(key, object, value);
        if (!row.fileKey && !linkFlag) {
            for (Common *aspect :
                {&row.name, &row.source, &row.selfSource, &row.parameterTransfer, &row.automationTransfer, &row.mode})
                aspect->take(QString());
            return;
        }
        if (!row.name.differs) {
            const auto linked = linkedName(object, key);
            row.name.take(linked ? linked->first : QString());
            if (linked && !row.kindDiffers) {
                if (!row.kind)
                    row.kind = linked->second;
                else if (*row.kind != linked->second)
                    row.kindDiffers = true;
            }
        }
        if (!row.source.differs || !row.selfSource.differs || !row.parameterTransfer.differs) {
            const std::optional<ParameterLink> link = ParameterLink::forObject(object, key);
            const QString sourceKey = link ? link->sourceKey : QString();
            row.source.take(sourceKey);
            row.selfSource.take(link && ParameterLink::isAbsoluteSourceKey(sourceKey)
                    ? InspectorRow::absoluteValueRowKey(ParameterLink::baseKey(sourceKey))
                    : sourceKey);
            row.parameterTransfer.take(link ? transferText(link->transfer) : QString());
        }
        if (!row.automationTransfer.differs || !row.mode.differs) {
            const std::optional<ParameterLink> link = automationLink(object, key);
            row.automationTransfer.take(link ? transferText(link->transfer) : QString());
            row.mode.take(link ? rawValue(link->mode) : QString());
        }
    };
    const auto finish = [&](const Shared &seen) {
        const QString &key = seen.key;
        InspectorRow row(key, seen.valuesDiffer ? multipleValues : seen.firstText.value_or(QString()),
            InspectorKeyTables::inspectorReadOnly().contains(key));
        row.isMultipleValues = seen.valuesDiffer;
        row.removable = !InspectorKeyTables::inspectorNonRemovable().contains(key);
        row.linkable = seen.linkable;
        row.parameterLinkTargetable = seen.targetable;
        row.linkedToName = seen.name.nonEmpty();
        if (row.linkedToName && !seen.kindDiffers)
            row.linkedKind = seen.kind;
        row.parameterLinkedToName = seen.source.nonEmpty();
        if (row.parameterLinkedToName) {
            row.parameterLinkSelfSourceKey = seen.selfSource.nonEmpty();
            row.parameterLinkTransfer = seen.parameterTransfer.nonEmpty();
        }
        if (row.linkedToName) {
            row.linkTransfer = seen.automationTransfer.nonEmpty();
            row.automationLinkMode = seen.mode.nonEmpty();
        }
        return row;
    };
    std::vector<Shared> sharedRows;
    sharedRows.reserve(keys.size());
    for (const QString &key : keys) {
        if (inheritedFileKeys.contains(key))
            continue;
        Shared &row = sharedRows.emplace_back();
        row.key = key;
        row.dictionaryKey = TCKey(key);
        row.asStored = readsAsStored(key);
        row.fileKey = key == u"audioFile" || key == u"videoFile" || key == u"sourceFile";
    }
    for (std::size_t i = 0; i < objects.size(); ++i)
        for (Shared &row : sharedRows)
            take(row, *objects[i], linkFlags[i]);
    std::size_t nextShared = 0;

    QList<InspectorRow> mainRows;
    mainRows.reserve(keys.size());
    for (const QString &key : keys) {
        if (inheritedFileKeys.contains(key)) {
            InspectorRow row(key, QString(), true);
            row.inheritedLinkKind = key == u"audioFile" ? Kind::audioFile : Kind::videoFile;
            Common fileName;
            for (const TesselObjectPtr &object : objects) {
                const TesselObjectPtr holder = ObjectTreeQueries::nearestAncestor(key, *object);
                const TCValue value = holder != nullptr ? holder->valueForKey(key) : TCValue();
                fileName.take(value.isText() ? value.text() : QString());
            }
            if (const std::optional<QString> shared = fileName.nonEmpty())
                row.linkBrokenReason = brokenFileLinkReason(*shared, key);
            mainRows.append(std::move(row));
            continue;
        }
        InspectorRow row = finish(sharedRows[nextShared++]);
        bool everyLocks = true;
        bool everyOwns = true;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            everyLocks = everyLocks && effectivelyLocked[i].contains(key);
            everyOwns = everyOwns && ownLockedTogether[i].contains(key);
        }
        row.lockState = everyLocks ? (everyOwns ? InspectorRow::own : InspectorRow::inherited) : InspectorRow::none;
        row.lockable = key != u"type" && !InspectorKeyTables::inspectorReadOnly().contains(key);
        mainRows.append(std::move(row));
    }

    QSet<QString> selfSources;
    for (const InspectorRow &row : std::as_const(mainRows))
        if (row.parameterLinkSelfSourceKey)
            selfSources.insert(*row.parameterLinkSelfSourceKey);

    QList<InspectorRow> rows;
    rows.reserve(mainRows.size());
    for (InspectorRow &row : mainRows) {
        const QString key = row.key;
        const QString absoluteKey = InspectorRow::absoluteValueRowKey(key);
        bool eligible = true;
        for (std::size_t i = 0; i < objects.size() && eligible; ++i)
            eligible = objects[i]->canCreateOffsetForKey(key);
        const bool visible
            = eligible && (m_absoluteValueVisibleKeys.contains(key) || selfSources.contains(absoluteKey));
        row.absoluteValueEligible = eligible;
        row.absoluteValueVisible = visible;
        rows.append(std::move(row));
        if (!visible)
            continue;
        Common text;
        for (const TesselObjectPtr &object : objects)
            text.take(inspectorValueDisplayString(TCValue(object->absoluteValueForKey(key)), places));
        InspectorRow absolute(absoluteKey, text.differs ? multipleValues : text.text.value_or(QString()), true);
        absolute.isMultipleValues = text.differs;
        absolute.isAbsoluteValueRow = true;
        absolute.dropSourceKey = QStringLiteral("absolute:") + key;
        rows.append(std::move(absolute));
    }
    return rows;
}

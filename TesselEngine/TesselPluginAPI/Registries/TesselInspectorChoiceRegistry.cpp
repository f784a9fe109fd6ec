/*
 * Stores lists of choices in one hash whose text key joins object kind and value key; a look-up
 * tries the specific kind first, then the entry for every kind.
 */
#include "TesselInspectorChoiceRegistry.h"

#include <QtCore/QHash>

namespace {

QHash<QString, QStringList> &choiceTable()
{
    static QHash<QString, QStringList> table;
    return table;
}

} // namespace

// The separator keeps pairs apart: without it, kind "ab" with key "c" would equal kind "a" with
// key "bc". Only a null kind means every kind.
QString TesselInspectorChoiceRegistry::combinedKey(const QString &key, const QString &objectType)
{
    return (objectType.isNull() ? QStringLiteral("*") : objectType) + QChar(0x0001) + key;
}

void TesselInspectorChoiceRegistry::registerChoices(
    const QStringList &choices, const QString &key, const QString &objectType)
{
    choiceTable().insert(combinedKey(key, objectType), choices);
}

std::optional<QStringList> TesselInspectorChoiceRegistry::choicesForKey(const QString &key, const QString &objectType)
{
    const QHash<QString, QStringList> &table = choiceTable();
    if (!objectType.isNull()) {
        auto found = table.constFind(combinedKey(key, objectType));
        // A list registered for the kind replaces the general one; the two are not merged.
        if (found != table.constEnd())
            return *found;
    }
    auto found = table.constFind(combinedKey(key, QString()));
    if (found != table.constEnd())
        return *found;
    return std::nullopt;
}

void TesselInspectorChoiceRegistry::unregisterAll()
{
    choiceTable().clear();
}

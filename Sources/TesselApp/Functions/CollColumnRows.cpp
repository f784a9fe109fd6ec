/*
 * Combines a preview of a file's columns with the column-to-key mapping kept as text, and turns an
 * edited mapping back into text. Coll2Seq reads and writes that text, so its rules hold here too.
 * An edit returns new text and leaves the rows alone; they must be made again from it to show the
 * change.
 */
#include "TesselApp/Functions/CollColumnRows.h"

#include <TesselPlugins/TextImports/Coll2Seq.h>

std::optional<CollColumnRows> CollColumnRows::make(const QList<QStringList> &preview, const QString &columns)
{
    const std::optional<Coll2Seq::ColumnMapping> mapping = Coll2Seq::columnsFromText(TCValue(columns));
    if (!mapping)
        return std::nullopt;
    const std::int64_t fileColumns = preview.size();
    // With 3 file columns and a key on column 5 there are 5 rows, the last two without values, so
    // a mapping past the file's end stays visible.
    const std::int64_t count = mapping->empty() ? fileColumns : std::max(fileColumns, mapping->rbegin()->first);
    CollColumnRows result;
    for (std::int64_t column = 1; column <= count; ++column) {
        Row row;
        row.column = column;
        if (column <= fileColumns)
            row.values = preview.at(column - 1);
        if (const auto found = mapping->find(column); found != mapping->end())
            row.key = found->second;
        result.rows.append(row);
    }
    return result;
}

QString CollColumnRows::columns(std::int64_t column, const QString &key) const
{
    Coll2Seq::ColumnMapping mapping;
    for (const Row &row : rows)
        if (!row.key.isEmpty())
            mapping[row.column] = row.key;
    // Only the edited key is cleaned, "a=b" becoming "ab"; the other rows' keys go in as they
    // stand.
    QString cleaned = key.trimmed();
    cleaned.remove(u',');
    cleaned.remove(u'=');
    if (cleaned.isEmpty())
        mapping.erase(column);
    else
        mapping[column] = cleaned;
    return Coll2Seq::textFromColumns(mapping);
}

QSet<QString> CollColumnRows::sheetFieldsTaken(const QString &columns)
{
    static const QSet<QString> ownRows{
        QStringLiteral("start"), QStringLiteral("duration"), QStringLiteral("volume"), QStringLiteral("frequency")};
    QSet<QString> taken;
    // Text that does not read gives the empty set, just like a mapping that supplies none of these
    // fields.
    if (const std::optional<Coll2Seq::ColumnMapping> mapping = Coll2Seq::columnsFromText(TCValue(columns)))
        for (const auto &[column, key] : *mapping)
            if (ownRows.contains(key))
                taken.insert(key);
    return taken;
}

const QStringList &CollColumnRows::commonKeys()
{
    static const QStringList keys{QStringLiteral("start"), QStringLiteral("duration"), QStringLiteral("volume"),
        QStringLiteral("frequency"), QStringLiteral("pitchF")};
    return keys;
}

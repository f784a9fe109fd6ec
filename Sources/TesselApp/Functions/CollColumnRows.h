#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

/// The rows of the coll column matrix: the file's columns (and any mapped column past them) with
/// their first values and assigned keys. The "columns" text stays the only record of the mapping.
class CollColumnRows
{
public:
    struct Row
    {
        std::int64_t column = 0;
        QStringList values;
        QString key;
        friend bool operator==(const Row &, const Row &) = default;
    };

    /// None when the mapping text does not read.
    static std::optional<CollColumnRows> make(const QList<QStringList> &preview, const QString &columns);
    /// The mapping text with `column` set to the cleaned `key` (none when it cleans to nothing).
    QString columns(std::int64_t column, const QString &key) const;
    /// The sheet's own rows ("start", "duration", "volume", "frequency") the mapping supplies.
    static QSet<QString> sheetFieldsTaken(const QString &columns);
    /// "start", "duration", "volume", "frequency", "pitchF": the picker's keys.
    static const QStringList &commonKeys();
    /// The picker's sentinel for "Other…".
    static QString otherValue() { return QStringLiteral("\u2022 other"); }

    QList<Row> rows;
    friend bool operator==(const CollColumnRows &, const CollColumnRows &) = default;
};

#pragma once

#include "TesselApp/Document/ObjectTreeQueries.h"
#include "TesselApp/Document/SelectionComparator.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class TesselDocument;

/// The condition table of the "Select by Parameter" sheet: rows of key, comparison and typed
/// threshold, the rules of "+" and "–", and the run that selects and words the notice.
class SelectionFilterRows
{
public:
    struct Row
    {
        int id = 0;
        QString key;
        SelectionComparator comparator = SelectionComparator::greaterOrEqual;
        QString threshold;
        friend bool operator==(const Row &, const Row &) = default;
    };

    explicit SelectionFilterRows(QStringList offeredKeys = {});

    const QStringList &offeredKeys() const { return m_offered; }
    const QList<Row> &rows() const { return m_rows; }
    Row *row(int id);

    /// When the table is empty and a key is offered: (first key, ">=", "0").
    void addFirstRow();
    /// A new row directly after `afterID` (at the end when it is not found) with the first unused
    /// offered key, else the last row's key.
    int add(int afterID);
    /// Takes the row out, only while there are two rows or more.
    void remove(int id);
    bool canRemove() const { return m_rows.size() > 1; }

    /// Commas become points; then the whole text must be one decimal number.
    static std::optional<double> parseThreshold(const QString &text);
    /// An integer text when integral and below 1e15 in magnitude, else the shortest that reads back.
    static QString formatThreshold(double value);
    /// The rows that have a key and a readable threshold, in order.
    QList<SelectionCondition> conditions() const;
    /// Rows exist and each makes a condition.
    bool canRun() const;
    /// "key op threshold", joined with " and ".
    static QString describe(const QList<SelectionCondition> &conditions);
    /// The notice for the document's answer.
    static QString notice(const std::optional<qint64> &selected, const QString &description);
    /// Selects through the document and sets the notice; false (nothing done) without conditions.
    bool run(TesselDocument &document) const;

private:
    QStringList m_offered;
    QList<Row> m_rows;
    int m_nextID = 1;
};

/*
 * Keeps an editable list of filter rows and turns it into an event selection in the active layer.
 * Thresholds stay as typed text until conditions() parses them; canRun(), describe() and run() all
 * build on its result. Rows are addressed by id, because positions shift as rows are inserted and
 * removed.
 */
#include "TesselApp/MainWindow/SelectionFilterRows.h"

#include "TesselApp/Document/DocumentNotices.h"
#include "TesselApp/Document/TesselDocument.h"
#include "TesselApp/Playback/DocumentPlayback.h"

#include <TesselCore/TCNumberFormatting.h>

#include <cmath>

SelectionFilterRows::SelectionFilterRows(QStringList offeredKeys)
    : m_offered(std::move(offeredKeys))
{ }

// The pointer leads into the row list, so don't hold it across a call that adds or removes rows.
SelectionFilterRows::Row *SelectionFilterRows::row(int id)
{
    for (Row &row : m_rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

void SelectionFilterRows::addFirstRow()
{
    if (!m_rows.isEmpty() || m_offered.isEmpty())
        return;
    m_rows.append({m_nextID++, m_offered.first(), SelectionComparator::greaterOrEqual, QStringLiteral("0")});
}

// With keys a, b, c offered and a, c in use, the new row gets b. Without offered keys the first
// row's key is empty, and conditions() skips it.
int SelectionFilterRows::add(int afterID)
{
    QString key;
    for (const QString &offered : std::as_const(m_offered)) {
        const bool used = std::any_of(m_rows.begin(), m_rows.end(), [&](const Row &row) { return row.key == offered; });
        if (!used) {
            key = offered;
            break;
        }
    }
    if (key.isEmpty())
        key = m_rows.isEmpty() ? m_offered.value(0) : m_rows.last().key;
    // The counter only goes up, so the id of a removed row isn't handed out again.
    const Row made{m_nextID++, key, SelectionComparator::greaterOrEqual, QStringLiteral("0")};
    qsizetype at = m_rows.size();
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == afterID) {
            at = i + 1;
            break;
        }
    m_rows.insert(at, made);
    return made.id;
}

void SelectionFilterRows::remove(int id)
{
    if (!canRemove())
        return;
    m_rows.removeIf([id](const Row &row) { return row.id == id; });
}

std::optional<double> SelectionFilterRows::parseThreshold(const QString &text)
{
    // A comma is a decimal mark, never a thousands separator: "1,000" is read as "1.000".
    QString pointed = text;
    pointed.replace(u',', u'.');
    return TCParseStrictDouble(QStringView(pointed));
}

QString SelectionFilterRows::formatThreshold(double value)
{
    // The magnitude limit also keeps the cast within qint64. 3.0 gives "3"; 2.5 takes the other
    // path.
    if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return TCFormatDouble(value);
}

QList<SelectionCondition> SelectionFilterRows::conditions() const
{
    QList<SelectionCondition> made;
    for (const Row &row : m_rows) {
        if (row.key.isEmpty())
            continue;
        if (const std::optional<double> threshold = parseThreshold(row.threshold))
            made.append({row.key, row.comparator, *threshold});
    }
    return made;
}

bool SelectionFilterRows::canRun() const
{
    // Three rows with one unreadable threshold make two conditions, so this is false. The empty
    // check is needed because zero would equal zero.
    return !m_rows.isEmpty() && conditions().size() == m_rows.size();
}

QString SelectionFilterRows::describe(const QList<SelectionCondition> &conditions)
{
    QStringList parts;
    for (const SelectionCondition &condition : conditions)
        parts.append(
            condition.key + u' ' + rawString(condition.comparator) + u' ' + formatThreshold(condition.threshold));
    return parts.join(QStringLiteral(" and "));
}

// No value means there was no sequence to search; zero means a search without a match.
QString SelectionFilterRows::notice(const std::optional<qint64> &selected, const QString &description)
{
    if (!selected)
        return QStringLiteral("Nothing to select from \u2014 the active layer has no sequence loaded.");
    if (*selected == 0)
        return QStringLiteral("No event has ") + description + u'.';
    if (*selected == 1)
        return QStringLiteral("Selected 1 event with ") + description + u'.';
    return QStringLiteral("Selected ") + QString::number(*selected) + QStringLiteral(" events with ") + description
        + u'.';
}

// Needs just one condition, unlike canRun(); rows that make none are left out of both selection
// and notice. True means the selection was asked for, even if nothing matched.
bool SelectionFilterRows::run(TesselDocument &document) const
{
    const QList<SelectionCondition> made = conditions();
    if (made.isEmpty())
        return false;
    const QString description = describe(made);
    const std::optional<qint64> selected = document.playback().selectEventsInActiveLayer(made);
    document.notices().setFunctionNotice(notice(selected, description));
    return true;
}

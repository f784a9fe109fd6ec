/*
 * Keeps a list of instrument mappings and answers a view's questions about it as a flat grid: a
 * description column, a run of p-field columns, then two button columns. `setInstruments` is the
 * one method that changes the stored list and column count, and it tells attached views how much
 * has changed. The other methods only read that state, with `fieldIndex` deciding for `data`,
 * `headerData` and `flags` whether a column is a p-field.
 */
#include "TesselApp/Csound/Views/CsoundPFieldTableModel.h"

#include "TesselApp/Csound/PFieldMatrixEditing.h"

void CsoundPFieldTableModel::setInstruments(const QList<CsoundInstrumentMapping> &instruments)
{
    const qsizetype columns = PFieldMatrixEditing::columnCount(instruments);
    // The cheap path needs the same ids in the same order. Sizes are compared first, which keeps
    // `at(i)` in range in the loop; a reordered list goes to the reset below.
    bool sameRows = columns == m_fieldColumns && instruments.size() == m_instruments.size();
    for (qsizetype i = 0; sameRows && i < instruments.size(); ++i)
        sameRows = instruments.at(i).id == m_instruments.at(i).id;
    if (sameRows) {
        // Only the rows that changed: a keystroke repaints one row, not the table.
        for (qsizetype i = 0; i < instruments.size(); ++i) {
            if (instruments.at(i) == m_instruments.at(i))
                continue;
            m_instruments[i] = instruments.at(i);
            emit dataChanged(index(int(i), 0), index(int(i), columnCount() - 1));
        }
        return;
    }
    beginResetModel();
    m_instruments = instruments;
    m_fieldColumns = columns;
    endResetModel();
}

int CsoundPFieldTableModel::fieldIndex(int column) const
{
    // With 4 p-field columns, columns 1 to 4 give 0 to 3, while 0, 5 and 6 give -1.
    return column >= 1 && column <= m_fieldColumns ? column - 1 : -1;
}

QString CsoundPFieldTableModel::rowID(int row) const
{
    return row >= 0 && row < m_instruments.size() ? m_instruments.at(row).id : QString();
}

int CsoundPFieldTableModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_instruments.size(); ++i)
        if (m_instruments.at(i).id == id)
            return static_cast<int>(i);
    return -1;
}

int CsoundPFieldTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_instruments.size());
}

int CsoundPFieldTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fieldColumns) + 3;
}

QVariant CsoundPFieldTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_instruments.size())
        return {};
    const CsoundInstrumentMapping &mapping = m_instruments.at(index.row());
    // Answered before any column test, so each cell of a row yields its id.
    if (role == rowIDRole)
        return mapping.id;
    if (index.column() == 0)
        return role == Qt::DisplayRole ? QVariant(mapping.instrument.description()) : QVariant();
    const int field = fieldIndex(index.column());
    if (field >= 0) {
        // Rows may be shorter than the widest one: with 5 p-field columns and 3 keys, fields 3 and
        // 4 are blank here and not editable in `flags`.
        const bool has = field < mapping.fieldMap.size();
        if (role == hasKeyRole)
            return has;
        if (has && (role == Qt::DisplayRole || role == Qt::EditRole))
            return mapping.fieldMap.at(field);
        return {};
    }
    if (role == Qt::ToolTipRole)
        return index.column() == plusColumn() ? QStringLiteral("Add a p-field to this instrument")
                                              : QStringLiteral("Remove this instrument's last p-field");
    // The plus cell reports true on each row, the minus cell only while there is a p-field left to
    // remove.
    if (role == hasKeyRole)
        return index.column() == plusColumn() || !mapping.fieldMap.isEmpty();
    return {};
}

QVariant CsoundPFieldTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("instr");
    const int field = fieldIndex(section);
    return field >= 0 ? QVariant(PFieldMatrixEditing::columnTitle(field)) : QVariant(QString());
}

Qt::ItemFlags CsoundPFieldTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int field = fieldIndex(index.column());
    if (field >= 0 && index.row() < m_instruments.size() && field < m_instruments.at(index.row()).fieldMap.size())
        result |= Qt::ItemIsEditable;
    return result;
}

/*
 * Serves the visible rows of the pool list to Qt's views by index, and finds a row's index from
 * its node id. The rows stay in the list handed to setRows, which is kept by pointer: it must
 * outlive its use here, and a change to it needs another setRows call.
 */
#include "Pool/PoolRowModel.h"

void PoolRowModel::setRows(const QList<DocumentTreeLogic::VisibleRow> *rows)
{
    beginResetModel();
    m_rows = rows;
    m_indexOfID.clear();
    endResetModel();
}

const DocumentTreeLogic::VisibleRow *PoolRowModel::row(int index) const
{
    if (m_rows == nullptr || index < 0 || index >= m_rows->size())
        return nullptr;
    return &m_rows->at(index);
}

// When an id stands in two rows the later one wins, since insert replaces the earlier index.
int PoolRowModel::indexOf(const QString &id) const
{
    if (m_rows == nullptr)
        return -1;
    // Built on the first question after a rebuild: most rebuilds are never asked.
    if (m_indexOfID.isEmpty() && !m_rows->isEmpty()) {
        auto &index = const_cast<QHash<QString, int> &>(m_indexOfID);
        index.reserve(m_rows->size());
        for (int i = 0; i < m_rows->size(); ++i)
            index.insert(m_rows->at(i).node.id, i);
    }
    return m_indexOfID.value(id, -1);
}

int PoolRowModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_rows == nullptr)
        return 0;
    return static_cast<int>(m_rows->size());
}

QVariant PoolRowModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, so it ends here as a null row.
    const DocumentTreeLogic::VisibleRow *visible = row(index.row());
    if (visible == nullptr)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return visible->node.name;
    if (role == idRole)
        return visible->node.id;
    return {};
}

Qt::ItemFlags PoolRowModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

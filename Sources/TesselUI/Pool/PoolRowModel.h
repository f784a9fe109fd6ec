#pragma once

#include "Pool/DocumentTreeLogic.h"

#include <QtCore/QAbstractListModel>

/// The visible rows of the pool list as a flat model; the delegate draws each from its node.
class PoolRowModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int idRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<DocumentTreeLogic::VisibleRow> *rows);
    const DocumentTreeLogic::VisibleRow *row(int index) const;
    /// The row of an id, or -1.
    int indexOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const QList<DocumentTreeLogic::VisibleRow> *m_rows = nullptr;
    QHash<QString, int> m_indexOfID;
};

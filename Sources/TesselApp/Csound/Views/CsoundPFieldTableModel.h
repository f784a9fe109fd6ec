#pragma once

#include "TesselApp/Csound/CsoundInstrumentMapping.h"

#include <QtCore/QAbstractTableModel>

/// The p-field matrix as a table: one row per instrument (keyed by mapping id), the "instr" column,
/// one column per p-field position and the "+" and "−" columns. A new list of the same rows and
/// columns only changes the data, so a cell being edited keeps its editor.
class CsoundPFieldTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int numberColumnWidth = 56;
    static constexpr int fieldColumnWidth = 110;
    static constexpr int buttonColumnWidth = 26;
    /// Whether a p-field cell holds a key.
    static constexpr int hasKeyRole = Qt::UserRole + 1;
    static constexpr int rowIDRole = Qt::UserRole + 2;

    using QAbstractTableModel::QAbstractTableModel;

    void setInstruments(const QList<CsoundInstrumentMapping> &instruments);
    const QList<CsoundInstrumentMapping> &instruments() const { return m_instruments; }
    qsizetype fieldColumns() const { return m_fieldColumns; }
    int plusColumn() const { return static_cast<int>(m_fieldColumns) + 1; }
    int minusColumn() const { return static_cast<int>(m_fieldColumns) + 2; }
    /// The p-field position of a column, or -1.
    int fieldIndex(int column) const;
    QString rowID(int row) const;
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<CsoundInstrumentMapping> m_instruments;
    qsizetype m_fieldColumns = 0;
};

#pragma once

#include "TesselApp/Functions/CollColumnRows.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QVBoxLayout;

/// Coll2Seq's "columns" row: the chosen file's columns with their first values and a key picker
/// each, or, without a readable file or mapping, a plain field for the text. Every pick writes the
/// mapping text back at once; the text stays the only record.
class CollColumnMatrix : public QWidget
{
    Q_OBJECT
public:
    explicit CollColumnMatrix(const QString &fieldTitle, QWidget *parent = nullptr);

    void setInputs(const QList<QStringList> &preview, const QString &columns);
    void setOnColumnsChanged(std::function<void(const QString &)> changed) { m_changed = std::move(changed); }
    /// Columns whose key is typed freely after "Other…".
    const QSet<std::int64_t> &typing() const { return m_typing; }

private:
    void rebuild();
    void update();
    QWidget *keyControl(const CollColumnRows::Row &row);

    QString m_fieldTitle;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QList<QStringList> m_preview;
    QString m_columns;
    QSet<std::int64_t> m_typing;
    /// The shape the content was made for: no table (-1), or its row count.
    qsizetype m_shape = -2;
    QList<std::function<void(const CollColumnRows &)>> m_updates;
    std::function<void(const QString &)> m_changed;
};

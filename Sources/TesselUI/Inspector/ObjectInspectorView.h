#pragma once

#include "Inspector/InspectorRowView.h"

#include <QtCore/QHash>
#include <QtWidgets/QScrollArea>

class QLabel;
class QVBoxLayout;

/// What the column shows: the inspected object's title, its rows or the message without rows.
struct ObjectInspectorInputs
{
    QString title;
    QList<InspectorRow> rows;
    QString emptyMessage;
    bool editable = true;
    std::optional<QString> inspectedObjectID;
    QColor linkColour = QColor(0x4a, 0x8a, 0xd8);
};

struct ObjectInspectorCallbacks
{
    std::function<void(const QString &key, const QString &value)> onEdit;
    std::function<void(const QString &key, const QString &linkedName)> onSelectLinkedFile;
};

/// The inspector column: a scrolling column of the title, one row view per parameter and the
/// message without rows. Row views are kept by key across new row lists, so an open field keeps its
/// draft and focus while the document answers an edit.
class ObjectInspectorView : public QWidget
{
public:
    explicit ObjectInspectorView(QWidget *parent = nullptr);

    void setInputs(ObjectInspectorInputs inputs, ObjectInspectorCallbacks callbacks);
    const ObjectInspectorInputs &inputs() const { return m_inputs; }

    /// The row view of a key; null when the key has no row.
    InspectorRowView *rowView(const QString &key) const { return m_rows.value(key); }
    qsizetype rowCount() const { return m_rows.size(); }
    QLabel *titleLabel() const { return m_title; }
    QLabel *emptyMessageLabel() const { return m_empty; }
    /// How many row views the last row list reused (for the reuse measurements).
    qsizetype reusedRowCount() const { return m_reused; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateTitle();
    double rowWidth() const;

    ObjectInspectorInputs m_inputs;
    ObjectInspectorCallbacks m_callbacks;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_rowContainer = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QLabel *m_empty = nullptr;
    QHash<QString, InspectorRowView *> m_rows;
    qsizetype m_reused = 0;
};

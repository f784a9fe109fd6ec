#pragma once

#include "Values/InspectorRow.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class InspectorChoicePicker;
class QLineEdit;

/// What the column hands one row at every new row list.
struct InspectorRowInputs
{
    InspectorRow row;
    bool editable = true;
    std::optional<QString> inspectedObjectID;
    QColor linkColour = QColor(0x4a, 0x8a, 0xd8);
    /// 0 or less while the column has not measured the row.
    double availableWidth = 0;
};

struct InspectorRowCallbacks
{
    std::function<void(const QString &key, const QString &value)> onEdit;
    /// Absent when the column offers no way to the pool.
    std::function<void(const QString &key, const QString &linkedName)> onSelectLinkedFile;
};

/// One parameter of the inspector: the key line (key and value) and, for a link, the line naming
/// the linked object. A click opens the value in place; Return or focus loss commits it. The row never
/// changes the document: edits leave through the callbacks and a new row list comes back.
class InspectorRowView : public QWidget
{
public:
    explicit InspectorRowView(QWidget *parent = nullptr);

    /// Keeps the draft of an open field unless the inspected object changed, which reloads it.
    void setInputs(InspectorRowInputs inputs, InspectorRowCallbacks callbacks);
    const InspectorRowInputs &inputs() const { return m_inputs; }

    bool isEditingUI() const { return m_editingUI; }
    /// The value field; hidden while the value shows as text.
    QLineEdit *valueField() const { return m_field; }
    /// The pop-up of a row with fixed values; hidden on other rows.
    InspectorChoicePicker *choicePicker() const { return m_picker; }
    /// Where the linked name is drawn, in the row's coordinates; empty without one.
    QRectF linkedNameFrame() const { return m_linkedNameFrame; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool showsDetailLine() const;
    bool fileNameFitsOnKeyRow() const;
    void openField(const QString &text);
    void closeField();
    void commit();
    void placeField();
    void placePicker();
    double keyLineHeight() const;

    InspectorRowInputs m_inputs;
    InspectorRowCallbacks m_callbacks;
    QLineEdit *m_field = nullptr;
    InspectorChoicePicker *m_picker = nullptr;
    QString m_text;
    std::optional<QString> m_textOwnerID;
    std::optional<QString> m_lastCommittedText;
    bool m_editingUI = false;
    bool m_closing = false;
    QRectF m_linkedNameFrame;
};

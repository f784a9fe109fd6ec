#pragma once

#include "Inspector/InspectorRowInputs.h"
#include "Inspector/InspectorRowRules.h"
#include "Values/MenuEntry.h"

#include <QtCore/QPoint>
#include <QtWidgets/QWidget>

#include <functional>

class InspectorChoicePicker;
struct InspectorRowFonts;
class QDrag;
class QLineEdit;
class QMenu;
class QMimeData;

/// One parameter of the inspector: the key line (key, its badges and the value) and, for a link,
/// the line naming the linked object. A click opens the value in place; Return or focus loss commits
/// it. A right-click opens the row menu; a Ctrl-drag onto another row links the two parameters. The
/// row never changes the document: edits leave through the callbacks and a new row list comes back.
class InspectorRowView : public QWidget
{
public:
    explicit InspectorRowView(QWidget *parent = nullptr);

    /// Keeps the draft of an open field unless the inspected object changed, which reloads it.
    void setInputs(InspectorRowInputs inputs, InspectorRowCallbacks callbacks);
    const InspectorRowInputs &inputs() const { return m_inputs; }

    bool isEditingUI() const { return m_editingUI; }
    /// The value field, made on the first edit; hidden while the value shows as text.
    QLineEdit *valueField() const { return m_field; }
    /// The pop-up of a row with fixed values; null or hidden on other rows.
    InspectorChoicePicker *choicePicker() const { return m_picker; }
    /// Where the linked name is drawn, in the row's coordinates; empty without one.
    QRectF linkedNameFrame() const { return m_linkedNameFrame; }
    /// Where the key label is drawn, in the row's coordinates.
    QRectF labelFrame() const;
    /// The cluster's marks with where they are drawn, in the row's coordinates.
    QList<std::pair<InspectorRowRules::Badge, QRectF>> badgeFrames() const;
    /// The tool tip shown at a point of the row; empty for none.
    QString tooltipAt(const QPointF &point) const;
    /// The row menu as it would open now.
    MenuEntries menuEntries();

    /// Runs a context menu; tests put a function in its place that picks from it.
    static std::function<void(QMenu &, const QPoint &)> &menuRunner();
    /// Runs a parameter-link drag to its end; tests put a function in its place that delivers it.
    static std::function<Qt::DropAction(QDrag &)> &dragRunner();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool showsDetailLine() const;
    bool fileNameFitsOnKeyRow() const;
    void makeField();
    void openField(const QString &text);
    void closeField();
    void commit();
    void placeField();
    void placePicker();
    double keyLineHeight() const;
    const InspectorRowFonts &fonts() const;
    /// The text size of the row's window, taken when the row shows and when its font changes: the
    /// list styles the rows' parent in a kit role, so a new text size reaches every row at once.
    void followTextSize();
    /// Whether the value takes a line of its own under the key: beside it, it would show little or nothing.
    bool valueBelowKey() const;
    /// Takes `valueBelowKey` again; true when it changed.
    bool measureValueLine();
    double valueNeededWidth() const;
    double clusterRight() const;
    /// The refusal broken into the lines it takes at the row's width: it always shows whole.
    QStringList refusalLines() const;
    /// The drag's payload is this column's dragged key: a text drag from elsewhere never links.
    bool carriesDraggedKey(const QMimeData &data) const;
    void startParameterDrag();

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
    /// The key label's measured width; negative until the first inputs.
    double m_labelWidth = -1;
    QList<std::pair<QRectF, QString>> m_detailTooltips;
    std::optional<QPoint> m_commandPress;
    int m_fontAdjustment = 0;
    bool m_valueBelow = false;
};

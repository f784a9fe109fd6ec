#pragma once

#include "Inspector/AddKeyRow.h"
#include "Inspector/InspectorGutterOverlay.h"
#include "Inspector/InspectorRowView.h"
#include "Layout/NextTurn.h"
#include "Text/ElidedLabel.h"
#include "Values/InspectorKeySuggestion.h"

#include <QtCore/QHash>
#include <QtWidgets/QScrollArea>

class QLabel;
class QVBoxLayout;

/// What the column shows: the inspected object's title, its rows or the message without rows, and
/// what its menus and the add-key row offer.
struct ObjectInspectorInputs
{
    QString title;
    QList<InspectorRow> rows;
    QString emptyMessage;
    bool editable = true;
    std::optional<QString> inspectedObjectID;
    QColor linkColour = QColor(0x4a, 0x8a, 0xd8);
    QList<InspectorLinkCandidate> automationCandidates;
    QList<InspectorLinkCandidate> parameterLinkCandidates;
    /// Empty when the inspected object is itself a file.
    QStringList audioFileCandidates;
    QStringList videoFileCandidates;
    std::optional<QString> currentAudioFileName;
    std::optional<QString> currentVideoFileName;
    QList<InspectorKeySuggestionGroup> keySuggestionGroups;
};

/// The rows' callbacks, then the title menu's reveal and the add-key row's Add All.
struct ObjectInspectorCallbacks : InspectorRowCallbacks
{
    /// May be absent.
    std::function<void()> onRevealInPool;
    AddKeyRow::AddAllCall onAddParameters;
};

/// The inspector column: a scrolling column of the title, one row view per parameter (or the
/// message without rows) and the add-key row, with the self-link gutter at the rows' left. Row views
/// are kept by key across new row lists, so an open field keeps its draft and focus while the
/// document answers an edit.
class ObjectInspectorView : public QWidget
{
public:
    explicit ObjectInspectorView(QWidget *parent = nullptr);

    void setInputs(ObjectInspectorInputs inputs, ObjectInspectorCallbacks callbacks);
    const ObjectInspectorInputs &inputs() const { return m_inputs; }

    /// The title's menu: "Reveal in Pool", then the audio and video file sections.
    static MenuEntries titleMenuEntries(const ObjectInspectorInputs &inputs, const ObjectInspectorCallbacks &callbacks);

    /// The row view of a key; null when the key has no row.
    InspectorRowView *rowView(const QString &key) const { return m_rows.value(key); }
    qsizetype rowCount() const { return m_rows.size(); }
    ElidedLabel *titleLabel() const { return m_title; }
    QLabel *emptyMessageLabel() const { return m_empty; }
    /// Shown while editing is allowed.
    AddKeyRow *addKeyRow() const { return m_addKeyRow; }
    InspectorGutterOverlay *gutterOverlay() const { return m_overlay; }
    /// The drag and the row frames the rows share.
    InspectorDragState &dragState() { return m_drag; }
    /// The width the rows are pushed right by.
    double gutterWidth() const { return m_gutterWidth; }
    /// How many row views the last row list reused (for the reuse measurements).
    qsizetype reusedRowCount() const { return m_reused; }
    /// Measures the row and label frames now rather than after the next layout.
    void updateFramesNow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTitle();
    double rowWidth() const;
    InspectorRowInputs rowInputs(const InspectorRow &row) const;
    /// Lanes from the rows and the drag; pushes the rows right when the gutter width changes.
    void updateGutter();
    void scheduleFrames();
    void dragChanged();

    ObjectInspectorInputs m_inputs;
    ObjectInspectorCallbacks m_callbacks;
    InspectorDragState m_drag;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    ElidedLabel *m_title = nullptr;
    QWidget *m_rowContainer = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QLabel *m_empty = nullptr;
    AddKeyRow *m_addKeyRow = nullptr;
    InspectorGutterOverlay *m_overlay = nullptr;
    QHash<QString, InspectorRowView *> m_rows;
    QList<SelfLinkLane> m_lanes;
    double m_gutterWidth = 0;
    qsizetype m_reused = 0;
    NextTurn m_frames{this, [this] { updateFramesNow(); }};
};

#pragma once

#include "Values/InspectorLinkCandidate.h"
#include "Values/InspectorRow.h"
#include "Values/SyntaxLanguage.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <functional>
#include <optional>

/// The parameter-link drag of one column, which all its rows read and write: the key being dragged
/// and the cursor in the column's content coordinates, beside the measured row frames (written by
/// the column only). `changed` runs after every write of the drag.
struct InspectorDragState
{
    std::optional<QString> draggingParameterKey;
    std::optional<QPointF> dragCursorPoint;
    QMap<QString, QRectF> rowFrames;
    std::function<void()> changed;

    void notify() const
    {
        if (changed)
            changed();
    }
};

/// What the code editor is asked to show for a row: the text under its title, whether it may be
/// changed, the text shown before it, its colouring, and what a Done hands back.
struct InspectorEditorRequest
{
    QString key;
    QString value;
    bool readOnly = false;
    std::optional<QString> equationPrefix;
    SyntaxLanguage language = SyntaxLanguage::Plain;
    std::function<void(const QString &text)> onCommit;
};

/// What the column hands one row at every new row list.
struct InspectorRowInputs
{
    InspectorRow row;
    bool editable = true;
    std::optional<QString> inspectedObjectID;
    QColor linkColour = QColor(0x4a, 0x8a, 0xd8);
    /// 0 or less while the column has not measured the row.
    double availableWidth = 0;
    QList<InspectorLinkCandidate> automationCandidates;
    /// Only the first entry, the inspected object, is offered.
    QList<InspectorLinkCandidate> parameterLinkCandidates;
    std::optional<QString> currentAudioFileName;
    std::optional<QString> currentVideoFileName;
    QStringList audioFileCandidates;
    QStringList videoFileCandidates;
    /// The column's drag; none for a row outside a column, which then takes part in no drag.
    InspectorDragState *drag = nullptr;
};

struct InspectorRowCallbacks
{
    using KeyCall = std::function<void(const QString &key)>;
    using KeyTextCall = std::function<void(const QString &key, const QString &text)>;
    using LinkCall = std::function<void(
        const QString &key, const std::optional<QString> &id, const std::optional<QString> &sourceKey)>;

    KeyTextCall onEdit;
    /// Absent when the column offers no way to the pool.
    KeyTextCall onSelectLinkedFile;
    KeyCall onRemove;
    /// With no id and no source key, removes the link.
    LinkCall onSetLink;
    KeyTextCall onSetLinkTransfer;
    KeyTextCall onSetLinkMode;
    LinkCall onSetParameterLink;
    KeyTextCall onSetParameterLinkTransfer;
    KeyCall onToggleAbsoluteValueVisible;
    KeyCall onToggleLock;
    std::function<void(const QString &name)> onLinkAudioFile;
    std::function<void()> onUnlinkAudioFile;
    std::function<void(const QString &name)> onLinkVideoFile;
    std::function<void()> onUnlinkVideoFile;
    std::function<void()> onBlockInheritedAudioFile;
    std::function<void()> onBlockInheritedVideoFile;
    /// Opens the shared code editor; the column binds it to the application's editor window.
    std::function<void(const InspectorEditorRequest &request)> openEditor;
};

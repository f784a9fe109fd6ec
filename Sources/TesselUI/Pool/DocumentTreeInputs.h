#pragma once

#include "Pool/DocumentTreeLogic.h"
#include "Values/PoolReorderPlacement.h"
#include "Values/TesselNode.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <functional>
#include <optional>
#include <utility>

/// What the host hands the pool list each time: the forest with a revision that changes whenever
/// anything in it does, its pool selection and the value lists of the row menu.
struct DocumentTreeInputs
{
    QList<TesselNode> roots;
    qint64 treeRevision = 0;
    QSet<QString> selectedIDs;
    /// The expansion when the list is first shown; later inputs do not change it.
    QSet<QString> expandedIDs;
    QColor selectionColour = QColor(10, 95, 220);
    QStringList audioFileCandidates;
    QStringList videoFileCandidates;
    /// (id, name) of the automation objects a key can be linked to.
    QList<std::pair<QString, QString>> automationLinkCandidates;
    /// Name and kind order.
    DocumentTreeLogic::TextComparator compareText = nullptr;

    /// What the list compares to tell whether to redraw: the revision, the colour, the candidate
    /// lists and the selection.
    bool drawsLike(const DocumentTreeInputs &other) const
    {
        return treeRevision == other.treeRevision && selectionColour == other.selectionColour
            && audioFileCandidates == other.audioFileCandidates && videoFileCandidates == other.videoFileCandidates
            && selectedIDs == other.selectedIDs;
    }
};

/// One callback per user action of the pool list, and the questions its row menu asks. Every one is
/// called on the main thread; an unset one is an action the host does not offer.
struct DocumentTreeCallbacks
{
    using IDs = QSet<QString>;
    using IDList = QStringList;

    std::function<void(const IDs &)> onSelectionChange;
    std::function<void(const IDs &)> onDeleteRequested;
    std::function<void(const IDs &)> onDuplicateRequested;
    std::function<void(const IDs &)> onCreateAlias;
    std::function<void(const QString &id, const QString &file)> onLinkAudioFile;
    std::function<void(const QString &id)> onUnlinkAudioFile;
    std::function<void(const QString &id, std::function<void(bool repaired)> completion)> onRepairPath;
    std::function<void(const QString &id, const QString &path)> onRelinkFile;
    std::function<void(const QString &id, const QString &file)> onLinkVideoFile;
    std::function<void(const QString &id)> onUnlinkVideoFile;
    std::function<void(const QString &path, const QString &title)> onPreviewFile;
    std::function<void(const QString &path, const QString &name, const QString &type)> onOpenTextFile;
    std::function<QStringList(const QString &id)> linkableParameterKeys;
    std::function<std::optional<QString>(const QString &id, const QString &key)> poolLinkedAutomationID;
    std::function<void(const QString &id, const QString &key, const std::optional<QString> &automationID)>
        onSetPoolLink;
    std::function<void(const IDList &)> onGeneratePreviewCacheRequested;
    std::function<void(const IDList &)> onExtractAudioRequested;
    std::function<void(const IDList &)> onCreateEnvelopeRequested;
    std::function<void(const IDList &)> onCreateFFTRequested;
    std::function<void(const QString &id)> onCreateSplitChannelEnvelopesRequested;
    std::function<int(const QString &id)> audioFileChannelCount;
    std::function<void(const QString &id)> onExportFFTFileRequested;
    std::function<void(const IDs &)> onMoveOutOfSequence;
    std::function<void(const IDs &)> onCopyOutOfSequence;
    std::function<void(const IDs &)> onFoldSelection;
    std::function<void(const IDs &)> onUnfold;
    std::function<QList<std::pair<QString, QString>>(const QString &id)> moveTargets;
    std::function<void(const IDs &, const QString &targetID)> onMoveIntoSequence;
    std::function<bool(const QString &id)> canRecomputeEnvelope;
    std::function<void(const IDs &)> onRecomputeEnvelope;
    std::function<bool(const QString &id)> canRecomputeFFT;
    std::function<void(const IDs &)> onRecomputeFFT;
    std::function<bool(const QString &id)> canEditFFT;
    std::function<void(const QString &id)> onEditFFT;
    std::function<void(const IDs &, bool locked)> onToggleLocked;
    std::function<void(const IDs &, bool muted)> onToggleMuted;
    std::function<void(const QString &id)> onOpenKitchen;
    std::function<void(const QString &draggedID, const QString &targetID, PoolReorderPlacement)> onReorder;
    std::function<bool(const QString &draggedID, const QString &targetID)> canDropInto;
    /// Local file paths, in the order of the drop.
    std::function<void(const QStringList &paths)> onDropFiles;
};

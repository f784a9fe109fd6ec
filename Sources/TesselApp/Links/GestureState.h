#pragma once

#include "TesselApp/Document/ClearedAliases.h"
#include "TesselApp/Document/SubtreeSnapshot.h"
#include "TesselApp/Links/ParameterLink.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Alias;
class TesselObject;

/// What a canvas gesture took at its begin, for its one subtree undo step.
struct GestureSnapshot
{
    QString sequenceID;
    SubtreeSnapshot blob;
    QSet<QString> selection;
    QList<std::pair<QString, SubtreeSnapshot>> aliasTargets;
    /// The top-level objects, then the edited sequence's subtree in pre-order: a gesture that
    /// leaves them (a move, a resize) keeps every identifier where the document's index has it.
    std::vector<const TesselObject *> shape;
    /// Where each of the sequence's children's subtree begins in `shape`, in list order.
    std::vector<std::size_t> childShapeStarts;
    /// The subtree revision of each of the sequence's children, in list order: with the shape kept,
    /// the children whose revision moved are all the gesture changed below the sequence.
    std::vector<std::uint64_t> childRevisions;
    /// The sequence's own values, without its children.
    TCDictionary ownValues;
};

/// A begin's snapshot made ahead, while the sequence waits for an edit it knows is coming (a
/// function run's take-in): the begin takes it only while nothing it captured moved.
struct PreparedGestureSnapshot
{
    std::weak_ptr<TesselObject> sequence;
    /// The sequence's subtree revision when it was asked for and made.
    std::uint64_t subtreeRevision = 0;
    /// Absent until made, a turn after it was asked for.
    std::optional<GestureSnapshot> snapshot;
};

/// The state of the canvas gesture under way; the pool reads it and fills its pending lists.
struct GestureState
{
    /// Present exactly while a gesture is under way.
    std::optional<GestureSnapshot> gestureSnapshot;
    /// Asked for by `TesselCanvas::prepareGesture`, dropped at the next begin.
    std::optional<PreparedGestureSnapshot> preparedSnapshot;
    /// Alias leaves found during the current gesture, by object id.
    QHash<QString, QList<std::shared_ptr<Alias>>> gestureAliasLeavesCache;
    std::optional<PendingClearedAliases> pendingClearedAliasesForGesture;
    /// Real-target copies made during the gesture, turned into one undo step at its end.
    QStringList pendingDuplicatedRealTargetIDs;
    // Per-gesture caches of the lock-aware child edits.
    /// The alias world of each selected event, by event id.
    QHash<QString, TesselObjectList> gestureAliasWorldNodesCache;
    /// The top-level objects the gesture's edits reach; absent until first asked.
    std::optional<QSet<QString>> gestureAffectedTopLevelObjectIDs;
    /// The parameter-link propagation targets per source; absent outside a gesture.
    std::optional<QHash<QString, QSet<ParameterLinkDependencyKey>>> gestureAbsoluteSourcePropagationTargets;

    bool isUnderWay() const { return gestureSnapshot.has_value(); }

    /// Tests only: a gesture begins (per-gesture caches emptied, snapshot taken); nothing while one
    /// is under way.
    bool beginForTesting(GestureSnapshot snapshot = {})
    {
        if (gestureSnapshot)
            return false;
        gestureAliasLeavesCache.clear();
        gestureSnapshot = std::move(snapshot);
        return true;
    }
    /// Tests only: the gesture ends (snapshot and caches dropped); the pending lists stay for the
    /// caller, which the real end turns into undo steps.
    bool endForTesting()
    {
        if (!gestureSnapshot)
            return false;
        gestureSnapshot.reset();
        gestureAliasLeavesCache.clear();
        return true;
    }
};

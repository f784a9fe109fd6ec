#pragma once

#include <TesselCore/ObjectModel/TesselObject.h>

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <vector>

class Function;

/// What a function result is called and which existing object it stands for. Function runs call
/// these; none of them touches the undo manager or the pool upkeep.
class FunctionResultIdentity
{
public:
    /// The function's own suffix when it gives one, else the one derived from the run name, else
    /// the run name itself.
    static QString functionResultSuffix(const Function &function, const QString &name);
    /// The name a result gets from its own name and the names of the copied inputs (input order);
    /// none leaves the result's name unchanged.
    static std::optional<QString> functionResultName(
        const std::optional<QString> &output, const QStringList &copiedInputs, const QString &suffix);
    /// Marks `copy` and its sub-objects, paired by position, with the id of the object each was
    /// copied from. The mark is written straight into the values: it is no edit, and the saved
    /// form leaves it out.
    static void markSources(TesselObject &copy, const TesselObject &original);
    /// Every object of the given subtrees under its id; of objects sharing an id the last met
    /// wins. Objects without an id are left out.
    static QHash<QString, TesselObjectPtr> subtreeIndex(const TesselObjectList &objects);
    /// The ids of the given subtrees' objects, the empty one left out.
    static QSet<QString> subtreeIDs(const TesselObjectList &objects);
    /// Whether an object of the given subtrees, or an ancestor of one, locks a key.
    static bool locksAnyKey(const TesselObjectList &objects);
    /// Removes every mark from the given subtrees; the first marked object of each adoptable id
    /// takes that id over. Answers the ids taken over.
    static QSet<QString> adoptSourceIdentities(const TesselObjectList &objects, const QSet<QString> &adoptable);

    /// An adoption made ahead of the take-in, on the thread that made the objects: the ids taken
    /// over, and the values every visited object had before, for a take-in that cannot use it.
    struct Adoption
    {
        QSet<QString> adopted;
        std::vector<std::pair<TesselObjectPtr, TCDictionary>> before;
        /// Read on the same thread, where the results are not yet shared: whether each, holding no
        /// children, took the id at its position among the targets' ids, and whether an object of
        /// them holds a key ending in "Link" (a link the take-in must index).
        bool takesTargetIDsInOrder = false;
        bool holdsLinkKeys = true;
    };
    /// `adoptSourceIdentities`, keeping what it changed, and read against `targetIDs`.
    static Adoption adoptAhead(
        const TesselObjectList &objects, const QSet<QString> &adoptable, const QStringList &targetIDs = {});
    /// Puts back the values an adoption made ahead changed, marks included; leaves it empty.
    static void giveBack(Adoption &adoption);
    /// Lets go of what only a give-back would read, keeping what was read of the results. A large
    /// run kept one set of values per result: they are freed over the next turns of this thread.
    static void releaseKept(Adoption &adoption);
};
